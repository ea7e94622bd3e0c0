// RYN_UI.EXE end to end under Wine: an installation made by the engine's own copy,
// shortcut and registration steps, undone through the command its Uninstall entry holds.
// The program is found through the RYN_UI_EXE environment variable (a Windows path), or
// else where the build put it (RYN_UI_EXE_DEFAULT, set by uninstaller/CMakeLists.txt).
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "install/file_copy.h"
#include "install/install_log.h"
#include "install/log_scrambler.h"
#include "install/registration.h"
#include "install/shortcuts.h"
#include "system/format_datetime.h"
#include "system/registry.h"
#include "system/text_buffer.h"
#include "tests/win/prefix_snapshot.h"
#include "tests/win/test_folders.h"
#include "tests/win/test_packages.h"

namespace {

// Runs the uninstaller as a separate process against an installation made in this process, and
// judges it by its exit code and by sets of text lines that describe files and registry keys. The
// fixture records the state before installing, Install builds a small package, feeds it through
// the engine's steps and records the state again, and a test then starts the registered command
// and compares a fresh snapshot with one of the two. Some tests rewrite the scrambled install log
// in between, to see which records get it refused. The engine's global setup state is shared, so
// it is reset around each installation.
constexpr uint32_t CONTROL = 0, FILES = 1, FOLDERS = 3, LINKS = 4;
// Finish can also give DWORD(-1) for a program that did not start and 99 for one it had to stop;
// both lie outside these five values, so neither can pass for an expected outcome.
constexpr int EXIT_DONE = 0, EXIT_REFUSED = 1, EXIT_INCOMPLETE = 2, EXIT_RESTART = 3, EXIT_CANCELLED = 4;
constexpr DWORD PROCESS_LIMIT_MS = 120000;  // a bound for a hung program, not a measured time
const char kCurrentVersion[] = "Software\\Microsoft\\Windows\\CurrentVersion";

std::string Pid() { return std::to_string(GetCurrentProcessId()); }

// An environment variable that is set but empty counts as unset. The bare file name is the last
// resort when the build supplied no path.
std::string UninstallerExe() {
  const char* fromEnvironment = std::getenv("RYN_UI_EXE");
  if (fromEnvironment != nullptr && fromEnvironment[0] != '\0') return fromEnvironment;
#ifdef RYN_UI_EXE_DEFAULT
  return RYN_UI_EXE_DEFAULT;
#else
  return "RYN_UI.EXE";
#endif
}

// TRUE asks the shell to create the folder if it is missing. The buffer starts empty, so a failed
// lookup comes back as an empty string, which the callers check before they build paths on it.
std::string ShellFolder(int csidl) {
  char path[MAX_PATH] = "";
  SHGetSpecialFolderPathA(nullptr, path, csidl, TRUE);
  return path;
}

// A file that cannot be opened reads as no bytes, which is how Prepare notices that the program is
// missing.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Every file and folder below root, with its size, as "path|size".
void ListFiles(const std::string& root, std::set<std::string>& out) {
  VisitTree(root, [&out](const std::string& path, const WIN32_FIND_DATAA& found) {
    const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Folders end in a backslash and files in "|size", so a name that changes from one kind to the
    // other shows up as a difference. Content is not compared: a file rewritten at the same length
    // gives the same line.
    out.insert(folder ? path + "\\" : path + "|" + std::to_string(found.nFileSizeLow));
    return folder;
  });
}

// Every key and value below the HKLM key, values with their data; depth 0 lists only subkey names.
void ListKeys(const std::string& path, std::set<std::string>& out, int depth) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  out.insert("HKLM\\" + path + "\\");
  char name[256], data[1024];
  // At depth 0 the loop body never runs, so the values are skipped while the subkey names below
  // are still collected.
  for (DWORD i = 0; depth > 0; ++i) {
    // Both sizes are in-out parameters that the call overwrites with the lengths found, so they
    // are set again for each value. One byte of data is held back for the terminator, since
    // registry strings need not be stored with one.
    DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type = 0;
    if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize) != ERROR_SUCCESS)
      break;
    data[dataSize] = '\0';
    // Only REG_SZ data is written out. Other types are listed as "?", so for them a snapshot shows
    // that the value exists but not what it holds.
    out.insert("HKLM\\" + path + "\\" + name + "=" + (type == REG_SZ ? data : "?"));
  }
  // The names are gathered first and the key closed before descending, so the recursion holds no
  // chain of open handles.
  std::vector<std::string> subkeys;
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = sizeof name;
    if (RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subkeys.push_back(path + "\\" + name);
  }
  RegCloseKey(key);
  for (const std::string& sub : subkeys) {
    if (depth > 0) ListKeys(sub, out, depth - 1);
    else out.insert("HKLM\\" + sub + "\\");
  }
}

