#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "pages/folder_browser.h"
#include "pages/locations_page.h"
#include "resources/folder_browser_ids.h"
#include "resources/locations_page_ids.h"
#include "system/system_checks.h"
#include "system/text_buffer.h"
#include "system/windows_version.h"
#include "tests/win/test_folders.h"
#include "tests/win/test_packages.h"
#include "tests/win/wizard_test_support.h"

namespace {

constexpr const char PAGE_TITLE[] = "Locations";
constexpr const char CAPTION[] = "RynSetup - Zentoquad";

constexpr const char OS_TEXT[] =
    "Unfortunately this version of Zentoquad is not compatible with the version of Windows you are running. "
    "You will not be able to install the program. Please check our website at www.zentoquad.example for "
    "information regarding possible other versions.";
constexpr const char ADMIN_TEXT[] =
    "The setup program for Zentoquad requires that you are logged on as Administrator or part of the "
    "Administrator group. Please exit the program, log off, then log on again with an adequate priviledge "
    "level.\n\nIf you are not responsible for this machine then please contact your system administrator instead.";

// The messages that reached the stand-in main window: the page events and the early warnings.
struct Posted {
  UINT message;
  LPARAM lParam;
  bool operator==(const Posted& other) const { return message == other.message && lParam == other.lParam; }
};
std::vector<Posted> posted;

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_SETUP_PAGE && message <= WM_SETUP_NOADMIN) {
    posted.push_back({message, lParam});
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}


uint64_t FreeBytes(const char* root) {
  ULARGE_INTEGER freeToCaller = {}, total, totalFree;
  if (!GetDiskFreeSpaceExA(root, &freeToCaller, &total, &totalFree)) return ~0ull;
  return freeToCaller.QuadPart;
}

// A free drive letter, so a path on it fails every free-space query.
std::string MissingDrive() {
  for (char letter = 'Q'; letter <= 'Y'; ++letter) {
    char root[] = {letter, ':', '\\', 0};
    if (GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR) return std::string(1, letter) + ":";
  }
  return "";
}

class LocationsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetupStateReset();
    posted.clear();
    setup.hInstance = GetModuleHandleA(nullptr);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &setup.workArea, 0);
    InitCommonControls();
    setup.folderImageList = ImageList_LoadImageA(setup.hInstance, MAKEINTRESOURCEA(2129), 16, 0, CLR_NONE,
                                                 IMAGE_BITMAP, 0);
    WNDCLASSA type = {};
    type.lpfnWndProc = MainWindowProc;
    type.hInstance = setup.hInstance;
    type.lpszClassName = "RynTestMainWindow";
    RegisterClassA(&type);
    setup.hMainWnd = CreateWindowExA(0, "RynTestMainWindow", "main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                     setup.hInstance, nullptr);
    ASSERT_NE(setup.hMainWnd, nullptr);
    DetectDiskFreeSpaceEx();
    TextCopy(setup.productName, "Zentoquad");
    TextCopy(setup.webSite, "www.zentoquad.example");
    TextCopy(setup.caption, CAPTION);
    setup.osFlags = OS_WINXP;
    setup.windowsMajor = 5;
    setup.windowsMinor = 1;
    setup.windowsBuild = 2600;
    setup.supportedOsMask = 0xFF00;
    setup.excludedOsMask = 0x300;
    setup.adminCheckFlags = ADMIN_CHECK_NT;

    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    root = std::string(temp) + "RynTestLocations" + std::to_string(GetCurrentProcessId());
    for (const char* folder : {"", "\\App", "\\Programs", "\\Programs\\Group Name", "\\Programs\\Other"})
      CreateDirectoryA((root + folder).c_str(), nullptr);
    TextCopy(setup.installDir, (root + "\\App\\").c_str());
    TextCopy(setup.programsDir, (root + "\\Programs\\").c_str());
    TextCopy(setup.startMenuGroup, (root + "\\Programs\\Group Name\\").c_str());
  }
  void TearDown() override {
    if (setup.hPageDlg) DestroyWindow(setup.hPageDlg);
    setup.hPageDlg = nullptr;
    DestroyWindow(setup.hMainWnd);
    ImageList_Destroy(setup.folderImageList);
    for (const char* folder : {"\\Programs\\Other", "\\Programs\\Group Name", "\\Programs", "\\App", ""})
      RemoveDirectoryA((root + folder).c_str());
  }

  HWND Show(uint32_t size = 1536) {
    EXPECT_EQ(ShowLocationsPage(DIR_NONE, PAGE_TITLE, "Choose where to install.", size), SR_PENDING);
    PumpPending();
    return setup.hPageDlg;
  }
  // Presses a page button on this thread while another answers the boxes it raises.
  std::vector<BoxSeen> Press(HWND page, int id) {
    posted.clear();
    std::vector<BoxSeen> boxes;
    {
      BoxAnswerer answerer(IDOK, page);  // the page has the caption too
      SendMessageA(GetDlgItem(page, id), BM_CLICK, 0, 0);
      boxes = answerer.seen();
    }
    PumpPending();
    return boxes;
  }
  // Presses a "..." button; drive works the browser from another thread and answers its closing button.
  void Browse(HWND page, int id, const char* title, std::function<int(HWND)> drive) {
    std::thread driver([&] {
      HWND browser = WaitForDialog(title);
      if (browser == nullptr) return;
      PostMessageA(browser, WM_COMMAND, drive(browser), 0);
    });
    SendMessageA(GetDlgItem(page, id), BM_CLICK, 0, 0);
    driver.join();
  }

  std::string root;
};

