/*
 * Runs the file copy against real folders and files and checks what it leaves behind: contents,
 * file times, log records, return codes, progress bar position, prompts and pending renames. The
 * fixture resets the global setup state, the log and the remembered folder before a test, and
 * gives it a temporary folder of its own. Tests build a package in memory, open it, and copy
 * either one entry by index or the whole range of groups. That state is global and outlives one
 * copy, so a test that loops over cases clears what matters to it at the start of a round.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "pages/progress_bars.h"
#include "install/file_copy.h"
#include "install/install_log.h"
#include "package/package_layout.h"
#include "package/package_reader.h"
#include "pages/newer_file_prompt.h"
#include "pages/progress_page.h"
#include "system/text_buffer.h"
#include "tests/win/test_folders.h"
#include "tests/win/test_packages.h"
#include "tests/win/wizard_test_support.h"

namespace {

constexpr uint32_t CONTROL = 0;
// A FILETIME value, counted in units of 100 ns. Tests place the file on disk before or after this
// moment to make it older or newer than the entry.
constexpr uint64_t ENTRY_TIME = 0x01CA9D4F12345678ull;
// One second in FILETIME units: 10,000,000 steps of 100 ns, so the 60 second tolerance is
// 600,000,000.
constexpr uint64_t SECOND = 10000000;

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Joins the two 32-bit halves so that times can be compared and shifted as one number; Time splits
// them again, the DWORD cast keeping the low half.
uint64_t Value(FILETIME t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; }
FILETIME Time(uint64_t v) { return FILETIME{DWORD(v), DWORD(v >> 32)}; }

// Sets all three times, not just the write time. The file must exist, and share mode 0 means
// nobody else may have it open, so tests call this before they open a handle that holds the file.
void SetWriteTime(const std::string& path, uint64_t time) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  FILETIME t = Time(time);
  SetFileTime(f, &t, &t, &t);
  CloseHandle(f);
}

struct Times {
  uint64_t created, accessed, written;
};

// Reads the times without reading content, so the access time is still the one the copy set. The
// times start at zero and stay so if the file cannot be opened.
Times FileTimes(const std::string& path) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  FILETIME c = {}, a = {}, w = {};
  GetFileTime(f, &c, &a, &w);
  CloseHandle(f);
  return {Value(c), Value(a), Value(w)};
}

// Counts folders as well as files, so a folder standing where a file should go counts as one. A
// missing folder gives 0, the same as an empty one.
int CountFiles(const std::string& dir) {
  int n = 0;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  // The comparison adds 1 for a real name and 0 for the two dot entries.
  do n += std::string(found.cFileName) != "." && std::string(found.cFileName) != "..";
  while (FindNextFileA(find, &found));
  FindClose(find);
  return n;
}

// Clicks one button of every newer-file prompt the asking thread shows, and counts them.
class PromptAnswerer {
 public:
  // Must be created on the thread that then runs the copy, because that thread's id is what the
  // worker searches prompts by. A second thread is needed since the copying thread is busy inside
  // the prompt until a button is clicked.
  explicit PromptAnswerer(int button) : button_(button), asking_(GetCurrentThreadId()), worker_([this] { Run(); }) {}
  // The join makes sure the worker no longer touches the members when they are destroyed.
  ~PromptAnswerer() {
    stop_ = true;
    worker_.join();
  }
  int shown() const { return shown_; }

 private:
  void Run() {
    while (!stop_) {
      HWND prompt = FindNewerFilePrompt(asking_);
      if (prompt == nullptr) {
        Sleep(5);
        continue;
      }
      // Counted before the click, so the number is already right when the click lets the copy
      // return and the test reads shown().
      ++shown_;
      // Posted rather than sent, so the worker does not wait for the prompt's thread to handle the
      // click. The loop that follows waits for the window to go, or the same prompt would be found
      // and counted again.
      PostMessageA(GetDlgItem(prompt, button_), BM_CLICK, 0, 0);
      while (IsWindow(prompt)) Sleep(5);
    }
  }
  int button_;
  DWORD asking_;
  std::atomic<bool> stop_{false};
  std::atomic<int> shown_{0};
  // Declared last because members are initialised in this order: the thread starts running at once
  // and reads button_, asking_, stop_ and shown_.
  std::thread worker_;
};

class FileCopyTest : public ::testing::Test {
 protected:
  // The state reset comes first, since the lines after it fill in parts of that state. The
  // installation folder is named but not created, so that tests can see the copy create it.
  void SetUp() override {
    SetupStateReset();
    setup.hInstance = GetModuleHandleA(nullptr);
    // The wizard's host: the copy bar and the real newer-file prompt.
    SetInstallHost(&WIZARD_INSTALL_HOST);
    ResetLastCreatedFolder();
    ResetNewerFileChoice();
    ASSERT_EQ(InstallLogInit(INSTALL_LOG_START_CAPACITY), 0);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id and the test name keep runs apart, including the child process that the
    // large-entry test starts while its own folder is in use.
    root = std::string(temp) + "ryn_copy_" + std::to_string(GetCurrentProcessId()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
    dir = root + "\\App";
    UseInstallDir(dir + "\\");
  }
  // The bars are detached before their window is destroyed, so the progress code is not left
  // attached to a dead window.
  void TearDown() override {
    SetInstallHost(nullptr);
    InstallLogFree();
    RemoveTree(root);
    DetachProgressBars(bars);
    if (bars) DestroyWindow(bars);
  }
  // An ASSERT in a helper leaves just the helper; the test is marked as failed but goes on.
  void UseInstallDir(const std::string& path) { ASSERT_EQ(TextCopy(setup.installDir, path.c_str()), 0); }
  std::string Log() { return std::string(installLog.text, size_t(installLog.length)); }
  void ClearLog() {
    InstallLogFree();
    InstallLogInit(INSTALL_LOG_START_CAPACITY);
  }
  // Opens a package: the control variables, then the given entries.
  void Open(std::vector<PackEntry> entries, const char* first = "1", const char* last = "1") {
    // The control variables take the first indexes. With both present, the first entry a test
    // passes has index 2, the next 3, which is where the numbers given to CopyPackageFile come
    // from. Passing null leaves a variable out and moves the later entries up.
    std::vector<PackEntry> all;
    if (first) all.push_back(MakeVariable(CONTROL, "?CopyFirst", first));
    if (last) all.push_back(MakeVariable(CONTROL, "?CopyLast", last));
    all.insert(all.end(), entries.begin(), entries.end());
    package = BuildPackage(all);
    // The package bytes are kept in the fixture, so they stay in place for the whole test and not
    // just for this call.
    OpenPackage(package);
    setup.controlGroup = CONTROL;
  }
  // A window holding a real copy bar (2014) with the page's range, as the progress page has.
  HWND MakeCopyBar() {
    InitCommonControls();
    bars = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    // For a child window the menu argument carries the control id, here 2014.
    HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD, 0, 0, 90, 10, bars, HMENU(2014), nullptr, nullptr);
    SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 200));
    // The page window is set and the old progress cleared before the new bar is attached, so a
    // test that makes a second bar starts again from nothing.
    setup.hPageDlg = bars;
    ResetProgressBars();
    AttachProgressBars(bars);
    return bar;
  }

  std::string root, dir;
  Bytes package;
  HWND bars = nullptr;
};

// Adds the file time that MakeEntry takes no argument for. Method 0 makes a stored entry, the
// default 1 a compressed one.
PackEntry FileEntry(uint32_t group, const std::string& name, const Bytes& content, uint64_t time = ENTRY_TIME,
                    int method = 1) {
  PackEntry e = MakeEntry(group, name, content, method);
  e.fileTime = time;
  return e;
}

TEST_F(FileCopyTest, CreateFolderPathCreatesLogsAndRemembers) {
  // The parent folder exists already, so one level is created and one record is written, with
  // status c for created.
  ASSERT_EQ(CreateFolderPath(dir.c_str(), 0), 0);
  EXPECT_EQ(Log(), "CD=\"" + dir + "\",\"c\"\r\n");
  std::string other = dir;
  // Swaps the case of the letters: 'a' (97) becomes 'A' (65) and the other way round. The
  // remembered folder has to match regardless of case, which shows as no second record.
  for (char& c : other) c = char(c >= 'a' && c <= 'z' ? c - 32 : c >= 'A' && c <= 'Z' ? c + 32 : c);
  EXPECT_EQ(CreateFolderPath(other.c_str(), 0), 0);  // the same path in other letter case
  EXPECT_EQ(Log(), "CD=\"" + dir + "\",\"c\"\r\n");

  ClearLog();
  // Three levels are missing, so three records follow, one per level created. The doubled
  // backslash stays in the logged text but makes no level of its own, as the attribute check on
  // the plain path shows.
  std::string deep = dir + "\\a\\\\b\\c\\";  // an empty level and a trailing backslash are passed over
  ASSERT_EQ(CreateFolderPath(deep.c_str(), 0), 0);
  EXPECT_EQ(Log(), "CD=\"" + dir + "\\a\",\"c\"\r\nCD=\"" + dir + "\\a\\\\b\",\"c\"\r\nCD=\"" + dir +
                       "\\a\\\\b\\c\",\"c\"\r\n");
  EXPECT_EQ(GetFileAttributesA((dir + "\\a\\b\\c").c_str()) & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));

  ClearLog();
  // The remembered folder is now the deep one, so this path is looked at afresh and logged with
  // status e for existing.
  ASSERT_EQ(CreateFolderPath(dir.c_str(), 0), 0);  // exists entirely
  // The first three characters are the drive root, such as C:\, which has no level to create but
  // still gets its record.
  std::string drive = root.substr(0, 3);
  ASSERT_EQ(CreateFolderPath(drive.c_str(), 0), 0);
  EXPECT_EQ(Log(), "CD=\"" + dir + "\",\"e\"\r\nCD=\"" + drive + "\",\"e\"\r\n");

  ClearLog();
  ASSERT_EQ(CreateFolderPath((dir + "\\quiet").c_str(), OPT_NO_LOG), 0);
  EXPECT_EQ(Log(), "");
  EXPECT_NE(GetFileAttributesA((dir + "\\quiet").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FileCopyTest, CreateFolderPathRefusesWithoutLogging) {
  WriteFileText(root + "\\file", "x");
  const std::string cases[] = {
      "",
      "\\\\server\\share",
      "Apps\\Tool",
      "C:",
      root + "\\file\\below",             // a level below the drive is a file
      root + "\\file",                    // the last level is a file
      root + "\\" + std::string(250, 'n'),  // more than 255 characters
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    // The second call matters because a remembered path would return 0 without being looked at
    // again.
    EXPECT_EQ(CreateFolderPath(path.c_str(), 0), 1);
    EXPECT_EQ(CreateFolderPath(path.c_str(), 0), 1) << "a refused path is not remembered";
  }
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(GetFileAttributesA((root + "\\file").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

// The tolerance excludes its end: a difference of 599,999,999 units counts as equal, one of
// 600,000,000 does not.
TEST_F(FileCopyTest, CompareFileTimesWithSixtySecondTolerance) {
  const uint64_t base = ENTRY_TIME;
  struct Case {
    uint64_t a, b;
    int expected;
  } cases[] = {
      {base, base, 0},
      {base + 60 * SECOND - 1, base, 0},
      {base + 60 * SECOND, base, 1},
      {base, base + 60 * SECOND - 1, 0},
      {base, base + 60 * SECOND, -1},
      {0, 0xFFFFFFFFFFFFFFFFull, -1},
      {0x0000000100000000ull, 0x00000000FFFFFFFFull, 0},  // differ only across the 32-bit halves
      {0x0000000200000000ull, 0x0000000100000000ull, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareFileTimes(Time(c.a), Time(c.b)), c.expected) << std::hex << c.a << " vs " << c.b;
}

// Walks the decision for a file already on disk. Older gives status u, within the tolerance r,
// newer and replaced o, absent c; a kept file gets FNF when it was newer and FEF when mode e kept
// it, both without a status. The mode letter is case-sensitive.
TEST_F(FileCopyTest, CopyModesTimesAndAnswers) {
  enum Answer { NO_PROMPT, REPLACE, KEEP };
  struct Case {
    const char* name;
    const char* mode;      // null: no ?Mode entry
    bool present;          // a file of that name is on disk
    int64_t diskSeconds;   // the file on disk's time against the entry's
    bool readOnly;
    Answer answer;
    const char* kind;      // the file's record
    const char* status;    // its status; null for none
    bool replaced;
  } cases[] = {
      {"absent", nullptr, false, 0, false, NO_PROMPT, "WF", "c", true},
      {"older by 60 s", nullptr, true, -60, false, NO_PROMPT, "WF", "u", true},
      {"newer by 59 s", nullptr, true, 59, false, NO_PROMPT, "WF", "r", true},
      {"newer by 60 s, answer replace", nullptr, true, 60, false, REPLACE, "WF", "o", true},
      {"newer by 60 s, answer keep", nullptr, true, 60, false, KEEP, "FNF", nullptr, false},
      {"newer, mode f", "f", true, 3600, false, NO_PROMPT, "WF", "o", true},
      {"newer, mode F is no mode", "F", true, 3600, false, KEEP, "FNF", nullptr, false},
      {"older, mode e", "e", true, -3600, false, NO_PROMPT, "FEF", nullptr, false},
      {"absent, mode e", "e", false, 0, false, NO_PROMPT, "WF", "c", true},
      {"read-only and older", nullptr, true, -3600, true, NO_PROMPT, "WF", "u", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    // Forgetting the folder makes every round log it again, so the expected text is the same for
    // each case.
    ResetLastCreatedFolder();
    std::vector<PackEntry> entries;
    if (c.mode) entries.push_back(MakeVariable(1, "?Mode", c.mode));
    entries.push_back(FileEntry(1, "Tool.exe", TextBytes(5000)));
    Open(entries);
    std::string target = dir + "\\Tool.exe";
    // Created ahead of the copy so that the folder's record reads e in every round, the first one
    // included.
    CreateDirectoryA(dir.c_str(), nullptr);
    if (c.present) {
      WriteFileText(target, "old content");
      // The signed factor lets the offset be negative: -60 becomes -600,000,000, and adding it to
      // the unsigned time wraps round to the right earlier value.
      SetWriteTime(target, ENTRY_TIME + c.diskSeconds * int64_t(SECOND));
      if (c.readOnly) SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    int shown = 0;
    {
      // Button 2012 keeps the file on disk and 2000 replaces it. Cases that expect no prompt use
      // 2000 too, so an unexpected prompt is answered and counted instead of holding up the test.
      PromptAnswerer answerer(c.answer == KEEP ? 2012 : 2000);
      EXPECT_EQ(CopyPackageFiles(), SR_DONE);
      shown = answerer.shown();
    }
    EXPECT_EQ(shown, c.answer == NO_PROMPT ? 0 : 1);
    std::string record = std::string(c.kind) + "=\"" + target + "\"";
    if (c.status) record += std::string(",\"") + c.status + "\"";
    EXPECT_EQ(Log(), "CD=\"" + dir + "\",\"e\"\r\n" + record + "\r\n");
    if (c.replaced) {
      Times t = FileTimes(target);  // before reading: a read moves the access time
      EXPECT_EQ(ReadFileText(target), Text(TextBytes(5000)));
      EXPECT_EQ(t.created, ENTRY_TIME);
      EXPECT_EQ(t.accessed, ENTRY_TIME);
      EXPECT_EQ(t.written, ENTRY_TIME);
      // Replacing a read-only file has to succeed, and the new file does not take over the
      // attribute.
      EXPECT_EQ(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
      EXPECT_EQ(CountFiles(dir), 1) << "no temporary file is left";
    } else {
      EXPECT_EQ(ReadFileText(target), "old content");
      EXPECT_EQ(FileTimes(target).written, ENTRY_TIME + c.diskSeconds * int64_t(SECOND));
    }
    // DeleteFileA refuses a read-only file, so the attributes are cleared first; a leftover would
    // spoil the next case that needs the file absent.
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(target.c_str());
  }
}

TEST_F(FileCopyTest, CopyPackageFileOptionsAndResults) {
  // Tool.exe has index 2 and Zero.dat index 3. CopyPackageFile returns the number of bytes
  // written, 0 when the file on disk was kept, and -1 on failure.
  Open({FileEntry(1, "Tool.exe", TextBytes(3000)), FileEntry(1, "Zero.dat", TextBytes(10), 0)});
  std::string other = root + "\\Windows";
  ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
  std::string target = other + "\\Tool.exe";
  WriteFileText(target, "newer");
  SetWriteTime(target, ENTRY_TIME + 3600 * SECOND);
  // The uninstaller's copy: a newer file stays silently, nothing is logged.
  EXPECT_EQ(CopyPackageFile(nullptr, 2, other.c_str(), OPT_NO_LOG | OPT_KEEP_NEWER), 0);
  EXPECT_EQ(ReadFileText(target), "newer");
  // The folder is given with a trailing backslash here and without one above; both forms have to
  // lead to the same file.
  EXPECT_EQ(CopyPackageFile(nullptr, 2, (other + "\\").c_str(), OPT_NO_LOG | OPT_REPLACE_NEWER), 3000);
  EXPECT_EQ(ReadFileText(target), Text(TextBytes(3000)));
  EXPECT_EQ(Log(), "");
  // An entry with time 0 keeps the times the system gave the new file.
  EXPECT_EQ(CopyPackageFile(nullptr, 3, nullptr, 0), 10);
  // A null folder stands for the installation folder. The system stamps the new file with the
  // present, which is later than ENTRY_TIME.
  EXPECT_GT(FileTimes(dir + "\\Zero.dat").written, ENTRY_TIME);
  EXPECT_EQ(CopyPackageFile(nullptr, 99, nullptr, 0), -1);
}

TEST_F(FileCopyTest, FoldersAndFilesAreLoggedInOrder) {
  // Group 3 holds folders, groups 1 and 2 lie in the copy range, and group 4 lies outside it and
  // must not be written. The names in group 3 are folders, so their content is empty.
  Open({MakeVariable(CONTROL, "?MakeFolders", "3"), MakeVariable(3, "Data", ""), MakeVariable(3, "Data\\Cache", ""),
        FileEntry(1, "Sub\\a.txt", TextBytes(100), ENTRY_TIME, 0), FileEntry(1, "Sub\\b.txt", RandomBytes(70000, 7)),
        FileEntry(2, "c.txt", TextBytes(200)), FileEntry(4, "outside.txt", TextBytes(1))},
       "1", "2");
  ASSERT_EQ(CopyPackageFiles(), SR_DONE);
  auto cd = [](const std::string& p, const char* s) { return "CD=\"" + p + "\",\"" + s + "\"\r\n"; };
  auto wf = [](const std::string& p) { return "WF=\"" + p + "\",\"c\"\r\n"; };
  // The installation folder is logged twice. Once Sub has become the remembered folder, c.txt
  // needs the installation folder again, which by then exists and is recorded with e.
  EXPECT_EQ(Log(), cd(dir, "c") + cd(dir + "\\Data", "c") + cd(dir + "\\Data\\Cache", "c") + cd(dir + "\\Sub", "c") +
                       wf(dir + "\\Sub\\a.txt") + wf(dir + "\\Sub\\b.txt") + cd(dir, "e") + wf(dir + "\\c.txt"));
  EXPECT_EQ(ReadFileText(dir + "\\Sub\\a.txt"), Text(TextBytes(100)));
  EXPECT_EQ(ReadFileText(dir + "\\Sub\\b.txt"), Text(RandomBytes(70000, 7)));
  EXPECT_EQ(GetFileAttributesA((dir + "\\outside.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

// Enough files of every kind that helper threads inflate some ahead while others
// (stored, larger than what is inflated ahead) are left to the copy itself: each
// file still gets its own content, and the records keep the package's order.
TEST_F(FileCopyTest, FilesInflatedAheadKeepTheirContentAndOrder) {
  // Nothing is on disk yet, so the mode of group 2 changes no status: its files are recorded with
  // c like the others.
  std::vector<PackEntry> entries{MakeVariable(2, "?Mode", "f")};
  std::vector<std::pair<std::string, Bytes>> files;
  for (int i = 0; i < 48; ++i) {
    const uint32_t group = i < 30 ? 1 : 2;
    // The folder changes with every file, F0 to F3 in turn, so each file's record is preceded by a
    // folder record and any change of order shows up in the log.
    const std::string name = "F" + std::to_string(i % 4) + "\\file" + std::to_string(i) + ".bin";
    // Sizes grow with i, so helpers finish at different times: text runs from 3,002 bytes at i = 1
    // to 141,048 at i = 47. The index also seeds the random data, which keeps the contents
    // distinct.
    Bytes content = i % 5 == 0 ? RandomBytes(size_t(1000 + 7919 * i), uint32_t(i)) : TextBytes(size_t(1 + 3001 * i));
    if (i == 17) content = RandomBytes(5u << 20, 17);  // larger than any entry inflated ahead
    // Entries 3, 10, 17, 24, 31, 38 and 45 are stored, which mixes them in between compressed
    // ones; 17 is also the oversized one.
    entries.push_back(FileEntry(group, name, content, ENTRY_TIME, i % 7 == 3 ? 0 : 1));
    files.emplace_back(name, content);
  }
  Open(entries, "1", "2");
  ASSERT_EQ(CopyPackageFiles(), SR_DONE);
  std::string expected;
  std::string folder;
  std::set<std::string> made;
  for (const auto& [name, content] : files) {
    const std::string path = dir + "\\" + name;
    // Compared down to a bool so that a failure prints the name and not megabytes of content.
    EXPECT_EQ(ReadFileText(path) == Text(content), true) << name;
    const std::string parent = path.substr(0, path.rfind('\\'));
    // Inserting tells whether the folder is new: files 0 to 3 create their folders and get c, and
    // from file 4 on the same folders are recorded with e.
    if (parent != folder) expected += "CD=\"" + parent + "\",\"" + (made.insert(parent).second ? "c" : "e") + "\"\r\n";
    folder = parent;
    expected += "WF=\"" + path + "\",\"c\"\r\n";
  }
  EXPECT_EQ(Log(), "CD=\"" + dir + "\",\"c\"\r\n" + expected);
}

// A range that is missing or not a number fails before the installation folder is made, while an
// empty range is valid and still makes it.
TEST_F(FileCopyTest, CopyRangeRules) {
  struct Case {
    const char* first;
    const char* last;
    int result;
    bool folderMade;
  } cases[] = {
      {"2", "1", SR_DONE, true},  // first above last copies nothing
      {nullptr, "1", SR_ERROR, false},
      {"1", "x", SR_ERROR, false},
      {"1", "2147483647", SR_DONE, true},  // a wide range only walks the groups present
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first ? c.first : "-") + ".." + c.last);
    // The remembered folder has to be forgotten together with removing the tree, or it would stand
    // for a folder that is no longer there.
    ResetLastCreatedFolder();
    RemoveTree(dir);
    Open({FileEntry(1, "a.txt", TextBytes(10))}, c.first, c.last);
    EXPECT_EQ(CopyPackageFiles(), c.result);
    EXPECT_EQ(GetFileAttributesA(dir.c_str()) != INVALID_FILE_ATTRIBUTES, c.folderMade);
  }
  EXPECT_EQ(ReadFileText(dir + "\\a.txt"), Text(TextBytes(10)));  // the wide range copied group 1
}

TEST_F(FileCopyTest, RequiredSpaceAndProgressCountWholeUnits) {
  // Sizes are rounded up to units of 32,768 bytes. The last value is the largest multiple that
  // fits in 32 bits and has to come back unchanged, without overflowing to 0.
  const uint32_t cases[][2] = {{0, 0}, {1, 32768}, {32768, 32768}, {32769, 65536}, {0xFFFF8000u, 0xFFFF8000u}};
  for (const auto& c : cases) EXPECT_EQ(RoundToCopyUnit(c[0]), c[1]) << c[0];

  Open({MakeVariable(1, "?Mode", "x"), FileEntry(1, "one.bin", TextBytes(1)), FileEntry(1, "unit.bin", TextBytes(32768)),
        FileEntry(1, "more.bin", TextBytes(32769))});
  EXPECT_EQ(RequiredDiskSpace(), 32768u + 32768u + 32768u + 65536u);  // ?Mode counts as well
  HWND bar = MakeCopyBar();
  ASSERT_EQ(CopyPackageFiles(), SR_DONE);
  // The three files count 32768 + 32768 + 65536 = 131072 bytes, but the total of 163840 includes a
  // unit for ?Mode, which is not copied. The bar therefore ends at 160 of 200.
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 131072 * 200 / 163840);  // just short of full
  // one.bin is still on disk from the copy before, so mode e keeps it. The bar also has to leave
  // its earlier 160, which shows that a new copy starts its count again.
  Open({MakeVariable(1, "?Mode", "e"), FileEntry(1, "one.bin", TextBytes(1))});
  ASSERT_EQ(CopyPackageFiles(), SR_DONE);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 0) << "a kept file counts nothing";
  Open({FileEntry(1, "a", TextBytes(1))}, "1", nullptr);
  // Without a valid range there is no sum to give, and the largest 32-bit value reports that.
  EXPECT_EQ(RequiredDiskSpace(), 0xFFFFFFFFu);
}

// Raises abortRequested when the copy bar moves, as the Abort button would while a file is copied.
LRESULT CALLBACK AbortOnProgress(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  // The message is still passed on afterwards, so the bar really moves and its position can be
  // read.
  if (message == PBM_SETPOS) setup.abortRequested = 1;
  return DefSubclassProc(bar, message, wParam, lParam);
}

TEST_F(FileCopyTest, AbortIsCheckedAfterFoldersAndAfterEachFile) {
  Open({FileEntry(1, "a.txt", TextBytes(10)), FileEntry(1, "b.txt", TextBytes(10))});
  // Raised before the copy starts: the installation folder is still created, but no file is begun.
  setup.abortRequested = 1;
  EXPECT_EQ(CopyPackageFiles(), SR_CANCEL);
  EXPECT_NE(GetFileAttributesA(dir.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(CountFiles(dir), 0);

  setup.abortRequested = 0;
  // The flag now goes up when a.txt is counted, so that file is finished and kept while b.txt is
  // not started.
  SetWindowSubclass(MakeCopyBar(), AbortOnProgress, 1, 0);
  EXPECT_EQ(CopyPackageFiles(), SR_CANCEL);
  EXPECT_EQ(ReadFileText(dir + "\\a.txt"), Text(TextBytes(10)));
  EXPECT_EQ(GetFileAttributesA((dir + "\\b.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

// Raises abortRequested once the copy bar has come some way into a file, as the
// Abort button would while a large file is written.
LRESULT CALLBACK AbortPartWay(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  // Position 0 is ignored, because setting the bar back at the start would otherwise raise the
  // abort before any file is written.
  if (message == PBM_SETPOS && wParam > 0) setup.abortRequested = 1;
  return DefSubclassProc(bar, message, wParam, lParam);
}

// A file written in pieces moves the bar while it is written and stops part-way
// on an abort: the files before it stay, it leaves no partial file, and a file
// it was to replace keeps its old content.
TEST_F(FileCopyTest, AbortStopsALargeFilePartWayAndLeavesNoPartOfIt) {
  // 24 MiB are 768 units, 770 with the two small files, so one step of the bar takes almost four
  // units. a.txt alone gives 1 * 200 / 770 = 0 and cannot trigger the abort.
  const Bytes large = TextBytes(24u << 20);
  for (bool over : {false, true}) {
    SCOPED_TRACE(over ? "over an older file" : "a new file");
    ResetLastCreatedFolder();
    RemoveTree(dir);
    Open({FileEntry(1, "a.txt", TextBytes(10)), FileEntry(1, "Large.bin", large), FileEntry(1, "z.txt", TextBytes(10))});
    const std::string target = dir + "\\Large.bin";
    if (over) {
      // Removing the tree took the folder away, and the old file needs it before the copy runs.
      ASSERT_EQ(CreateFolderPath(dir.c_str(), 0), 0);
      WriteFileText(target, "the old file");
      SetWriteTime(target, ENTRY_TIME - 3600 * SECOND);
    }
    // The previous round ended with the flag raised, and it would stop this copy before the first
    // file.
    setup.abortRequested = 0;
    HWND bar = MakeCopyBar();
    // The first file alone is less than one step of the bar: the move comes from inside the large file.
    SetWindowSubclass(bar, AbortPartWay, 1, 0);
    EXPECT_EQ(CopyPackageFiles(), SR_CANCEL);
    const LRESULT reached = SendMessageA(bar, PBM_GETPOS, 0, 0);
    EXPECT_GT(reached, 0);
    // With the large file complete the bar would stand at 769 * 200 / 770 = 199, so a value below
    // 190 shows that the copy stopped inside it.
    EXPECT_LT(reached, 190) << "the abort came before the large file was written";
    EXPECT_EQ(ReadFileText(dir + "\\a.txt"), Text(TextBytes(10)));
    if (over)
      EXPECT_EQ(ReadFileText(target), "the old file");
    else
      EXPECT_EQ(GetFileAttributesA(target.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(CountFiles(dir), over ? 2 : 1) << "no temporary file is left";
    EXPECT_EQ(GetFileAttributesA((dir + "\\z.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    RemoveWindowSubclass(bar, AbortPartWay, 1);
    DetachProgressBars(bars);
    DestroyWindow(bars);
    // Cleared so that TearDown does not destroy the same window a second time.
    bars = nullptr;
  }
  setup.abortRequested = 0;
}

TEST_F(FileCopyTest, UnsafeOrOverlongNamesFailBeforeAnythingIsWritten) {
  // Names that climb out of the folder, start at a root, name a drive or contain a dot level, with
  // either kind of slash. The last one makes the full path 261 characters whatever the length of
  // dir: dir, one backslash, and 260 less the length of dir.
  const std::string names[] = {"..\\evil.txt", "sub\\..\\..\\evil.txt", "\\evil.txt", "C:\\evil.txt",
                               "a:evil.txt",   ".\\evil.txt",         "sub/../../evil.txt",
                               std::string(260 - dir.size(), 'n')};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ClearLog();
    ResetLastCreatedFolder();
    RemoveTree(dir);
    Open({FileEntry(1, name, TextBytes(10))});
    EXPECT_EQ(CopyPackageFile(nullptr, 2, nullptr, 0), -1);
    EXPECT_EQ(CopyPackageFiles(), SR_ERROR);
    EXPECT_EQ(Log(), "CD=\"" + dir + "\",\"c\"\r\n") << "only the installation folder";
    EXPECT_EQ(CountFiles(dir), 0);
    // The one entry is the installation folder itself, so nothing was written next to it by a name
    // that climbs out.
    EXPECT_EQ(CountFiles(root), 1);
    // The same name in the folder group.
    Open({MakeVariable(CONTROL, "?MakeFolders", "3"), MakeVariable(3, name, "")});
    EXPECT_EQ(MakePackageFolder(3), 1);
    EXPECT_EQ(CountFiles(dir), 0);
  }
}

TEST_F(FileCopyTest, FolderInTheWayOfAFileFailsAndStaysIntact) {
  ASSERT_EQ(CreateFolderPath(dir.c_str(), 0), 0);  // remembered, so only the file could add a record
  const std::string target = dir + "\\Tool.exe";
  ClearLog();
  Open({FileEntry(1, "Tool.exe", TextBytes(4000))});
  ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
  // A folder cannot be replaced by a file, neither now nor at a restart, so this has to fail
  // outright instead of being put off as for a file in use.
  EXPECT_EQ(CopyPackageFile(nullptr, 2, nullptr, 0), -1);
  EXPECT_EQ(Log(), "");
  EXPECT_NE(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(CountFiles(dir), 1);
  EXPECT_EQ(setup.restartNeeded, 0);
  RemoveDirectoryA(target.c_str());
}

// The only other file of folder besides name, or "" when there is not exactly one.
std::string OtherFile(const std::string& folder, const std::string& name) {
  std::string other;
  int others = 0;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
  // The first entry comes from FindFirstFileA and the rest from FindNextFileA, so a failed search
  // skips the loop altogether.
  for (bool more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileA(find, &found)) {
    const std::string file = found.cFileName;
    // Names are compared without regard to case, as the file system does.
    if (file == "." || file == ".." || lstrcmpiA(file.c_str(), name.c_str()) == 0) continue;
    other = folder + "\\" + file;
    ++others;
  }
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  return others == 1 ? other : "";
}

// A file in use is not an error: the new content is written beside it, a rename is scheduled, and
// the call returns the full size although the target is unchanged so far.
TEST_F(FileCopyTest, FileHeldOpenIsReplacedAtTheNextRestart) {
  struct Case {
    const char* name;
    DWORD holderAccess;
    DWORD holderShare;
    const char* status;  // a file that cannot even be read counts as absent
  } cases[] = {
      {"held without any sharing", GENERIC_READ, 0, "c"},
      {"held open for reading only", GENERIC_READ, FILE_SHARE_READ, "u"},
      {"held open for writing", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, "c"},
  };
  ASSERT_EQ(CreateFolderPath(dir.c_str(), 0), 0);
  const std::string target = dir + "\\Tool.exe";
  const Bytes content = TextBytes(4000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    setup.restartNeeded = 0;
    Open({FileEntry(1, "Tool.exe", content)});
    WriteFileText(target, "in use");
    SetWriteTime(target, ENTRY_TIME - 3600 * SECOND);
    // Opened after the time is set, because SetWriteTime needs the file to itself.
    HANDLE holder = CreateFileA(target.c_str(), c.holderAccess, c.holderShare, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CopyPackageFile(nullptr, 2, nullptr, 0), 4000);
    // Released before the content is checked; in the first case the file could not be read while
    // the holder has it.
    CloseHandle(holder);
    EXPECT_EQ(ReadFileText(target), "in use");
    // The new content waits beside the file, and the restart moves it over.
    const std::string waiting = OtherFile(dir, "Tool.exe");
    ASSERT_NE(waiting, "");
    EXPECT_EQ(ReadFileText(waiting), Text(content));
    EXPECT_EQ(FileTimes(waiting).written, ENTRY_TIME);
    std::vector<PendingRename> pending = TakePendingRenamesInside(dir);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].from, "\\??\\" + waiting);
    EXPECT_EQ(pending[0].to, "!\\??\\" + target);
    // The waiting file is logged first and as a file of its own, then the target with the status
    // it would have had.
    EXPECT_EQ(Log(), "WF=\"" + waiting + "\",\"c\"\r\nWF=\"" + target + "\",\"" + c.status + "\"\r\n");
    EXPECT_EQ(setup.restartNeeded, 1);
    DeleteFileA(waiting.c_str());
    DeleteFileA(target.c_str());
  }
}

TEST_F(FileCopyTest, FileHeldOpenWhoseReplacementCannotBeScheduledFailsAndLosesNothing) {
  ASSERT_EQ(CreateFolderPath(dir.c_str(), 0), 0);
  const std::string target = dir + "\\Tool.exe";
  ClearLog();
  setup.restartNeeded = 0;
  Open({FileEntry(1, "Tool.exe", TextBytes(4000))});
  WriteFileText(target, "in use");
  SetWriteTime(target, ENTRY_TIME - 3600 * SECOND);
  HANDLE holder = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  {
    // The system keeps the pending renames in this key; refused, nothing can be scheduled.
    RegistryKeyLock lock("System\\CurrentControlSet\\Control\\Session Manager", KEY_SET_VALUE);
    // Checked first, because without the lock the rename would be scheduled as in the test above
    // and the copy would succeed.
    ASSERT_TRUE(lock.active());
    EXPECT_EQ(CopyPackageFile(nullptr, 2, nullptr, 0), -1);
  }
  CloseHandle(holder);
  EXPECT_EQ(ReadFileText(target), "in use");
  // The new content was already beside the target when scheduling failed, so it has to be removed
  // again; the one file left is the old one.
  EXPECT_EQ(CountFiles(dir), 1) << "no temporary file is left";
  EXPECT_TRUE(PendingRenamesInside(dir).empty());
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(setup.restartNeeded, 0);
  DeleteFileA(target.c_str());
}

// The large-entry copy, run by the test below in a process of its own so that the
// peak working set is the copy's: the package file and the folder come from the
// environment.
TEST_F(FileCopyTest, LargeEntryCopyInAProcessOfItsOwn) {
  char packageFile[MAX_PATH], folder[MAX_PATH];
  // In a normal run the variables are unset and the test skips itself; the test below sets them
  // just for the child it starts.
  if (GetEnvironmentVariableA("RYN_LARGE_COPY_PACKAGE", packageFile, MAX_PATH) == 0 ||
      GetEnvironmentVariableA("RYN_LARGE_COPY_FOLDER", folder, MAX_PATH) == 0)
    GTEST_SKIP() << "run by LargeEntryIsWrittenInPiecesInBoundedMemory";
  const std::string text = ReadFileText(packageFile);
  package.assign(text.begin(), text.end());
  OpenPackage(package);
  UseInstallDir(std::string(folder) + "\\");
  uint32_t size = 0;
  // This package is opened without the control variables, so the large entry has index 0.
  ASSERT_EQ(PackageGetEntryInfo(0, nullptr, &size, nullptr, nullptr), 0);
  PROCESS_MEMORY_COUNTERS before = {}, after = {};
  ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before));
  EXPECT_EQ(CopyPackageFile(nullptr, 0, nullptr, 0), int(size));
  ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after));
  const size_t peak = after.PeakWorkingSetSize, start = before.WorkingSetSize;
  // The peak covers the whole life of the process, so whatever was in use before the copy is
  // subtracted. The check keeps the unsigned difference from wrapping.
  const size_t grown = peak > start ? peak - start : 0;
  std::printf("entry %u KiB: working set %u KiB before the copy, peak %u KiB after (%u KiB above)\n", size >> 10,
              unsigned(before.WorkingSetSize >> 10), unsigned(after.PeakWorkingSetSize >> 10), unsigned(grown >> 10));
  // For the 48 MiB entry the limit is 12 MiB, which a copy that inflates the whole entry in memory
  // would exceed.
  EXPECT_LT(grown, size / 4) << "the copy held the entry in memory";
}

// An entry far larger than what is inflated in memory is copied byte-exact, over
// a file already there as well, while the process grows by a fraction of it.
TEST_F(FileCopyTest, LargeEntryIsWrittenInPiecesInBoundedMemory) {
  const Bytes content = TextBytes(48u << 20);
  package = BuildPackage({FileEntry(1, "Large.bin", content)});
  const std::string packageFile = root + "\\large.pkg";
  WriteFileText(packageFile, Text(package));
  char self[MAX_PATH];
  ASSERT_NE(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  const std::string target = dir + "\\Large.bin";
  for (bool over : {false, true}) {
    SCOPED_TRACE(over ? "over an older file" : "a new file");
    if (over) {
      WriteFileText(target, "the old file");
      SetWriteTime(target, ENTRY_TIME - 3600 * SECOND);
    }
    // The child inherits these variables because CreateProcessA gets no environment of its own. It
    // has its own copy once started, so they are removed here right after.
    SetEnvironmentVariableA("RYN_LARGE_COPY_PACKAGE", packageFile.c_str());
    SetEnvironmentVariableA("RYN_LARGE_COPY_FOLDER", dir.c_str());
    // The path is quoted because it may contain spaces, and the filter limits the child to the one
    // test.
    std::string line = std::string("\"") + self + "\" --gtest_filter=FileCopyTest.LargeEntryCopyInAProcessOfItsOwn";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    const BOOL started =
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableA("RYN_LARGE_COPY_PACKAGE", nullptr);
    SetEnvironmentVariableA("RYN_LARGE_COPY_FOLDER", nullptr);
    ASSERT_TRUE(started);
    WaitForSingleObject(child.hProcess, INFINITE);
    // Starts as a failure, so an exit code that cannot be read does not pass.
    DWORD code = 1;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    EXPECT_EQ(code, 0u);
    // A skipped test also ends with code 0, so the content is what proves that the child did copy
    // the file.
    EXPECT_EQ(ReadFileText(target) == Text(content), true);
    EXPECT_EQ(FileTimes(target).written, ENTRY_TIME);
    EXPECT_EQ(CountFiles(dir), 1) << "no temporary file is left";
  }
}

// A large entry that turns out damaged while it is written fails after part of
// it reached the disk: no partial file is left, and a file already there stays.
TEST_F(FileCopyTest, DamagedLargeEntryFailsAndLeavesNoPartialFile) {
  // Letters of a small random alphabet: Huffman-coded, so that garbage breaks the codes.
  Bytes content = RandomBytes(6u << 20, 9);
  // Keeping six bits of a byte gives 64 different letters, the codes 48 to 111.
  for (auto& b : content) b = static_cast<unsigned char>('0' + (b & 63));
  const Bytes good = BuildPackage({FileEntry(1, "Large.bin", content)});
  const uint32_t record = DirectoryRecordOffset(good, 0);
  // The stored data begins after the entry's local header, so its place in the package is the
  // header's offset plus the header's size.
  const uint32_t data =
      ReadLe32(good.data() + record + EH_LOCAL_OFFSET) + ReadLe32(good.data() + record + EH_HEADER_SIZE);
  const uint32_t stored = ReadLe32(good.data() + record + EH_STORED_SIZE);
  const uint32_t size = uint32_t(content.size());
  struct Case {
    const char* what;
    uint32_t claimedSize;
    uint32_t claimedStored;
    uint32_t garbageFrom;  // the stored data from here on overwritten, or 0
  } cases[] = {
      {"the stream ends short of its size", size + 1, stored, 0},
      {"the stream runs past its size", size - 1, stored, 0},
      {"the stream runs past a size of whole pieces", 5u << 20, stored, 0},
      {"the stream is cut off", size, stored / 2, 0},
      {"the second half of the stream is garbage", size, stored, stored / 2},
  };
  ASSERT_EQ(CreateFolderPath(dir.c_str(), 0), 0);
  const std::string target = dir + "\\Large.bin";
  for (const Case& c : cases) {
    for (bool over : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (over ? ", over an older file" : ", a new file"));
      ClearLog();
      package = good;
      // The package was copied afresh from the good one, so damage does not add up over the
      // rounds. Both fields are written in every case; where a case does not change one, it gets
      // its true value back.
      PatchEntryField32(package, 0, EH_UNCOMPRESSED_SIZE, c.claimedSize);
      PatchEntryField32(package, 0, EH_STORED_SIZE, c.claimedStored);
      if (c.garbageFrom != 0) std::fill(package.begin() + data + c.garbageFrom, package.begin() + data + stored, 0xA5);
      OpenPackage(package);
      if (over) {
        WriteFileText(target, "the old file");
        SetWriteTime(target, ENTRY_TIME - 3600 * SECOND);
      }
      EXPECT_EQ(CopyPackageFile(nullptr, 0, nullptr, 0), -1);
      // A missing file reads as empty text, so the attribute check after it is needed to tell it
      // from an empty file left behind.
      EXPECT_EQ(ReadFileText(target), over ? "the old file" : "");
      EXPECT_EQ(GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES, over);
      EXPECT_EQ(CountFiles(dir), over ? 1 : 0) << "no temporary file is left";
      EXPECT_EQ(Log(), "");
      DeleteFileA(target.c_str());
    }
  }
}

// Needs a tiny drive: scripts/full-disk-test mounts one and names it in RYN_FULL_DISK_DRIVE.
TEST_F(FileCopyTest, FullDiskFailsAndKeepsTheFileOnDisk) {
  const char* drive = std::getenv("RYN_FULL_DISK_DRIVE");
  if (drive == nullptr || drive[0] == '\0')
    GTEST_SKIP() << "RYN_FULL_DISK_DRIVE is not set: run scripts/full-disk-test to test a full disk";
  std::string disk = std::string(drive) + "\\";
  // Replaces the folder set in SetUp, so the copy goes to the root of the small drive.
  UseInstallDir(disk);
  std::string kept = disk + "keep.txt";
  WriteFileText(kept, "the file that was here");
  SetWriteTime(kept, ENTRY_TIME - 3600 * SECOND);  // older than the entry: replaced without a prompt
  ASSERT_EQ(ReadFileText(kept), "the file that was here");
  // Random data hardly compresses, and 256 KiB has to be more than the drive has free for the test
  // to mean anything.
  const Bytes big = RandomBytes(256 * 1024, 3);
  Open({FileEntry(1, "new.bin", big), FileEntry(1, "keep.txt", big)});
  EXPECT_EQ(CopyPackageFile(nullptr, 2, nullptr, 0), -1);
  // The old file must survive even though it was due to be replaced: its content may not be given
  // up before the new one is completely written.
  EXPECT_EQ(CopyPackageFile(nullptr, 3, nullptr, 0), -1);
  EXPECT_EQ(CopyPackageFiles(), SR_ERROR);
  EXPECT_EQ(ReadFileText(kept), "the file that was here");
  EXPECT_EQ(GetFileAttributesA((disk + "new.bin").c_str()), INVALID_FILE_ATTRIBUTES) << "no partial file is left";
  EXPECT_EQ(CountFiles(std::string(drive)), 1);
  // Searches for file records alone, since the installation folder may have a record of its own.
  EXPECT_EQ(Log().find("WF="), std::string::npos);
  DeleteFileA(kept.c_str());
}

}  // namespace
