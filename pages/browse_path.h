#pragma once
// The folder browser's path rules, free of Win32 so they are tested as tables.
#include <cstddef>

// Writes the display text of path into out (size bytes): rootName, then the part of path
// after rootPrefix with separator between its folder names and no trailing separator.
void FormatBrowsePathN(char* out, size_t size, const char* rootPrefix, const char* rootName,
                       const char* separator, const char* path);
// Cuts path back to its parent in place: D:\A\B and D:\A\B\ become D:\A, D:\A becomes D:, D: becomes empty.
void RemoveLastPathPart(char* path);
// Answers 1 when the folder lies below the root prefix, so going up one level stays inside the root.
int CanLeaveFolder(const char* folder, const char* rootPrefix);

template <size_t N>
void FormatBrowsePath(char (&out)[N], const char* rootPrefix, const char* rootName, const char* separator,
                      const char* path) {
  FormatBrowsePathN(out, N, rootPrefix, rootName, separator, path);
}
