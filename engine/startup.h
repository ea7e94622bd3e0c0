#pragma once
// The steps of WinMain: start-up, the message loop and shutdown. A step that
// fails has shown its box already and answers 1; WinMain then ends the process
// with SETUP_EXIT_STARTUP_FAILED.
#include "system/platform_types.h"

constexpr const char STARTUP_COM_FAILED_TEXT[] = "Could not initialize COM!";
constexpr const char STARTUP_SHELL_MALLOC_FAILED_TEXT[] = "Could not allocate shell's IMalloc interface!";

// Initialises COM and obtains shellMalloc; answers 0, or 1 after the failure box.
int StartupInitCom();
// Fills the fields that come from the system: instance, Windows version and the folders.
void InitStartValues(HINSTANCE instance);
// Runs SEV_PREINIT, opens the package and runs SEV_INIT; answers 0, or 1 after the box.
int StartupRunScript();
// Registers the window class and creates, shows and updates the main window; answers 0, or 1 after the box.
int CreateMainWindow(int showCommand);
// Runs every start-up step in order; answers 0 when the message loop may run, 1 after a failure box.
int RunStartup(HINSTANCE instance, int showCommand);
// Runs the one GetMessageA loop of the program; answers the wParam of WM_QUIT (the exit code).
int RunMessageLoop();
// Frees the banners, tells the script, releases COM, then restarts or launches as asked; answers exitCode.
int RunShutdown(int exitCode);
// Releases shellMalloc (null does nothing).
void ReleaseShellMalloc();