TEST_F(LocationsPageTest, ShowsTheLocationsSpaceAndWindows) {
  HWND page = Show();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(WindowText(page), PAGE_TITLE);
  EXPECT_EQ(DialogItemText(page, IDC_LOCATIONS_TEXT), "Choose where to install.");
  EXPECT_EQ(DialogItemText(page, IDC_LOCATIONS_FOLDER), root + "\\App");
  EXPECT_EQ(std::string(setup.installDir), root + "\\App");  // the stored path loses its backslash too
  EXPECT_EQ(DialogItemText(page, IDC_LOCATIONS_GROUP), "Start->Programs->Group Name");
  EXPECT_EQ(DialogItemText(page, IDC_LOCATIONS_REQUIRED), "1.50 KB");
  EXPECT_EQ(DialogItemText(page, IDC_LOCATIONS_AVAILABLE_LABEL), "Available space on C:");
  std::string available = DialogItemText(page, IDC_LOCATIONS_AVAILABLE);
  EXPECT_NE(available, "-");
  EXPECT_NE(available.find(' '), std::string::npos) << available;
  EXPECT_STREQ(setup.diskRoot, "C:\\");
  EXPECT_EQ(DialogItemText(page, IDC_LOCATIONS_WINDOWS_NAME), "Windows XP");
  EXPECT_EQ(DialogItemText(page, IDC_LOCATIONS_WINDOWS_VERSION), "5.1.2600");
  EXPECT_EQ(setup.pageActive, 1);
  EXPECT_TRUE(posted.empty());
}

// The width of a static control's text in its own font.
int TextWidth(HWND control) {
  std::string text = DialogItemText(GetParent(control), GetDlgCtrlID(control));
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
  SIZE size = {};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size.cx;
}

int ClientWidth(HWND control) {
  RECT client = {};
  GetClientRect(control, &client);
  return client.right;
}