// A missing key and a missing value both read as "<absent>", so a test can compare the result
// directly with the text it expects. The zeroed buffer and the size of one less keep the result
// terminated.
std::string ReadValue(const std::string& keyPath, const char* name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<absent>";
  char data[1024] = "";
  DWORD size = sizeof data - 1, type = 0;
  LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? std::string(data) : "<absent>";
}

// A null process means that the start failed. Otherwise the handle belongs to the caller, and
// Finish closes it; exitCode is only a placeholder until then.
struct Started {
  DWORD exitCode;
  HANDLE process;
};

// Starts the command line; the caller waits for and closes the process.
Started Start(const std::string& commandLine) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  // CreateProcess wants a command line it may write to, hence the copy into a terminated vector.
  // With no application name given, the program is taken from the first token, which is why the
  // commands here quote its path.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return Started{DWORD(-1), nullptr};
  CloseHandle(info.hThread);
  return Started{STILL_ACTIVE, info.hProcess};
}

// Consumes the Started value: the handle is closed here, so a run can be finished only once. A
// program that outlives the limit is terminated, so that a hang becomes a failed comparison
// instead of a test that never ends.
DWORD Finish(Started run) {
  if (run.process == nullptr) return DWORD(-1);
  if (WaitForSingleObject(run.process, PROCESS_LIMIT_MS) != WAIT_OBJECT_0) TerminateProcess(run.process, 99);
  DWORD code = DWORD(-1);
  GetExitCodeProcess(run.process, &code);
  CloseHandle(run.process);
  return code;
}

// Relies on the sort order of the set: a folder's line "A\" is a prefix of "A\b.txt|5" and sorts
// before it, so walking backwards meets the contents first and each folder is empty when its turn
// comes. The part from "|" on is cut off to get the path back; that character cannot occur in a
// Windows file name.
void DeleteTree(const std::string& root) {
  std::set<std::string> files;
  ListFiles(root, files);
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    std::string path = it->substr(0, it->find('|'));
    if (path.back() == '\\') {
      RemoveDirectoryA(path.substr(0, path.size() - 1).c_str());
    } else {
      // DeleteFile refuses a read-only file, so the attributes are cleared first.
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(path.c_str());
    }
  }
  RemoveDirectoryA(root.c_str());
}

