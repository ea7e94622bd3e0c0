#pragma once
// Rules for the names of file and folder entries, which become paths below the
// installation folder.

// Answers 1 when name stays inside the folder it is installed into: relative,
// no drive letter or ":", no "." or ".." component.
int IsInstallNameSafe(const char* name);
// Answers null when name is a sound file name for a package, else why it is not.
// Besides the install rule it refuses forward slashes, empty components,
// components ending in a dot or space, reserved device names and wildcard characters.
const char* DescribeBadFileName(const char* name);