// Windows 8.1 and 11 share the codes of 8 and 10; the page tells them apart by the numbers.
TEST_F(LocationsPageTest, NamesTheWindowsTheUserKnows) {
  struct Case {
    uint32_t osFlags, major, minor, build;
    const char* name;
    const char* version;
  } cases[] = {
      {OS_WIN7, 6, 1, 7601, "Windows 7", "6.1.7601"},
      {OS_WIN8, 6, 2, 9200, "Windows 8", "6.2.9200"},
      {OS_WIN8, 6, 3, 9600, "Windows 8.1", "6.3.9600"},
      {OS_WIN10, 10, 0, 19045, "Windows 10", "10.0.19045"},
      {OS_WIN10, 10, 0, 22631, "Windows 11", "10.0.22631"},
      {OS_WIN10, 11, 0, 30000, "Windows 11 or later", "11.0.30000"},
      {OS_NT_OTHER, 6, 4, 9841, "Windows NTx", "6.4.9841"},
  };
  for (const Case& c : cases) {
    setup.osFlags = c.osFlags;
    setup.windowsMajor = c.major;
    setup.windowsMinor = c.minor;
    setup.windowsBuild = c.build;
    HWND page = Show();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(DialogItemText(page, IDC_LOCATIONS_WINDOWS_NAME), c.name);
    EXPECT_EQ(DialogItemText(page, IDC_LOCATIONS_WINDOWS_VERSION), c.version);
    for (int id : {IDC_LOCATIONS_WINDOWS_NAME, IDC_LOCATIONS_WINDOWS_VERSION})
      EXPECT_LE(TextWidth(GetDlgItem(page, id)), ClientWidth(GetDlgItem(page, id))) << c.name << " is cut off";
    DestroyWindow(page);
    setup.hPageDlg = nullptr;
    posted.clear();
  }
}

TEST_F(LocationsPageTest, TitleDefaultsToTheCaption) {
  ASSERT_EQ(ShowLocationsPage(DIR_NONE, nullptr, "text", 0), SR_PENDING);
  EXPECT_EQ(WindowText(setup.hPageDlg), CAPTION);
}

TEST_F(LocationsPageTest, AvailableSpaceFollowsTheInstallationFolder) {
  const std::string missing = MissingDrive();
  ASSERT_FALSE(missing.empty());
  struct Case {
    std::string dir, label, value, diskRoot;
  } cases[] = {
      {"", "Available space:", "-", ""},
      {"c:", "Available space on C:", "", "c:"},
      {missing + "\\Apps", "Available space on " + missing, "4294967295 GB", missing + "\\"},
      {"\\\\nosuchserver\\share\\dir", "Available space:", "4294967295 GB", "\\\\nosuchserver\\share\\"},
  };
  HWND page = Show();
  for (const Case& c : cases) {
    TextCopy(setup.installDir, c.dir.c_str());
    setup.diskRoot[0] = '\0';
    UpdateAvailableSpace(page);
    EXPECT_EQ(DialogItemText(page, IDC_LOCATIONS_AVAILABLE_LABEL), c.label) << c.dir;
    if (!c.value.empty()) {
      EXPECT_EQ(DialogItemText(page, IDC_LOCATIONS_AVAILABLE), c.value) << c.dir;
    }
    EXPECT_EQ(std::string(setup.diskRoot), c.diskRoot) << c.dir;
  }
}

TEST_F(LocationsPageTest, RequiredSpaceIsFixedOnTheFirstShowing) {
  // Two files of the copy range, each raised to whole copy units: 32768 + 65536 bytes.
  Bytes package = BuildPackage({MakeVariable(2, "?CopyFirst", "10"), MakeVariable(2, "?CopyLast", "10"),
                                MakeEntry(10, "a.txt", TextBytes(100)), MakeEntry(10, "b.bin", RandomBytes(40000, 7))});
  OpenPackage(package);
  setup.controlGroup = 2;
  ASSERT_EQ(setup.requiredSpace, REQUIRED_SPACE_UNSET);
  HWND page = Show(REQUIRED_SPACE_UNSET);
  EXPECT_EQ(setup.requiredSpace, 98304u);
  EXPECT_EQ(DialogItemText(page, IDC_LOCATIONS_REQUIRED), "96.00 KB");
  DestroyWindow(page);
  page = Show(5);  // back and forward again: neither a new size nor a new computation
  EXPECT_EQ(setup.requiredSpace, 98304u);
  EXPECT_EQ(DialogItemText(page, IDC_LOCATIONS_REQUIRED), "96.00 KB");
}

