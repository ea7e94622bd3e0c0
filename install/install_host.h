#pragma once
// What the installation asks of the program that runs it: the wizard's progress
// page, the unattended run, a test. The install operations never show a window
// of their own choosing; they report and ask through the host they were handed.
#include <cstdint>

#include "system/platform_types.h"

// Phases of the progress report, one bar each in the wizard.
constexpr int INSTALL_PHASE_VALIDATE = 0;
constexpr int INSTALL_PHASE_COPY = 1;
constexpr int INSTALL_PHASE_SETUP = 2;

// How an installation ended.
constexpr int INSTALL_INSTALLED = 0;
constexpr int INSTALL_FAILED = 1;   // the error was reported already
constexpr int INSTALL_ABORTED = 2;  // stopped without an error: the user's abort, or a phase answered SR_CANCEL

struct InstallHost {
  // The phase has come to pos out of total (pos == total: done; a zero total counts as nothing done).
  void (*moveProgress)(int phase, uint32_t pos, uint32_t total);
  // Answers 1 to replace the newer file on disk at path with the package's older one, 0 to keep it;
  // owner is the window the question belongs to.
  int (*askReplaceNewerFile)(HWND owner, const char* path, FILETIME existingTime, uint32_t existingSize,
                             FILETIME packageTime, uint32_t packageSize);
  // Tells of an error of kind SE_* (text used only with SE_TEXT); returns once it was told, answering 0.
  int (*reportError)(int kind, const char* text);
  // Hears how the installation ended (INSTALL_*), once, from the worker's last step.
  void (*tellOutcome)(int outcome);
};
// A request to stop is not the host's to answer: it is abortRequested in SetupState, which
// the setup script polls too.

// Makes host the one the install operations report to from now on; null: the quiet host,
// which shows nothing and keeps newer files on disk.
void SetInstallHost(const InstallHost* host);
// Answers the host the install operations report to now.
const InstallHost& GetInstallHost();
