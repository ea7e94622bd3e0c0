// The setup program's entry point: the wizard, or with /S the unattended run.
#include <windows.h>

#include <cstdlib>

#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "engine/startup.h"
#include "pages/unattended_run.h"
#include "system/system_libraries.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  // Before anything loads a DLL: the download folder may hold planted ones.
  RestrictDllSearch();
  if (StartupReadCommandLine(commandLine) != 0) return SETUP_EXIT_BAD_COMMAND_LINE;
  if (RunStartup(instance, showCommand) != 0) exit(SETUP_EXIT_STARTUP_FAILED);
  if (setup.command.unattended) return RunShutdown(RunUnattendedSetup());
  return RunShutdown(RunMessageLoop());
}
