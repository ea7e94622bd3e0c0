// The classification of the running Windows and the product's decision on it:
// pure rules, so every version from 95 to 11 and beyond is tried here as the
// numbers GetVersionExA gives for it.
#include <gtest/gtest.h>

#include "script/setup_script.h"
#include "system/windows_version.h"

namespace {

struct VersionCase {
  uint32_t platform, major, minor, build;
  uint32_t code, shownMajor, shownMinor, shownBuild;
  const char* codeName;
  const char* displayName;
  int productAccepts;
};

const VersionCase VERSIONS[] = {
    {1, 4, 0, 0x040003B6, OS_WIN95, 4, 0, 950, "Windows 95", "Windows 95", 0},
    {1, 4, 9, 0x04090000, OS_WIN95, 4, 9, 0, "Windows 95", "Windows 95", 0},
    {1, 4, 10, 0x040A08AE, OS_WIN98, 4, 10, 2222, "Windows 98", "Windows 98", 0},
    {1, 4, 89, 0x04590001, OS_WIN98, 4, 89, 1, "Windows 98", "Windows 98", 0},
    {1, 4, 90, 0x045A0BB8, OS_WINME, 4, 90, 3000, "Windows Me", "Windows Me", 0},
    {1, 4, 200, 0x04C80000, OS_WINME, 4, 200, 0, "Windows Me", "Windows Me", 0},
    {1, 5, 0, 0x05000001, OS_WIN9X_OTHER, 5, 0, 1, "Windows 9x", "Windows 9x", 0},
    {1, 3, 95, 0x035F0000, OS_WIN9X_OTHER, 3, 95, 0, "Windows 9x", "Windows 9x", 0},
    // A 9x build number is not an NT one: no 9x version is ever taken for Windows 11.
    {1, 4, 10, 0x040A5AF0, OS_WIN98, 4, 10, 23280, "Windows 98", "Windows 98", 0},
    {2, 3, 51, 1057, OS_NT3, 3, 51, 1057, "Windows NT3.x", "Windows NT3.x", 0},
    {2, 4, 0, 1381, OS_NT4, 4, 0, 1381, "Windows NT4.x", "Windows NT4.x", 0},
    {2, 5, 0, 2195, OS_WIN2000, 5, 0, 2195, "Windows 2000", "Windows 2000", 1},
    {2, 5, 1, 2600, OS_WINXP, 5, 1, 2600, "Windows XP", "Windows XP", 1},
    {2, 5, 2, 3790, OS_WINXP, 5, 2, 3790, "Windows XP", "Windows XP", 1},
    {2, 6, 0, 6002, OS_VISTA, 6, 0, 6002, "Windows Vista", "Windows Vista", 1},
    {2, 6, 1, 7601, OS_WIN7, 6, 1, 7601, "Windows 7", "Windows 7", 1},
    {2, 6, 2, 9200, OS_WIN8, 6, 2, 9200, "Windows 8", "Windows 8", 1},
    {2, 6, 3, 9600, OS_WIN8, 6, 3, 9600, "Windows 8", "Windows 8.1", 1},
    {2, 10, 0, 10240, OS_WIN10, 10, 0, 10240, "Windows 10", "Windows 10", 1},
    {2, 10, 0, 19045, OS_WIN10, 10, 0, 19045, "Windows 10", "Windows 10", 1},
    {2, 10, 0, 21999, OS_WIN10, 10, 0, 21999, "Windows 10", "Windows 10", 1},
    {2, 10, 0, 22000, OS_WIN10, 10, 0, 22000, "Windows 10", "Windows 11", 1},
    {2, 10, 0, 22631, OS_WIN10, 10, 0, 22631, "Windows 10", "Windows 11", 1},
    {2, 11, 0, 30000, OS_WIN10, 11, 0, 30000, "Windows 10", "Windows 11 or later", 1},
    {2, 11, 0, 100, OS_WIN10, 11, 0, 100, "Windows 10", "Windows 11 or later", 1},
    // Neither listed nor newer: not taken for a Windows the product knows.
    {2, 6, 4, 9841, OS_NT_OTHER, 6, 4, 9841, "Windows NTx", "Windows NTx", 0},
    {2, 7, 0, 1, OS_NT_OTHER, 7, 0, 1, "Windows NTx", "Windows NTx", 0},
    {2, 9, 9, 22631, OS_NT_OTHER, 9, 9, 22631, "Windows NTx", "Windows NTx", 0},
    {2, 2, 0, 1, OS_NT_OTHER, 2, 0, 1, "Windows NTx", "Windows NTx", 0},
    {0, 0, 0, 0, OS_UNKNOWN, 0, 0, 0, "Unknown Win32", "Unknown Win32", 0},  // what a failed GetVersionExA leaves
    {3, 10, 0, 22631, OS_UNKNOWN, 10, 0, 22631, "Unknown Win32", "Unknown Win32", 0},
};

TEST(WindowsVersionTest, EveryVersionIsClassifiedNamedAndDecided) {
  for (const VersionCase& c : VERSIONS) {
    SCOPED_TRACE(testing::Message() << "platform " << c.platform << ", " << c.major << "." << c.minor << "."
                                    << c.build);
    uint32_t major = 99, minor = 99, build = 99;
    const uint32_t code = ClassifyWindowsVersion(c.platform, c.major, c.minor, c.build, &major, &minor, &build);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(major, c.shownMajor);
    EXPECT_EQ(minor, c.shownMinor);
    EXPECT_EQ(build, c.shownBuild);
    EXPECT_STREQ(GetWindowsName(code), c.codeName);
    EXPECT_STREQ(GetWindowsDisplayName(code, major, minor, build), c.displayName);
    EXPECT_EQ(IsWindowsVersionAccepted(code, PRODUCT_SUPPORTED_OS, PRODUCT_EXCLUDED_OS), c.productAccepts);
    // Until a script sets its masks every version passes, the unknown one too.
    EXPECT_EQ(IsWindowsVersionAccepted(code, 0xFFFF, 0), 1);
  }
}

TEST(WindowsVersionTest, EveryCodeHasABitOfItsOwnInItsFamily) {
  const uint32_t nine[] = {OS_WIN95, OS_WIN98, OS_WINME};
  const uint32_t nt[] = {OS_NT3, OS_NT4, OS_WIN2000, OS_WINXP, OS_VISTA, OS_WIN7, OS_WIN8, OS_WIN10};
  uint32_t seen = 0;
  for (uint32_t code : nine) {
    EXPECT_EQ(code & ~OS_WIN9X_OTHER, 0u) << code;
    EXPECT_EQ(seen & code, 0u) << code;
    seen |= code;
  }
  for (uint32_t code : nt) {
    EXPECT_EQ(code & ~OS_NT_FAMILY, 0u) << code;
    EXPECT_EQ(seen & code, 0u) << code;
    seen |= code;
  }
  // The catch-all NT code meets every NT bit, so a mask that refuses any NT version refuses it too.
  EXPECT_EQ(OS_NT_OTHER & OS_NT_FAMILY, OS_NT_FAMILY);
}

TEST(WindowsVersionTest, OnlyTheGivenOutsAreStored) {
  uint32_t minor = 99;
  EXPECT_EQ(ClassifyWindowsVersion(2, 5, 1, 2600, nullptr, &minor, nullptr), OS_WINXP);
  EXPECT_EQ(minor, 1u);
  EXPECT_EQ(ClassifyWindowsVersion(1, 4, 10, 0x040A08AE, nullptr, nullptr, nullptr), OS_WIN98);
  EXPECT_EQ(ClassifyWindowsVersion(2, 10, 0, 22631, nullptr, nullptr, nullptr), OS_WIN10);
}

TEST(WindowsVersionTest, OtherValuesAreUnknown) {
  for (uint32_t code : {0u, 0x3u, 0x8u, 0x300u, 0xC000u, 0xFFFFu, 0x10000u}) {
    EXPECT_STREQ(GetWindowsName(code), "Unknown") << code;
    EXPECT_STREQ(GetWindowsDisplayName(code, 10, 0, 22631), "Unknown") << code;
  }
}

TEST(WindowsVersionTest, RightsAreAskedOnlyOnTheNtFamilyWithTheBitSet) {
  for (uint32_t code : {OS_WIN95, OS_WIN98, OS_WINME, OS_WIN9X_OTHER}) {
    EXPECT_EQ(IsAdminCheckNeeded(code, 1), 0) << code;
    EXPECT_EQ(IsAdminCheckNeeded(code, 0xFFFFFFFF), 0) << code;
  }
  for (uint32_t code :
       {OS_NT3, OS_NT4, OS_WIN2000, OS_WINXP, OS_VISTA, OS_WIN7, OS_WIN8, OS_WIN10, OS_NT_OTHER, OS_UNKNOWN}) {
    EXPECT_EQ(IsAdminCheckNeeded(code, 1), 1) << code;
    EXPECT_EQ(IsAdminCheckNeeded(code, 0), 0) << code;
    EXPECT_EQ(IsAdminCheckNeeded(code, 2), 0) << code;
  }
}

}  // namespace
