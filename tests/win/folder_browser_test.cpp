#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "engine/setup_state.h"
#include "pages/folder_browser.h"
#include "resources/folder_browser_ids.h"
#include "system/text_buffer.h"
#include "tests/win/test_folders.h"
#include "tests/win/wizard_test_support.h"

namespace {

using Items = std::vector<std::string>;

constexpr const char TITLE[] = "Choose installation folder";
constexpr const char GROUP_TITLE[] = "Choose start menu group";

// The state of the open browser as its controls show it, read from the driving thread.
struct BrowserView {
  HWND dialog;
  HWND list() const { return GetDlgItem(dialog, IDC_BROWSE_LIST); }
  Items items() const {
    Items result;
    int count = int(SendMessageA(list(), LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) result.push_back(ItemText(i));
    return result;
  }
  std::string ItemText(int index) const {
    char text[256] = "";
    LVITEMA item = {};
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list(), LVM_GETITEMTEXTA, index, reinterpret_cast<LPARAM>(&item));
    return text;
  }
  int IndexOf(const std::string& name) const {
    Items all = items();
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i] == name) return int(i);
    return -1;
  }
  // The selected item's text, or "" when none is selected.
  std::string selected() const {
    int index = int(SendMessageA(list(), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    return index == -1 ? "" : ItemText(index);
  }
  std::string display() const {
    char text[256] = "";
    SendDlgItemMessageA(dialog, IDC_BROWSE_DISPLAY, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
  }
  int focusId() const {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
    return info.hwndFocus ? GetDlgCtrlID(info.hwndFocus) : 0;
  }
  int imageOf(int index) const {
    LVITEMA item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    SendMessageA(list(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return item.iImage;
  }
  bool visible(int id) const { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }

  // Mouse messages at the centre of an item, as the list view gets them from a real click.
  void Mouse(int index, std::initializer_list<UINT> messages) const {
    RECT rect = {};
    rect.left = LVIR_LABEL;
    SendMessageA(list(), LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&rect));
    LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    for (UINT message : messages)
      SendMessageA(list(), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, at);
  }
  void Click(const std::string& name) const { Mouse(IndexOf(name), {WM_LBUTTONDOWN, WM_LBUTTONUP}); }
  void DoubleClick(const std::string& name) const {
    Mouse(IndexOf(name), {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP});
  }
  // A click on a button whose handler returns to the browser (no dialog of its own).
  void Press(int id) const { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
  // A click on a button that opens a modal window: posted, so the driver stays free.
  void PressLater(int id) const { PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
  // Returns once the browser's thread is back in the browser's own message loop.
  void Settle() const { SendMessageA(dialog, WM_NULL, 0, 0); }
};

// Types name into the new-folder dialog and confirms it (or cancels when name is null).
void AnswerNewFolderName(const char* name) {
  HWND ask = WaitForDialog("Enter new folder name:");
  ASSERT_NE(ask, nullptr);
  if (name != nullptr) SendDlgItemMessageA(ask, IDC_NEW_FOLDER_NAME, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name));
  PostMessageA(GetDlgItem(ask, name ? IDOK : IDCANCEL), BM_CLICK, 0, 0);
  WaitUntilGone(ask);
}

// Waits for the browser's message box, answers its text and closes it.
std::string CloseMessageBox() {
  HWND box = WaitForDialog("Create New Folder");
  if (box == nullptr) return "(no box)";
  std::string text = MessageBoxText(box);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  WaitUntilGone(box);
  return text;
}

// A real tree of folders and files in the temporary folder, removed afterwards.
class FolderBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetupStateReset();
    setup.hInstance = GetModuleHandleA(nullptr);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &setup.workArea, 0);
    InitCommonControls();
    setup.folderImageList = ImageList_LoadImageA(setup.hInstance, MAKEINTRESOURCEA(2129), 16, 0, CLR_NONE,
                                                 IMAGE_BITMAP, 0);
    ASSERT_NE(setup.folderImageList, nullptr);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    root = std::string(temp) + "RynTestBrowse" + std::to_string(GetCurrentProcessId());
    for (const char* folder : {"", "\\Beta", "\\alpha", "\\alpha\\Inner", "\\Program Files", "\\Gamma Folder",
                               "\\Secret", "\\Programs", "\\Programs\\Group", "\\Programs\\Group\\Sub",
                               "\\Programs\\G", "\\Programs\\Tools"})
      MakeFolder(root + folder);
    SetFileAttributesA((root + "\\Secret").c_str(), FILE_ATTRIBUTE_HIDDEN);
    for (const char* file : {"\\notes.txt", "\\Zeta.dat", "\\Programs\\readme.txt"}) MakeFile(root + file);
    TextCopy(programs, (root + "\\Programs\\").c_str());
  }
  void TearDown() override {
    RemoveTree(root);
    ImageList_Destroy(setup.folderImageList);
  }

  void MakeFolder(const std::string& path) { ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path; }
  void MakeFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    CloseHandle(file);
  }

  // Opens the browser on this thread while drive runs on another; drive answers the button that ends it.
  int Browse(char (&path)[TEXT_SIZE], int mode, std::function<int(const BrowserView&)> drive) {
    const char* prefix = mode == BROWSE_MODE_FOLDER ? "" : programs;
    const char* name = mode == BROWSE_MODE_FOLDER ? "" : "Start->Programs";
    const char* separator = mode == BROWSE_MODE_FOLDER ? "\\" : "->";
    const char* title = mode == BROWSE_MODE_FOLDER ? TITLE : GROUP_TITLE;
    std::thread driver([&] {
      HWND dialog = WaitForDialog(title);
      if (dialog == nullptr) return;
      BrowserView view{dialog};
      int button = drive(view);
      PostMessageA(dialog, WM_COMMAND, button, 0);
    });
    int result = BrowseForFolder(prefix, name, separator, path, nullptr, title, mode);
    driver.join();
    return result;
  }

  std::string root;
  char programs[TEXT_SIZE] = "";
};

