#pragma once
// The Win32 types that SetupState and the package interface name. On Windows
// they come from the SDK; the host build (packer, fuzzer) only needs their
// shapes, since no Win32 call is ever made there.
#ifdef _WIN32
#include <windows.h>
#include <commctrl.h>
#include <objidl.h>
#else
#include <cstdint>
typedef void* HINSTANCE;
typedef void* HWND;
typedef void* HGLOBAL;
typedef void* HBITMAP;
typedef void* HDC;
typedef void* HIMAGELIST;
typedef int BOOL;
struct IMalloc;
struct RECT { long left, top, right, bottom; };
struct FILETIME { uint32_t dwLowDateTime, dwHighDateTime; };
#endif
