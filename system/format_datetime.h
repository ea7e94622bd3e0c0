#pragma once
// Date-and-time texts of file times.
#include <windows.h>

#include <cstddef>

constexpr size_t DATE_TIME_TEXT_SIZE = 21;  // "05 Mar 2009 14:07:09" and its NUL

// Writes time as "05 Mar 2009 14:07:09", unconverted; a zero time gives the current local time.
void FormatDateTimeN(char* out, size_t size, FILETIME time);

template <size_t N> void FormatDateTime(char (&out)[N], FILETIME time) {
  static_assert(N >= DATE_TIME_TEXT_SIZE, "a date-and-time text needs 21 bytes");
  FormatDateTimeN(out, N, time);
}
