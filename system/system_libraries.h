#pragma once
// DLLs from the Windows system folder only, never from the program's own folder (a
// download folder may hold a planted DLL under a system DLL's name).
#include <windows.h>
#include <commctrl.h>

// Limits the DLL search of the whole process to the system folder (SetDefaultDllDirectories
// where the system has it); call first thing. Answers 1 when the limit holds, 0 on an older
// system, where only the current folder is taken out of the search.
int RestrictDllSearch();
// Loads the system folder's DLL of that file name; answers it, or null.
HMODULE LoadSystemLibrary(const char* name);
// Loads the common controls from the system folder and registers their window classes; answers 0, or 1.
int InitSystemCommonControls();
// ImageList_LoadImageA of the system's common controls; answers null when they are not there.
HIMAGELIST LoadSystemImageList(HINSTANCE instance, LPCSTR bitmap, int width, int grow, COLORREF mask, UINT type,
                               UINT flags);
