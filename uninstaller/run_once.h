#pragma once
// The run-once form: start a program once after the restart, then end.
#include "uninstaller/command_line.h"

// Starts command's program with its arguments in the program's folder; answers 0, or 1 when it could not start.
int StartRunOnceProgram(const UninstallCommand* command);