// Prepare runs once per test and Install as often as the test needs. A test that loops over cases
// must bring the prefix back to its starting state between them, either through the uninstaller
// itself or by calling CleanUp and creating the base folder again.
class UninstallerEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // COM is started on the test's thread before anything touches the shell, and TearDown ends it
    // only after CleanUp. A failed assertion here or in Prepare makes GoogleTest skip the test
    // body.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    Prepare();
  }

  void TearDown() override {
    CleanUp();
    CoUninitialize();
  }

  // Names of this run's own, and the state of the prefix before anything is installed.
  void Prepare() {
    uninstallerBytes = ReadBytes(UninstallerExe());
    ASSERT_FALSE(uninstallerBytes.empty()) << "RYN_UI.EXE not found at " << UninstallerExe();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // Only the base folder gets a new number for each test. Company and product depend on the
    // process id alone, so tests in one process share their registry keys and Start menu group,
    // and CleanUp has to clear these before the next test begins.
    static int serial = 0;
    base = std::string(temp) + "RynTestUi" + Pid() + "_" + std::to_string(++serial);
    company = "RynTestUiCo" + Pid();
    product = "RynTestUi Tool " + Pid();
    programs = ShellFolder(CSIDL_COMMON_PROGRAMS);
    desktop = ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY);
    ASSERT_FALSE(programs.empty());
    ASSERT_FALSE(desktop.empty());
    installDir = base + "\\Tool";
    group = programs + "\\" + product;
    uninstallKey = std::string(kCurrentVersion) + "\\Uninstall\\" + product;
    // Both folders are created before the snapshot, so that the later comparisons with it do not
    // see them as new.
    CreateDirectoryA(base.c_str(), nullptr);
    CreateDirectoryA(desktop.c_str(), nullptr);
    before = Snapshot();
  }

  // Also called in the middle of tests, so it has to cope with a partial installation or none:
  // deletions of things that are not there simply fail and are ignored.
  void CleanUp() {
    if (bars != nullptr) DestroyWindow(bars);
    bars = nullptr;
    InstallLogFree();
    SetupStateReset();
    DeleteTree(base);
    DeleteTree(group);
    DeleteFileA((desktop + "\\" + product + ".lnk").c_str());
    // RegDeleteKey does not remove a key that still has subkeys, so the tree is emptied first. The
    // same pairing is used for the two keys below.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, ("Software\\" + company).c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, ("Software\\" + company).c_str());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, AppPathsKey().c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, AppPathsKey().c_str());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, uninstallKey.c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, uninstallKey.c_str());
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    // The copy in the Windows folder lies outside what Snapshot lists, so a leftover would go
    // unnoticed there and be found by the next installation.
    DeleteFileA((std::string(windows) + "\\RYN_UI.EXE").c_str());
  }

  std::string AppPathsKey() { return std::string(kCurrentVersion) + "\\App Paths\\Tool" + Pid() + ".exe"; }

  // Covers the places an installation writes to, not the whole prefix. "Software" is listed at
  // depth 0, which shows a stray company key by name without walking the entire hive; the three
  // narrower keys are followed 8 levels down with their values.
  std::set<std::string> Snapshot() {
    std::set<std::string> s;
    ListFiles(base, s);
    ListFiles(programs, s);
    ListFiles(desktop, s);
    ListKeys("Software", s, 0);
    ListKeys("Software\\" + company, s, 8);
    ListKeys(std::string(kCurrentVersion) + "\\App Paths", s, 8);
    ListKeys(std::string(kCurrentVersion) + "\\Uninstall", s, 8);
    return s;
  }

  // Installs with the engine's default copy, shortcut and registration steps and writes the log.
  void Install() {
    // The engine keeps its state in globals, so leftovers from an earlier installation in the same
    // process are cleared before the fields are filled in. The folders handed over end in a
    // backslash, unlike the fixture's own strings.
    SetupStateReset();
    ResetLastCreatedFolder();
    ResetLastRegistryKey();
    TextCopy(setup.companyName, company.c_str());
    TextCopy(setup.productName, product.c_str());
    TextCopy(setup.versionText, "1.2.3");
    TextCopy(setup.mainExeName, ("Tool" + Pid() + ".exe").c_str());
    TextCopy(setup.installDir, (installDir + "\\").c_str());
    TextCopy(setup.startMenuGroup, (group + "\\").c_str());
    TextCopy(setup.desktopDir, (desktop + "\\").c_str());
    // Builds the log's path from the install folder and the main program's name, so both must be
    // set by now. TamperLog and the tests then use the path through logPath.
    ASSERT_EQ(FormatInstallLogPath(setup.installLogPath, setup.installDir, setup.mainExeName), 0);
    logPath = setup.installLogPath;
    // The variables in the control group point at the other groups by number: the files to copy
    // run from group 1 to group 1, the folders are in group 3 and the links in group 4, matching
    // FILES, FOLDERS and LINKS above. RYN_UI.EXE itself travels in the control group, apart from
    // the product's files.
    std::vector<PackEntry> entries = {
        MakeVariable(CONTROL, "?CopyFirst", "1"),
        MakeVariable(CONTROL, "?CopyLast", "1"),
        MakeVariable(CONTROL, "?MakeFolders", "3"),
        MakeVariable(CONTROL, "?MakeLinks", "4"),
        MakeEntry(CONTROL, "RYN_UI.EXE", uninstallerBytes),
        MakeEntry(FILES, "Tool" + Pid() + ".exe", TextBytes(5000)),
        MakeEntry(FILES, "Docs\\Guide.txt", TextBytes(100)),
        MakeEntry(FILES, "Lib\\core.dll", RandomBytes(40000, 3)),
        MakeVariable(FOLDERS, "Data", ""),
        MakeVariable(FOLDERS, "Data\\Cache", ""),
        MakeVariable(LINKS, "^PROG\\Tool", ("Tool" + Pid() + ".exe").c_str()),
        MakeVariable(LINKS, "^PROG\\Docs\\Guide", "Docs\\Guide.txt"),
        MakeVariable(LINKS, ("^DESK\\" + product).c_str(), ("Tool" + Pid() + ".exe /min").c_str()),
    };
    package = BuildPackage(entries);
    OpenPackage(package);
    setup.controlGroup = CONTROL;
    // Registers the progress bar class, without which the three child windows could not be
    // created. The parent has no WS_VISIBLE and stays off the screen; it takes the place of the
    // setup page through hPageDlg.
    InitCommonControls();
    bars = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    for (int id = 2013; id <= 2015; ++id)
      CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD, 0, 0, 90, 10, bars, HMENU(INT_PTR(id)), nullptr, nullptr);
    setup.hPageDlg = bars;

    ASSERT_EQ(InstallLogInit(INSTALL_LOG_START_CAPACITY), 0);
    char stamp[DATE_TIME_TEXT_SIZE];
    FormatDateTime(stamp, FILETIME{});
    // The heading has to be the first record: LogWithoutTheHeadingRemovesNothing alters just this
    // one and expects a refusal.
    InstallLogAdd("RynSetupInstallLog", "1", "0", nullptr);
    InstallLogAdd("Name", setup.productName, nullptr, nullptr);
    InstallLogAdd("Version", setup.versionText, nullptr, nullptr);
    InstallLogAdd("Datestamp", stamp, nullptr, nullptr);
    ASSERT_EQ(CopyPackageFiles(), SR_DONE);
    ASSERT_EQ(CreateShortcuts(0, 3 + 4), SR_DONE);
    ASSERT_EQ(RegisterProduct(3, 3 + 4), SR_DONE);
    // The log is written once the copy, shortcut and registration steps are over, and its digest
    // is registered after that. A digest taken earlier would not match the finished log, and the
    // uninstaller would refuse it. The memory is freed last.
    ASSERT_EQ(InstallLogWrite(setup.installLogPath), 0);
    ASSERT_EQ(RegisterInstallLogDigest(), 0);
    InstallLogFree();
    ASSERT_TRUE(Exists(logPath));
    ASSERT_TRUE(Exists(group + "\\Docs\\Guide.lnk"));
    ASSERT_TRUE(Exists(desktop + "\\" + product + ".lnk"));
    // Taken after the log and the digest are in place, so this is the exact state that a refused
    // or cancelled uninstall must leave behind.
    installed = Snapshot();
  }

  // The Uninstall entry's command, with /S before the log when silent.
  std::string UninstallCommand(bool silent) {
    std::string command = ReadValue(uninstallKey, "UninstallString");
    // The search finds the quote that closes the program's path, and + 1 steps past it. For
    // "A.EXE" "B.ryi" with its quotes, the match is at 6 and the split at 7, which gives "A.EXE"
    // /S "B.ryi". An absent entry has no match, so the split wraps round to 0.
    size_t split = command.find("\" \"") + 1;
    return silent ? command.substr(0, split) + " /S" + command.substr(split) : command;
  }

  // Needs Install to have run, since that sets logPath. Records are appended as plain text and
  // must bring their own line ends. The digest in the Uninstall entry is left as it was, so it no
  // longer matches the log.
  void TamperLog(const std::string& records) {
    Bytes bytes = ReadBytes(logPath);
    UnscrambleLogText(bytes.data(), bytes.size());
    std::string text(bytes.begin(), bytes.end());
    text += records;
    Bytes changed(text.begin(), text.end());
    ScrambleLogText(changed.data(), changed.size());
    WriteBytes(logPath, changed);
  }

  Bytes uninstallerBytes, package;
  std::string base, company, product, programs, desktop, installDir, group, uninstallKey, logPath;
  std::set<std::string> before, installed;
  HWND bars = nullptr;
};

