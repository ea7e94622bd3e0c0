// The real setup program, run in a prefix of its own and driven like a user;
// every check looks at the computer, not at the program's word.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/installed_product.h"
#include "tests/e2e/wizard_driver.h"
#include "tests/win/test_folders.h"

namespace {

constexpr int ID_NEXT = 2001;   // Next, I Accept, Begin Installing Files
constexpr int ID_BACK = 2000;   // Back, Exit (welcome), Abort (progress)
constexpr int ID_LICENCE_EXIT = 2012;
constexpr int ID_FOLDER = 2003, ID_GROUP = 2004, ID_BROWSE_FOLDER = 2012, ID_BROWSE_GROUP = 2014;
constexpr int ID_NEW_FOLDER = 2014, ID_NEW_FOLDER_NAME = 2003;
constexpr int ID_NEWER_REPLACE = 2000, ID_NEWER_REPLACE_ALL = 2001, ID_NEWER_KEEP = 2012;
constexpr int ID_WINDOWS_NAME = 2010, ID_WINDOWS_VERSION = 2011;
constexpr DWORD EXIT_TIMEOUT_MS = 30000;
// The exit codes the README documents, as an administrator's script reads them.
constexpr DWORD EXIT_INSTALLED = 0, EXIT_STARTUP_FAILED = 1, EXIT_BAD_COMMAND_LINE = 2, EXIT_CORRUPT = 3, EXIT_WRONG_WINDOWS = 4,
                EXIT_NOT_ADMIN = 5, EXIT_DISK_FULL = 6, EXIT_INSTALL_FAILED = 7, EXIT_CANCELLED = 8, EXIT_RESTART_NEEDED = 3010;
constexpr int ID_FINISH_CHECK = 2018, ID_PAGE_TEXT = 2005;
const char RUN_ONCE_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

const char CORRUPT_TEXT[] = "This setup file is corrupt! Please download the file again before re-running it.";
const char ABORT_QUESTION_START[] = "Are you sure";

int EntryIndex(int group, const std::string& name) {
  for (auto& [n, index] : GroupEntries(group))
    if (n == name) return index;
  return -1;
}

std::string WithoutBackslash(const std::string& folder) { return folder.substr(0, folder.size() - 1); }

// The Windows the test's prefix presents, as the build states it in RYN_E2E_WINDOWS
// ("Windows 10,10.0.,64": the locations page's name, the start of its version
// numbers, the bits of the Windows); an empty name when the test runs without it.
struct ExpectedWindows {
  std::string name, versionStart;
  int bits = 0;
};

ExpectedWindows ExpectedWindowsOfThePrefix() {
  char text[256] = "";
  ExpectedWindows windows;
  if (GetEnvironmentVariableA("RYN_E2E_WINDOWS", text, sizeof text) == 0) return windows;
  const std::string all = text;
  const size_t first = all.find(','), second = all.find(',', first + 1);
  if (second == std::string::npos) return windows;
  windows.name = all.substr(0, first);
  windows.versionStart = all.substr(first + 1, second - first - 1);
  windows.bits = std::atoi(all.c_str() + second + 1);
  return windows;
}

// The product's keys as the 64-bit view of 64-bit Windows shows them: a 32-bit
// program's HKLM\Software lies below Wow6432Node there.
void ExpectKeysInThe32BitView(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    const std::string below = "Software\\Wow6432Node\\" + key.substr(std::string("Software\\").size());
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, below, KEY_WOW64_64KEY)) << below;
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY)) << key;
  }
}

// Waits until no process holds path open: under load a program that has ended may still hold
// its image for a moment, which would keep a rename or a write from taking its place.
bool WaitUntilNotHeld(const std::string& path, DWORD waitMs) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < waitMs; Sleep(100)) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return true;
    }
  }
  return false;
}

class SetupEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    ASSERT_TRUE(OpenProductPackage());
    installDir = DefaultInstallFolder();
    groupDir = DefaultGroupFolder();
    createdInstallLevels = {WithoutBackslash(installDir)};
    createdGroupLevels = {WithoutBackslash(groupDir)};
    Clean();
  }
  void TearDown() override {
    if (process.info.hProcess) WaitForSetupExit(process, 0);
    CloseProgram();
    Clean();
    CoUninitialize();
  }
  void Clean() {
    // With the 64-bit Program Files too, where a faulty setup would put the product on 64-bit Windows.
    const std::string programFiles = WindowsFolder().substr(0, 3) + "Program Files\\Zentoquad\\";
    for (const std::string& dir : {installDir, DefaultInstallFolder(), alternateDir()}) TakePendingRenamesInside(dir);
    RemoveProductTraces({installDir, DefaultInstallFolder(), alternateDir(), programFiles},
                        {groupDir, DefaultGroupFolder(), alternateGroup()});
    HKEY runOnce;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RUN_ONCE_KEY, 0, KEY_SET_VALUE, &runOnce) == ERROR_SUCCESS) {
      RegDeleteValueA(runOnce, "Zentoquad");
      RegCloseKey(runOnce);
    }
  }
  // Runs a setup program with arguments to its end, as a deployment script would.
  DWORD RunSetup(const std::string& exe, const std::string& arguments, bool* windowSeen) {
    EXPECT_TRUE(StartSetup(exe, process, arguments));
    return WaitForExitWatchingWindows(process, 120000, windowSeen);
  }
  std::string alternateDir() { return WindowsFolder().substr(0, 3) + "Program Files\\Zentoquad E2E\\"; }
  std::string alternateGroup() { return CommonProgramsFolder() + "\\Ryn E2E Group\\"; }

  // Closes the product's program; with a wait, first gives it that long to come up.
  static bool CloseProgram(DWORD waitMs = 0) {
    bool seen = false;
    for (DWORD start = GetTickCount(); GetTickCount() - start < waitMs + 5000; Sleep(100)) {
      HWND program = FindWindowA("ZentoquadMainWindow", nullptr);
      if (program == nullptr && (seen || GetTickCount() - start >= waitMs)) return seen;
      if (program != nullptr) {
        seen = true;
        PostMessageA(program, WM_CLOSE, 0, 0);
      }
    }
    return seen;
  }

  HWND Start() {
    EXPECT_TRUE(StartSetup(RYN_E2E_SETUP, process));
    return WaitForScreen(process, Screen::Welcome);
  }
  HWND Advance(HWND page, int button, Screen next) {
    EXPECT_NE(page, nullptr);
    if (page == nullptr) return nullptr;
    EXPECT_TRUE(ClickUntilGone(page, button));
    return WaitForScreen(process, next);
  }
  HWND StartToLocations() {
    HWND licence = Advance(Start(), ID_NEXT, Screen::Licence);
    return Advance(licence, ID_NEXT, Screen::Locations);
  }
  // From the progress page on: wait for Next, then Finish with the box as it is.
  void FinishFromProgress(HWND progress) {
    ASSERT_NE(progress, nullptr);
    for (int i = 0; i < 600 && !IsWindowEnabled(GetDlgItem(progress, ID_NEXT)); ++i) Sleep(50);
    HWND finish = Advance(progress, ID_NEXT, Screen::Finish);
    ASSERT_NE(finish, nullptr);
    EXPECT_TRUE(ClickUntilGone(finish, IDOK));
    EXPECT_EQ(WaitForSetupExit(process, EXIT_TIMEOUT_MS), EXIT_INSTALLED);
  }
  void InstallDefault() {
    HWND progress = Advance(StartToLocations(), ID_NEXT, Screen::Progress);
    FinishFromProgress(progress);
    // Finish started the program; on a busy machine it may take a while to come up, and
    // until it has ended it holds its file, which the next step may want to change.
    EXPECT_TRUE(CloseProgram(30000));
    EXPECT_TRUE(WaitUntilNotHeld(installDir + "Zentoquad.exe", 30000));
  }
  void ExpectNothingInstalled() {
    EXPECT_FALSE(FolderExists(WithoutBackslash(installDir)));
    EXPECT_FALSE(FolderExists(WithoutBackslash(groupDir)));
    EXPECT_FALSE(FileExists(CommonDesktopFolder() + "\\Zentoquad.lnk"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\" + ProductValue("?Company")));
    EXPECT_FALSE(FileExists(WindowsFolder() + "\\RYN_UI.EXE"));
  }
  std::string version() { return ProductValue("?Major") + "." + ProductValue("?Minor") + "." + ProductValue("?Build"); }

  // The records of a first installation at installDir with groupDir, in order.
  std::vector<std::string> ExpectedLog() {
    const std::string dir = WithoutBackslash(installDir), group = WithoutBackslash(groupDir);
    const std::string desktop = CommonDesktopFolder();
    const std::string key = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\";
    const std::string company = "HKLM\\Software\\" + ProductValue("?Company");
    auto rec = [](const std::string& name, const std::string& value, const char* third = nullptr) {
      return name + "=\"" + value + "\"" + (third ? std::string(",\"") + third + "\"" : "");
    };
    std::vector<std::string> log = {rec("RynSetupInstallLog", "1", "0"), rec("Name", "Zentoquad"),
                                    rec("Version", version()), "Datestamp"};
    // Levels of the installation folder and the group that did not exist before.
    for (const std::string& level : createdInstallLevels) log.push_back(rec("CD", level, "c"));
    log.push_back(rec("CD", dir + "\\Plans", "c"));
    log.push_back(rec("CD", dir, "e"));
    log.push_back(rec("WF", dir + "\\Zentoquad.exe", "c"));
    log.push_back(rec("CD", dir + "\\Help", "c"));
    for (const char* page : {"index", "guide", "keys", "license"})
      log.push_back(rec("WF", dir + "\\Help\\" + page + ".htm", "c"));
    for (const std::string& level : createdGroupLevels) log.push_back(rec("CD", level, "c"));
    log.push_back(rec("CD", group + "\\Zentoquad", "c"));
    log.push_back(rec("WL", group + "\\Zentoquad\\Zentoquad.lnk", "f"));
    log.push_back(rec("WL", group + "\\Zentoquad\\Zentoquad (Safe Mode).lnk", "f"));
    log.push_back(rec("CD", group + "\\Zentoquad\\Help", "c"));
    for (const char* link : {"User Guide", "Keyboard Shortcuts", "Licence"})
      log.push_back(rec("WL", group + "\\Zentoquad\\Help\\" + link + ".lnk", "f"));
    log.push_back(rec("CD", desktop, "e"));
    log.push_back(rec("WL", desktop + "\\Zentoquad.lnk", "f"));
    log.push_back(rec("CK", company, "c"));
    log.push_back(rec("CK", company + "\\Zentoquad", "c"));
    log.push_back(rec("CK", company + "\\Zentoquad\\" + version(), "c"));
    log.push_back(rec("CK", key + "App Paths\\Zentoquad.exe", "c"));
    log.push_back(rec("WU", key + "App Paths\\Zentoquad.exe", "c"));
    log.push_back(rec("WV", key + "App Paths\\Zentoquad.exe\\path", "c"));
    log.push_back(rec("CK", key + "Uninstall\\Zentoquad", "c"));
    log.push_back(rec("WV", key + "Uninstall\\Zentoquad\\DisplayName", "c"));
    log.push_back(rec("WV", key + "Uninstall\\Zentoquad\\UninstallString", "c"));
    return log;
  }

  SetupProcess process;
  std::vector<std::string> createdInstallLevels;
  std::vector<std::string> createdGroupLevels;
  std::string installDir;
  std::string groupDir;
};

TEST_F(SetupEndToEnd, DefaultPathInstallsEverything) {
  HWND welcome = Start();
  ASSERT_NE(welcome, nullptr);
  EXPECT_NE(ControlText(welcome, 2005).find("This setup program will install Zentoquad version " + version() +
                                            ", built " + ProductValue("?Date") + ", on to your computer."),
            std::string::npos);
  HWND locations = Advance(Advance(welcome, ID_NEXT, Screen::Licence), ID_NEXT, Screen::Locations);
  ASSERT_NE(locations, nullptr);
  EXPECT_EQ(ControlText(locations, ID_FOLDER), WithoutBackslash(installDir));
  const ExpectedWindows windows = ExpectedWindowsOfThePrefix();
  if (!windows.name.empty()) {
    EXPECT_EQ(ControlText(locations, ID_WINDOWS_NAME), windows.name);
    EXPECT_EQ(ControlText(locations, ID_WINDOWS_VERSION).substr(0, windows.versionStart.size()), windows.versionStart);
    EXPECT_EQ(IsWow64(), windows.bits == 64);
  }
  HWND progress = Advance(locations, ID_NEXT, Screen::Progress);
  FinishFromProgress(progress);

  for (auto& [name, index] : GroupEntries(10)) {
    if (name[0] == '?') continue;
    const std::string path = installDir + name;
    EXPECT_EQ(ReadFileText(path), EntryContent(index)) << path;
    FILETIME onDisk = FileWriteTime(path), packed = EntryTime(index);
    EXPECT_EQ(CompareFileTime(&onDisk, &packed), 0) << path;
  }
  EXPECT_TRUE(FolderExists(installDir + "Plans"));

  int links = 0;
  for (auto& [name, index] : GroupEntries(21)) {
    std::string data = EntryContent(index);
    data.resize(data.find('\0') == std::string::npos ? data.size() : data.find('\0'));
    const size_t space = data.find(' ');
    const std::string base = name.substr(0, 6) == "^PROG\\" ? groupDir : CommonDesktopFolder() + "\\";
    LinkInfo link = ReadLink(base + name.substr(6) + ".lnk");
    EXPECT_TRUE(link.ok) << name;
    EXPECT_EQ(link.target, installDir + data.substr(0, space)) << name;
    EXPECT_EQ(link.arguments, space == std::string::npos ? "" : data.substr(space + 1)) << name;
    ++links;
  }
  EXPECT_EQ(links, 6);

  const std::string exe = installDir + ProductValue("?MainEXE");
  const std::string logPath = installDir + "Zentoquad.ryi";
  EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Ryn Software\\Zentoquad\\" + version()));
  const std::string appPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Zentoquad.exe";
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, appPaths, nullptr), exe);
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, appPaths, "path"), WithoutBackslash(installDir));
  const std::string uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zentoquad";
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, uninstall, "DisplayName"), "Zentoquad " + version());
  const std::string uninstallString =
      "\"" + WindowsFolder() + "\\RYN_UI.EXE\" \"" + logPath + "\"";
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, uninstall, "UninstallString"), uninstallString);
  EXPECT_EQ(ReadFileText(WindowsFolder() + "\\RYN_UI.EXE"), EntryContent(EntryIndex(2, "RYN_UI.EXE")));
  if (IsWow64()) {
    // A 32-bit product: files in the 32-bit Program Files, keys in the 32-bit view.
    EXPECT_EQ(installDir, WindowsFolder().substr(0, 3) + "Program Files (x86)\\Zentoquad\\");
    EXPECT_FALSE(FolderExists(WindowsFolder().substr(0, 3) + "Program Files\\Zentoquad"));
    // App Paths is left out: Wine shares it between the views.
    ExpectKeysInThe32BitView({"Software\\Ryn Software\\Zentoquad\\" + version(), uninstall});
  }

  std::vector<std::string> log = ReadInstallLog(logPath);
  std::vector<std::string> expected = ExpectedLog();
  ASSERT_EQ(log.size(), expected.size());
  EXPECT_EQ(log[3].size(), std::string("Datestamp=\"05 Mar 2010 14:07:09\"").size()) << log[3];
  log[3] = expected[3];
  EXPECT_EQ(log, expected);

  // Finish with the box ticked starts the program, which leaves its trace.
  EXPECT_TRUE(CloseProgram(10000));
  EXPECT_TRUE(FileExists(installDir + "last-start.txt"));
}

