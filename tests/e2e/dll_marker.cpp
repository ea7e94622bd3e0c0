// A stand-in for a system DLL, planted under that DLL's name beside a program: loaded into
// a process, it leaves "<its path>.hit" beside itself.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  char path[MAX_PATH + 8];
  DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  lstrcpyA(path + length, ".hit");
  HANDLE hit = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (hit != INVALID_HANDLE_VALUE) CloseHandle(hit);
  return TRUE;
}