const Items ROOT_ITEMS = {"alpha", "Beta", "Gamma Folder", "Program Files", "Programs"};

TEST_F(FolderBrowserTest, OpensAboveAMissingChoiceAndKeepsIt) {
  char path[TEXT_SIZE];
  TextCopy(path, (root + "\\Example").c_str());
  int result = Browse(path, BROWSE_MODE_FOLDER, [&](const BrowserView& view) {
    EXPECT_EQ(WindowText(view.dialog), TITLE);
    EXPECT_EQ(view.items(), ROOT_ITEMS);  // sorted, without files, the hidden folder, "." or ".."
    EXPECT_EQ(view.imageOf(0), FOLDER_IMAGE_FOLDER);
    EXPECT_EQ(view.selected(), "");
    EXPECT_EQ(view.display(), root + "\\Example");
    EXPECT_EQ(view.focusId(), IDOK);
    EXPECT_TRUE(view.visible(IDC_BROWSE_SHOW_DRIVES));
    return IDOK;
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(std::string(path), root + "\\Example");
}

TEST_F(FolderBrowserTest, SelectsAnExistingChoiceIgnoringCase) {
  char path[TEXT_SIZE];
  TextCopy(path, (root + "\\program files").c_str());
  int result = Browse(path, BROWSE_MODE_FOLDER, [&](const BrowserView& view) {
    EXPECT_EQ(view.selected(), "Program Files");
    EXPECT_EQ(view.focusId(), IDC_BROWSE_LIST);
    // The selection makes the listed spelling the choice.
    EXPECT_EQ(view.display(), root + "\\Program Files");
    return IDOK;
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(std::string(path), root + "\\Program Files");
}

TEST_F(FolderBrowserTest, ClicksOpensAndClimbsToTheDriveList) {
  char path[TEXT_SIZE];
  TextCopy(path, (root + "\\Beta").c_str());
  int result = Browse(path, BROWSE_MODE_FOLDER, [&](const BrowserView& view) {
    view.Click("alpha");
    EXPECT_EQ(view.selected(), "alpha");
    EXPECT_EQ(view.display(), root + "\\alpha");
    view.DoubleClick("alpha");
    EXPECT_EQ(view.items(), Items{"Inner"});
    EXPECT_EQ(view.selected(), "");
    EXPECT_EQ(view.display(), root + "\\alpha");
    view.Click("Inner");
    EXPECT_EQ(view.display(), root + "\\alpha\\Inner");
    view.Press(IDC_BROWSE_UP);
    EXPECT_EQ(view.items(), ROOT_ITEMS);
    EXPECT_EQ(view.display(), root);
    // Up climbs folder by folder to the bare drive, then to the drive list.
    for (int climbs = 0; climbs < 30 && view.display().size() > 2; ++climbs) view.Press(IDC_BROWSE_UP);
    EXPECT_EQ(view.display(), root.substr(0, 2));
    EXPECT_GE(view.IndexOf("windows"), 0);
    view.Press(IDC_BROWSE_UP);
    EXPECT_EQ(view.display(), "");
    Items drives = view.items();
    EXPECT_NE(std::find(drives.begin(), drives.end(), "C:"), drives.end());
    EXPECT_EQ(view.imageOf(view.IndexOf("C:")), FOLDER_IMAGE_DRIVE);
    view.Press(IDC_BROWSE_UP);  // nothing above the drives
    EXPECT_EQ(view.items(), drives);
    view.DoubleClick("C:");
    EXPECT_EQ(view.display(), "C:");
    EXPECT_GE(view.IndexOf("windows"), 0);
    view.Press(IDC_BROWSE_SHOW_DRIVES);
    EXPECT_EQ(view.items(), drives);
    EXPECT_EQ(view.display(), "");
    return IDOK;
  });
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(path, "");
}

TEST_F(FolderBrowserTest, StartMenuModeStaysBelowItsRoot) {
  char group[TEXT_SIZE];
  TextCopy(group, programs);
  TextAppend(group, "Group\\");
  int result = Browse(group, BROWSE_MODE_START_MENU, [&](const BrowserView& view) {
    EXPECT_EQ(WindowText(view.dialog), GROUP_TITLE);
    EXPECT_EQ(view.items(), (Items{"G", "Group", "Tools"}));
    EXPECT_EQ(view.selected(), "Group");
    EXPECT_EQ(view.display(), "Start->Programs->Group");
    EXPECT_FALSE(view.visible(IDC_BROWSE_SHOW_DRIVES));
    view.Press(IDC_BROWSE_UP);
    view.Press(IDC_BROWSE_SHOW_DRIVES);
    EXPECT_EQ(view.items(), (Items{"G", "Group", "Tools"}));
    EXPECT_EQ(view.display(), "Start->Programs->Group");
    view.DoubleClick("Group");
    EXPECT_EQ(view.items(), Items{"Sub"});
    view.Click("Sub");
    EXPECT_EQ(view.display(), "Start->Programs->Group->Sub");
    view.Press(IDC_BROWSE_UP);
    EXPECT_EQ(view.display(), "Start->Programs");
    // A one-letter group is shown by its name and can be left again.
    view.DoubleClick("G");
    EXPECT_EQ(view.display(), "Start->Programs->G");
    view.Press(IDC_BROWSE_UP);
    EXPECT_EQ(view.items(), (Items{"G", "Group", "Tools"}));
    view.Click("Tools");
    EXPECT_EQ(view.display(), "Start->Programs->Tools");
    return IDOK;
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(std::string(group), std::string(programs) + "Tools");
}

TEST_F(FolderBrowserTest, NewFolderIsMadeOnDiskAndSelectedInPlace) {
  char path[TEXT_SIZE];
  TextCopy(path, (root + "\\Beta").c_str());
  int result = Browse(path, BROWSE_MODE_FOLDER, [&](const BrowserView& view) {
    view.PressLater(IDC_BROWSE_NEW_FOLDER);
    AnswerNewFolderName("Delta");
    view.Settle();
    EXPECT_EQ(view.items(), (Items{"alpha", "Beta", "Delta", "Gamma Folder", "Program Files", "Programs"}));
    EXPECT_EQ(view.selected(), "Delta");
    EXPECT_EQ(view.display(), root + "\\Delta");
    DWORD attributes = GetFileAttributesA((root + "\\Delta").c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
    return IDOK;
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(std::string(path), root + "\\Delta");
}

TEST_F(FolderBrowserTest, NewFolderFailuresShowTheirBoxesAndChangeNothing) {
  char path[TEXT_SIZE];
  TextCopy(path, (root + "\\Beta").c_str());
  const std::string before = path;
  int result = Browse(path, BROWSE_MODE_FOLDER, [&](const BrowserView& view) {
    // A name that is not one plain folder name would make a folder outside the listed one.
    for (const char* name : {"Beta", "", "bad|name", "..\\Escaped", "Sub\\Deeper", "C:\\Rooted", ".."}) {
      view.PressLater(IDC_BROWSE_NEW_FOLDER);
      AnswerNewFolderName(name);
      EXPECT_EQ(CloseMessageBox(), "There was an error creating the folder!") << name;
      view.Settle();
      EXPECT_EQ(view.items(), ROOT_ITEMS) << name;
      EXPECT_EQ(view.display(), root + "\\Beta") << name;
    }
    view.PressLater(IDC_BROWSE_NEW_FOLDER);
    AnswerNewFolderName(nullptr);  // Cancel in the name dialog
    view.Settle();
    EXPECT_EQ(view.items(), ROOT_ITEMS);
    view.Press(IDC_BROWSE_SHOW_DRIVES);
    view.Click("C:");  // a selected drive is not an opened one
    view.PressLater(IDC_BROWSE_NEW_FOLDER);
    EXPECT_EQ(CloseMessageBox(), "You must select a drive first!");
    return IDCANCEL;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(std::string(path), before);
  for (const std::string& made : {root + "\\..\\Escaped", root + "\\Sub", std::string("C:\\Rooted")})
    EXPECT_EQ(GetFileAttributesA(made.c_str()), INVALID_FILE_ATTRIBUTES) << made;
}

TEST_F(FolderBrowserTest, CancelKeepsTheCallersBufferAfterMadeFolders) {
  char path[TEXT_SIZE];
  TextCopy(path, (root + "\\Beta").c_str());
  int result = Browse(path, BROWSE_MODE_FOLDER, [&](const BrowserView& view) {
    view.PressLater(IDC_BROWSE_NEW_FOLDER);
    AnswerNewFolderName("Kept");
    view.Settle();
    view.DoubleClick("alpha");
    return IDCANCEL;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(std::string(path), root + "\\Beta");
  EXPECT_NE(GetFileAttributesA((root + "\\Kept").c_str()), INVALID_FILE_ATTRIBUTES);
}

// Keeps a dialog up for the documentation's screenshots until the file named by
// RYN_SHOT_DONE exists; run with --gtest_also_run_disabled_tests.
void WaitForShotDone() {
  char done[MAX_PATH] = "";
  if (GetEnvironmentVariableA("RYN_SHOT_DONE", done, sizeof done) == 0) return;
  for (DWORD waited = 0; GetFileAttributesA(done) == INVALID_FILE_ATTRIBUTES && waited < 120000; waited += 50)
    Sleep(50);
}

TEST_F(FolderBrowserTest, DISABLED_ScreenshotInFolderMode) {
  char path[TEXT_SIZE] = "C:\\Program Files\\Zentoquad";
  Browse(path, BROWSE_MODE_FOLDER, [](const BrowserView&) {
    WaitForShotDone();
    return IDCANCEL;
  });
}

TEST_F(FolderBrowserTest, DISABLED_ScreenshotInStartMenuMode) {
  for (const char* folder : {"G", "Group\\Sub", "Group", "Tools"}) RemoveDirectoryA((std::string(programs) + folder).c_str());
  for (const char* folder : {"Accessories", "Games", "Startup", "Zentoquad"}) MakeFolder(std::string(programs) + folder);
  char group[TEXT_SIZE];
  TextCopy(group, programs);
  TextAppend(group, "Zentoquad\\");
  Browse(group, BROWSE_MODE_START_MENU, [](const BrowserView&) {
    WaitForShotDone();
    return IDCANCEL;
  });
}

}  // namespace