TEST_F(SetupEndToEnd, BackFromTheLicenceAndForwardAgain) {
  HWND licence = Advance(Start(), ID_NEXT, Screen::Licence);
  ASSERT_NE(licence, nullptr);
  EXPECT_NE(ControlText(licence, 2003).find("\r\n"), std::string::npos);  // the licence text, CR LF lines
  ASSERT_TRUE(ClickUntilGone(licence, ID_BACK));
  RECT first = {};
  HWND welcome = WaitForScreenShown(process, Screen::Welcome, &first);
  ASSERT_NE(welcome, nullptr);
  welcome = WaitForScreen(process, Screen::Welcome);
  ASSERT_NE(welcome, nullptr);
  EXPECT_LT(first.left, WindowRect(welcome).left);  // came back in from the left
  licence = Advance(welcome, ID_NEXT, Screen::Licence);
  HWND locations = Advance(licence, ID_NEXT, Screen::Locations);
  licence = Advance(locations, ID_BACK, Screen::Licence);
  ASSERT_NE(licence, nullptr);
  ASSERT_TRUE(ClickUntilGone(licence, ID_LICENCE_EXIT));
  EXPECT_EQ(WaitForSetupExit(process, EXIT_TIMEOUT_MS), EXIT_CANCELLED);
  ExpectNothingInstalled();
}

// Wine presents a program to itself as the Windows that HKCU\Software\Wine\AppDefaults
// names for the program's file name: copies of setup.exe under other names meet
// other Windows versions in this one prefix. Windows 8.1 shows as itself only
// through the manifest's list of supported versions (without it, as 8).
TEST_F(SetupEndToEnd, EachWindowsIsNamedOnTheLocationsPageAndAcceptedOrRefused) {
  const char INCOMPATIBLE_START[] = "Unfortunately this version of Zentoquad is not compatible";
  struct Case {
    const char* wineVersion;
    const char* name;
    const char* versionStart;
    bool accepted;
  } cases[] = {
      {"win98", "Windows 98", "4.10.", false}, {"nt40", "Windows NT4.x", "4.0.", false},
      {"winxp", "Windows XP", "5.1.", true},   {"vista", "Windows Vista", "6.0.", true},
      {"win8", "Windows 8", "6.2.", true},     {"win81", "Windows 8.1", "6.3.", true},
  };
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wineVersion);
    const std::string file = std::string("ryn-setup-") + c.wineVersion + ".exe", copy = temp + file;
    const std::string key = "Software\\Wine\\AppDefaults\\" + file;
    ASSERT_TRUE(CopyFileA(RYN_E2E_SETUP, copy.c_str(), FALSE));
    HKEY appKey;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &appKey, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(appKey, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.wineVersion),
                   DWORD(strlen(c.wineVersion) + 1));
    RegCloseKey(appKey);

    ASSERT_TRUE(StartSetup(copy, process));
    HWND licence = Advance(WaitForScreen(process, Screen::Welcome), ID_NEXT, Screen::Licence);
    HWND locations = Advance(licence, ID_NEXT, Screen::Locations);
    ASSERT_NE(locations, nullptr);
    EXPECT_EQ(ControlText(locations, ID_WINDOWS_NAME), c.name);
    EXPECT_EQ(ControlText(locations, ID_WINDOWS_VERSION).substr(0, strlen(c.versionStart)), c.versionStart);
    // A refused Windows is told so as soon as the page shows; by the time the page has
    // settled the box would be up.
    HWND box = WaitForMessageBox(process, c.accepted ? 500 : 15000);
    EXPECT_EQ(box != nullptr, !c.accepted);
    if (box != nullptr) {
      EXPECT_EQ(MessageBoxText(box).substr(0, strlen(INCOMPATIBLE_START)), INCOMPATIBLE_START);
    }
    // Ended here: nothing is installed before the page's button. Its file can go once it has ended.
    TerminateProcess(process.info.hProcess, 99);
    WaitForSingleObject(process.info.hProcess, EXIT_TIMEOUT_MS);
    WaitForSetupExit(process, 0);
    RemoveRegistryTree(HKEY_CURRENT_USER, key);
    DeleteFileA(copy.c_str());
  }
  ExpectNothingInstalled();
}

