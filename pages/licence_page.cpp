#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "pages/message_pages.h"
#include "pages/page_host.h"
#include "resources/message_pages_ids.h"

static INT_PTR OnLicenseCommand(int id) {
  switch (id) {
    case IDC_LICENSE_ACCEPT: PostWizardEvent(PE_NEXT); return TRUE;
    case IDC_LICENSE_BACK: PostWizardEvent(PE_BACK); return TRUE;
    case IDC_LICENSE_EXIT: PostWizardEvent(PE_EXIT); return TRUE;
    default: return FALSE;  // IDCANCEL too: Esc does nothing on this page
  }
}

INT_PTR CALLBACK LicensePageProc(HWND, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_CLOSE: PostWizardEvent(PE_EXIT); return TRUE;
    case WM_COMMAND: return OnLicenseCommand(LOWORD(wParam));
    default: return FALSE;
  }
}

int ShowLicensePage(int direction, const char* title, const char* heading, const char* licenceText) {
  HWND page = CreatePageDialog(IDD_LICENSE_PAGE, LicensePageProc, title);
  if (page == nullptr) return 0;
  SetDlgItemTextA(page, IDC_LICENSE_HEADING, heading);
  SetDlgItemTextA(page, IDC_LICENSE_TEXT, licenceText);
  ShowPage(page, direction);
  setup.pageActive = 1;
  return SR_PENDING;
}
