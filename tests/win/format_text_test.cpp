#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <string>

#include "engine/setup_state.h"
#include "system/format_datetime.h"
#include "system/format_text.h"
#include "system/special_folders.h"
#include "system/text_buffer.h"

namespace {

TEST(FormatSize, GivesTheReferenceTexts) {
  struct Case {
    uint64_t value;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},
      {1, "1 bytes"},
      {1023, "1023 bytes"},
      {1024, "1.00 KB"},
      {1535, "1.49 KB"},
      {1536, "1.50 KB"},
      {102399, "99.99 KB"},
      {102400, "100 KB"},
      {1048575, "1023 KB"},
      {1048576, "1.00 MB"},
      {1073741823, "1023 MB"},
      {1073741824, "1.00 GB"},
      {4294967295ull, "3.99 GB"},
      {(11ull << 30) / 2, "5.50 GB"},
      {150ull << 30, "150 GB"},
      {~0ull, "4294967295 GB"},
  };
  for (const Case& c : cases) EXPECT_STREQ(FormatSize(c.value), c.text) << c.value;
}

FILETIME FileTimeOf(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  SYSTEMTIME st = {};
  st.wYear = year;
  st.wMonth = month;
  st.wDay = day;
  st.wHour = hour;
  st.wMinute = minute;
  st.wSecond = second;
  FILETIME ft;
  SystemTimeToFileTime(&st, &ft);
  return ft;
}

TEST(FormatDateTime, ShowsAStoredTimeUnconverted) {
  char text[TEXT_SIZE];
  FormatDateTime(text, FileTimeOf(2009, 3, 5, 14, 7, 9));
  EXPECT_STREQ(text, "05 Mar 2009 14:07:09");
  FormatDateTime(text, FileTimeOf(2010, 12, 31, 23, 59, 58));
  EXPECT_STREQ(text, "31 Dec 2010 23:59:58");
}

TEST(FormatDateTime, ZeroTimeIsTheLocalTimeNow) {
  char text[21];
  SYSTEMTIME before;
  GetLocalTime(&before);
  FormatDateTime(text, FILETIME{0, 0});
  char expectedDay[16];
  TextFormat(expectedDay, "%02u %s %04u", before.wDay, MonthName(before.wMonth), before.wYear);
  EXPECT_EQ(std::string(text).substr(0, 11), expectedDay);
  EXPECT_EQ(std::strlen(text), 20u);
}

TEST(FormatDateTime, InvalidTimeStaysInsideTheMonthTable) {
  char text[TEXT_SIZE];
  FormatDateTime(text, FILETIME{0xFFFFFFFFu, 0xFFFFFFFFu});
  EXPECT_LT(std::strlen(text), 21u);
  EXPECT_STREQ(MonthName(13), "");
  EXPECT_STREQ(MonthName(0), "");
  EXPECT_STREQ(MonthName(12), "Dec");
}

TEST(Backslashes, AppendAndStripOneAtATime) {
  struct Case {
    const char* in;
    const char* appended;
    const char* stripped;
  } cases[] = {
      {"", "\\", ""},
      {"D:\\Apps\\", "D:\\Apps\\", "D:\\Apps"},
      {"D:\\Apps", "D:\\Apps\\", "D:\\Apps"},
      {"D:\\", "D:\\", "D:"},
      {"D:\\A\\\\", "D:\\A\\\\", "D:\\A\\"},
  };
  for (const Case& c : cases) {
    char path[TEXT_SIZE];
    TextCopy(path, c.in);
    AppendBackslash(path);
    EXPECT_STREQ(path, c.appended) << c.in;
    TextCopy(path, c.in);
    StripTrailingBackslash(path);
    EXPECT_STREQ(path, c.stripped) << c.in;
  }
}

TEST(Backslashes, AppendNeverOverrunsAFullBuffer) {
  char path[TEXT_SIZE];
  std::string full(255, 'a');
  TextCopy(path, full.c_str());
  AppendBackslash(path);
  EXPECT_EQ(std::string(path), full);
}

TEST(TextBuffer, CopiesAppendsAndFormatsWithinTheBuffer) {
  char small[8];
  EXPECT_EQ(TextCopy(small, "1234567"), 0);
  EXPECT_EQ(TextCopy(small, "123456789"), 1);
  EXPECT_STREQ(small, "1234567");
  EXPECT_EQ(TextCopy(small, nullptr), 0);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(TextCopy(small, "abc"), 0);
  EXPECT_EQ(TextAppend(small, "defg"), 0);
  EXPECT_EQ(TextAppend(small, "h"), 1);
  EXPECT_STREQ(small, "abcdefg");
  EXPECT_EQ(TextFormat(small, "%d-%s", 12, "ab"), 0);
  EXPECT_STREQ(small, "12-ab");
  EXPECT_EQ(TextFormat(small, "%s", "0123456789"), 1);
  EXPECT_STREQ(small, "0123456");
  char field[TEXT_SIZE];
  EXPECT_EQ(TextCopy(field, std::string(300, 'x').c_str()), 1);
  EXPECT_EQ(std::strlen(field), 255u);
  EXPECT_EQ(TextFits(TEXT_SIZE, std::string(255, 'x').c_str()), 1);
  EXPECT_EQ(TextFits(TEXT_SIZE, std::string(256, 'x').c_str()), 0);
}

TEST(SpecialFolders, FindsProgramsAndDesktopFolders) {
  CoInitialize(nullptr);
  SHGetMalloc(&setup.shellMalloc);
  for (int csidl : {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY}) {
    char path[TEXT_SIZE] = "junk";
    GetSpecialFolderPath(csidl, path);
    EXPECT_EQ(path[1], ':') << csidl << " " << path;
    EXPECT_EQ(GetFileAttributesA(path) & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY)) << path;
  }
  char path[TEXT_SIZE] = "junk";
  GetSpecialFolderPath(0x7F, path);
  EXPECT_STREQ(path, "");
  setup.shellMalloc->Release();
  setup.shellMalloc = nullptr;
  CoUninitialize();
}

}  // namespace