TEST_F(UninstallerEndToEnd, SilentUninstallRestoresThePrefixButKeepsTheUsersFile) {
  // The second pass depends on the first having removed everything, because no CleanUp runs in
  // between.
  for (bool userFile : {false, true}) {
    SCOPED_TRACE(userFile ? "with a file of the user's" : "as installed");
    Install();
    std::string notes = installDir + "\\notes.txt";
    if (userFile) WriteBytes(notes, TextBytes(12));
    EXPECT_EQ(Finish(Start(UninstallCommand(true))), DWORD(userFile ? EXIT_INCOMPLETE : EXIT_DONE));
    std::set<std::string> expected = before;
    if (userFile) {
      // The user's 12 bytes and the folder that holds them are the only additions to the starting
      // state; the product's own files and subfolders must still be gone.
      expected.insert(installDir + "\\");
      expected.insert(notes + "|12");
    }
    EXPECT_EQ(Snapshot(), expected);
    // Removes by hand what the second pass leaves on purpose. After the first pass neither exists
    // and both calls just fail.
    DeleteFileA(notes.c_str());
    RemoveDirectoryA(installDir.c_str());
  }
}

TEST_F(UninstallerEndToEnd, TamperedLogRemovesNothing) {
  // The victim folder sits beside the install folder, under the same base. The dot-dot record
  // therefore begins with the install folder's path and still ends up outside it, which a plain
  // prefix comparison would miss.
  const std::string victims = base + "\\Victim";
  const std::string victimKey = "Software\\RynTestUiVictim" + Pid();
  struct Case {
    const char* what;
    std::string records;
  } cases[] = {
      {"file outside", "WF=\"" + victims + "\\victim.txt\",\"c\"\r\n"},
      {"dot-dot path", "WF=\"" + installDir + "\\..\\Victim\\victim.txt\",\"c\"\r\n"},
      {"folder outside", "CD=\"" + victims + "\",\"c\"\r\n"},
      {"key outside", "CK=\"HKLM\\" + victimKey + "\",\"c\"\r\n"},
      {"value outside", "WV=\"HKLM\\" + victimKey + "\\RynTest\",\"c\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CreateDirectoryA(victims.c_str(), nullptr);
    WriteBytes(victims + "\\victim.txt", TextBytes(7));
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, victimKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr), ERROR_SUCCESS);
    // 5 bytes are the four letters of "kept" and the terminator.
    RegSetValueExA(key, "RynTest", 0, REG_SZ, reinterpret_cast<const BYTE*>("kept"), 5);
    RegCloseKey(key);
    Install();
    TamperLog(c.records);
    // Taken after the tampering, because the longer log has a new size and would differ from the
    // installed snapshot.
    std::set<std::string> state = Snapshot();
    EXPECT_EQ(Finish(Start(UninstallCommand(true))), DWORD(EXIT_REFUSED));
    EXPECT_EQ(Snapshot(), state);
    // Checked on its own, since Snapshot lists this key by name only and would not show a lost
    // value.
    EXPECT_EQ(ReadValue(victimKey, "RynTest"), "kept");
    RegDeleteValueA(HKEY_LOCAL_MACHINE, victimKey.c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, victimKey.c_str());
    // Without its victims the log is still refused; its own entries are then taken away by hand.
    ASSERT_EQ(Finish(Start(UninstallCommand(true))), DWORD(EXIT_REFUSED));
    DeleteTree(victims);
    CleanUp();
    // CleanUp removed the base folder along with everything in it, and the next case puts its
    // victims there.
    CreateDirectoryA(base.c_str(), nullptr);
  }
}