TEST_F(SetupEndToEnd, ExitOnTheWelcomePageLeavesTheComputerUnchanged) {
  HWND welcome = Start();
  ASSERT_NE(welcome, nullptr);
  ASSERT_TRUE(ClickUntilGone(welcome, ID_BACK));
  EXPECT_EQ(WaitForSetupExit(process, EXIT_TIMEOUT_MS), EXIT_CANCELLED);
  ExpectNothingInstalled();
  EXPECT_FALSE(FolderExists(WithoutBackslash(DefaultInstallFolder())));
}

// A copy of setup.exe in the temporary folder with one byte of its package changed: a
// byte of the magic, which the reader refuses at start-up, or one inside some entry's data,
// where the layout still holds and only the integrity check finds it. Empty when the
// package is not found.
std::string DamagedSetupCopy(const std::string& name, bool inTheMagic) {
  std::string exe = ReadFileText(RYN_E2E_SETUP);
  // The magic also stands in the reader's code; the package is where a whole
  // package of the product's size follows it.
  const uint32_t packageSize = static_cast<uint32_t>(ReadFileText(RYN_E2E_PACKAGE).size());
  size_t package = exe.find("_RynSetup!");
  while (package != std::string::npos &&
         (package + 42 > exe.size() || *reinterpret_cast<const uint32_t*>(&exe[package + 14]) != packageSize))
    package = exe.find("_RynSetup!", package + 1);
  if (package == std::string::npos) return "";
  exe[package + (inTheMagic ? 1 : packageSize / 2)] ^= 0x10;
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string copy = std::string(temp) + name;
  WriteFileText(copy, exe);
  return copy;
}

TEST_F(SetupEndToEnd, CorruptCopyShowsTheCorruptBoxAndCreatesNothing) {
  const std::string copy = DamagedSetupCopy("setup-corrupt.exe", false);
  ASSERT_NE(copy, "");
  ASSERT_TRUE(StartSetup(copy, process));
  HWND licence = Advance(WaitForScreen(process, Screen::Welcome), ID_NEXT, Screen::Licence);
  HWND locations = Advance(licence, ID_NEXT, Screen::Locations);
  ASSERT_NE(locations, nullptr);
  ClickUntilGone(locations, ID_NEXT);
  HWND box = WaitForMessageBox(process);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(MessageBoxText(box), CORRUPT_TEXT);
  ClickButton(box, IDOK);
  EXPECT_EQ(WaitForSetupExit(process, EXIT_TIMEOUT_MS), EXIT_CORRUPT);
  ExpectNothingInstalled();
  DeleteFileA(copy.c_str());
}

TEST_F(SetupEndToEnd, DamagedCopiesEndWithTheirExitCodesAndOnlyTheWizardShowsABox) {
  struct Case {
    bool inTheMagic, unattended;
    const char* box;  // null: no window at all
    DWORD exitCode;
  } cases[] = {
      {true, false, "RynSetup failed!", EXIT_STARTUP_FAILED},
      {true, true, nullptr, EXIT_STARTUP_FAILED},
      {false, true, nullptr, EXIT_CORRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.inTheMagic ? "magic" : "entry data") + (c.unattended ? " /S" : ""));
    const std::string copy = DamagedSetupCopy("setup-damaged.exe", c.inTheMagic);
    ASSERT_NE(copy, "");
    if (c.box != nullptr) {
      ASSERT_TRUE(StartSetup(copy, process, c.unattended ? "/S" : ""));
      HWND box = WaitForMessageBox(process);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(MessageBoxText(box), c.box);
      ClickButton(box, IDOK);
      EXPECT_EQ(WaitForSetupExit(process, EXIT_TIMEOUT_MS), c.exitCode);
    } else {
      bool windowSeen = true;
      EXPECT_EQ(RunSetup(copy, "/S", &windowSeen), c.exitCode);
      EXPECT_FALSE(windowSeen);
    }
    ExpectNothingInstalled();
    DeleteFileA(copy.c_str());
  }
}

// Gives a file of the installation a time an hour after the package's, so
// that the setup asks before replacing it.
void MakeNewer(const std::string& path, int index, const std::string& text) {
  WriteFileText(path, text);
  FILETIME time = EntryTime(index);
  ULARGE_INTEGER t{{time.dwLowDateTime, time.dwHighDateTime}};
  t.QuadPart += 36000000000ull;
  time = {t.LowPart, t.HighPart};
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  SetFileTime(f, nullptr, nullptr, &time);
  CloseHandle(f);
}

TEST_F(SetupEndToEnd, AbortConfirmedDuringTheInstallationEndsWithoutABoxOrLog) {
  // A newer file on disk holds the installation at its question, so the
  // abort comes while the worker is still running.
  CreateDirectoryA(WithoutBackslash(installDir).c_str(), nullptr);
  MakeNewer(installDir + "Zentoquad.exe", EntryIndex(10, "Zentoquad.exe"), "the user's own build");
  HWND progress = Advance(StartToLocations(), ID_NEXT, Screen::Progress);
  ASSERT_NE(progress, nullptr);
  HWND newer = WaitForScreen(process, Screen::NewerFile);
  ASSERT_NE(newer, nullptr);
  SendCommand(progress, ID_BACK);  // Abort; the page is disabled by the question on the worker's side
  HWND question = WaitForMessageBox(process);
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(MessageBoxText(question).substr(0, 27), "RynSetup is busy installing");
  ClickButton(question, IDYES);
  // Keep only once the box is gone: its own message loop would take the click
  // before the abort is recorded.
  for (int i = 0; i < 100 && IsWindow(question); ++i) Sleep(50);
  ClickButton(newer, ID_NEWER_KEEP);
  EXPECT_EQ(WaitForSetupExit(process, EXIT_TIMEOUT_MS), EXIT_CANCELLED);
  EXPECT_FALSE(FileExists(installDir + "Zentoquad.ryi"));
  EXPECT_EQ(ReadFileText(installDir + "Zentoquad.exe"), "the user's own build");
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\" + ProductValue("?Company")));
}

