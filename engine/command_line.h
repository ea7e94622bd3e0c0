#pragma once
// The setup program's command line: setup.exe [/S] [/G=GROUP] [/D=FOLDER].
// /D= comes last and takes the rest of the line, spaces included, without quotes
// (as installers built with NSIS read it). Free of Win32.
#include <cstddef>

#include "system/text_buffer.h"

struct SetupCommand {
  int unattended;           // /S: no pages and no boxes, only the exit code
  char folder[TEXT_SIZE];   // /D=: the installation folder, without a trailing backslash; empty when not given
  char group[TEXT_SIZE];    // /G=: the Start-menu group below the Programs folder; empty when not given
  char refused[TEXT_SIZE];  // the argument that was not understood
};

// Parses the command line after the program's name (null counts as empty). Answers 0, or 1
// when an argument is unknown or malformed; /S is read even then, so the caller knows
// whether it may show a box. Arguments are separated by blanks; double quotes group blanks
// into one argument and are dropped. /S and the letters of /G= and /D= may be in either case.
int ParseSetupCommand(const char* line, SetupCommand* command);
// Answers 1 when folder is a full drive-letter path below a drive's root whose levels are
// sound file names (no quotes, wildcards, empty, "." or ".." levels).
int IsInstallFolderSound(const char* folder);
