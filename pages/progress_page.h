#pragma once
// The progress page: shows the three bars while the install worker runs.
#include <windows.h>

#include "install/install_host.h"

constexpr const char ABORT_QUESTION[] =
    "RynSetup is busy installing files. It is far better to let it finish, then remove the application "
    "with Add/Remove Programs rather than abort it now. Do you really wish to abort this process?";

// The wizard's install host: the page's bars, the newer-file prompt, the error box, and the
// main window's handling of the end (Next on success, leaving the setup otherwise).
extern const InstallHost WIZARD_INSTALL_HOST;

// Gives installDir and startMenuGroup their trailing backslashes and names the install log's
// file (installLogPath, empty when the name does not fit): what an installation starts from.
void PrepareInstallPaths();
// Starts the installation ahead of its page, at the click that asks for it, so that it runs while
// the pages slide; the next page must be the progress page, to which its questions, errors and
// end wait to be shown. Answers 0 when the install worker started.
int BeginWizardInstallation();
// Shows the progress page with text (title null: caption), then starts the install worker unless
// BeginWizardInstallation did; answers SR_PENDING, or 0 when the page could not be made and the
// setup has been ended.
int ShowProgressPage(int direction, const char* title, const char* text);
// The page's dialog procedure.
INT_PTR CALLBACK ProgressPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