TEST_F(SetupEndToEnd, SecondRunAsksAboutNewerFilesAndFollowsEachAnswer) {
  InstallDefault();
  const std::string exe = installDir + "Zentoquad.exe", guide = installDir + "Help\\guide.htm";
  const int exeIndex = EntryIndex(10, "Zentoquad.exe"), guideIndex = EntryIndex(10, "Help\\guide.htm");
  struct Case {
    int button;
    int prompts;  // an "all" answer is remembered for the second file
    bool replaced;
  } cases[] = {{ID_NEWER_REPLACE, 2, true}, {ID_NEWER_KEEP, 2, false}, {ID_NEWER_REPLACE_ALL, 1, true}, {IDOK, 1, false}};
  for (const Case& c : cases) {
    MakeNewer(exe, exeIndex, "user exe");
    MakeNewer(guide, guideIndex, "user guide");
    HWND progress = Advance(StartToLocations(), ID_NEXT, Screen::Progress);
    for (int prompt = 0; prompt < c.prompts; ++prompt) {
      HWND newer = WaitForScreen(process, Screen::NewerFile);
      ASSERT_NE(newer, nullptr) << c.button << " prompt " << prompt;
      EXPECT_EQ(ControlText(newer, 2005), prompt == 0 ? exe : guide);
      ASSERT_TRUE(ClickUntilGone(newer, c.button));
    }
    FinishFromProgress(progress);
    EXPECT_EQ(ReadFileText(exe) == EntryContent(exeIndex), c.replaced) << c.button;
    EXPECT_EQ(ReadFileText(guide) == EntryContent(guideIndex), c.replaced) << c.button;
    // The log keeps the first installation's record of the file, whatever was answered
    // since: the product made it, so uninstalling removes it.
    std::vector<std::string> log = ReadInstallLog(installDir + "Zentoquad.ryi");
    const size_t named = std::count_if(log.begin(), log.end(),
                                       [&exe](const std::string& r) { return r.find("\"" + exe + "\"") != std::string::npos; });
    EXPECT_EQ(named, 1u) << c.button;
    EXPECT_NE(std::find(log.begin(), log.end(), "WF=\"" + exe + "\",\"c\""), log.end()) << c.button;
    // The kept file is no program: Finish has nothing to start, so nothing to wait for.
    if (c.replaced) {
      EXPECT_TRUE(CloseProgram(10000)) << c.button;
    }
  }
}

TEST_F(SetupEndToEnd, ChangedFolderAndGroupFromTheBrowser) {
  HWND locations = StartToLocations();
  ASSERT_NE(locations, nullptr);
  struct Choice {
    int button;
    const char* name;
  } choices[] = {{ID_BROWSE_FOLDER, "Zentoquad E2E"}, {ID_BROWSE_GROUP, "Ryn E2E Group"}};
  for (const Choice& choice : choices) {
    ClickButton(locations, choice.button);
    HWND browser = WaitForScreen(process, Screen::Browser);
    ASSERT_NE(browser, nullptr);
    ClickButton(browser, ID_NEW_FOLDER);
    HWND name = WaitForScreen(process, Screen::NewFolderName);
    ASSERT_NE(name, nullptr);
    SetControlText(name, ID_NEW_FOLDER_NAME, choice.name);
    ClickButton(name, IDOK);
    for (int i = 0; i < 100 && IsWindow(name); ++i) Sleep(50);
    ClickButton(browser, IDOK);
    for (int i = 0; i < 100 && IsWindow(browser); ++i) Sleep(50);
  }
  installDir = alternateDir();
  groupDir = alternateGroup();
  createdInstallLevels.clear();  // the browser made both folders already
  createdGroupLevels.clear();
  EXPECT_EQ(ControlText(locations, ID_FOLDER), WithoutBackslash(installDir));
  EXPECT_NE(ControlText(locations, ID_GROUP).find("Ryn E2E Group"), std::string::npos);
  FinishFromProgress(Advance(locations, ID_NEXT, Screen::Progress));
  CloseProgram(10000);
  EXPECT_TRUE(FileExists(installDir + "Zentoquad.exe"));
  EXPECT_TRUE(ReadLink(groupDir + "Zentoquad\\Zentoquad.lnk").ok);
  EXPECT_FALSE(FolderExists(WithoutBackslash(DefaultInstallFolder())));
  std::vector<std::string> log = ReadInstallLog(installDir + "Zentoquad.ryi");
  std::vector<std::string> expected = ExpectedLog();
  ASSERT_EQ(log.size(), expected.size() + 1);  // the existing group folder is found, not made
  EXPECT_EQ(log[4], "CD=\"" + WithoutBackslash(installDir) + "\",\"e\"");
}

TEST_F(SetupEndToEnd, UnattendedRunInstallsToTheDefaultOrTheChosenPlaces) {
  struct Case {
    const char* name;
    std::string arguments, folder, group;
  } cases[] = {
      {"default", "/S", DefaultInstallFolder(), DefaultGroupFolder()},
      {"chosen", "\"/G=Ryn E2E Group\" /s /D=" + WithoutBackslash(alternateDir()), alternateDir(), alternateGroup()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clean();
    installDir = c.folder;
    groupDir = c.group;
    createdInstallLevels = {WithoutBackslash(installDir)};
    createdGroupLevels = {WithoutBackslash(groupDir)};
    bool windowSeen = true;
    EXPECT_EQ(RunSetup(RYN_E2E_SETUP, c.arguments, &windowSeen), EXIT_INSTALLED);
    EXPECT_FALSE(windowSeen) << "no page, box or main window";
    for (auto& [name, index] : GroupEntries(10)) {
      if (name[0] == '?') continue;
      EXPECT_EQ(ReadFileText(installDir + name), EntryContent(index)) << name;
    }
    EXPECT_TRUE(ReadLink(groupDir + "Zentoquad\\Zentoquad.lnk").ok);
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Zentoquad.exe",
                           nullptr),
              installDir + "Zentoquad.exe");
    std::vector<std::string> log = ReadInstallLog(installDir + "Zentoquad.ryi");
    std::vector<std::string> expected = ExpectedLog();
    ASSERT_EQ(log.size(), expected.size());
    log[3] = expected[3];
    EXPECT_EQ(log, expected);
    // The finish page's launch is left out, and so is any restart.
    EXPECT_FALSE(CloseProgram(2000));
    EXPECT_FALSE(FileExists(installDir + "last-start.txt"));
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, RUN_ONCE_KEY, "Zentoquad"), "<missing>");
    if (c.folder != DefaultInstallFolder()) {
      EXPECT_FALSE(FolderExists(WithoutBackslash(DefaultInstallFolder())));
    }
  }
}