TEST_F(LocationsPageTest, EarlyWarningsArePostedOnceToTheMainWindow) {
  SoftwareKeyLock lock;
  ASSERT_TRUE(lock.active());
  ASSERT_EQ(IsAdministrator(), 0);
  // Leaving the setup from a page that warned answers the warning's exit code.
  struct Case {
    uint32_t osFlags, adminFlags;
    std::vector<Posted> expected;
    int exitCode;
  } cases[] = {
      {OS_NT4, ADMIN_CHECK_NT, {{WM_SETUP_BADOS, 0}}, SETUP_EXIT_WRONG_WINDOWS},
      {OS_WIN98, ADMIN_CHECK_NT, {{WM_SETUP_BADOS, 0}}, SETUP_EXIT_WRONG_WINDOWS},
      {OS_WINXP, ADMIN_CHECK_NT, {{WM_SETUP_NOADMIN, 0}}, SETUP_EXIT_NOT_ADMIN},
      {OS_WINXP, 0, {}, SETUP_EXIT_CANCELLED},
  };
  for (const Case& c : cases) {
    setup.osFlags = c.osFlags;
    setup.adminCheckFlags = c.adminFlags;
    setup.exitCode = SETUP_EXIT_CANCELLED;
    posted.clear();
    HWND page = Show();
    EXPECT_EQ(posted, c.expected) << c.osFlags << "/" << c.adminFlags;
    EXPECT_EQ(setup.exitCode, c.exitCode) << c.osFlags << "/" << c.adminFlags;
    DestroyWindow(page);
  }
}

TEST_F(LocationsPageTest, RightsAreNotAskedOnTheNineXFamily) {
  SoftwareKeyLock lock;
  ASSERT_TRUE(lock.active());
  setup.osFlags = OS_WIN98;
  setup.supportedOsMask = 0xFFFF;
  setup.excludedOsMask = 0;
  HWND page = Show(0);
  EXPECT_TRUE(posted.empty());
  EXPECT_TRUE(Press(page, IDC_LOCATIONS_BEGIN).empty());
  EXPECT_EQ(posted, (std::vector<Posted>{{WM_SETUP_EVENT, PE_NEXT}}));
}

