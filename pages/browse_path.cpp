#include "pages/browse_path.h"

#include <cstring>

#include "system/text_buffer.h"

// Length of a folder path without its closing backslash: the folder listed at
// the root is the prefix as RemoveLastPathPart leaves it, without that backslash.
static size_t FolderLength(const char* folder) {
  size_t length = strlen(folder);
  if (length > 0 && folder[length - 1] == '\\') --length;
  return length;
}

void FormatBrowsePathN(char* out, size_t size, const char* rootPrefix, const char* rootName,
                       const char* separator, const char* path) {
  TextCopyN(out, size, rootName);
  size_t prefixLength = strlen(rootPrefix);
  size_t pathLength = strlen(path);
  if (pathLength <= prefixLength) return;
  const char* rest = path + prefixLength;
  // What follows the prefix must name at least one character of a folder; a
  // lone backslash (the root's own closing backslash) still means the root.
  if (strcmp(rest, "\\") == 0) return;
  if (prefixLength > 0) TextAppendN(out, size, separator);
  char piece[2] = {0, 0};
  for (const char* c = rest; *c != '\0'; ++c) {
    if (*c != '\\') {
      piece[0] = *c;
      TextAppendN(out, size, piece);
    } else if (c[1] != '\0') {
      TextAppendN(out, size, separator);
    }
  }
}

void RemoveLastPathPart(char* path) {
  size_t length = strlen(path);
  if (length > 0 && path[length - 1] == '\\') path[--length] = '\0';
  char* last = strrchr(path, '\\');
  if (last != nullptr)
    *last = '\0';
  else
    path[0] = '\0';
}

int CanLeaveFolder(const char* folder, const char* rootPrefix) {
  return FolderLength(folder) > FolderLength(rootPrefix) ? 1 : 0;
}
