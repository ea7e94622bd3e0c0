#pragma once
// The uninstaller's question, progress window and closing boxes.
#include <windows.h>

#include "uninstaller/removal_actions.h"

// Why a log was refused, for ShowUninstallRefusal.
constexpr int REFUSAL_UNREADABLE = 0;  // the file cannot be read
constexpr int REFUSAL_NOT_A_LOG = 1;   // its heading or a line is not the installer's
constexpr int REFUSAL_UNSAFE = 2;      // a record points where no installation writes
constexpr int REFUSAL_USAGE = 3;       // the command line names no log
constexpr int REFUSAL_UNREGISTERED = 4;  // no installation's registration names this log
constexpr int REFUSAL_CHANGED = 5;       // the log differs from the one the installation wrote

// Asks "Remove <product> and all of its components?"; answers 1 for Yes.
int AskRemoveProduct(const char* product);
// Shows the progress window for total items; answers it, or null when it cannot be made.
HWND ShowRemovalProgress(HINSTANCE instance, int total);
// Moves the progress window to done items, naming the one at hand, and lets it paint.
void StepRemovalProgress(HWND window, int done, const char* path);
// Closes the progress window (null is allowed).
void CloseRemovalProgress(HWND window);
// Shows the closing box: removed, or what stayed and what waits for the restart.
void ShowRemovalResult(const char* product, const RemovalReport* report);
// Shows why nothing was removed; path names the log or the offending record.
void ShowUninstallRefusal(int reason, const char* path);
