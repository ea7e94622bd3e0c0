#include "pages/progress_page.h"

#include <commctrl.h>

#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "install/install_log.h"
#include "install/install_worker.h"
#include "pages/newer_file_prompt.h"
#include "pages/page_host.h"
#include "pages/progress_bars.h"
#include "resources/progress_page_ids.h"
#include "system/format_text.h"

static_assert(IDC_PROGRESS_BAR_VALIDATE == ID_BAR_VALIDATE && IDC_PROGRESS_BAR_COPY == ID_BAR_COPY &&
                  IDC_PROGRESS_BAR_SETUP == ID_BAR_SETUP,
              "the template's bars are the ones SetProgressBars moves");

static constexpr int PROGRESS_BARS[] = {ID_BAR_VALIDATE, ID_BAR_COPY, ID_BAR_SETUP};

// Cleared by BeginWizardInstallation, set once the progress page has slid in: meanwhile the
// installation keeps what it has to show to the user (a question, an error, its end) waiting, so
// that each finds the page up, as it would had the installation started with the page. An event,
// so that the worker goes on the moment the page is up. Null until an installation began early.
static HANDLE progressPageUp = nullptr;
static int installationBegun = 0;  // BeginWizardInstallation ran for the page to come

static void WaitForProgressPage() {
  if (progressPageUp != nullptr) WaitForSingleObject(progressPageUp, INFINITE);
}

static void MarkProgressPageUp() {
  if (progressPageUp != nullptr) SetEvent(progressPageUp);
}

static void MoveWizardBar(int phase, uint32_t pos, uint32_t total) {
  const uint32_t K = PROGRESS_KEEP;
  if (phase == INSTALL_PHASE_VALIDATE) SetProgressBars(pos, total, K, 0, K, 0);
  if (phase == INSTALL_PHASE_COPY) SetProgressBars(K, 0, pos, total, K, 0);
  if (phase == INSTALL_PHASE_SETUP) SetProgressBars(K, 0, K, 0, pos, total);
}

// The page is the question's owner, whatever page was up when the file was reached.
static int AskOnProgressPage(HWND, const char* name, FILETIME existingTime, uint32_t existingSize,
                             FILETIME packageTime, uint32_t packageSize) {
  WaitForProgressPage();
  return AskReplaceNewerFile(setup.hPageDlg, name, existingTime, existingSize, packageTime, packageSize);
}

static int ReportOnProgressPage(int kind, const char* text) {
  WaitForProgressPage();
  return ShowSetupError(kind, text);
}

// Installed: the main window turns Abort into Next; otherwise the wizard leaves (any box was shown).
static void TellWizardOutcome(int outcome) {
  WaitForProgressPage();
  if (outcome == INSTALL_INSTALLED)
    PostMessageA(setup.hMainWnd, WM_SETUP_INSTALLED, 0, 0);
  else
    PostWizardEvent(PE_EXIT);
}

const InstallHost WIZARD_INSTALL_HOST = {MoveWizardBar, AskOnProgressPage, ReportOnProgressPage, TellWizardOutcome};

static INT_PTR OnProgressInit(HWND page) {
  for (int id : PROGRESS_BARS) {
    SendDlgItemMessageA(page, id, PBM_SETRANGE, 0, MAKELPARAM(0, PROGRESS_RANGE));
    SendDlgItemMessageA(page, id, PBM_SETPOS, 0, 0);
  }
  // An installation begun with the click has come some way already: the page slides in showing it.
  AttachProgressBars(page);
  EnableWindow(GetDlgItem(page, IDC_PROGRESS_NEXT), FALSE);
  return TRUE;
}

// The question is asked only while the page is settled, and a Yes disables Abort so it is asked once.
static void OnAbort(HWND page) {
  if (!setup.pageActive) return;
  int answer = MessageBoxA(page, ABORT_QUESTION, setup.caption, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  if (answer != IDYES) return;
  EnableWindow(GetDlgItem(page, IDC_PROGRESS_ABORT), FALSE);
  setup.abortRequested.store(1, std::memory_order_relaxed);
}

static INT_PTR OnProgressCommand(HWND page, int id) {
  switch (id) {
    case IDC_PROGRESS_NEXT: PostWizardEvent(PE_NEXT); return TRUE;
    case IDC_PROGRESS_ABORT: OnAbort(page); return TRUE;
    default: return FALSE;  // IDCANCEL too: Esc does not stop the installation
  }
}

INT_PTR CALLBACK ProgressPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: return OnProgressInit(page);
    case WM_COMMAND: return OnProgressCommand(page, LOWORD(wParam));
    case WM_PROGRESS_REPORTED: ShowReportedProgress(); return TRUE;
    case WM_DESTROY: DetachProgressBars(page); return FALSE;
    default: return FALSE;
  }
}

void PrepareInstallPaths() {
  AppendBackslash(setup.startMenuGroup);
  AppendBackslash(setup.installDir);
  // A name that does not fit stays empty; the worker refuses to install without one.
  FormatInstallLogPath(setup.installLogPath, setup.installDir, setup.mainExeName);
}

// What every installation from the wizard starts with: nothing to abort, no progress shown yet.
static int StartWizardWorker() {
  setup.abortRequested = 0;
  ResetProgressBars();
  return StartInstallWorker(&WIZARD_INSTALL_HOST);
}

// Lowers the flag before the worker exists: its first report to the user may come at once.
static int LowerProgressPageUp() {
  if (progressPageUp == nullptr) progressPageUp = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return progressPageUp != nullptr && ResetEvent(progressPageUp);
}

int BeginWizardInstallation() {
  // Without the flag the installation starts with its page, as it does when nothing begins it.
  if (!LowerProgressPageUp()) return 0;
  PrepareInstallPaths();
  if (StartWizardWorker() != 0) {
    MarkProgressPageUp();
    return 1;
  }
  installationBegun = 1;
  return 0;
}

int ShowProgressPage(int direction, const char* title, const char* text) {
  const int begun = installationBegun;
  installationBegun = 0;
  if (!begun) PrepareInstallPaths();
  HWND page = CreatePageDialog(IDD_PROGRESS_PAGE, ProgressPageProc, title);
  if (page == nullptr) {
    // The setup is ending: a begun installation stops at its next file and shows nothing more.
    setup.abortRequested = 1;
    MarkProgressPageUp();
    return 0;
  }
  SetDlgItemTextA(page, IDC_PROGRESS_TEXT, text);
  ShowPage(page, direction);
  setup.pageActive = 1;
  MarkProgressPageUp();
  if (begun) return SR_PENDING;
  // Started only now, so that every event the worker posts finds the page up.
  if (StartWizardWorker() != 0) {
    ShowSetupError(SE_GENERIC, nullptr);
    PostWizardEvent(PE_EXIT);
  }
  return SR_PENDING;
}
