#pragma once
// The "Found Newer File!" prompt: asks whether an older package file may replace a newer one on disk.
#include <windows.h>

#include <cstdint>

// Answers 1 to replace the file on disk, 0 to keep it; a remembered "all" answer decides without a dialog.
int AskReplaceNewerFile(HWND owner, const char* name, FILETIME existingTime, uint32_t existingSize,
                        FILETIME packageTime, uint32_t packageSize);
// Forgets the remembered "all" answer, as at start-up.
void ResetNewerFileChoice();
// The dialog procedure of template 2138.
INT_PTR CALLBACK NewerFileProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
