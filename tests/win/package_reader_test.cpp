#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "engine/setup_state.h"
#include "package/package_layout.h"
#include "package/package_reader.h"
#include "tests/win/test_packages.h"

namespace {

std::vector<PackEntry> SampleEntries() {
  return {
      MakeVariable(0, "?Date", "30 Dec 2009"),
      MakeVariable(0, "?Major", "2"),
      MakeEntry(1, "license.txt", TextBytes(3000)),
      MakeVariable(2, "?CopyFirst", "10"),
      MakeEntry(10, "Tool.exe", TextBytes(500)),
      MakeEntry(10, "help\\Index.htm", TextBytes(100)),
      MakeEntry(10, "HELP\\index.HTM", TextBytes(90)),  // same name but for case: never found by name
      MakeVariable(21, "?Date", "other group"),
  };
}

class PackageReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    package = BuildPackage(SampleEntries());
    OpenPackage(package);
  }
  Bytes package;
};

TEST_F(PackageReaderTest, CountsGroupsAndAll) {
  EXPECT_EQ(PackageCountGroup(-1), 8);
  EXPECT_EQ(PackageCountGroup(0), 2);
  EXPECT_EQ(PackageCountGroup(10), 3);
  EXPECT_EQ(PackageCountGroup(5), 0);
}

TEST_F(PackageReaderTest, FindsNamesWithoutRegardToCase) {
  struct Case {
    int group;
    const char* name;
    int index;
  } cases[] = {
      {0, "?date", 0},          {-1, "?DATE", 0},        {21, "?Date", 7},   {1, "?Date", -1},
      {10, "HELP\\INDEX.HTM", 5}, {-1, "help\\index.htm", 5}, {10, "tool.exe", 4}, {10, "tool.ex", -1},
      {10, "tool.exe2", -1},    {-1, "", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(PackageFindEntry(c.group, c.name), c.index) << c.group << " " << c.name;
}

TEST_F(PackageReaderTest, NthInGroupWalksDirectoryOrder) {
  EXPECT_EQ(PackageNthInGroup(10, 0), 4);
  EXPECT_EQ(PackageNthInGroup(10, 2), 6);
  EXPECT_EQ(PackageNthInGroup(10, PackageCountGroup(10)), -1);
  EXPECT_EQ(PackageNthInGroup(-1, 7), 7);
  EXPECT_EQ(PackageNthInGroup(-1, 8), -1);
  EXPECT_EQ(PackageNthInGroup(0, -1), -1);
}

TEST_F(PackageReaderTest, GetValueReadsStoredTextInPlace) {
  uint32_t size = 77;
  const char* value = PackageGetValue(0, &size);
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "30 Dec 2009");
  EXPECT_EQ(size, 12u);
  EXPECT_GE(reinterpret_cast<const unsigned char*>(value), package.data());
  EXPECT_LT(reinterpret_cast<const unsigned char*>(value), package.data() + package.size());
  EXPECT_EQ(PackageGetValue(3, nullptr), std::string("10"));
}

TEST_F(PackageReaderTest, GetValueRefusesDeflatedAndMissingEntries) {
  uint32_t size = 77;
  EXPECT_EQ(PackageGetValue(2, &size), nullptr);
  EXPECT_EQ(PackageGetValue(-1, &size), nullptr);
  EXPECT_EQ(PackageGetValue(8, &size), nullptr);
  EXPECT_EQ(size, 77u);
}

TEST_F(PackageReaderTest, GetEntryInfoFillsOnlyTheGivenOuts) {
  const char* name = nullptr;
  uint32_t size = 0;
  int method = -5;
  FILETIME time = {};
  ASSERT_EQ(PackageGetEntryInfo(4, &name, &size, &method, &time), 0);
  EXPECT_STREQ(name, "Tool.exe");
  EXPECT_EQ(size, 500u);
  EXPECT_EQ(method, 1);
  EXPECT_EQ(time.dwLowDateTime, 0x12345678u);
  EXPECT_EQ(time.dwHighDateTime, 0x01CA9D4Fu);
  EXPECT_EQ(PackageGetEntryInfo(0, nullptr, &size, nullptr, nullptr), 0);
  EXPECT_EQ(size, 12u);
}

TEST_F(PackageReaderTest, GetEntryInfoOutOfRangeTouchesNothing) {
  for (int index : {-1, 8, 1000}) {
    const char* name = "keep";
    uint32_t size = 9;
    int method = 9;
    FILETIME time = {9, 9};
    EXPECT_EQ(PackageGetEntryInfo(index, &name, &size, &method, &time), -1);
    EXPECT_STREQ(name, "keep");
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(method, 9);
    EXPECT_EQ(time.dwLowDateTime, 9u);
  }
}

TEST(ParseUnsigned, ReadsLikeScanfU) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"10", 10},   {" 7a", 7}, {"", -1},         {"a7", -1},         {"+12", 12},
               {"\t\n3", 3}, {"-", -1},  {"4294967295", -1}, {"2147483647", 2147483647}, {"0", 0}};
  for (const Case& c : cases) EXPECT_EQ(ParseUnsigned(c.text), c.value) << c.text;
  EXPECT_EQ(ParseUnsigned(nullptr), -1);
}

