#include "system/format_datetime.h"

#include "system/format_text.h"
#include "system/text_buffer.h"

void FormatDateTimeN(char* out, size_t size, FILETIME time) {
  SYSTEMTIME st = {};
  if (time.dwLowDateTime == 0 && time.dwHighDateTime == 0)
    GetLocalTime(&st);
  else if (!FileTimeToSystemTime(&time, &st))
    st = SYSTEMTIME{};  // a time with the top bit set: shown as zeros
  TextFormatN(out, size, "%02u %s %04u %02u:%02u:%02u", st.wDay, MonthName(st.wMonth), st.wYear, st.wHour,
              st.wMinute, st.wSecond);
}