TEST_F(LocationsPageTest, EachFailedCheckShowsItsBoxAndStaysOnThePage) {
  const std::string missing = MissingDrive();
  ASSERT_FALSE(missing.empty());
  auto diskText = [](const std::string& drive) {
    return "You do not have sufficient disk space on drive " + drive +
           " to install Zentoquad. You will need to free up some space before you will be able to perform this "
           "installation.";
  };
  struct Case {
    const char* name;
    uint32_t osFlags, supported, excluded;
    bool locked;
    const char* dir;  // null: the page's own folder on C:
    std::string box;
    int exitCode;  // what leaving the setup from here answers
  } cases[] = {
      {"NT 4 excluded", OS_NT4, 0xFF00, 0x300, true, nullptr, OS_TEXT, SETUP_EXIT_WRONG_WINDOWS},
      {"98 not supported", OS_WIN98, 0xFF00, 0x300, true, nullptr, OS_TEXT, SETUP_EXIT_WRONG_WINDOWS},
      {"unlisted NT 6.4 refused by the exclusion", OS_NT_OTHER, 0xFF00, 0x300, false, nullptr, OS_TEXT,
       SETUP_EXIT_WRONG_WINDOWS},
      {"unknown platform", OS_UNKNOWN, 0xFF00, 0x300, false, nullptr, OS_TEXT, SETUP_EXIT_WRONG_WINDOWS},
      {"no rights", OS_WIN7, 0xFF00, 0x300, true, nullptr, ADMIN_TEXT, SETUP_EXIT_NOT_ADMIN},
      {"no such drive", OS_WIN7, 0xFF00, 0x300, false, "missing", diskText(missing + "\\"), SETUP_EXIT_DISK_FULL},
      {"no such share", OS_WIN2000, 0xFF00, 0x300, false, "\\\\nosuchserver\\share\\App",
       diskText("\\\\nosuchserver\\share\\"), SETUP_EXIT_DISK_FULL},
      {"no installation folder", OS_VISTA, 0xFF00, 0x300, false, "", diskText(""), SETUP_EXIT_DISK_FULL},
  };
  for (const Case& c : cases) {
    setup.osFlags = c.osFlags;
    setup.supportedOsMask = c.supported;
    setup.excludedOsMask = c.excluded;
    HWND page = Show();
    if (c.dir != nullptr) TextCopy(setup.installDir, std::string(c.dir) == "missing" ? (missing + "\\Apps").c_str() : c.dir);
    std::unique_ptr<SoftwareKeyLock> lock;
    if (c.locked) {
      lock.reset(new SoftwareKeyLock);
      ASSERT_TRUE(lock->active());
    }
    posted.clear();
    std::vector<BoxSeen> boxes = Press(page, IDC_LOCATIONS_BEGIN);
    lock.reset();
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes[0].text, c.box) << c.name;
    EXPECT_EQ(boxes[0].owner, page) << c.name;
    EXPECT_TRUE(posted.empty()) << c.name;
    EXPECT_TRUE(IsWindowVisible(page)) << c.name;
    EXPECT_EQ(setup.exitCode, c.exitCode) << c.name;
    DestroyWindow(page);
  }
}

TEST_F(LocationsPageTest, AllChecksPassingPostsNext) {
  const uint64_t freeBytes = FreeBytes("C:\\");
  std::vector<uint32_t> sizes = {0, 1536};
  if (freeBytes < 0xFFFFFFFFull) sizes.push_back(uint32_t(freeBytes / 2));
  else sizes.push_back(0xFFFFFFFEu);  // 4 GiB free or more is enough for any size
  for (uint32_t size : sizes) {
    setup.requiredSpace = REQUIRED_SPACE_UNSET;
    setup.osFlags = OS_WIN7;
    setup.exitCode = SETUP_EXIT_DISK_FULL;  // an earlier press was refused
    HWND page = Show(size);
    ASSERT_EQ(IsAdministrator(), 1);
    EXPECT_TRUE(Press(page, IDC_LOCATIONS_BEGIN).empty()) << size;
    EXPECT_EQ(setup.exitCode, SETUP_EXIT_CANCELLED) << size;
    EXPECT_EQ(posted, (std::vector<Posted>{{WM_SETUP_EVENT, PE_NEXT}})) << size;
    EXPECT_STREQ(setup.diskRoot, "C:\\");
    DestroyWindow(page);
  }
}

