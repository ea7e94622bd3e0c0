#include "system/system_libraries.h"

#include "system/text_buffer.h"

namespace {

constexpr DWORD SEARCH_SYSTEM32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

typedef BOOL(WINAPI* SetDefaultDllDirectoriesProc)(DWORD);
typedef BOOL(WINAPI* SetDllDirectoryProc)(LPCSTR);
typedef void(WINAPI* InitCommonControlsProc)();
typedef HIMAGELIST(WINAPI* LoadImageListProc)(HINSTANCE, LPCSTR, int, int, COLORREF, UINT, UINT);

// The address of a function of kernel32, which every process has loaded; null when the system lacks it.
FARPROC KernelFunction(const char* name) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  return kernel != nullptr ? GetProcAddress(kernel, name) : nullptr;
}

// comctl32 is no KnownDLL: linked statically it would be looked for in the program's
// folder before the process runs a line, so it is loaded here, by its full path.
HMODULE CommonControls() {
  static HMODULE module = LoadSystemLibrary("comctl32.dll");
  return module;
}

}  // namespace

int RestrictDllSearch() {
  // Windows 7 and Vista have it only with KB2533623, XP never: looked up, not imported.
  auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesProc>(
      reinterpret_cast<void*>(KernelFunction("SetDefaultDllDirectories")));
  if (setDefault != nullptr && setDefault(SEARCH_SYSTEM32)) return 1;
  auto setDirectory =
      reinterpret_cast<SetDllDirectoryProc>(reinterpret_cast<void*>(KernelFunction("SetDllDirectoryA")));
  if (setDirectory != nullptr) setDirectory("");
  return 0;
}

HMODULE LoadSystemLibrary(const char* name) {
  char path[TEXT_SIZE];
  UINT length = GetSystemDirectoryA(path, sizeof path);
  if (length == 0 || length >= sizeof path) return nullptr;
  if (TextAppend(path, "\\") != 0 || TextAppend(path, name) != 0) return nullptr;
  return LoadLibraryA(path);
}

int InitSystemCommonControls() {
  HMODULE module = CommonControls();
  auto init = module ? reinterpret_cast<InitCommonControlsProc>(
                           reinterpret_cast<void*>(GetProcAddress(module, "InitCommonControls")))
                     : nullptr;
  if (init == nullptr) return 1;
  init();
  return 0;
}

HIMAGELIST LoadSystemImageList(HINSTANCE instance, LPCSTR bitmap, int width, int grow, COLORREF mask, UINT type,
                               UINT flags) {
  HMODULE module = CommonControls();
  auto load = module ? reinterpret_cast<LoadImageListProc>(
                           reinterpret_cast<void*>(GetProcAddress(module, "ImageList_LoadImageA")))
                     : nullptr;
  return load != nullptr ? load(instance, bitmap, width, grow, mask, type, flags) : nullptr;
}
