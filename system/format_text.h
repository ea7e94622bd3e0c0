#pragma once
// Size and path texts.
#include <cstddef>
#include <cstdint>

// Answers the byte count as a short text with a unit ("1.49 KB"); the text lives until the next call.
const char* FormatSize(uint64_t bytes);
// Appends one backslash unless the path already ends in one (bounded by size).
void AppendBackslashN(char* path, size_t size);
// Removes one trailing backslash, if there is one.
void StripTrailingBackslash(char* path);
// Answers the month's three-letter name for 1..12, the empty text for anything else.
const char* MonthName(unsigned month);

template <size_t N> void AppendBackslash(char (&path)[N]) { AppendBackslashN(path, N); }
