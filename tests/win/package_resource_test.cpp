#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "engine/setup_state.h"
#include "package/package_extract.h"
#include "package/package_reader.h"

namespace {

// Resource ids of the test packages (package_resources.rc.in).
constexpr int RES_SAMPLE = 101, RES_VERSION0 = 102, RES_VERSION2 = 103, RES_MAGIC = 104, RES_METHOD2 = 105,
              RES_FLIPPED = 106, RES_RESERVED = 107, RES_EMPTY = 108, RES_BOUNDARY = 109;

int LoadResourcePackage(int id) {
  return PackageLoad(GetModuleHandleA(nullptr), id);
}

TEST(PackageResource, LoadsAndRefusesByMagicAndVersion) {
  struct Case {
    int id;
    int result;
  } cases[] = {{RES_SAMPLE, 0}, {RES_VERSION0, 0}, {RES_VERSION2, 1}, {RES_MAGIC, 1}, {RES_EMPTY, 0}, {999, 1}};
  for (const Case& c : cases) EXPECT_EQ(LoadResourcePackage(c.id), c.result) << c.id;
}

TEST(PackageResource, SampleProductAnswersItsQueries) {
  ASSERT_EQ(LoadResourcePackage(RES_SAMPLE), 0);
  EXPECT_EQ(PackageCheckIntegrity(), 0);
  EXPECT_STREQ(PackageGetValue(PackageFindEntry(0, "?mainexe"), nullptr), "Zentoquad.exe");
  EXPECT_EQ(ParseUnsigned(PackageGetValue(PackageFindEntry(2, "?CopyFirst"), nullptr)), 10);
  EXPECT_EQ(ParseUnsigned(PackageGetValue(PackageFindEntry(2, "?NoSuch"), nullptr)), -1);
  EXPECT_EQ(PackageCountGroup(21), 6);
  EXPECT_NE(PackageFindEntry(1, "license-zentoquad.txt"), -1);
  uint32_t size = 0;
  char* licence = static_cast<char*>(PackageExtract(PackageFindEntry(1, "LICENSE-ZENTOQUAD.TXT"), &size, 1, nullptr));
  ASSERT_NE(licence, nullptr);
  EXPECT_EQ(std::string(licence).size() + 1, size);
  EXPECT_NE(std::string(licence).find("\r\n"), std::string::npos);
  PackageFreeData(licence);
}

TEST(PackageResource, IntegrityCheckJudgesEachVariant) {
  struct Case {
    int id;
    bool good;
  } cases[] = {{RES_SAMPLE, true},   {RES_VERSION0, true}, {RES_RESERVED, true},
               {RES_FLIPPED, false}, {RES_METHOD2, false}, {RES_EMPTY, true}, {RES_BOUNDARY, true}};
  for (const Case& c : cases) {
    ASSERT_EQ(LoadResourcePackage(c.id), 0) << c.id;
    EXPECT_EQ(PackageCheckIntegrity() == 0, c.good) << c.id;
  }
}

TEST(PackageResource, EntriesAtChunkBoundariesExtractExactly) {
  ASSERT_EQ(LoadResourcePackage(RES_BOUNDARY), 0);
  for (int i = 0; i < PackageCountGroup(-1); ++i) EXPECT_EQ(PackageVerifyEntry(i), 1) << i;
  uint32_t size = 0;
  EXPECT_EQ(PackageGetEntryInfo(PackageFindEntry(10, "big"), nullptr, &size, nullptr, nullptr), 0);
  EXPECT_EQ(size, 1500000u);
}

TEST(PackageResource, MethodTwoEntryDoesNotExtract) {
  ASSERT_EQ(LoadResourcePackage(RES_METHOD2), 0);
  int unreadable = 0;
  for (int i = 0; i < PackageCountGroup(-1); ++i) {
    int method = 0;
    PackageGetEntryInfo(i, nullptr, nullptr, &method, nullptr);
    if (method == 2) {
      ++unreadable;
      EXPECT_EQ(PackageExtract(i, nullptr, 0, nullptr), nullptr);
      EXPECT_EQ(PackageGetValue(i, nullptr), nullptr);
    }
  }
  EXPECT_EQ(unreadable, 1);
}

}  // namespace