TEST_F(UninstallerEndToEnd, LogWithoutTheHeadingRemovesNothing) {
  Install();
  Bytes bytes = ReadBytes(logPath);
  UnscrambleLogText(bytes.data(), bytes.size());
  // One byte is replaced by another, so the log keeps its size. That is why the result can be
  // compared with the installed snapshot directly, without taking a new one as the tampering test
  // does.
  bytes[2] = 'X';  // RyXSetupInstallLog
  ScrambleLogText(bytes.data(), bytes.size());
  WriteBytes(logPath, bytes);
  EXPECT_EQ(Finish(Start(UninstallCommand(true))), DWORD(EXIT_REFUSED));
  EXPECT_EQ(Snapshot(), installed);
}

TEST_F(UninstallerEndToEnd, FileHeldOpenIsScheduledForTheRestart) {
  Install();
  std::string held = installDir + "\\Lib\\core.dll";
  // The share mode allows reading but not deleting, so the uninstaller cannot remove the file
  // while this handle is open. The handle must stay open until Finish has returned.
  HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Finish(Start(UninstallCommand(true))), DWORD(EXIT_RESTART));
  CloseHandle(file);
  EXPECT_TRUE(Exists(held));
  EXPECT_FALSE(Exists(installDir + "\\Docs\\Guide.txt"));
  EXPECT_FALSE(Exists(logPath));
  std::vector<PendingRename> pending = TakePendingRenamesInside(installDir);
  // The file first, then the folders it kept from being removed, innermost first.
  ASSERT_EQ(pending.size(), 3u);
  EXPECT_NE(pending[0].from.find(held), std::string::npos) << pending[0].from;
  EXPECT_NE(pending[1].from.find(installDir + "\\Lib"), std::string::npos) << pending[1].from;
  EXPECT_NE(pending[2].from.find(installDir), std::string::npos) << pending[2].from;
  // An empty target is how Windows marks a file or folder to be deleted at the restart, not
  // renamed.
  for (const PendingRename& rename : pending) EXPECT_EQ(rename.to, "") << rename.from;
  std::set<std::string> expected = before;
  expected.insert(installDir + "\\");
  expected.insert(installDir + "\\Lib\\");
  expected.insert(held + "|40000");
  EXPECT_EQ(Snapshot(), expected);
}

