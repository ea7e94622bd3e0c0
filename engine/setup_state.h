#pragma once
// The one program-wide record of the setup.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/platform_types.h"

constexpr size_t TEXT_SIZE = 256;     // every text and path field: 255 characters and the NUL
constexpr size_t LONG_TEXT_SIZE = 512; // messages and command lines
constexpr int BANNER_SLOTS = 9;
constexpr const char ENGINE_NAME[] = "RynSetup";
constexpr const char STARTUP_FAILED_TEXT[] = "RynSetup failed!";

// GetDiskFreeSpaceExA, loaded at run time where the system has it.
#ifdef _WIN32
typedef BOOL(WINAPI* DiskFreeSpaceExProc)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
#else
typedef void* DiskFreeSpaceExProc;
#endif

// The growing block of install-log records.
struct InstallLog {
  char* text;   // null while the log is absent
  int capacity; // bytes in the block
  int length;   // bytes of text, without the NUL
};

// Fields start as zero, null or empty unless their declaration gives a start value.
struct SetupState {
  // Process, windows and pages
  HINSTANCE hInstance;
  HWND hMainWnd;
  HWND hPageDlg;
  int pageActive;
  int currentPage;
  RECT workArea;
  RECT clientRect;
  IMalloc* shellMalloc;
  HIMAGELIST folderImageList;

  // Package
  int packageResourceId;
  HGLOBAL packageResource;
  const unsigned char* packageBase;
  uint32_t packageSize; // bytes the reader may touch; 0 while no package is open
  int controlGroup;

  // Product texts and requirements
  const char* engineName = ENGINE_NAME;
  const char* startupFailedText = STARTUP_FAILED_TEXT;
  char caption[TEXT_SIZE] = "RynSetup";
  char productName[TEXT_SIZE];
  char versionText[TEXT_SIZE];
  char companyName[TEXT_SIZE];
  char webSite[TEXT_SIZE];
  char mainExeName[TEXT_SIZE];
  int iconId = 2102;
  uint32_t supportedOsMask = 0xFFFF;
  uint32_t excludedOsMask;
  uint32_t adminCheckFlags;

  // System facts
  uint32_t osFlags;
  uint32_t windowsMajor;
  uint32_t windowsMinor;
  uint32_t windowsBuild;
  DiskFreeSpaceExProc diskFreeSpaceExProc;
  int useDiskFreeSpaceEx;

  // Folders and paths
  char installDir[TEXT_SIZE];
  char programsDir[TEXT_SIZE];
  char startMenuGroup[TEXT_SIZE];
  char desktopDir[TEXT_SIZE];
  char installLogPath[TEXT_SIZE];
  char diskRoot[TEXT_SIZE];

  // Installation
  uint32_t requiredSpace = 0xFFFFFFFFu;
  std::atomic<int> abortRequested; // set by the UI thread, polled by the worker
  const char* errorText;
  int restartNeeded;
  InstallLog installLog;

  // End of setup
  int restartOnExit;
  int launchOnExit;
  char launchFile[TEXT_SIZE];
  char launchParams[TEXT_SIZE];

  // Banner slots
  HBITMAP bannerBitmap[BANNER_SLOTS];
  HDC bannerDC[BANNER_SLOTS];
  int bannerWidth[BANNER_SLOTS];
  int bannerHeight[BANNER_SLOTS];
  int bannerMarginX[BANNER_SLOTS];
  int bannerMarginY[BANNER_SLOTS];
  int bannerFlags[BANNER_SLOTS];
  int bannerDrawOrder[BANNER_SLOTS] = {0, 1, 3, 5, 7, 2, 4, 6, 8};
};

extern SetupState setup;


// Gives every field its start value (the fields WinMain fills from the system stay empty).
void SetupStateReset();
