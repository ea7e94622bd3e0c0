// RYN_UI.EXE: undoes an installation from its install log, or starts a program once.
#include <windows.h>

#include "system/system_libraries.h"
#include "uninstaller/command_line.h"
#include "uninstaller/run_once.h"
#include "uninstaller/uninstall_run.h"
#include "uninstaller/uninstall_ui.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Before anything loads a DLL: RYN_UI.EXE may be started from a copy in any folder.
  RestrictDllSearch();
  static UninstallCommand command;
  switch (ParseUninstallCommand(GetCommandLineA(), &command)) {
    case COMMAND_RUN_ONCE: return StartRunOnceProgram(&command);
    case COMMAND_UNINSTALL: return RunUninstall(instance, &command);
  }
  if (!command.silent) ShowUninstallRefusal(REFUSAL_USAGE, "");
  return UNINSTALL_EXIT_REFUSED;
}