// Waits for the uninstaller's box with the caption whose text holds the given words; answers it.
HWND WaitForBox(const std::string& caption, const std::string& words) {
  for (int i = 0; i < 1200; ++i) {
    // "#32770" is the window class of dialogs, and 0xFFFF the control id of a message box's text.
    // The function only finds the box; posting the answer is left to the caller. The wait is at
    // most 1200 times 50 ms, about a minute.
    HWND box = FindWindowA("#32770", caption.c_str());
    char text[2048] = "";
    if (box != nullptr) GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    // The question and the report share one caption, so the words have to match too. Otherwise the
    // second wait could return the question box while it is still closing.
    if (box != nullptr && std::string(text).find(words) != std::string::npos) return box;
    Sleep(50);
  }
  return nullptr;
}

TEST_F(UninstallerEndToEnd, InteractiveUninstallAsksThenReports) {
  struct Case {
    int answer;
    DWORD exitCode;
  } cases[] = {{IDNO, DWORD(EXIT_CANCELLED)}, {IDYES, DWORD(EXIT_DONE)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer == IDYES ? "Yes" : "No");
    Install();
    Started run = Start(UninstallCommand(false));
    ASSERT_NE(run.process, nullptr);
    std::string caption = "RynSetup Uninstall - " + product;
    HWND question = WaitForBox(caption, "Remove " + product + " and all of its components?");
    ASSERT_NE(question, nullptr);
    // Posts the message that a click on the button would produce. Posting returns at once, so the
    // test does not wait on the other process's message loop.
    PostMessageA(question, WM_COMMAND, MAKEWPARAM(c.answer, BN_CLICKED), LPARAM(GetDlgItem(question, c.answer)));
    if (c.answer == IDYES) {
      HWND result = WaitForBox(caption, product + " was removed from this computer.");
      ASSERT_NE(result, nullptr);
      PostMessageA(result, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(result, IDOK)));
    }
    EXPECT_EQ(Finish(run), c.exitCode);
    EXPECT_EQ(Snapshot(), c.answer == IDYES ? before : installed);
    if (c.answer == IDNO) {
      EXPECT_EQ(Finish(Start(UninstallCommand(true))), DWORD(EXIT_DONE));
    }
  }
}

TEST_F(UninstallerEndToEnd, RunOnceFormStartsTheProgram) {
  char system[MAX_PATH];
  GetSystemDirectoryA(system, MAX_PATH);
  std::string marker = base + "\\ran";
  // Each switch is quoted as a whole, because its value may hold spaces. The command that runs
  // creates a folder, which serves as the proof that it was started.
  std::string command = "\"" + UninstallerExe() + "\" \"/RUN=" + system + "\\cmd.exe\" \"/ARG=/c mkdir " + marker +
                        "\" \"/DESC=RynTest\"";
  EXPECT_EQ(Finish(Start(command)), DWORD(0));
  // The uninstaller may end before cmd.exe has done its work, so the folder is waited for instead
  // of being expected at once.
  for (int i = 0; i < 1200 && !Exists(marker); ++i) Sleep(50);
  EXPECT_TRUE(Exists(marker));
}

}  // namespace

