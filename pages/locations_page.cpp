#include "pages/locations_page.h"

#include <cctype>

#include "engine/requirement_warnings.h"
#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "install/file_copy.h"
#include "package/package_rules.h"
#include "pages/folder_browser.h"
#include "pages/page_host.h"
#include "resources/locations_page_ids.h"
#include "system/format_text.h"
#include "system/system_checks.h"
#include "system/text_buffer.h"
#include "system/windows_version.h"

static int IsVersionRefused() {
  return !IsWindowsVersionAccepted(setup.osFlags, setup.supportedOsMask, setup.excludedOsMask);
}

static int AreRightsMissing() { return IsAdminCheckNeeded(setup.osFlags, setup.adminCheckFlags) && !IsAdministrator(); }

// Free bytes on the drive of installDir, which fills diskRoot. Without an installation
// folder (the drive list chosen in the browser) there is no drive to measure, and an
// empty root would let the system measure the current drive instead.
static uint64_t MeasureInstallDrive() {
  GetDriveRoot(setup.installDir, setup.diskRoot);
  if (setup.installDir[0] == '\0') return FREE_SPACE_UNKNOWN;
  return GetFreeDiskSpace(setup.diskRoot);
}

void UpdateAvailableSpace(HWND page) {
  char label[TEXT_SIZE];
  const char* dir = setup.installDir;
  if (dir[0] != '\0' && dir[1] == ':')
    TextFormat(label, "Available space on %c:", toupper(static_cast<unsigned char>(dir[0])));
  else
    TextCopy(label, "Available space:");
  SetDlgItemTextA(page, IDC_LOCATIONS_AVAILABLE_LABEL, label);
  if (dir[0] == '\0') {
    SetDlgItemTextA(page, IDC_LOCATIONS_AVAILABLE, "-");
    return;
  }
  SetDlgItemTextA(page, IDC_LOCATIONS_AVAILABLE, FormatSize(MeasureInstallDrive()));
}

static void ShowGroup(HWND page) {
  char text[TEXT_SIZE];
  FormatStartMenuGroup(setup.startMenuGroup, text);
  SetDlgItemTextA(page, IDC_LOCATIONS_GROUP, text);
}

static INT_PTR OnLocationsInit(HWND page) {
  StripTrailingBackslash(setup.installDir);
  SetDlgItemTextA(page, IDC_LOCATIONS_FOLDER, setup.installDir);
  ShowGroup(page);
  SetDlgItemTextA(page, IDC_LOCATIONS_REQUIRED, FormatSize(uint64_t(setup.requiredSpace)));
  UpdateAvailableSpace(page);
  SetDlgItemTextA(page, IDC_LOCATIONS_WINDOWS_NAME,
                  GetWindowsDisplayName(setup.osFlags, setup.windowsMajor, setup.windowsMinor, setup.windowsBuild));
  char version[TEXT_SIZE];
  TextFormat(version, "%u.%u.%u", unsigned(setup.windowsMajor), unsigned(setup.windowsMinor),
             unsigned(setup.windowsBuild));
  SetDlgItemTextA(page, IDC_LOCATIONS_WINDOWS_VERSION, version);
  return TRUE;
}

int CheckInstallRequirements() {
  if (IsVersionRefused()) return SETUP_EXIT_WRONG_WINDOWS;
  if (AreRightsMissing()) return SETUP_EXIT_NOT_ADMIN;
  if (!IsFreeSpaceEnough(MeasureInstallDrive(), setup.requiredSpace)) return SETUP_EXIT_DISK_FULL;
  return 0;
}

constexpr char BAD_FOLDER_TEXT[] =
    "Please choose a folder to install into: a full path of folder names such as C:\\Programs\\Product, "
    "not a drive itself.";
constexpr char BAD_GROUP_TEXT[] = "Please choose a start menu group inside Start->Programs.";

