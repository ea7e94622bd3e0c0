#include "pages/newer_file_prompt.h"

#include "engine/setup_state.h"
#include "pages/page_host.h"
#include "resources/newer_file_prompt_ids.h"
#include "system/format_datetime.h"
#include "system/format_text.h"
#include "system/text_buffer.h"

// Results of the prompt, as NewerFileProc ends it.
constexpr INT_PTR NEWER_KEEP_ALL = 0;
constexpr INT_PTR NEWER_KEEP = 1;
constexpr INT_PTR NEWER_REPLACE_ALL = 2;
constexpr INT_PTR NEWER_REPLACE = 3;

// The prompt's state; only the install worker thread touches it.
static int newerFileChoice;  // 0 ask, 1 replace all, -1 keep all
static const char* newerFileName;
static FILETIME newerFileExistingTime;
static uint32_t newerFileExistingSize;
static FILETIME newerFilePackageTime;
static uint32_t newerFilePackageSize;

void ResetNewerFileChoice() { newerFileChoice = 0; }

int AskReplaceNewerFile(HWND owner, const char* name, FILETIME existingTime, uint32_t existingSize,
                        FILETIME packageTime, uint32_t packageSize) {
  if (newerFileChoice != 0) return newerFileChoice == 1;
  newerFileName = name;
  newerFileExistingTime = existingTime;
  newerFileExistingSize = existingSize;
  newerFilePackageTime = packageTime;
  newerFilePackageSize = packageSize;
  INT_PTR result = DialogBoxParamA(setup.hInstance, MAKEINTRESOURCEA(IDD_NEWER_FILE), owner, NewerFileProc, 0);
  switch (result) {
    case NEWER_REPLACE:
      return 1;
    case NEWER_REPLACE_ALL:
      newerFileChoice = 1;
      return 1;
    case NEWER_KEEP:
      return 0;
    default:  // Keep all, and a dialog that could not be shown
      newerFileChoice = -1;
      return 0;
  }
}

static void ShowFileFacts(HWND dialog, int id, FILETIME time, uint32_t size) {
  char date[24];
  FormatDateTime(date, time);
  char line[TEXT_SIZE];
  TextFormat(line, "%s (%s)", date, FormatSize(size));
  SetDlgItemTextA(dialog, id, line);
}

static INT_PTR OnNewerFileInit(HWND dialog) {
  CenterDialog(dialog);
  SetDlgItemTextA(dialog, IDC_NEWER_EXISTING_PATH, newerFileName);
  SetDlgItemTextA(dialog, IDC_NEWER_PACKAGE_PATH, newerFileName);
  ShowFileFacts(dialog, IDC_NEWER_EXISTING_INFO, newerFileExistingTime, newerFileExistingSize);
  ShowFileFacts(dialog, IDC_NEWER_PACKAGE_INFO, newerFilePackageTime, newerFilePackageSize);
  return TRUE;
}

// Esc (IDCANCEL) and every other id do nothing: only the four buttons end the prompt.
static INT_PTR OnNewerFileCommand(HWND dialog, int id) {
  switch (id) {
    case IDOK:
      EndDialog(dialog, NEWER_KEEP_ALL);
      break;
    case IDC_NEWER_REPLACE:
      EndDialog(dialog, NEWER_REPLACE);
      break;
    case IDC_NEWER_REPLACE_ALL:
      EndDialog(dialog, NEWER_REPLACE_ALL);
      break;
    case IDC_NEWER_KEEP:
      EndDialog(dialog, NEWER_KEEP);
      break;
  }
  return TRUE;
}

INT_PTR CALLBACK NewerFileProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return OnNewerFileInit(dialog);
    case WM_COMMAND:
      return OnNewerFileCommand(dialog, LOWORD(wParam));
  }
  return FALSE;
}