TEST(PackageLayout, EmptyPackageIsFortyTwoBytes) {
  Bytes package = BuildPackage({});
  ASSERT_EQ(package.size(), 42u);
  EXPECT_EQ(ReadLe32(package.data() + PH_ENTRY_COUNT), 0u);
  EXPECT_EQ(ReadLe32(package.data() + PH_DIRECTORY_OFFSET), 42u);
  EXPECT_EQ(ReadLe32(package.data() + PH_DIRECTORY_SIZE), 0u);
  EXPECT_EQ(ReadLe32(package.data() + PH_TOTAL_LENGTH), 42u);
  EXPECT_EQ(ReadLe32(package.data() + PH_PACKAGE_CRC), crc32(0, package.data() + 22, 20));
  OpenPackage(package);
  EXPECT_EQ(PackageCountGroup(-1), 0);
  EXPECT_EQ(PackageFindEntry(-1, "x"), -1);
  EXPECT_EQ(PackageNthInGroup(-1, 0), -1);
}

TEST(PackageLayout, MagicAndVersionAreChecked) {
  Bytes good = BuildPackage({MakeVariable(0, "?A", "1")});
  struct Case {
    const char* what;
    uint32_t offset;
    unsigned char value;
    int result;
  } cases[] = {{"magic letter case", 1, 'r', 1}, {"magic last byte", 9, '?', 1}, {"version 2", 10, 2, 1},
               {"version 0", 10, 0, 0},          {"version 1", 10, 1, 0},       {"version high byte", 11, 1, 1},
               {"reserved word", 12, 0xFF, 0}};
  for (const Case& c : cases) {
    Bytes p = good;
    p[c.offset] = c.value;
    EXPECT_EQ(PackageLoadMemory(p.data(), static_cast<uint32_t>(p.size())), c.result) << c.what;
  }
}

// A damaged package that points outside itself is refused at load, so no
// query ever reads past it.
TEST(PackageLayout, RecordsOutsideThePackageAreRefused) {
  Bytes good = BuildPackage({MakeVariable(0, "?A", "1"), MakeEntry(10, "f.txt", TextBytes(200))});
  const uint32_t dir = ReadLe32(good.data() + PH_DIRECTORY_OFFSET);
  const uint32_t rec1 = DirectoryRecordOffset(good, 1);
  const uint32_t size = static_cast<uint32_t>(good.size());
  struct Case {
    const char* what;
    uint32_t offset;
    uint32_t value;
  } cases[] = {
      {"total length beyond the data", PH_TOTAL_LENGTH, size + 1},
      {"total length below a header", PH_TOTAL_LENGTH, 41},
      {"directory beyond the end", PH_DIRECTORY_OFFSET, size + 10},
      {"directory inside the header", PH_DIRECTORY_OFFSET, 3},
      {"more records than fit", PH_ENTRY_COUNT, 3},
      {"huge entry count", PH_ENTRY_COUNT, 0xFFFFFFFFu},
      {"header size without a name", dir + EH_HEADER_SIZE, 40},
      {"header size of zero", dir + EH_HEADER_SIZE, 0},
      {"header size past the end", rec1 + EH_HEADER_SIZE, 1000},
      {"data past the end", rec1 + EH_STORED_SIZE, 100000},
      {"data reaching into the directory", rec1 + EH_STORED_SIZE, 201},
      {"empty data after the directory", rec1 + EH_LOCAL_OFFSET, dir + 1},
      {"data offset wrapping", rec1 + EH_LOCAL_OFFSET, 0xFFFFFFF0u},
      {"stored size wrapping", rec1 + EH_STORED_SIZE, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    Bytes p = good;
    WriteLe32(p.data() + c.offset, c.value);
    EXPECT_EQ(PackageLoadMemory(p.data(), size), 1) << c.what;
    EXPECT_EQ(PackageCountGroup(-1), 0) << c.what;
    EXPECT_EQ(PackageGetValue(0, nullptr), nullptr) << c.what;
  }
  Bytes unterminated = good;
  unterminated[size - 1] = 'x';  // the last name loses its NUL
  EXPECT_EQ(PackageLoadMemory(unterminated.data(), size), 1);
  EXPECT_EQ(PackageLoadMemory(good.data(), 41), 1);
  EXPECT_EQ(PackageLoadMemory(good.data(), size - 1), 1);
  EXPECT_EQ(PackageLoadMemory(nullptr, 0), 1);
  EXPECT_EQ(PackageLoadMemory(good.data(), size), 0);
}

TEST(PackageLayout, GroupNumbersAreSignedInQueries) {
  Bytes p = BuildPackage({MakeVariable(0x7FFFFFFF, "?A", "1"), MakeVariable(3, "?B", "2")});
  OpenPackage(p);
  EXPECT_EQ(PackageCountGroup(0x7FFFFFFF), 1);
  EXPECT_EQ(PackageFindEntry(0x7FFFFFFF, "?a"), 0);
  EXPECT_EQ(PackageFindEntry(-1, "?b"), 1);
}

}  // namespace