TEST_F(LocationsPageTest, PlacesThatLeaveTheirFoldersShowABoxAndStay) {
  const std::string folderText =
      "Please choose a folder to install into: a full path of folder names such as C:\\Programs\\Product, "
      "not a drive itself.";
  const std::string groupText = "Please choose a start menu group inside Start->Programs.";
  struct Case {
    std::string installDir, group;
    std::string box;  // empty: accepted
  } cases[] = {
      {"C:\\Apps\\Tool", root + "\\Programs\\Group Name\\", ""},
      {"C:\\Apps\\Tool", root + "\\Programs\\", ""},
      {"C:", root + "\\Programs\\Group Name\\", folderText},
      {"C:\\Apps\\..\\..\\Windows", root + "\\Programs\\Group Name\\", folderText},
      {"C:\\Apps\\Tool", root + "\\Programs\\..\\..\\evilgroup\\", groupText},
      {"C:\\Apps\\Tool", root + "\\Other\\", groupText},
  };
  for (const Case& c : cases) {
    setup.osFlags = OS_WIN7;
    HWND page = Show();
    TextCopy(setup.installDir, c.installDir.c_str());
    TextCopy(setup.startMenuGroup, c.group.c_str());
    posted.clear();
    std::vector<BoxSeen> boxes = Press(page, IDC_LOCATIONS_BEGIN);
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.empty()) << c.installDir << " " << c.group;
      EXPECT_EQ(posted, (std::vector<Posted>{{WM_SETUP_EVENT, PE_NEXT}})) << c.group;
    } else {
      ASSERT_EQ(boxes.size(), 1u) << c.installDir << " " << c.group;
      EXPECT_EQ(boxes[0].text, c.box);
      EXPECT_TRUE(posted.empty()) << c.group;
      EXPECT_TRUE(IsWindowVisible(page));
    }
    DestroyWindow(page);
  }
}

TEST_F(LocationsPageTest, BackCloseAndEscape) {
  HWND page = Show();
  EXPECT_TRUE(Press(page, IDC_LOCATIONS_BACK).empty());
  EXPECT_EQ(posted, (std::vector<Posted>{{WM_SETUP_EVENT, PE_BACK}}));
  posted.clear();
  SendMessageA(page, WM_CLOSE, 0, 0);
  PumpPending();
  EXPECT_EQ(posted, (std::vector<Posted>{{WM_SETUP_EVENT, PE_EXIT}}));
  posted.clear();
  SendMessageA(page, WM_KEYDOWN, VK_ESCAPE, 0);
  SendMessageA(page, WM_COMMAND, IDCANCEL, 0);
  PumpPending();
  EXPECT_TRUE(posted.empty());
  EXPECT_TRUE(IsWindow(page));
}

// Mouse messages at the centre of a browser item, as the list view gets them from the user.
void ClickItem(HWND browser, const char* name, bool twice) {
  HWND list = GetDlgItem(browser, IDC_BROWSE_LIST);
  LVFINDINFOA find = {};
  find.flags = LVFI_STRING;
  find.psz = name;
  int index = int(SendMessageA(list, LVM_FINDITEMA, WPARAM(-1), reinterpret_cast<LPARAM>(&find)));
  RECT rect = {};
  rect.left = LVIR_LABEL;
  SendMessageA(list, LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&rect));
  LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageA(list, WM_LBUTTONUP, 0, at);
  if (!twice) return;
  SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  SendMessageA(list, WM_LBUTTONUP, 0, at);
}

TEST_F(LocationsPageTest, FolderButtonTakesTheBrowsersChoice) {
  HWND page = Show();
  Browse(page, IDC_LOCATIONS_BROWSE_FOLDER, CHOOSE_FOLDER_TITLE, [](HWND browser) {
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(browser, IDC_BROWSE_SHOW_DRIVES)));
    ClickItem(browser, "Programs", true);
    ClickItem(browser, "Other", false);
    return IDOK;
  });
  EXPECT_EQ(std::string(setup.installDir), root + "\\Programs\\Other");
  EXPECT_EQ(DialogItemText(page, IDC_LOCATIONS_FOLDER), root + "\\Programs\\Other");
  // A bare drive is taken as letter and colon.
  Browse(page, IDC_LOCATIONS_BROWSE_FOLDER, CHOOSE_FOLDER_TITLE, [](HWND browser) {
    SendMessageA(GetDlgItem(browser, IDC_BROWSE_SHOW_DRIVES), BM_CLICK, 0, 0);
    ClickItem(browser, "C:", false);
    return IDOK;
  });
  EXPECT_STREQ(setup.installDir, "C:");
  EXPECT_EQ(DialogItemText(page, IDC_LOCATIONS_FOLDER), "C:");
  EXPECT_EQ(DialogItemText(page, IDC_LOCATIONS_AVAILABLE_LABEL), "Available space on C:");
  EXPECT_STREQ(setup.diskRoot, "C:");
  // Nothing chosen at all: the edit and the space show it, and Begin refuses.
  Browse(page, IDC_LOCATIONS_BROWSE_FOLDER, CHOOSE_FOLDER_TITLE, [](HWND browser) {
    SendMessageA(GetDlgItem(browser, IDC_BROWSE_SHOW_DRIVES), BM_CLICK, 0, 0);
    return IDOK;
  });
  EXPECT_STREQ(setup.installDir, "");
  EXPECT_EQ(DialogItemText(page, IDC_LOCATIONS_AVAILABLE_LABEL), "Available space:");
  EXPECT_EQ(DialogItemText(page, IDC_LOCATIONS_AVAILABLE), "-");
}

