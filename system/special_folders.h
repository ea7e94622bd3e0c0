#pragma once
// Paths of the shell's special folders.
#include <cstddef>

// Writes the path of the special folder csidl into out (256 bytes); the empty text on failure.
void GetSpecialFolderPath(int csidl, char* out);
