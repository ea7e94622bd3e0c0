#pragma once
// The one program-wide record of the setup.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/command_line.h"
#include "engine/setup_codes.h"
#include "system/platform_types.h"
#include "system/text_buffer.h"

constexpr int BANNER_SLOTS = 9;
// A literal, so that the caption array can start with it.
#define RYN_ENGINE_NAME "RynSetup"
constexpr const char ENGINE_NAME[] = RYN_ENGINE_NAME;
constexpr const char STARTUP_FAILED_TEXT[] = RYN_ENGINE_NAME " failed!";
constexpr int DEFAULT_ICON_ID = 2102;  // the engine's icon group

// Fields start as zero, null or empty unless their declaration gives a start value.
struct SetupState {
  // Process, windows and pages
  HINSTANCE hInstance;
  HWND hMainWnd;
  HWND hPageDlg;
  int pageActive;
  // A closed page that stays where it was until the next page comes, to move out together with it.
  HWND hLeavingPage;
  int leavingDirection;
  int currentPage;
  RECT workArea;
  RECT clientRect;
  IMalloc* shellMalloc;
  HIMAGELIST folderImageList;

  // Package
  int packageResourceId;
  int controlGroup;

  // Product texts and requirements
  const char* engineName = ENGINE_NAME;
  const char* startupFailedText = STARTUP_FAILED_TEXT;
  char caption[TEXT_SIZE] = RYN_ENGINE_NAME;
  char productName[TEXT_SIZE];
  char versionText[TEXT_SIZE];
  char companyName[TEXT_SIZE];
  char webSite[TEXT_SIZE];
  char mainExeName[TEXT_SIZE];
  int iconId = DEFAULT_ICON_ID;
  uint32_t supportedOsMask = 0xFFFF;
  uint32_t excludedOsMask;
  uint32_t adminCheckFlags;

  // System facts
  uint32_t osFlags;
  uint32_t windowsMajor;
  uint32_t windowsMinor;
  uint32_t windowsBuild;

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
  std::atomic<int> installWorkerRunning; // raised before the worker thread exists, lowered by its last statement
  const char* errorText;
  int restartNeeded;

  // End of setup
  int restartOnExit;
  int launchOnExit;
  int exitCode = SETUP_EXIT_CANCELLED; // what the process answers when the wizard ends
  SetupCommand command;                // what the command line asked for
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
