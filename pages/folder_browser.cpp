#include "pages/folder_browser.h"

#include <commctrl.h>

#include <cstring>

#include "package/package_rules.h"
#include "pages/page_host.h"
#include "resources/folder_browser_ids.h"
#include "system/ascii_case.h"
#include "system/format_text.h"
#include "system/text_buffer.h"

constexpr const char NEW_FOLDER_TITLE[] = "Create New Folder";
constexpr const char NO_DRIVE_TEXT[] = "You must select a drive first!";
constexpr const char CREATE_FAILED_TEXT[] = "There was an error creating the folder!";
constexpr int COLUMN_MARGIN = 20;  // pixels kept free right of the only column

// The open browser's state; only one browser is open at a time.
static char browsePath[TEXT_SIZE];     // the current choice
static char browseFolder[TEXT_SIZE];   // the listed folder; empty: the drive list
static const char* browseRootPrefix = "";
static const char* browseRootName = "";
static const char* browseSeparator = "\\";
static const char* browseTitle = "";
static char browseDisplay[TEXT_SIZE];
static char* newFolderNameOut = nullptr;
static size_t newFolderNameRoom = 0;

int BrowseForFolder(const char* rootPrefix, const char* rootName, const char* separator,
                    char (&pathBuffer)[TEXT_SIZE], HWND owner, const char* title, int mode) {
  browseSeparator = separator;
  browseRootPrefix = rootPrefix;
  browseRootName = rootName;
  TextCopy(browsePath, pathBuffer);
  browseTitle = title;
  INT_PTR result = DialogBoxParamA(setup.hInstance, MAKEINTRESOURCEA(IDD_FOLDER_BROWSER), owner,
                                   FolderBrowserProc, mode);
  // -1 means the dialog could not be made: the caller's buffer stays as it was.
  if (result == 0 || result == -1) return 0;
  TextCopy(pathBuffer, browsePath);
  return 1;
}

void FormatStartMenuGroup(const char* path, char (&out)[TEXT_SIZE]) {
  FormatBrowsePath(out, setup.programsDir, START_MENU_ROOT_NAME, START_MENU_SEPARATOR, path);
}

static void RefreshDisplay(HWND browser) {
  FormatBrowsePath(browseDisplay, browseRootPrefix, browseRootName, browseSeparator, browsePath);
  SendDlgItemMessageA(browser, IDC_BROWSE_DISPLAY, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(browseDisplay));
}

