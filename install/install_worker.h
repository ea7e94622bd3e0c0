#pragma once
// The install worker thread and the installation's error box.

// The worker thread's body: runs the three install phases and reports the ending; answers 0.
unsigned __stdcall InstallWorkerMain(void* argument);
// Answers 1 while the install worker thread runs, else 0.
int InstallWorkerRunning();
// Shows the error box of kind SE_* (text used only with SE_TEXT), owned by the main window; answers 0.
int ShowSetupError(int kind, const char* text);
