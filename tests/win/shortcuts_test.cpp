#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <objidl.h>
#include <shlobj.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "pages/progress_bars.h"
#include "install/file_copy.h"
#include "install/install_log.h"
#include "install/shortcuts.h"
#include "pages/progress_page.h"
#include "system/text_buffer.h"
#include "tests/win/test_folders.h"
#include "tests/win/test_packages.h"

namespace {

constexpr uint32_t CONTROL = 0;
constexpr uint32_t LINKS = 5;

struct Link {
  std::string target, arguments;
  int showCmd = -1;
};

// Reads a link file back through the shell's own link object.
bool ReadLink(const std::string& path, Link* link) {
  IShellLinkA* shell = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&shell))))
    return false;
  IPersistFile* file = nullptr;
  bool ok = SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
  if (ok) {
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    ok = SUCCEEDED(file->Load(wide, STGM_READ));
    file->Release();
  }
  char text[MAX_PATH] = "";
  if (ok) {
    shell->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
    link->target = text;
    text[0] = '\0';
    shell->GetArguments(text, MAX_PATH);
    link->arguments = text;
    shell->GetShowCmd(&link->showCmd);
  }
  shell->Release();
  return ok;
}

// The show command as the link file stores it, in the 32-bit field at offset 0x3C of its header.
int StoredShowCommand(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.size() < 0x40) return -1;
  return int(uint8_t(bytes[0x3C]) | uint8_t(bytes[0x3D]) << 8 | uint8_t(bytes[0x3E]) << 16 | uint8_t(bytes[0x3F]) << 24);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Cd(const std::string& path, const char* status) { return "CD=\"" + path + "\",\"" + status + "\"\r\n"; }
std::string Wl(const std::string& path) { return "WL=\"" + path + "\",\"f\"\r\n"; }

class ShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    SetupStateReset();
    SetInstallHost(&WIZARD_INSTALL_HOST);
    ResetLastCreatedFolder();
    ASSERT_EQ(InstallLogInit(INSTALL_LOG_START_CAPACITY), 0);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    root = std::string(temp) + "ryn_links_" + std::to_string(GetCurrentProcessId()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((root + "\\Programs").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((root + "\\Desktop").c_str(), nullptr));
    install = root + "\\App\\";
    group = root + "\\Programs\\Acme\\";
    desktop = root + "\\Desktop\\";
    TextCopy(setup.installDir, install.c_str());
    TextCopy(setup.startMenuGroup, group.c_str());
    TextCopy(setup.desktopDir, desktop.c_str());
  }
  void TearDown() override {
    SetInstallHost(nullptr);
    DetachProgressBars(bars);
    if (bars) DestroyWindow(bars);
    InstallLogFree();
    RemoveTree(root);
    CoUninitialize();
  }
  std::string Log() { return std::string(installLog.text, size_t(installLog.length)); }
  // Opens a package whose shortcut group holds the given entries.
  void Open(std::vector<PackEntry> links, const char* makeLinks = "5") {
    std::vector<PackEntry> all;
    if (makeLinks) all.push_back(MakeVariable(CONTROL, "?MakeLinks", makeLinks));
    all.insert(all.end(), links.begin(), links.end());
    package = BuildPackage(all);
    OpenPackage(package);
    setup.controlGroup = CONTROL;
  }
  // A window holding a real setup bar (2015), as the progress page has.
  HWND MakeSetupBar(int position) {
    InitCommonControls();
    bars = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
    HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD, 0, 0, 90, 10, bars, HMENU(2015),
                               GetModuleHandleA(nullptr), nullptr);
    SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 200));
    SendMessageA(bar, PBM_SETPOS, position, 0);
    setup.hPageDlg = bars;
    ResetProgressBars();
    AttachProgressBars(bars);
    return bar;
  }

  std::string root, install, group, desktop;
  Bytes package;
  HWND bars = nullptr;
};