// A copy of setup.exe that Wine tells it runs on Windows NT 4, which the product refuses.
std::string SetupOnNt4() {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string copy = std::string(temp) + "setup-on-nt4.exe";
  CopyFileA(RYN_E2E_SETUP, copy.c_str(), FALSE);
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\setup-on-nt4.exe", 0, nullptr, 0, KEY_SET_VALUE,
                      nullptr, &key, nullptr) == ERROR_SUCCESS) {
    RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>("nt40"), 5);
    RegCloseKey(key);
  }
  return copy;
}

void ForgetSetupOnNt4(const std::string& copy) {
  DeleteFileA(copy.c_str());
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\setup-on-nt4.exe");
}

TEST_F(SetupEndToEnd, UnattendedRunRefusedAnswersOnlyItsExitCode) {
  const std::string nt4 = SetupOnNt4();
  struct Case {
    std::string exe, arguments;
    bool withoutRights;
    DWORD exitCode;
  } cases[] = {
      {RYN_E2E_SETUP, "/S /X", false, EXIT_BAD_COMMAND_LINE},
      {RYN_E2E_SETUP, "/S /D=Zentoquad", false, EXIT_BAD_COMMAND_LINE},
      {RYN_E2E_SETUP, "/S \"/G=..\\Startup\"", false, EXIT_BAD_COMMAND_LINE},
      {RYN_E2E_SETUP, "/S /D=\"C:\\Program Files\\Zentoquad\"", false, EXIT_BAD_COMMAND_LINE},
      {nt4, "/S", false, EXIT_WRONG_WINDOWS},
      {RYN_E2E_SETUP, "/S", true, EXIT_NOT_ADMIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments + (c.withoutRights ? " without rights" : ""));
    std::unique_ptr<SoftwareKeyLock> lock(c.withoutRights ? new SoftwareKeyLock : nullptr);
    ASSERT_TRUE(lock == nullptr || lock->active());
    bool windowSeen = true;
    EXPECT_EQ(RunSetup(c.exe, c.arguments, &windowSeen), c.exitCode);
    lock.reset();
    EXPECT_FALSE(windowSeen);
    ExpectNothingInstalled();
  }
  ForgetSetupOnNt4(nt4);
}

TEST_F(SetupEndToEnd, ArgumentsNotUnderstoodShowWhyAndInstallNothing) {
  for (const char* arguments : {"/X", "/D=Zentoquad", "/G="}) {
    SCOPED_TRACE(arguments);
    ASSERT_TRUE(StartSetup(RYN_E2E_SETUP, process, arguments));
    HWND box = WaitForMessageBox(process);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box).rfind(std::string("This argument is not understood: ") + arguments + "\r\n", 0), 0u)
        << MessageBoxText(box);
    EXPECT_NE(MessageBoxText(box).find("setup.exe [/S] [/G=group] [/D=folder]"), std::string::npos);
    ClickButton(box, IDOK);
    EXPECT_EQ(WaitForSetupExit(process, EXIT_TIMEOUT_MS), EXIT_BAD_COMMAND_LINE);
    ExpectNothingInstalled();
  }
}

TEST_F(SetupEndToEnd, EachInteractiveFailureEndsWithItsExitCode) {
  // A refused requirement: warned when the page comes and again on Begin; the user closes setup.
  const std::string nt4 = SetupOnNt4();
  struct Refusal {
    std::string exe;
    bool withoutRights;
    const char* warning;
    DWORD exitCode;
  } refusals[] = {
      {nt4, false, "Unfortunately this version of Zentoquad is not compatible", EXIT_WRONG_WINDOWS},
      {RYN_E2E_SETUP, true, "The setup program for Zentoquad requires that you are logged on as Administrator",
       EXIT_NOT_ADMIN},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.warning);
    std::unique_ptr<SoftwareKeyLock> lock(r.withoutRights ? new SoftwareKeyLock : nullptr);
    ASSERT_TRUE(lock == nullptr || lock->active());
    ASSERT_TRUE(StartSetup(r.exe, process));
    HWND licence = Advance(WaitForScreen(process, Screen::Welcome), ID_NEXT, Screen::Licence);
    HWND locations = Advance(licence, ID_NEXT, Screen::Locations);
    ASSERT_NE(locations, nullptr);
    for (int warning = 0; warning < 2; ++warning) {
      HWND box = WaitForMessageBox(process);
      ASSERT_NE(box, nullptr) << warning;
      EXPECT_EQ(MessageBoxText(box).rfind(r.warning, 0), 0u) << MessageBoxText(box);
      ClickButton(box, IDOK);
      for (int i = 0; i < 100 && IsWindow(box); ++i) Sleep(50);
      if (warning == 0) ClickButton(locations, ID_NEXT);
    }
    PostMessageA(locations, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSetupExit(process, EXIT_TIMEOUT_MS), r.exitCode);
    lock.reset();
    ExpectNothingInstalled();
  }
  ForgetSetupOnNt4(nt4);

  // An installation step that fails: a folder stands where the program goes.
  CreateDirectoryA(WithoutBackslash(installDir).c_str(), nullptr);
  CreateDirectoryA((installDir + "Zentoquad.exe").c_str(), nullptr);
  HWND progress = Advance(StartToLocations(), ID_NEXT, Screen::Progress);
  ASSERT_NE(progress, nullptr);
  HWND box = WaitForMessageBox(process, 60000);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(MessageBoxText(box).rfind("RynSetup encountered a file I/O error.", 0), 0u) << MessageBoxText(box);
  ClickButton(box, IDOK);
  EXPECT_EQ(WaitForSetupExit(process, EXIT_TIMEOUT_MS), EXIT_INSTALL_FAILED);
  EXPECT_FALSE(FileExists(installDir + "Zentoquad.ryi"));
  RemoveDirectoryA((installDir + "Zentoquad.exe").c_str());
}

