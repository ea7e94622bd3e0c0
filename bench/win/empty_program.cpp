// A Windows program that does nothing: what starting and ending a process costs any installer,
// which the install benchmark adds to its floor.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