TEST_F(ShortcutsTest, LinksFromEntriesWithTargetsArgumentsAndFolders) {
  struct Case {
    const char* name;
    const char* data;
    std::string link, target, arguments;
  } cases[] = {
      {"^PROG\\App", "App.exe /min /log", group + "App.lnk", install + "App.exe", "/min /log"},
      {"^DESK\\Guide", "Docs\\Guide.pdf", desktop + "Guide.lnk", install + "Docs\\Guide.pdf", ""},
      {"^prog\\Tools\\Readme", "Readme.txt", group + "Tools\\Readme.lnk", install + "Readme.txt", ""},
      {"^Desk\\Home", "", desktop + "Home.lnk", install, ""},
  };
  std::vector<PackEntry> entries;
  for (const Case& c : cases) entries.push_back(MakeVariable(LINKS, c.name, c.data));
  Open(entries);
  HWND bar = MakeSetupBar(0);
  ASSERT_EQ(CreateShortcuts(0, 8), SR_DONE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Link link;
    ASSERT_TRUE(ReadLink(c.link, &link));
    EXPECT_EQ(link.target, c.target);
    EXPECT_EQ(link.arguments, c.arguments);
    // The file keeps SW_SHOW; the link format reads every show value but maximised
    // and minimised as a normal show, and Wine's link object answers that.
    EXPECT_TRUE(link.showCmd == SW_SHOW || link.showCmd == SW_SHOWNORMAL) << link.showCmd;
    EXPECT_EQ(StoredShowCommand(c.link), SW_SHOW);
  }
  std::string g = group.substr(0, group.size() - 1), d = desktop.substr(0, desktop.size() - 1);
  EXPECT_EQ(Log(), Cd(g, "c") + Wl(group + "App.lnk") + Cd(d, "e") + Wl(desktop + "Guide.lnk") +
                       Cd(group + "Tools", "c") + Wl(group + "Tools\\Readme.lnk") + Cd(d, "e") + Wl(desktop + "Home.lnk"));
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 4 * 200 / 8);
}

