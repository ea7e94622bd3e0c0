#pragma once
// Whether a failed file operation met a file that another program holds open.
#include <windows.h>

// Answers true for the errors of a file held open by another program: Windows says
// sharing or lock violation, Wine access denied.
inline bool IsFileHeldError(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}
