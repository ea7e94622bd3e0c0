#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "engine/requirement_warnings.h"
#include "engine/setup_state.h"
#include "system/system_checks.h"
#include "system/text_buffer.h"
#include "system/windows_version.h"

namespace {

// Wine presents itself as Windows 7 (6.1) in the test prefix.
TEST(SystemChecksTest, DetectsTheRunningWindows) {
  uint32_t major = 0, minor = 0, build = 0;
  EXPECT_EQ(DetectWindowsVersion(&major, &minor, &build), OS_WIN7);
  EXPECT_EQ(major, 6u);
  EXPECT_EQ(minor, 1u);
  EXPECT_GT(build, 0u);
  EXPECT_EQ(DetectWindowsVersion(nullptr, nullptr, nullptr), OS_WIN7);
}

// The test prefix is 32-bit Windows; the 64-bit case is the end-to-end tests' 64-bit prefix.
TEST(SystemChecksTest, ThirtyTwoBitWindowsIsNoWow64) { EXPECT_EQ(IsRunningOnWow64(), 0); }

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
  diskFreeSpaceQuery.useDiskFreeSpaceEx = 0;
  diskFreeSpaceQuery.diskFreeSpaceExProc = nullptr;
  DetectDiskFreeSpaceEx();
  EXPECT_EQ(diskFreeSpaceQuery.useDiskFreeSpaceEx, 1);
  EXPECT_EQ(reinterpret_cast<void*>(diskFreeSpaceQuery.diskFreeSpaceExProc),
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
  ASSERT_EQ(diskFreeSpaceQuery.useDiskFreeSpaceEx, 1);
  uint64_t byEx = GetFreeDiskSpace(root);
  EXPECT_EQ(GetFreeDiskSpace(missing), FREE_SPACE_UNKNOWN);

  diskFreeSpaceQuery.useDiskFreeSpaceEx = 0;
  uint64_t byClusters = GetFreeDiskSpace(root);
  EXPECT_EQ(GetFreeDiskSpace(missing), FREE_SPACE_UNKNOWN);
  diskFreeSpaceQuery.useDiskFreeSpaceEx = 1;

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