TEST_F(ShortcutsTest, BadEntryStopsTheStepAfterTheLinksBeforeIt) {
  const struct {
    const char* why;
    PackEntry bad;
    // An entry that cannot be a link stops the step before the links after it are begun;
    // a link whose save fails stops it once the links written beside it are done.
    bool laterLinkWritten;
  } cases[] = {
      {"no prefix", MakeVariable(LINKS, "App", "App.exe"), false},
      {"other prefix", MakeVariable(LINKS, "^START\\App", "App.exe"), false},
      {"prefix alone", MakeVariable(LINKS, "^PROG\\", "App.exe"), false},
      {"leaves the group folder", MakeVariable(LINKS, "^PROG\\..\\..\\App", "App.exe"), false},
      {"compressed", MakeEntry(LINKS, "^PROG\\Packed", TextContent("App.exe"), 1), false},
      {"not terminated", MakeEntry(LINKS, "^PROG\\Raw", TextBytes(40), 0), false},
      {"folder in the way of the link", MakeVariable(LINKS, "^PROG\\Taken", "App.exe"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    RemoveTree(root + "\\Programs\\Acme");
    ResetLastCreatedFolder();
    CreateDirectoryA(group.c_str(), nullptr);
    CreateDirectoryA((group + "Taken.lnk").c_str(), nullptr);
    Open({MakeVariable(LINKS, "^PROG\\First", "First.exe"), c.bad, MakeVariable(LINKS, "^PROG\\Last", "Last.exe")});
    EXPECT_EQ(CreateShortcuts(0, 7), SR_ERROR);
    EXPECT_TRUE(Exists(group + "First.lnk"));
    EXPECT_FALSE(Exists(root + "\\App.lnk"));
    if (!c.laterLinkWritten) {
      EXPECT_FALSE(Exists(group + "Last.lnk"));
    }
  }
}

TEST_F(ShortcutsTest, ReadOnlyLinkIsReplaced) {
  CreateDirectoryA(group.c_str(), nullptr);
  std::string path = group + "App.lnk";
  ASSERT_EQ(CreateShellLink(path.c_str(), "C:\\old.exe", "", OPT_NO_LOG), 0);
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_EQ(CreateShellLink(path.c_str(), "C:\\new.exe", "-x", 0), 0);
  Link link;
  ASSERT_TRUE(ReadLink(path, &link));
  EXPECT_EQ(link.target, "C:\\new.exe");
  EXPECT_EQ(link.arguments, "-x");
  // Without a log record for the link, its folder is still recorded.
  EXPECT_EQ(Log(), Cd(group.substr(0, group.size() - 1), "e") + Wl(path));
}

TEST_F(ShortcutsTest, LinkWhoseFolderCannotBeMadeFails) {
  std::ofstream(root + "\\Programs\\Acme", std::ios::binary) << "a file in the way";
  EXPECT_EQ(CreateShellLink((group + "App.lnk").c_str(), "C:\\a.exe", "", 0), 1);
  EXPECT_EQ(Log(), "");
  std::string longLink = group + std::string(260, 'n') + ".lnk";
  EXPECT_EQ(CreateShellLink(longLink.c_str(), "C:\\a.exe", "", 0), 1);
}

// Raises abortRequested when the setup bar moves, as the Abort button would while links are written.
LRESULT CALLBACK AbortOnProgress(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (message == PBM_SETPOS) setup.abortRequested = 1;
  return DefSubclassProc(bar, message, wParam, lParam);
}

// More links than one batch writes side by side: every one is made and logged in the order of
// the entries; an abort while the first batch is written lets that batch finish and stops there.
TEST_F(ShortcutsTest, LinksBeyondOneBatchAndAnAbortBetweenBatches) {
  constexpr int COUNT = SHORTCUT_BATCH + 2;
  std::vector<PackEntry> entries;
  for (int i = 0; i < COUNT; ++i) {
    std::string n = std::to_string(i);
    entries.push_back(MakeVariable(LINKS, (i % 2 ? "^DESK\\L" : "^PROG\\Sub" + n + "\\L") + n, "App" + n + ".exe -" + n));
  }
  for (bool abort : {false, true}) {
    SCOPED_TRACE(abort ? "abort" : "no abort");
    RemoveTree(root + "\\Programs\\Acme");
    RemoveTree(root + "\\Desktop");
    CreateDirectoryA((root + "\\Desktop").c_str(), nullptr);
    ResetLastCreatedFolder();
    InstallLogFree();
    ASSERT_EQ(InstallLogInit(INSTALL_LOG_START_CAPACITY), 0);
    setup.abortRequested = 0;
    Open(entries);
    HWND bar = MakeSetupBar(0);
    if (abort) SetWindowSubclass(bar, AbortOnProgress, 1, 0);
    EXPECT_EQ(CreateShortcuts(3, COUNT + 10), abort ? SR_CANCEL : SR_DONE);
    const int made = abort ? SHORTCUT_BATCH : COUNT;
    std::string log, d = desktop.substr(0, desktop.size() - 1);
    for (int i = 0; i < COUNT; ++i) {
      std::string n = std::to_string(i);
      std::string path = i % 2 ? desktop + "L" + n + ".lnk" : group + "Sub" + n + "\\L" + n + ".lnk";
      Link link;
      EXPECT_EQ(ReadLink(path, &link), i < made) << path;
      if (i >= made) continue;
      EXPECT_EQ(link.target, install + "App" + n + ".exe");
      EXPECT_EQ(link.arguments, "-" + n);
      if (i == 0) log += Cd(group.substr(0, group.size() - 1), "c");
      log += i % 2 ? Cd(d, "e") : Cd(group + "Sub" + n, "c");
      log += Wl(path);
    }
    if (!abort) {
      EXPECT_EQ(Log(), log);
    }
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), (3 + made) * 200 / (COUNT + 10));
    DetachProgressBars(bars);
    DestroyWindow(bars);
    bars = nullptr;
  }
}

TEST_F(ShortcutsTest, NoShortcutGroupOrAnEmptyOneDoesNothing) {
  const char* cases[] = {nullptr, "x", "6"};  // absent, not a number, a group without entries
  for (const char* makeLinks : cases) {
    SCOPED_TRACE(makeLinks ? makeLinks : "absent");
    Open({MakeVariable(7, "^PROG\\Other", "Other.exe")}, makeLinks);
    HWND bar = MakeSetupBar(77);
    EXPECT_EQ(CreateShortcuts(0, 4), SR_DONE);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 77);
    DetachProgressBars(bars);
    DestroyWindow(bars);
    bars = nullptr;
  }
  EXPECT_EQ(Log(), "");
  EXPECT_FALSE(Exists(group));
}

}  // namespace
