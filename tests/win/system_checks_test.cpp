#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "engine/setup_state.h"
#include "system/system_checks.h"
#include "system/text_buffer.h"
#include "system/windows_version.h"

namespace {

TEST(WindowsVersionTest, ClassifiesEveryFamilyAndVersion) {
  struct Case {
    uint32_t platform, major, minor, build;
    uint32_t code, shownMajor, shownMinor, shownBuild;
    const char* name;
  } cases[] = {
      {1, 4, 0, 0x040003B6, OS_WIN95, 4, 0, 950, "Windows 95"},
      {1, 4, 9, 0x04090000, OS_WIN95, 4, 9, 0, "Windows 95"},
      {1, 4, 10, 0x040A08AE, OS_WIN98, 4, 10, 2222, "Windows 98"},
      {1, 4, 89, 0x04590001, OS_WIN98, 4, 89, 1, "Windows 98"},
      {1, 4, 90, 0x045A0BB8, OS_WINME, 4, 90, 3000, "Windows Me"},
      {1, 4, 200, 0x04C80000, OS_WINME, 4, 200, 0, "Windows Me"},
      {1, 5, 0, 0x05000001, OS_WIN9X_OTHER, 5, 0, 1, "Windows 9x"},
      {1, 3, 95, 0x035F0000, OS_WIN9X_OTHER, 3, 95, 0, "Windows 9x"},
      {2, 3, 51, 1057, OS_NT3, 3, 51, 1057, "Windows NT3.x"},
      {2, 4, 0, 1381, OS_NT4, 4, 0, 1381, "Windows NT4.x"},
      {2, 5, 0, 2195, OS_WIN2000, 5, 0, 2195, "Windows 2000"},
      {2, 5, 1, 2600, OS_WINXP, 5, 1, 2600, "Windows XP"},
      {2, 5, 2, 3790, OS_WINXP, 5, 2, 3790, "Windows XP"},
      {2, 6, 0, 6002, OS_VISTA, 6, 0, 6002, "Windows Vista"},
      {2, 6, 1, 7601, OS_WIN7, 6, 1, 7601, "Windows 7"},
      {2, 6, 2, 9200, OS_NT_OTHER, 6, 2, 9200, "Windows NTx"},
      {2, 10, 0, 19045, OS_NT_OTHER, 10, 0, 19045, "Windows NTx"},
      {2, 2, 0, 1, OS_NT_OTHER, 2, 0, 1, "Windows NTx"},
      {0, 0, 0, 0, OS_UNKNOWN, 0, 0, 0, "Unknown Win32"},  // what a failed GetVersionExA leaves
      {3, 1, 2, 3, OS_UNKNOWN, 1, 2, 3, "Unknown Win32"},
  };
  for (const Case& c : cases) {
    uint32_t major = 99, minor = 99, build = 99;
    SCOPED_TRACE(testing::Message() << c.platform << " " << c.major << "." << c.minor);
    EXPECT_EQ(ClassifyWindowsVersion(c.platform, c.major, c.minor, c.build, &major, &minor, &build), c.code);
    EXPECT_EQ(major, c.shownMajor);
    EXPECT_EQ(minor, c.shownMinor);
    EXPECT_EQ(build, c.shownBuild);
    EXPECT_STREQ(GetWindowsName(c.code), c.name);
  }
}

TEST(WindowsVersionTest, OnlyTheGivenOutsAreStored) {
  uint32_t minor = 99;
  EXPECT_EQ(ClassifyWindowsVersion(2, 5, 1, 2600, nullptr, &minor, nullptr), OS_WINXP);
  EXPECT_EQ(minor, 1u);
  EXPECT_EQ(ClassifyWindowsVersion(1, 4, 10, 0x040A08AE, nullptr, nullptr, nullptr), OS_WIN98);
}

TEST(WindowsVersionTest, OtherValuesAreUnknown) {
  for (uint32_t code : {0u, 0x3u, 0x8u, 0x300u, 0x8000u, 0xFFFFu, 0x10000u})
    EXPECT_STREQ(GetWindowsName(code), "Unknown") << code;
}

TEST(WindowsVersionTest, VersionTestWithDefaultAndProductMasks) {
  struct Case {
    uint32_t code;
    int productAccepts;
  } cases[] = {
      {OS_WIN95, 0}, {OS_WIN98, 0},    {OS_WINME, 0},  {OS_WIN9X_OTHER, 0}, {OS_NT3, 0},      {OS_NT4, 0},
      {OS_WIN2000, 1}, {OS_WINXP, 1},  {OS_VISTA, 1},  {OS_WIN7, 1},        {OS_NT_OTHER, 0}, {OS_UNKNOWN, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWindowsVersionAccepted(c.code, 0xFFFF, 0), 1) << GetWindowsName(c.code);
    EXPECT_EQ(IsWindowsVersionAccepted(c.code, 0xFF00, 0x300), c.productAccepts) << GetWindowsName(c.code);
  }
}

TEST(WindowsVersionTest, RightsAreAskedOnlyOnTheNtFamilyWithTheBitSet) {
  for (uint32_t code : {OS_WIN95, OS_WIN98, OS_WINME, OS_WIN9X_OTHER}) {
    EXPECT_EQ(IsAdminCheckNeeded(code, 1), 0) << code;
    EXPECT_EQ(IsAdminCheckNeeded(code, 0xFFFFFFFF), 0) << code;
  }
  for (uint32_t code : {OS_NT3, OS_NT4, OS_WIN2000, OS_WINXP, OS_VISTA, OS_WIN7, OS_NT_OTHER, OS_UNKNOWN}) {
    EXPECT_EQ(IsAdminCheckNeeded(code, 1), 1) << code;
    EXPECT_EQ(IsAdminCheckNeeded(code, 0), 0) << code;
    EXPECT_EQ(IsAdminCheckNeeded(code, 2), 0) << code;
  }
}

// Wine presents itself as Windows 7 (6.1) in the test prefix.
TEST(SystemChecksTest, DetectsTheRunningWindows) {
  uint32_t major = 0, minor = 0, build = 0;
  EXPECT_EQ(DetectWindowsVersion(&major, &minor, &build), OS_WIN7);
  EXPECT_EQ(major, 6u);
  EXPECT_EQ(minor, 1u);
  EXPECT_GT(build, 0u);
  EXPECT_EQ(DetectWindowsVersion(nullptr, nullptr, nullptr), OS_WIN7);
}

TEST(SystemChecksTest, SoftwareKeyOpensForAllAccess) { EXPECT_EQ(IsAdministrator(), 1); }

TEST(SystemChecksTest, DriveRoots) {
  std::string longUnc = "\\\\" + std::string(253, 's');
  struct Case {
    std::string path, root;
  } cases[] = {
      {"\\\\server\\share\\dir", "\\\\server\\share\\"},
      {"\\\\server\\share\\dir\\deeper", "\\\\server\\share\\"},
      {"\\\\server\\share\\", "\\\\server\\share\\"},
      {"\\\\server\\share", "\\\\server\\share"},
      {longUnc, longUnc},
      {"D:\\Apps\\Tool", "D:\\"},
      {"D:\\", "D:\\"},
      {"D:", "D:"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char root[TEXT_SIZE];
    memset(root, 'x', sizeof root);
    GetDriveRoot(c.path.c_str(), root);
    EXPECT_EQ(std::string(root), c.root) << c.path;
  }
}

TEST(SystemChecksTest, FreeSpaceExIsFoundAndKept) {
  setup.useDiskFreeSpaceEx = 0;
  setup.diskFreeSpaceExProc = nullptr;
  DetectDiskFreeSpaceEx();
  EXPECT_EQ(setup.useDiskFreeSpaceEx, 1);
  EXPECT_EQ(reinterpret_cast<void*>(setup.diskFreeSpaceExProc),
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetDiskFreeSpaceExA")));
}

TEST(SystemChecksTest, OnlyANotImplementedTrialGivesUpFreeSpaceEx) {
  EXPECT_EQ(KeepDiskFreeSpaceEx(TRUE, ERROR_SUCCESS), 1);
  EXPECT_EQ(KeepDiskFreeSpaceEx(FALSE, ERROR_CALL_NOT_IMPLEMENTED), 0);
  EXPECT_EQ(KeepDiskFreeSpaceEx(FALSE, ERROR_PATH_NOT_FOUND), 1);
  EXPECT_EQ(KeepDiskFreeSpaceEx(FALSE, ERROR_ACCESS_DENIED), 1);
}

char UnusedDriveLetter() {
  DWORD drives = GetLogicalDrives();
  for (char letter = 'Y'; letter > 'D'; --letter)
    if (!(drives & (1u << (letter - 'A')))) return letter;
  return 0;
}

TEST(SystemChecksTest, FreeSpaceByEitherCall) {
  char windowsDir[TEXT_SIZE];
  GetWindowsDirectoryA(windowsDir, sizeof windowsDir);
  char root[TEXT_SIZE];
  GetDriveRoot(windowsDir, root);
  char missing[] = "?:\\";
  missing[0] = UnusedDriveLetter();
  ASSERT_NE(missing[0], 0);

  DetectDiskFreeSpaceEx();
  ASSERT_EQ(setup.useDiskFreeSpaceEx, 1);
  uint64_t byEx = GetFreeDiskSpace(root);
  EXPECT_EQ(GetFreeDiskSpace(missing), FREE_SPACE_UNKNOWN);

  setup.useDiskFreeSpaceEx = 0;
  uint64_t byClusters = GetFreeDiskSpace(root);
  EXPECT_EQ(GetFreeDiskSpace(missing), FREE_SPACE_UNKNOWN);
  setup.useDiskFreeSpaceEx = 1;

  ASSERT_NE(byEx, FREE_SPACE_UNKNOWN);
  ASSERT_NE(byClusters, FREE_SPACE_UNKNOWN);
  EXPECT_GT(byEx, 0u);
  // Other programs write to the same disk between the calls: the two counts agree closely, not exactly.
  uint64_t larger = byEx > byClusters ? byEx : byClusters, smaller = byEx + byClusters - larger;
  EXPECT_LT(larger - smaller, larger / 100 + (64u << 20));
}

TEST(SystemChecksTest, FreeSpaceSufficesFromTheRequiredCountOn) {
  struct Case {
    uint64_t free;
    uint32_t required;
    int enough;
  } cases[] = {
      {1000, 1000, 1},
      {999, 1000, 0},
      {0, 0, 1},
      {0x100000000ull, 0xFFFFFFFFu, 1},
      {0xFFFFFFFEull, 0xFFFFFFFFu, 0},
      {0x7FFFFFFFFFFFFFFFull, 0xFFFFFFFFu, 1},
      {0x8000000000000000ull, 0, 0},
      {FREE_SPACE_UNKNOWN, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(IsFreeSpaceEnough(c.free, c.required), c.enough) << c.free;
}

const char INCOMPATIBLE_TEXT[] =
    "Unfortunately this version of RynTest Tool is not compatible with the version of Windows you are running. "
    "You will not be able to install the program. Please check our website at www.example.com for information "
    "regarding possible other versions.";
const char ADMIN_TEXT[] =
    "The setup program for RynTest Tool requires that you are logged on as Administrator or part of the "
    "Administrator group. Please exit the program, log off, then log on again with an adequate priviledge "
    "level.\n\nIf you are not responsible for this machine then please contact your system administrator "
    "instead.";
const char DISK_TEXT[] =
    "You do not have sufficient disk space on drive D:\\ to install RynTest Tool. You will need to free up "
    "some space before you will be able to perform this installation.";

struct Warning {
  void (*format)(char (&)[LONG_TEXT_SIZE]);
  void (*show)(HWND);
  const char* text;
};
const Warning WARNINGS[] = {
    {FormatIncompatibleOsMessage, ShowIncompatibleOsMessage, INCOMPATIBLE_TEXT},
    {FormatAdminRequiredMessage, ShowAdminRequiredMessage, ADMIN_TEXT},
    {FormatDiskSpaceMessage, ShowDiskSpaceMessage, DISK_TEXT},
};

class WarningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetupStateReset();
    TextCopy(setup.caption, "RynSetup - RynTest Tool");
    TextCopy(setup.productName, "RynTest Tool");
    TextCopy(setup.webSite, "www.example.com");
    TextCopy(setup.diskRoot, "D:\\");
  }
  void TearDown() override { SetupStateReset(); }
};

TEST_F(WarningTest, LongNamesAreCutInsideTheBuffer) {
  TextCopy(setup.productName, std::string(255, 'p').c_str());
  TextCopy(setup.webSite, std::string(255, 'w').c_str());
  TextCopy(setup.diskRoot, std::string(255, 'd').c_str());
  for (const Warning& w : WARNINGS) {
    struct {
      char text[LONG_TEXT_SIZE];
      char guard[64];
    } block;
    memset(&block, 'G', sizeof block);
    w.format(block.text);
    EXPECT_EQ(strlen(block.text), LONG_TEXT_SIZE - 1);
    EXPECT_EQ(std::string(block.guard, sizeof block.guard), std::string(sizeof block.guard, 'G'));
  }
  char text[LONG_TEXT_SIZE];
  FormatDiskSpaceMessage(text);
  EXPECT_EQ(std::string(text), "You do not have sufficient disk space on drive " + std::string(255, 'd') +
                                   " to install " + std::string(LONG_TEXT_SIZE - 1 - 47 - 255 - 12, 'p'));
}

// Finds the warning box on its own thread, reads it and presses OK.
struct BoxReader {
  std::atomic<bool> found{false};
  std::string text;
  HWND owner = nullptr;
  int buttons = 0;
  bool hasOk = false, warningIcon = false;

  static BOOL CALLBACK ReadControl(HWND control, LPARAM param) {
    BoxReader& reader = *reinterpret_cast<BoxReader*>(param);
    char className[64] = "";
    GetClassNameA(control, className, sizeof className);
    if (!IsWindowVisible(control)) return TRUE;
    if (lstrcmpiA(className, "Button") == 0) {
      ++reader.buttons;
      if (GetDlgCtrlID(control) == IDOK) reader.hasOk = true;
    }
    HICON icon = reinterpret_cast<HICON>(SendMessageA(control, STM_GETICON, 0, 0));
    if (icon != nullptr && icon == LoadIconA(nullptr, IDI_WARNING)) reader.warningIcon = true;
    return TRUE;
  }

  void Run(const char* caption) {
    for (int i = 0; i < 1000 && !found; ++i) {
      HWND box = FindWindowA("#32770", caption);
      if (box != nullptr && IsWindowVisible(box)) {
        char buffer[2048] = "";
        GetDlgItemTextA(box, 0xFFFF, buffer, sizeof buffer);  // the box's text control
        text = buffer;
        owner = GetWindow(box, GW_OWNER);
        EnumChildWindows(box, ReadControl, reinterpret_cast<LPARAM>(this));
        found = true;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return;
      }
      Sleep(10);
    }
  }
};

TEST_F(WarningTest, BoxesShowTheExactTextsOverTheirOwner) {
  for (const Warning& w : WARNINGS) {
    char text[LONG_TEXT_SIZE];
    w.format(text);
    EXPECT_STREQ(text, w.text);

    HWND owner = CreateWindowExA(0, "STATIC", "RynTest owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    BoxReader reader;
    std::thread thread([&] { reader.Run(setup.caption); });
    w.show(owner);
    thread.join();
    DestroyWindow(owner);
    ASSERT_TRUE(reader.found);
    // The box shows its line breaks as CR LF or LF, as the platform keeps them.
    std::string shown = reader.text;
    for (size_t at; (at = shown.find("\r\n")) != std::string::npos;) shown.erase(at, 1);
    EXPECT_EQ(shown, w.text);
    EXPECT_EQ(reader.owner, owner);
    EXPECT_EQ(reader.buttons, 1);
    EXPECT_TRUE(reader.hasOk);
    EXPECT_TRUE(reader.warningIcon);
  }
}

}  // namespace