TEST_F(LocationsPageTest, GroupButtonTakesTheBrowsersChoice) {
  HWND page = Show();
  Browse(page, IDC_LOCATIONS_BROWSE_GROUP, CHOOSE_GROUP_TITLE, [](HWND browser) {
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(browser, IDC_BROWSE_SHOW_DRIVES)));
    ClickItem(browser, "Other", false);
    return IDOK;
  });
  EXPECT_EQ(std::string(setup.startMenuGroup), root + "\\Programs\\Other");
  EXPECT_EQ(DialogItemText(page, IDC_LOCATIONS_GROUP), "Start->Programs->Other");
}

TEST_F(LocationsPageTest, CancelledBrowsersChangeNothing) {
  HWND page = Show();
  const std::string dir = setup.installDir, group = setup.startMenuGroup;
  const std::string shownDir = DialogItemText(page, IDC_LOCATIONS_FOLDER), shownGroup = DialogItemText(page, IDC_LOCATIONS_GROUP);
  Browse(page, IDC_LOCATIONS_BROWSE_FOLDER, CHOOSE_FOLDER_TITLE, [](HWND browser) {
    ClickItem(browser, "Programs", true);
    return IDCANCEL;
  });
  Browse(page, IDC_LOCATIONS_BROWSE_GROUP, CHOOSE_GROUP_TITLE, [](HWND browser) {
    ClickItem(browser, "Other", false);
    return IDCANCEL;
  });
  EXPECT_EQ(std::string(setup.installDir), dir);
  EXPECT_EQ(std::string(setup.startMenuGroup), group);
  EXPECT_EQ(DialogItemText(page, IDC_LOCATIONS_FOLDER), shownDir);
  EXPECT_EQ(DialogItemText(page, IDC_LOCATIONS_GROUP), shownGroup);
}

// Keeps the page up for the documentation's screenshot until the file named by
// RYN_SHOT_DONE exists; run with --gtest_also_run_disabled_tests.
TEST_F(LocationsPageTest, DISABLED_Screenshot) {
  TextCopy(setup.installDir, "C:\\Program Files\\Zentoquad\\");
  TextCopy(setup.startMenuGroup, setup.programsDir);
  TextAppend(setup.startMenuGroup, "Zentoquad\\");
  setup.osFlags = OS_WIN7;
  setup.windowsMajor = 6;
  setup.windowsMinor = 1;
  setup.windowsBuild = 7601;
  ASSERT_EQ(ShowLocationsPage(DIR_NONE, nullptr,
                              "To start installing Zentoquad on to your computer click on the \"Begin Installing "
                              "Files\" button below.",
                              2457600),
            SR_PENDING);
  char done[MAX_PATH] = "";
  if (GetEnvironmentVariableA("RYN_SHOT_DONE", done, sizeof done) == 0) return;
  for (DWORD waited = 0; GetFileAttributesA(done) == INVALID_FILE_ATTRIBUTES && waited < 120000; waited += 50) {
    PumpPending();
    Sleep(50);
  }
}

}  // namespace
