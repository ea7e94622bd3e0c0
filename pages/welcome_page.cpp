#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "pages/message_pages.h"
#include "pages/page_host.h"
#include "resources/message_pages_ids.h"
#include "system/text_buffer.h"

static INT_PTR OnWelcomeCommand(int id) {
  switch (id) {
    case IDC_WELCOME_NEXT: PostWizardEvent(PE_NEXT); return TRUE;
    case IDC_WELCOME_EXIT: PostWizardEvent(PE_EXIT); return TRUE;
    default: return FALSE;  // IDCANCEL too: Esc does nothing on this page
  }
}

INT_PTR CALLBACK WelcomePageProc(HWND, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_CLOSE: PostWizardEvent(PE_EXIT); return TRUE;
    case WM_COMMAND: return OnWelcomeCommand(LOWORD(wParam));
    default: return FALSE;
  }
}

int ShowWelcomePage(int direction, const char* title, const char* text) {
  HWND page = CreatePageDialog(IDD_WELCOME_PAGE, WelcomePageProc, title);
  if (page == nullptr) return 0;
  SetDlgItemTextA(page, IDC_WELCOME_TEXT, text);
  char version[64];
  TextFormat(version, "RynSetup %u.%u", ENGINE_VERSION_MAJOR, ENGINE_VERSION_MINOR);
  SetDlgItemTextA(page, IDC_WELCOME_VERSION, version);
  ShowPage(page, direction);
  setup.pageActive = 1;
  return SR_PENDING;
}
