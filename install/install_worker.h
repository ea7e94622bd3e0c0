#pragma once
// The install worker thread and the installation's error box.
#include "install/install_host.h"

constexpr const char SETUP_ERROR_GENERIC[] =
    "RynSetup encountered an error! Make sure all other programs are closed before re-running the program. "
    "If the problem persists, download the setup file again.";
constexpr const char SETUP_ERROR_CORRUPT[] =
    "This setup file is corrupt! Please download the file again before re-running it.";
constexpr const char SETUP_ERROR_FILE_IO[] =
    "RynSetup encountered a file I/O error. Make sure all other programs are closed before re-running the program.";
constexpr const char COM_FAILED_TEXT[] = "Could not initialise COM!";
constexpr const char LOG_FAILED_TEXT[] = "Could not allocate install log!";

// The worker thread's body: runs the three install phases, reporting to the install host,
// and tells the host how they ended; answers 0.
unsigned __stdcall InstallWorkerMain(void* argument);
// Hands the installation host and starts InstallWorkerMain on its own thread without keeping its handle;
// answers 0, or 1 when no thread started.
int StartInstallWorker(const InstallHost* host);
// Answers 1 while the install worker thread runs (installWorkerRunning), else 0.
int InstallWorkerRunning();
// The wizard's error box: shows kind SE_* (text used only with SE_TEXT), owned by the main window,
// and answers 0 once the user has closed it.
int ShowSetupError(int kind, const char* text);
