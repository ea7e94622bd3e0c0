// The control beside the programs in the DLL search test: it links the same KnownDLLs
// statically, so whatever Wine's own copies of them pull in from the program's folder shows
// here too, and it loads comctl32 by its bare name, which proves that the planting works.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // One harmless call into each, so that each is a static import.
  int count = 0;
  LocalFree(CommandLineToArgvW(L"x", &count));
  CoTaskMemFree(nullptr);
  RegCloseKey(nullptr);
  GetStockObject(WHITE_BRUSH);
  GetDesktopWindow();
  return LoadLibraryA("comctl32.dll") != nullptr ? 0 : 1;
}