// Needs a tiny drive: scripts/full-disk-test maps one into this prefix and names it in RYN_FULL_DISK_DRIVE.
TEST_F(SetupEndToEnd, FullDriveRefusesWithTheDiskSpaceCode) {
  const char* drive = std::getenv("RYN_FULL_DISK_DRIVE");
  if (drive == nullptr || drive[0] == '\0')
    GTEST_SKIP() << "RYN_FULL_DISK_DRIVE is not set: run scripts/full-disk-test to test a full drive";
  const std::string folder = std::string(drive) + "\\Zentoquad";
  for (bool unattended : {true, false}) {
    SCOPED_TRACE(unattended ? "/S" : "wizard");
    if (unattended) {
      bool windowSeen = true;
      EXPECT_EQ(RunSetup(RYN_E2E_SETUP, "/S /D=" + folder, &windowSeen), EXIT_DISK_FULL);
      EXPECT_FALSE(windowSeen);
    } else {
      ASSERT_TRUE(StartSetup(RYN_E2E_SETUP, process, "/D=" + folder));
      HWND licence = Advance(WaitForScreen(process, Screen::Welcome), ID_NEXT, Screen::Licence);
      HWND locations = Advance(licence, ID_NEXT, Screen::Locations);
      ASSERT_NE(locations, nullptr);
      EXPECT_EQ(ControlText(locations, ID_FOLDER), folder);
      ClickButton(locations, ID_NEXT);
      HWND box = WaitForMessageBox(process);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(MessageBoxText(box).rfind("You do not have sufficient disk space on drive", 0), 0u);
      ClickButton(box, IDOK);
      for (int i = 0; i < 100 && IsWindow(box); ++i) Sleep(50);
      PostMessageA(locations, WM_CLOSE, 0, 0);
      EXPECT_EQ(WaitForSetupExit(process, EXIT_TIMEOUT_MS), EXIT_DISK_FULL);
    }
    EXPECT_FALSE(FolderExists(folder));
    ExpectNothingInstalled();
  }
}

// What an installation touches: the folders of files and links, and the
// registry trees of its keys. The Windows folder is listed flat (its own
// files), since the system writes below it all the time.
struct ComputerState {
  std::vector<std::string> files, registry;
  bool operator==(const ComputerState& o) const { return files == o.files && registry == o.registry; }
};

void ListFlat(const std::string& folder, const char* pattern, std::vector<std::string>& out) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + "\\" + pattern).c_str(), &found);
  for (bool more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileA(find, &found))
    out.push_back(folder + "\\" + found.cFileName + " " + std::to_string(found.nFileSizeLow));
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
}

// On 64-bit Windows both Program Files folders, both system folders (the real
// System32 is Sysnative to a 32-bit program, which WOW64 sends to SysWOW64) and
// both registry views are looked at.
ComputerState Snapshot() {
  ComputerState state;
  const std::string drive = WindowsFolder().substr(0, 2);
  std::vector<std::string> folders = {drive + "\\Program Files", CommonProgramsFolder(), CommonDesktopFolder()};
  if (IsWow64()) folders.push_back(drive + "\\Program Files (x86)");
  for (const std::string& folder : folders) {
    std::vector<std::string> listed = SnapshotFolder(folder);
    state.files.insert(state.files.end(), listed.begin(), listed.end());
  }
  ListFlat(WindowsFolder(), "*.exe", state.files);
  ListFlat(WindowsFolder() + "\\System32", "*.*", state.files);
  if (IsWow64()) ListFlat(WindowsFolder() + "\\Sysnative", "*.*", state.files);
  std::sort(state.files.begin(), state.files.end());
  std::vector<REGSAM> views = {0};
  if (IsWow64()) views = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
  for (REGSAM view : views) {
    for (const char* key : {"Software\\Ryn Software", "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths",
                            "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                            "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"}) {
      std::vector<std::string> listed = SnapshotRegistry(HKEY_LOCAL_MACHINE, key, view);
      for (std::string& line : listed) line = (view == KEY_WOW64_64KEY ? "64: " : "") + line;
      state.registry.insert(state.registry.end(), listed.begin(), listed.end());
    }
  }
  return state;
}

// Runs a command line and answers its exit code; with interactive, answers the
// uninstaller's question Yes and its closing box OK, as a user would.
DWORD RunUninstaller(std::string command, bool interactive, std::string* question) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return 99;
  SetupProcess process;
  process.info = info;
  if (interactive) {
    HWND box = WaitForMessageBox(process);
    if (box != nullptr) {
      *question = MessageBoxText(box);
      ClickButton(box, IDYES);
      for (int i = 0; i < 100 && IsWindow(box); ++i) Sleep(50);
    }
    if (HWND done = WaitForMessageBox(process, 10000)) ClickButton(done, IDOK);
  }
  return WaitForSetupExit(process, EXIT_TIMEOUT_MS);
}

TEST_F(SetupEndToEnd, UninstallEntryPutsTheComputerBack) {
  struct Case {
    bool interactive;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    // The uninstaller's own copy in the Windows folder is made without a log
    // record, so an uninstallation leaves it there; it is not counted.
    const std::string uninstaller = WindowsFolder() + "\\RYN_UI.EXE";
    DeleteFileA(uninstaller.c_str());
    const ComputerState before = Snapshot();
    InstallDefault();
    const std::string userFile = installDir + "my notes.txt";
    WriteFileText(userFile, "the user's own file");
    std::string command = RegistryText(HKEY_LOCAL_MACHINE,
                                       "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zentoquad",
                                       "UninstallString");
    const size_t logAt = command.find("\" \"");
    ASSERT_NE(logAt, std::string::npos);
    if (!c.interactive) command.insert(logAt + 1, " /S");  // unattended, before the log path
    std::string question;
    const DWORD code = RunUninstaller(command, c.interactive, &question);
    if (c.interactive) {
      EXPECT_EQ(question, "Remove Zentoquad and all of its components?");
    }
    // The user's file stays, and keeps its folder; so does the program's trace,
    // which no install record names.
    EXPECT_EQ(code, 2u) << command;
    EXPECT_EQ(ReadFileText(userFile), "the user's own file");
    DeleteFileA(userFile.c_str());
    DeleteFileA((installDir + "last-start.txt").c_str());
    RemoveDirectoryA(WithoutBackslash(installDir).c_str());
    DeleteFileA(uninstaller.c_str());
    const ComputerState after = Snapshot();
    EXPECT_EQ(after.files, before.files) << (c.interactive ? "interactive" : "/S");
    EXPECT_EQ(after.registry, before.registry) << (c.interactive ? "interactive" : "/S");
  }
}