// Answers 1, after telling the user, when the chosen folder or group breaks the rules the
// installation keeps to (a full path; a group inside the Programs folder).
static int IsPlaceRefused(HWND page) {
  const char* text = nullptr;
  if (DescribeBadInstallFolder(setup.installDir) != nullptr) text = BAD_FOLDER_TEXT;
  else if (DescribeBadGroupFolder(setup.startMenuGroup, setup.programsDir) != nullptr) text = BAD_GROUP_TEXT;
  if (text != nullptr) MessageBoxA(page, text, setup.caption, MB_ICONERROR);
  return text != nullptr;
}

// The first check that fails keeps the user on the page; leaving the setup from there
// answers that check's exit code.
static void OnBeginInstalling(HWND page) {
  const int refused = CheckInstallRequirements();
  setup.exitCode = refused != 0 ? refused : SETUP_EXIT_CANCELLED;
  switch (refused) {
    case 0:
      if (!IsPlaceRefused(page)) PostWizardEvent(PE_NEXT);
      return;
    case SETUP_EXIT_WRONG_WINDOWS: ShowIncompatibleOsMessage(page); return;
    case SETUP_EXIT_NOT_ADMIN: ShowAdminRequiredMessage(page); return;
    default: ShowDiskSpaceMessage(page); return;
  }
}

static void OnBrowseFolder(HWND page) {
  if (!BrowseForFolder("", "", "\\", setup.installDir, page, CHOOSE_FOLDER_TITLE, BROWSE_MODE_FOLDER)) return;
  StripTrailingBackslash(setup.installDir);
  SetDlgItemTextA(page, IDC_LOCATIONS_FOLDER, setup.installDir);
  UpdateAvailableSpace(page);
}

static void OnBrowseGroup(HWND page) {
  if (!BrowseForFolder(setup.programsDir, START_MENU_ROOT_NAME, START_MENU_SEPARATOR, setup.startMenuGroup, page,
                       CHOOSE_GROUP_TITLE, BROWSE_MODE_START_MENU))
    return;
  ShowGroup(page);
}

static INT_PTR OnLocationsCommand(HWND page, int id) {
  switch (id) {
    case IDC_LOCATIONS_BACK: PostWizardEvent(PE_BACK); return TRUE;
    case IDC_LOCATIONS_BEGIN: OnBeginInstalling(page); return TRUE;
    case IDC_LOCATIONS_BROWSE_FOLDER: OnBrowseFolder(page); return TRUE;
    case IDC_LOCATIONS_BROWSE_GROUP: OnBrowseGroup(page); return TRUE;
    default: return FALSE;  // IDCANCEL too: Esc does nothing on this page
  }
}

INT_PTR CALLBACK LocationsPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: return OnLocationsInit(dialog);
    case WM_CLOSE: PostWizardEvent(PE_EXIT); return TRUE;
    case WM_COMMAND: return OnLocationsCommand(dialog, LOWORD(wParam));
    default: return FALSE;
  }
}

// The warnings are posted, not shown, so that they appear over the page once it is up.
static void PostEarlyWarnings() {
  if (IsVersionRefused()) {
    setup.exitCode = SETUP_EXIT_WRONG_WINDOWS;
    PostMessageA(setup.hMainWnd, WM_SETUP_BADOS, 0, 0);
  } else if (AreRightsMissing()) {
    setup.exitCode = SETUP_EXIT_NOT_ADMIN;
    PostMessageA(setup.hMainWnd, WM_SETUP_NOADMIN, 0, 0);
  }
}

void FixRequiredSpace(uint32_t size) {
  if (setup.requiredSpace == REQUIRED_SPACE_UNSET)
    setup.requiredSpace = size != REQUIRED_SPACE_UNSET ? size : RequiredDiskSpace();
}

int ShowLocationsPage(int direction, const char* title, const char* text, uint32_t size) {
  FixRequiredSpace(size);
  HWND page = CreatePageDialog(IDD_LOCATIONS_PAGE, LocationsPageProc, title);
  if (page == nullptr) return 0;
  SetDlgItemTextA(page, IDC_LOCATIONS_TEXT, text);
  ShowPage(page, direction);
  PostEarlyWarnings();
  setup.pageActive = 1;
  return SR_PENDING;
}
