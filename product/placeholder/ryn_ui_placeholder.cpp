// Stands in for the uninstaller in the product's package while the build
// has none of its own, so that the package keeps its full layout.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  MessageBoxA(nullptr, "This build of Zentoquad carries no uninstaller yet.", "Zentoquad", MB_OK | MB_ICONINFORMATION);
  return 0;
}
