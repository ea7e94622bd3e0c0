// The setup program's entry point. It reads no command line.
#include <windows.h>

#include <cstdlib>

#include "engine/setup_codes.h"
#include "engine/startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  if (RunStartup(instance, showCommand) != 0) exit(SETUP_EXIT_STARTUP_FAILED);
  return RunShutdown(RunMessageLoop());
}
