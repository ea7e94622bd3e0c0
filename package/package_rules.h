#pragma once
// What a package, and the places it installs to, must be before anything is installed: the
// names that become paths stay inside their folders, names are unique, and each control
// variable has one value. Free of Win32: the engine checks the open package with it before
// its first change, and the packer refuses the same packages at build time.
#include <cstddef>

#include "system/text_buffer.h"

// Why a package, or a place, was refused.
struct PackageFault {
  int entry;             // the entry at fault, or -1
  char text[TEXT_SIZE];  // what is wrong, for the packer's message
};

// Answers null when path is a full folder path below a drive root ("D:\A\B") or a share's
// root ("\\server\share\A"), a trailing backslash allowed, whose levels are plain names,
// else why it is not.
const char* DescribeBadInstallFolder(const char* path);
// Answers null when group is the Programs folder programsDir or a folder below it, reached
// through plain names (a trailing backslash allowed), else why it is not.
const char* DescribeBadGroupFolder(const char* group, const char* programsDir);
// Answers null when name is one plain folder name, as the folder browser's new folder, else why not.
const char* DescribeBadFolderName(const char* name);
// Answers null when the value of the variable name (such as "?MainEXE") may become part of a
// path, or the variable is no such variable; else why not.
const char* DescribeBadPathVariable(const char* name, const char* value);
// Checks the open package: unique names within each group (the file groups counting as one
// folder), the file, folder and shortcut entries of the groups that the control group's
// variables name, and the variables that become paths. controlGroup -1 checks what needs no
// control group. Answers 0, or 1 with fault filled.
int CheckPackageContent(int controlGroup, PackageFault* fault);
