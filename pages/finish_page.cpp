#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "pages/message_pages.h"
#include "pages/page_host.h"
#include "resources/message_pages_ids.h"

// A hidden box that was never set reads unchecked, so Finish then leaves the setup.
static void OnFinish(HWND page) {
  LRESULT state = SendDlgItemMessageA(page, IDC_FINISH_CHECK, BM_GETCHECK, 0, 0);
  PostWizardEvent(state == BST_CHECKED ? PE_NEXT : PE_EXIT);
}

INT_PTR CALLBACK FinishPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_CLOSE: PostWizardEvent(PE_EXIT); return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) != IDOK) return FALSE;  // IDCANCEL too: Esc does nothing on this page
      OnFinish(page);
      return TRUE;
    default: return FALSE;
  }
}

int ShowFinishPage(int direction, const char* title, const char* text, const char* checkText, int initialState) {
  HWND page = CreatePageDialog(IDD_FINISH_PAGE, FinishPageProc, title);
  if (page == nullptr) return 0;
  SetDlgItemTextA(page, IDC_FINISH_TEXT, text);
  if (checkText != nullptr) {
    SetDlgItemTextA(page, IDC_FINISH_CHECK, checkText);
    SendDlgItemMessageA(page, IDC_FINISH_CHECK, BM_SETCHECK, initialState ? BST_CHECKED : BST_UNCHECKED, 0);
  } else {
    ShowWindow(GetDlgItem(page, IDC_FINISH_CHECK), SW_HIDE);
  }
  ShowPage(page, direction);
  setup.pageActive = 1;
  return SR_PENDING;
}
