#include "system/format_text.h"

#include <cstring>

#include "system/text_buffer.h"

// Names in arrays of their own rather than pointers to them: no address to relocate.
static constexpr char sizeUnitNames[][3] = {"KB", "MB", "GB"};
static constexpr char monthNames[13][4] = {"", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
static char sizeText[32];

const char* FormatSize(uint64_t v) {
  if (v < 1024) {
    TextFormat(sizeText, "%u bytes", static_cast<unsigned>(v));
    return sizeText;
  }
  // The unit is the largest of KB, MB and GB not above v; the hundredths come
  // from the ten bits just below it, truncated.
  int unit = v < (1ull << 20) ? 0 : v < (1ull << 30) ? 1 : 2;
  int shift = 10 * (unit + 1);
  unsigned whole = static_cast<unsigned>(static_cast<uint32_t>(v >> shift));
  unsigned hundredths = static_cast<unsigned>((((v >> (shift - 10)) & 1023) * 100) >> 10);
  if (whole <= 99)
    TextFormat(sizeText, "%u.%02u %s", whole, hundredths, sizeUnitNames[unit]);
  else
    TextFormat(sizeText, "%u %s", whole, sizeUnitNames[unit]);
  return sizeText;
}

void AppendBackslashN(char* path, size_t size) {
  size_t len = strnlen(path, size);
  if (len > 0 && len < size && path[len - 1] == '\\') return;
  TextAppendN(path, size, "\\");
}

void StripTrailingBackslash(char* path) {
  size_t len = strlen(path);
  if (len > 0 && path[len - 1] == '\\') path[len - 1] = '\0';
}

const char* MonthName(unsigned month) { return month <= 12 ? monthNames[month] : monthNames[0]; }
