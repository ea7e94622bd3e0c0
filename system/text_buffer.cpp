#include "system/text_buffer.h"

#include <cstdio>
#include <cstring>

int TextCopyN(char* dst, size_t size, const char* src) {
  if (size == 0) return 1;
  dst[0] = '\0';
  return TextAppendN(dst, size, src);
}

int TextAppendN(char* dst, size_t size, const char* src) {
  if (size == 0) return 1;
  size_t used = strnlen(dst, size);
  if (used == size) {  // no NUL at all: repair rather than run off the end
    dst[size - 1] = '\0';
    return 1;
  }
  if (src == nullptr) return 0;
  size_t len = strlen(src);
  size_t room = size - 1 - used;
  size_t take = len < room ? len : room;
  memcpy(dst + used, src, take);
  dst[used + take] = '\0';
  return take == len ? 0 : 1;
}

int TextFormatN(char* dst, size_t size, const char* format, ...) {
  if (size == 0) return 1;
  va_list args;
  va_start(args, format);
#ifdef _WIN32
  // The C runtime's own formatter: the C99 one MinGW would link instead
  // costs some 20 KB. It answers -1 for a cut text and may leave it
  // unterminated, which the lines below mend.
  int n = _vsnprintf(dst, size, format, args);
  if (n < 0 && dst[0] != '\0') n = static_cast<int>(size);
#else
  int n = vsnprintf(dst, size, format, args);
#endif
  va_end(args);
  dst[size - 1] = '\0';
  if (n < 0) {
    dst[0] = '\0';
    return 1;
  }
  return static_cast<size_t>(n) < size ? 0 : 1;
}

int TextFits(size_t size, const char* src) { return src != nullptr && strlen(src) < size; }
