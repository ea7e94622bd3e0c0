#pragma once
// One uninstallation from a log, start to end, and its exit codes.
#include <windows.h>

#include "uninstaller/command_line.h"

constexpr int UNINSTALL_EXIT_DONE = 0;        // everything the installation made is gone
constexpr int UNINSTALL_EXIT_REFUSED = 1;     // bad command line, unreadable or untrusted log: nothing removed
constexpr int UNINSTALL_EXIT_INCOMPLETE = 2;  // some items stayed (in use, not empty, or unsafe to touch)
constexpr int UNINSTALL_EXIT_RESTART = 3;     // the rest is removed when Windows restarts
constexpr int UNINSTALL_EXIT_CANCELLED = 4;   // the user answered No

// Removes what the log of command names, asking and reporting unless it is silent; answers an exit code.
int RunUninstall(HINSTANCE instance, const UninstallCommand* command);