static int ItemCount(HWND list) { return int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

static int SelectedItem(HWND list) { return int(SendMessageA(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); }

static int InsertItem(HWND list, const char* text, int image, UINT state) {
  char itemText[TEXT_SIZE];
  TextCopy(itemText, text);
  LVITEMA item = {};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
  item.iItem = ItemCount(list);
  item.pszText = itemText;
  item.iImage = image;
  item.state = state;
  item.stateMask = state;
  return int(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

static void ShowItem(HWND list, int index) { SendMessageA(list, LVM_ENSUREVISIBLE, index, FALSE); }

static void FillDriveList(HWND list) {
  char root[] = "A:\\";
  char name[] = "A:";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    root[0] = name[0] = letter;
    if (GetDriveTypeA(root) == DRIVE_FIXED) InsertItem(list, name, FOLDER_IMAGE_DRIVE, 0);
  }
}

static int IsListedFolder(const WIN32_FIND_DATAA& entry) {
  if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  if (entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) return 0;
  return strcmp(entry.cFileName, ".") != 0 && strcmp(entry.cFileName, "..") != 0;
}

static void FillSubFolderList(HWND list) {
  char pattern[TEXT_SIZE];
  TextCopy(pattern, browseFolder);
  AppendBackslash(pattern);
  TextAppend(pattern, "*");
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(pattern, &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (IsListedFolder(entry)) InsertItem(list, entry.cFileName, FOLDER_IMAGE_FOLDER, 0);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
}

void FillFolderList(HWND browser) {
  HWND list = GetDlgItem(browser, IDC_BROWSE_LIST);
  SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
  if (browseFolder[0] == '\0')
    FillDriveList(list);
  else
    FillSubFolderList(list);
}

void GetListItemText(HWND list, int index, char* buffer, size_t size) {
  if (index == -1 || size == 0) return;
  LVITEMA item = {};
  item.mask = LVIF_TEXT;
  item.iItem = index;
  item.iSubItem = 0;
  item.pszText = buffer;
  item.cchTextMax = int(size < TEXT_SIZE ? size : TEXT_SIZE);
  buffer[0] = '\0';
  SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  // The control answers with its own buffer when it holds the text itself.
  if (item.pszText != buffer) TextCopyN(buffer, size_t(item.cchTextMax), item.pszText);
  buffer[size - 1] = '\0';
}

void AddFolderItem(HWND list, const char* name) {
  int index = InsertItem(list, name, FOLDER_IMAGE_FOLDER, LVIS_SELECTED);
  ShowItem(list, index);
}

int SelectListItem(HWND list, const char* name) {
  size_t nameLength = strlen(name);
  int withBackslash = nameLength > 0 && name[nameLength - 1] == '\\';
  int count = ItemCount(list);
  for (int index = 0; index < count; ++index) {
    char text[TEXT_SIZE];
    GetListItemText(list, index, text, sizeof text);
    if (withBackslash) TextAppend(text, "\\");
    if (!EqualsIgnoringCase(text, name)) continue;
    LVITEMA item = {};
    item.mask = LVIF_STATE;
    item.iItem = index;
    item.state = LVIS_SELECTED;
    item.stateMask = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    ShowItem(list, index);
    return 1;
  }
  return 0;
}

int AskNewFolderName(HWND owner, char* out, size_t room) {
  newFolderNameOut = out;
  newFolderNameRoom = room;
  INT_PTR result = DialogBoxParamA(setup.hInstance, MAKEINTRESOURCEA(IDD_NEW_FOLDER_NAME), owner,
                                   NewFolderNameProc, 0);
  return result != 0 && result != -1 ? 1 : 0;
}

// The nearest existing folder strictly above the choice, or empty for the drive list.
static void FindStartFolder() {
  TextCopy(browseFolder, browsePath);
  while (browseFolder[0] != '\0') {
    RemoveLastPathPart(browseFolder);
    DWORD attributes = GetFileAttributesA(browseFolder);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) break;
  }
}

static void InsertNameColumn(HWND list) {
  RECT client;
  GetClientRect(list, &client);
  LVCOLUMNA column = {};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
  column.fmt = LVCFMT_LEFT;
  column.cx = client.right - client.left - COLUMN_MARGIN;
  column.iSubItem = 0;
  SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
}

static INT_PTR OnBrowserInit(HWND browser, int mode) {
  CenterDialog(browser);
  if (mode == BROWSE_MODE_START_MENU) ShowWindow(GetDlgItem(browser, IDC_BROWSE_SHOW_DRIVES), SW_HIDE);
  SendMessageA(browser, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(browseTitle));
  RefreshDisplay(browser);
  HWND list = GetDlgItem(browser, IDC_BROWSE_LIST);
  SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(setup.folderImageList));
  InsertNameColumn(list);
  FindStartFolder();
  FillFolderList(browser);
  size_t start = strlen(browseFolder);
  if (start > 0 && browsePath[start - 1] != '\\') ++start;
  // The choice may be shorter than the folder when it was only a drive root.
  if (start > strlen(browsePath)) start = strlen(browsePath);
  if (SelectListItem(list, browsePath + start)) {
    SetFocus(list);
    return FALSE;
  }
  return TRUE;
}

// The selected item, or the listed folder itself when nothing is selected, becomes the choice.
static void OnSelectionChanged(HWND browser, HWND list) {
  TextCopy(browsePath, browseFolder);
  int index = SelectedItem(list);
  if (index != -1) {
    char text[TEXT_SIZE];
    GetListItemText(list, index, text, sizeof text);
    if (browsePath[0] != '\0') AppendBackslash(browsePath);
    TextAppend(browsePath, text);
  }
  RefreshDisplay(browser);
}

static void OnOpenItem(HWND browser, HWND list) {
  int index = SelectedItem(list);
  if (index == -1) return;
  char text[TEXT_SIZE];
  GetListItemText(list, index, text, sizeof text);
  if (browseFolder[0] != '\0') AppendBackslash(browseFolder);
  TextAppend(browseFolder, text);
  TextCopy(browsePath, browseFolder);
  RefreshDisplay(browser);
  FillFolderList(browser);
}

static INT_PTR OnBrowserNotify(HWND browser, const NMHDR* header) {
  if (header->idFrom != IDC_BROWSE_LIST) return FALSE;
  switch (header->code) {
    case NM_CLICK:
    case LVN_ITEMCHANGED:
      OnSelectionChanged(browser, header->hwndFrom);
      break;
    case NM_DBLCLK:
      OnOpenItem(browser, header->hwndFrom);
      break;
  }
  return FALSE;
}

static void OnUp(HWND browser) {
  if (!CanLeaveFolder(browseFolder, browseRootPrefix)) return;
  RemoveLastPathPart(browseFolder);
  TextCopy(browsePath, browseFolder);
  RefreshDisplay(browser);
  FillFolderList(browser);
}

static void OnNewFolder(HWND browser) {
  if (browseFolder[0] == '\0') {
    MessageBoxA(browser, NO_DRIVE_TEXT, NEW_FOLDER_TITLE, MB_ICONINFORMATION);
    return;
  }
  char newPath[TEXT_SIZE];
  TextCopy(newPath, browseFolder);
  AppendBackslash(newPath);
  size_t used = strlen(newPath);
  char* name = newPath + used;
  if (!AskNewFolderName(browser, name, sizeof newPath - used)) return;
  // One plain folder name: "..\x" or "C:\x" would make a folder outside the listed one.
  if (DescribeBadFolderName(name) != nullptr || !CreateDirectoryA(newPath, nullptr)) {
    MessageBoxA(browser, CREATE_FAILED_TEXT, NEW_FOLDER_TITLE, MB_ICONERROR);
    return;
  }
  AddFolderItem(GetDlgItem(browser, IDC_BROWSE_LIST), name);
  TextCopy(browsePath, newPath);
  RefreshDisplay(browser);
}

static void OnShowDrives(HWND browser) {
  if (browseRootPrefix[0] != '\0') return;
  browseFolder[0] = '\0';
  FillFolderList(browser);
  browsePath[0] = '\0';
  RefreshDisplay(browser);
}

static INT_PTR OnBrowserCommand(HWND browser, int id) {
  switch (id) {
    case IDOK:
      EndDialog(browser, 1);
      break;
    case IDCANCEL:
      EndDialog(browser, 0);
      break;
    case IDC_BROWSE_UP:
      OnUp(browser);
      break;
    case IDC_BROWSE_NEW_FOLDER:
      OnNewFolder(browser);
      break;
    case IDC_BROWSE_SHOW_DRIVES:
      OnShowDrives(browser);
      break;
  }
  return TRUE;
}

INT_PTR CALLBACK FolderBrowserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnBrowserInit(dialog, int(lParam));
    case WM_NOTIFY:
      return OnBrowserNotify(dialog, reinterpret_cast<const NMHDR*>(lParam));
    case WM_COMMAND:
      return OnBrowserCommand(dialog, LOWORD(wParam));
  }
  return FALSE;
}

static INT_PTR OnNewFolderNameCommand(HWND dialog, int id) {
  switch (id) {
    case IDOK: {
      size_t limit = newFolderNameRoom < TEXT_SIZE ? newFolderNameRoom : TEXT_SIZE;
      if (limit > 0) SendDlgItemMessageA(dialog, IDC_NEW_FOLDER_NAME, WM_GETTEXT, limit,
                                         reinterpret_cast<LPARAM>(newFolderNameOut));
      EndDialog(dialog, 1);
      break;
    }
    case IDCANCEL:
      EndDialog(dialog, 0);
      break;
  }
  return TRUE;
}

INT_PTR CALLBACK NewFolderNameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  switch (message) {
    case WM_INITDIALOG:
      CenterDialog(dialog);
      return TRUE;
    case WM_COMMAND:
      return OnNewFolderNameCommand(dialog, LOWORD(wParam));
  }
  return FALSE;
}