TEST_F(SetupEndToEnd, InstallingOverAnEarlierVersionThenUninstallingPutsTheComputerBack) {
  const std::string uninstaller = WindowsFolder() + "\\RYN_UI.EXE";
  const ComputerState before = Snapshot();
  bool windowSeen = false;
  ASSERT_EQ(RunSetup(RYN_E2E_PREVIOUS_SETUP, "/S", &windowSeen), EXIT_INSTALLED);
  const std::string company = "Software\\Ryn Software\\Zentoquad\\";
  ASSERT_TRUE(FileExists(installDir + "Help\\whatsnew.htm"));
  ASSERT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, company + "2.04.116"));
  ASSERT_EQ(RunSetup(RYN_E2E_SETUP, "/S", &windowSeen), EXIT_INSTALLED);
  // The earlier release's own things stay until the product is removed; the log names them.
  EXPECT_TRUE(FileExists(installDir + "Help\\whatsnew.htm"));
  EXPECT_TRUE(FolderExists(installDir + "Samples"));
  EXPECT_TRUE(FileExists(installDir + "Help\\keys.htm"));
  EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, company + version()));
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zentoquad",
                         "DisplayName"),
            "Zentoquad " + version());
  std::vector<std::string> log = ReadInstallLog(installDir + "Zentoquad.ryi");
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[2], "Version=\"" + version() + "\"");
  for (const std::string& record :
       {"WF=\"" + installDir + "Help\\whatsnew.htm\",\"c\"", "CK=\"HKLM\\" + company + "2.04.116\",\"c\"",
        "CK=\"HKLM\\" + company + version() + "\",\"c\"", "WF=\"" + installDir + "Help\\keys.htm\",\"c\""})
    EXPECT_NE(std::find(log.begin(), log.end(), record), log.end()) << record;

  std::string command = RegistryText(HKEY_LOCAL_MACHINE,
                                     "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zentoquad", "UninstallString");
  const size_t logAt = command.find("\" \"");
  ASSERT_NE(logAt, std::string::npos);
  command.insert(logAt + 1, " /S");
  std::string question;
  EXPECT_EQ(RunUninstaller(command, false, &question), 0u) << command;
  DeleteFileA(uninstaller.c_str());  // copied without a record: not the installation's to remove
  const ComputerState after = Snapshot();
  EXPECT_EQ(after.files, before.files);
  EXPECT_EQ(after.registry, before.registry);
}

// Starts the installed program and waits for its window; it holds its own file open while it runs.
HANDLE StartInstalledProgram(const std::string& exe) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  std::string command = "\"" + exe + "\"";
  if (!CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return nullptr;
  CloseHandle(info.hThread);
  for (int i = 0; i < 400 && FindWindowA("ZentoquadMainWindow", nullptr) == nullptr; ++i) Sleep(50);
  return info.hProcess;
}

// What Wine does at a restart of Windows: pending renames and run-once entries.
DWORD RestartWine() {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  std::string command = "wineboot.exe -r";
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return 99;
  DWORD code = 99;
  if (WaitForSingleObject(info.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return code;
}

TEST_F(SetupEndToEnd, AProgramInUseIsReplacedWhenWindowsRestarts) {
  const std::string exe = installDir + "Zentoquad.exe";
  const std::string newProgram = EntryContent(EntryIndex(10, "Zentoquad.exe"));
  for (bool unattended : {false, true}) {
    SCOPED_TRACE(unattended ? "/S" : "wizard");
    Clean();
    bool windowSeen = false;
    ASSERT_EQ(RunSetup(RYN_E2E_PREVIOUS_SETUP, "/S", &windowSeen), EXIT_INSTALLED);
    const std::string oldProgram = ReadFileText(exe);
    ASSERT_NE(oldProgram, newProgram);
    HANDLE running = StartInstalledProgram(exe);
    ASSERT_NE(running, nullptr);
    if (unattended) {
      EXPECT_EQ(RunSetup(RYN_E2E_SETUP, "/S", &windowSeen), EXIT_RESTART_NEEDED);
    } else {
      HWND progress = Advance(StartToLocations(), ID_NEXT, Screen::Progress);
      ASSERT_NE(progress, nullptr);
      for (int i = 0; i < 600 && !IsWindowEnabled(GetDlgItem(progress, ID_NEXT)); ++i) Sleep(50);
      HWND finish = Advance(progress, ID_NEXT, Screen::Finish);
      ASSERT_NE(finish, nullptr);
      EXPECT_EQ(ControlText(finish, ID_PAGE_TEXT),
                "Zentoquad has been successfully set up. You will need to restart your computer before you can run "
                "it. Click \"Finish\" to restart your computer now.");
      EXPECT_EQ(ControlText(finish, ID_FINISH_CHECK), "Restart computer");
      ClickButton(finish, ID_FINISH_CHECK);  // no restart now: the test restarts Wine itself
      for (int i = 0; i < 100 && SendMessageA(GetDlgItem(finish, ID_FINISH_CHECK), BM_GETCHECK, 0, 0); ++i) Sleep(50);
      EXPECT_TRUE(ClickUntilGone(finish, IDOK));
      EXPECT_EQ(WaitForSetupExit(process, EXIT_TIMEOUT_MS), EXIT_RESTART_NEEDED);
      EXPECT_NE(RegistryText(HKEY_LOCAL_MACHINE, RUN_ONCE_KEY, "Zentoquad").find("/RUN=" + exe), std::string::npos);
    }
    // The running program is untouched; the new one waits beside it for the restart.
    EXPECT_EQ(ReadFileText(exe), oldProgram);
    std::vector<PendingRename> pending = PendingRenamesInside(WithoutBackslash(installDir));
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].to, "!\\??\\" + exe);
    const std::string waiting = pending[0].from.substr(4);
    EXPECT_EQ(ReadFileText(waiting), newProgram);
    std::vector<std::string> log = ReadInstallLog(installDir + "Zentoquad.ryi");
    EXPECT_NE(std::find(log.begin(), log.end(), "WF=\"" + waiting + "\",\"c\""), log.end());

    PostMessageA(FindWindowA("ZentoquadMainWindow", nullptr), WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(running, 30000), WAIT_OBJECT_0);
    CloseHandle(running);
    CloseProgram();  // and any other copy, say one that an earlier run-once entry started late
    EXPECT_TRUE(WaitUntilNotHeld(exe, 30000));
    EXPECT_EQ(RestartWine(), 0u);
    CloseProgram(unattended ? 0 : 10000);  // the run-once entry starts the program after the restart
    EXPECT_EQ(ReadFileText(exe), newProgram);
    EXPECT_FALSE(FileExists(waiting));
    EXPECT_TRUE(PendingRenamesInside(WithoutBackslash(installDir)).empty());
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, RUN_ONCE_KEY, "Zentoquad"), "<missing>");
  }
}

}  // namespace
