#pragma once
// The codes the engine, the setup script and the pages exchange.
#include <cstdint>

#include "system/option_word.h"

// Page codes and script events (first argument of SetupScriptProc).
constexpr int PAGE_START = 0;
constexpr int PAGE_LAST = 0xFFF;
constexpr int SEV_VALIDATE = 0x1000;
constexpr int SEV_COPY = 0x1001;
constexpr int SEV_ICONS_REGISTRY = 0x1002;
constexpr int SEV_PREINIT = 0x2000;
constexpr int SEV_INIT = 0x2001;
constexpr int SEV_EXIT = 0x2002;

// Actions (second argument) with page codes.
constexpr int SA_EVENT = 0;
constexpr int SA_SHOW = 1;
constexpr int SA_INSTALLED = 2;

// Results; to a page call 0 means leave setup and any other value is the next page.
constexpr int SR_DEFAULT = -1;
constexpr int SR_PENDING = -2;
constexpr int SR_DONE = -3;
constexpr int SR_CANCEL = -4;
constexpr int SR_ERROR = -5;

// Page events, posted by page buttons.
constexpr int PE_EXIT = 0;
constexpr int PE_NEXT = 1;
constexpr int PE_BACK = 2;

// Directions of the page operations.
constexpr int DIR_FORWARD = -1;
constexpr int DIR_BACK = 1;
constexpr int DIR_NONE = 0;

// Private window messages of the main window.
constexpr unsigned WM_SETUP_PAGE = 0x1400;
constexpr unsigned WM_SETUP_EVENT = 0x1401;
constexpr unsigned WM_SETUP_INSTALLED = 0x1402;
constexpr unsigned WM_SETUP_BADOS = 0x1403;
constexpr unsigned WM_SETUP_NOADMIN = 0x1404;


// Kinds of the installation's error box (ShowSetupError).
constexpr int SE_GENERIC = 0;
constexpr int SE_TEXT = 1;
constexpr int SE_CORRUPT = 2;
constexpr int SE_FILE_IO = 3;

// Exit codes of the setup program. A run that ends on the wizard's pages
// without installing answers SETUP_EXIT_CANCELLED, or the code of the
// requirement the locations page refused last.
constexpr int SETUP_EXIT_INSTALLED = 0;
constexpr int SETUP_EXIT_STARTUP_FAILED = 1;   // COM, the package resource or the script's start-up
constexpr int SETUP_EXIT_BAD_COMMAND_LINE = 2; // an unknown or malformed argument: nothing installed
constexpr int SETUP_EXIT_CORRUPT_PACKAGE = 3;  // the package failed its integrity check
constexpr int SETUP_EXIT_WRONG_WINDOWS = 4;    // the Windows version is not supported
constexpr int SETUP_EXIT_NOT_ADMIN = 5;        // administrator rights are missing
constexpr int SETUP_EXIT_DISK_FULL = 6;        // too little free space on the installation drive
constexpr int SETUP_EXIT_INSTALL_FAILED = 7;   // an installation step failed (its box was shown)
constexpr int SETUP_EXIT_CANCELLED = 8;        // the user left: Exit Setup, a close box, Abort
// Installed, but files in use are replaced only when Windows restarts; the value
// deployment tools know as ERROR_SUCCESS_REBOOT_REQUIRED.
constexpr int SETUP_EXIT_RESTART_NEEDED = 3010;

// The exit code of an error of kind SE_* that ended the installation.
constexpr int SetupExitCodeOfError(int kind) {
  return kind == SE_CORRUPT ? SETUP_EXIT_CORRUPT_PACKAGE : SETUP_EXIT_INSTALL_FAILED;
}
// The exit code of a finished installation.
constexpr int SetupExitCodeOfInstalled(int restartNeeded) {
  return restartNeeded ? SETUP_EXIT_RESTART_NEEDED : SETUP_EXIT_INSTALLED;
}

// The setup script: called with (code, action, extra), where extra is a page
// event, 0, or with the install events the address of abortRequested.
int SetupScriptProc(int code, int action, intptr_t extra);