namespace {

// Hostile logs and planted ones, each against a real installation and the whole prefix:
// a refused log changes nothing at all, and an accepted one takes away exactly what the
// installation made, whatever else the log names. An installation from before the log's
// digest is played by taking the digest and folder out of its Uninstall entry.
TEST_F(UninstallerEndToEnd, HostileLogsChangeNothingOutsideTheProductsPlaces) {
  char windowsBuffer[MAX_PATH];
  GetWindowsDirectoryA(windowsBuffer, MAX_PATH);
  const std::string windows = windowsBuffer;
  const std::string other = "RynTestUiOther" + Pid();
  const std::string otherCompany = "Software\\RynTestUiOtherCo" + Pid();
  const std::string otherUninstall = std::string(kCurrentVersion) + "\\Uninstall\\" + other;
  const std::string otherAppPaths = std::string(kCurrentVersion) + "\\App Paths\\other" + Pid() + ".exe";
  const std::string otherLink = programs + "\\" + other + "\\Other.lnk";
  const std::string startup = ShellFolder(CSIDL_COMMON_STARTUP);
  const std::string mine = desktop + "\\mine" + Pid() + ".txt";
  const std::string keep = installDir + "\\keep.txt";
  const std::string planted = windows + "\\" + product + ".ryi";
  ASSERT_FALSE(startup.empty());
  // An empty name sets the key's default value. The size includes the terminator, as REG_SZ data
  // should. A failed assertion leaves only the lambda, not the test.
  auto setValue = [](const std::string& key, const char* name, const std::string& text) {
    HKEY opened;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
    RegCloseKey(opened);
  };
  // What others keep where the log's records point.
  setValue(otherCompany + "\\" + other, "Setting", "kept");
  setValue(otherUninstall, "UninstallString", "\"" + windows + "\\RYN_UI.EXE\" \"C:\\Other\\Other.ryi\"");
  setValue(otherAppPaths, "", "C:\\Other\\other.exe");
  CreateDirectoryA((programs + "\\" + other).c_str(), nullptr);
  WriteBytes(otherLink, TextBytes(40));
  WriteBytes(mine, TextBytes(9));
  // keep.txt is in the install folder before any installation, so it belongs to the user and the
  // folder outlives a successful removal. Its write time is saved so that the file can be
  // recreated exactly after each case.
  CreateDirectoryA(installDir.c_str(), nullptr);
  WriteBytes(keep, TextBytes(11));
  FILETIME keepTime{};
  HANDLE keepFile = CreateFileA(keep.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  GetFileTime(keepFile, nullptr, nullptr, &keepTime);
  CloseHandle(keepFile);
  // The first run of the uninstaller meets the shell folders once; what Wine notes then is no change of its.
  auto plantLog = [&](const std::string& records) {
    // The same four opening records as Install writes, so the planted log is well formed and
    // differs from a real one only in where it lies and what it names.
    std::string log = "RynSetupInstallLog=\"1\",\"0\"\r\nName=\"" + product + "\"\r\nVersion=\"1.2.3\"\r\nDatestamp=\"x\"\r\n" +
                      records;
    Bytes bytes(log.begin(), log.end());
    ScrambleLogText(bytes.data(), bytes.size());
    WriteBytes(planted, bytes);
  };
  plantLog("");
  Finish(Start("\"" + UninstallerExe() + "\" /S \"" + planted + "\""));
  DeleteFileA(planted.c_str());
  // The reference for all cases, covering the prefix and not just the product's places. It
  // includes the other products' things and keep.txt, but no planted log and no installation.
  const std::set<std::string> clean = SnapshotPrefix();

  // Builds one log line; record("WF", "C:\a", "c") gives WF="C:\a","c" and a line end.
  auto record = [](const char* name, const std::string& value, const char* third) {
    return std::string(name) + "=\"" + value + "\",\"" + third + "\"\r\n";
  };
  // Clearing the digest leaves the records themselves to decide. The table then shows two
  // outcomes: some foreign records get the whole log refused, while others are passed over and the
  // product is still removed. The same foreign shortcut is refused as WF but passed over as WL.
  struct Case {
    const char* what;
    bool digest;                  // the installation stored its log's digest
    std::function<void()> attack;  // what the attacker does after the installation
    bool removes;                 // the uninstaller removes the product; else it refuses and nothing changes
    std::string stays;            // for a removal: a place of the product's that the registry says is no longer its own
  } cases[] = {
      {"a log planted in the Windows folder naming win.ini and kernel32.dll", true,
       [&] { plantLog(record("WF", windows + "\\win.ini", "c") + record("WF", windows + "\\system32\\kernel32.dll", "c")); },
       false, ""},
      {"a user's file on the desktop", false, [&] { TamperLog(record("WF", mine, "c")); }, false, ""},
      {"another product's shortcut as a file", false, [&] { TamperLog(record("WF", otherLink, "c")); }, false, ""},
      {"another product's shortcut as a link", false, [&] { TamperLog(record("WL", otherLink, "f")); }, true, ""},
      {"the common StartUp folder", false, [&] { TamperLog(record("CD", startup, "c")); }, true, ""},
      {"a file that was there before", false, [&] { TamperLog(record("WF", keep, "e")); }, true, ""},
      {"another product's keys under its own name", false,
       [&] {
         Bytes bytes = ReadBytes(logPath);
         UnscrambleLogText(bytes.data(), bytes.size());
         std::string text(bytes.begin(), bytes.end());
         text.replace(text.find("Name=\"" + product + "\""), 8 + product.size(), "Name=\"" + other + "\"");
         text += record("CK", "HKLM\\" + otherCompany + "\\" + other, "c") +
                 record("WV", "HKLM\\" + otherCompany + "\\" + other + "\\Setting", "c") +
                 record("WV", "HKLM\\" + otherUninstall + "\\UninstallString", "c");
         Bytes changed(text.begin(), text.end());
         ScrambleLogText(changed.data(), changed.size());
         WriteBytes(logPath, changed);
       },
       false, ""},
      {"another program's App Paths entry", false,
       [&] { TamperLog(record("WU", "HKLM\\" + otherAppPaths, "c") + record("WV", "HKLM\\" + otherAppPaths + "\\path", "c")); },
       false, ""},
      {"a log cut at a line end", true,
       [&] {
         Bytes bytes = ReadBytes(logPath);
         UnscrambleLogText(bytes.data(), bytes.size());
         std::string text(bytes.begin(), bytes.end());
         // The search starts at size - 3 to skip the final line end, which begins at size - 2.
         // With A, CR LF, B, CR LF the size is 6, the search from 3 finds the line end at 1, and
         // erasing from 3 leaves A and its line end. What remains is well formed, so only the
         // digest can tell that a record is gone.
         text.erase(text.rfind("\r\n", text.size() - 3) + 2);
         Bytes cut(text.begin(), text.end());
         ScrambleLogText(cut.data(), cut.size());
         WriteBytes(logPath, cut);
       },
       false, ""},
      {"a log with one more record of the product's own", true,
       [&] { TamperLog(record("WF", installDir + "\\Docs\\Guide.txt", "c")); }, false, ""},
      {"the App Paths entry taken over by another program since", true,
       [&] { setValue(AppPathsKey(), "", "C:\\Other\\Tool" + Pid() + ".exe"); }, true, "HKLM\\" + AppPathsKey() + "\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Install();
    if (!c.digest) {
      HKEY key;
      ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, uninstallKey.c_str(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
      RegDeleteValueA(key, "LogDigest");
      RegDeleteValueA(key, "InstallLocation");
      RegCloseKey(key);
    }
    c.attack();
    // Taken after the case's change, so that only what the uninstaller does counts as a
    // difference.
    const std::set<std::string> attacked = SnapshotPrefix();
    const bool onPlanted = Exists(planted);
    // A planted log is used in place of the installed one whenever the case made it. The program
    // is started from its build location, not through the Uninstall entry.
    DWORD code = Finish(Start("\"" + UninstallerExe() + "\" /S \"" + (onPlanted ? planted : logPath) + "\""));
    std::set<std::string> after = SnapshotPrefix();
    if (!c.removes) {
      EXPECT_EQ(code, DWORD(EXIT_REFUSED));
      EXPECT_TRUE(after == attacked) << "changed:\n" << Difference(attacked, after) << "new:\n" << Difference(after, attacked);
    } else {
      // Only a refusal is ruled out, because keep.txt holds the install folder and the run need
      // not end with EXIT_DONE.
      EXPECT_NE(code, DWORD(EXIT_REFUSED));
      // The uninstaller in the Windows folder serves every installation and stays.
      std::set<std::string> expected = clean;
      // Comparing rfind from position 0 with 0 tests whether the line starts with the text. Lines
      // that may stay are taken from the state before the run, so they must also be unchanged.
      for (const std::string& line : attacked)
        if ((!c.stays.empty() && line.rfind(c.stays, 0) == 0) || line.rfind(windows + "\\RYN_UI.EXE|", 0) == 0)
          expected.insert(line);
      EXPECT_TRUE(after == expected) << "gone:\n" << Difference(expected, after) << "left or new:\n" << Difference(after, expected);
    }
    // Whatever stayed of the product goes by hand; the others' things are the next case's again.
    DeleteFileA(planted.c_str());
    CleanUp();
    CreateDirectoryA(base.c_str(), nullptr);
    CreateDirectoryA(installDir.c_str(), nullptr);
    WriteBytes(keep, TextBytes(11));
    // Writing the file again gave it a new time, so the saved one is put back to match the clean
    // snapshot.
    keepFile = CreateFileA(keep.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    SetFileTime(keepFile, nullptr, nullptr, &keepTime);
    CloseHandle(keepFile);
    // Every case is measured against the same clean state. If it could not be restored, later
    // results would mean nothing, so the test stops here.
    ASSERT_TRUE(SnapshotPrefix() == clean) << Difference(SnapshotPrefix(), clean) << "---\n" << Difference(clean, SnapshotPrefix());
  }
  // The company key has a subkey and needs the tree deletion first; the two keys after it were
  // created without subkeys.
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, otherCompany.c_str());
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, otherCompany.c_str());
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, otherUninstall.c_str());
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, otherAppPaths.c_str());
  DeleteTree(programs + "\\" + other);
  DeleteFileA(mine.c_str());
}

}  // namespace
