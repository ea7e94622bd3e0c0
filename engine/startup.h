#pragma once
// The steps of WinMain: start-up, the message loop and shutdown. A step that
// fails has shown its box already and answers 1; WinMain then ends the process
// with SETUP_EXIT_STARTUP_FAILED.
#include "system/platform_types.h"

constexpr const char STARTUP_COM_FAILED_TEXT[] = "Could not initialize COM!";
constexpr const char STARTUP_SHELL_MALLOC_FAILED_TEXT[] = "Could not allocate shell's IMalloc interface!";
constexpr const char BAD_COMMAND_LINE_TEXT[] =
    "This argument is not understood: %s\r\n\r\n"
    "setup.exe [/S] [/G=group] [/D=folder]\r\n\r\n"
    "/S\tinstall without pages or questions; the exit code tells how it went\r\n"
    "/G=\tthe Start-menu group, below the Programs folder\r\n"
    "/D=\tthe installation folder, a full path; it comes last, and spaces need no quotes";

// Reads the command line into setup.command; answers 0, or 1 after the box that shows
// the argument it did not understand (no box with /S).
int StartupReadCommandLine(const char* line);
// Puts the command line's folder and group in place of the script's defaults.
void ApplyCommandLine();

// Initialises COM and obtains shellMalloc; answers 0, or 1 after the failure box.
int StartupInitCom();
// Fills the fields that come from the system: instance, Windows version and the folders.
void InitStartValues(HINSTANCE instance);
// Runs SEV_PREINIT, opens the package and runs SEV_INIT; answers 0, or 1 after the box.
int StartupRunScript();
// Registers the window class and creates, shows and updates the main window; answers 0, or 1 after the box.
int CreateMainWindow(int showCommand);
// Runs every start-up step in order; answers 0 when the message loop (or, with /S, the unattended
// run) may start, 1 after a failure box (none with /S). With /S no main window is made.
int RunStartup(HINSTANCE instance, int showCommand);
// Runs the one GetMessageA loop of the program; answers the wParam of WM_QUIT (the exit code).
int RunMessageLoop();
// Frees the banners, tells the script, releases COM, then restarts or launches as asked; answers exitCode.
int RunShutdown(int exitCode);
// Releases shellMalloc (null does nothing).
void ReleaseShellMalloc();
