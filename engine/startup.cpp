#include "engine/startup.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include "engine/banners.h"
#include "engine/main_window.h"
#include "engine/script_protocol.h"
#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "package/package_reader.h"
#include "system/format_text.h"
#include "system/special_folders.h"
#include "system/system_checks.h"
#include "system/system_libraries.h"
#include "system/text_buffer.h"
#include "system/windows_version.h"

// A start-up failure's box; an unattended run answers with its exit code alone.
static void ShowStartupBox(const char* text, const char* caption) {
  if (!setup.command.unattended) MessageBoxA(nullptr, text, caption, MB_ICONERROR);
}

// Every start-up failure after COM is up: one box, its reason never shown.
static int FailStartup() {
  ReleaseShellMalloc();
  CoUninitialize();
  ShowStartupBox(setup.startupFailedText, setup.caption);
  return 1;
}

int StartupReadCommandLine(const char* line) {
  if (ParseSetupCommand(line, &setup.command) == 0) return 0;
  char text[LONG_TEXT_SIZE];
  TextFormat(text, BAD_COMMAND_LINE_TEXT, setup.command.refused);
  ShowStartupBox(text, setup.engineName);
  return 1;
}

void ApplyCommandLine() {
  if (setup.command.folder[0] != '\0') {
    TextCopy(setup.installDir, setup.command.folder);
    AppendBackslash(setup.installDir);
  }
  if (setup.command.group[0] != '\0') SetDefaultGroup(setup.command.group);
}

void ReleaseShellMalloc() {
  if (setup.shellMalloc != nullptr) setup.shellMalloc->Release();
  setup.shellMalloc = nullptr;
}

int StartupInitCom() {
  if (FAILED(CoInitialize(nullptr))) {
    ShowStartupBox(STARTUP_COM_FAILED_TEXT, setup.engineName);
    return 1;
  }
  if (FAILED(SHGetMalloc(&setup.shellMalloc))) {
    setup.shellMalloc = nullptr;
    CoUninitialize();
    ShowStartupBox(STARTUP_SHELL_MALLOC_FAILED_TEXT, setup.engineName);
    return 1;
  }
  return 0;
}

void InitStartValues(HINSTANCE instance) {
  setup.hInstance = instance;
  setup.osFlags = DetectWindowsVersion(&setup.windowsMajor, &setup.windowsMinor, &setup.windowsBuild);
  GetWindowsDirectoryA(setup.installDir, sizeof setup.installDir);
  AppendBackslash(setup.installDir);
  const bool ntFamily = (setup.osFlags & OS_NT_FAMILY) != 0;
  GetSpecialFolderPath(ntFamily ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS, setup.programsDir);
  AppendBackslash(setup.programsDir);
  TextCopy(setup.startMenuGroup, setup.programsDir);
  GetSpecialFolderPath(ntFamily ? CSIDL_COMMON_DESKTOPDIRECTORY : CSIDL_DESKTOPDIRECTORY, setup.desktopDir);
  AppendBackslash(setup.desktopDir);
}

int StartupRunScript() {
  if (SetupScriptProc(SEV_PREINIT, 0, 0) != SR_DONE) return FailStartup();
  if (setup.iconId == 0) setup.iconId = DEFAULT_ICON_ID;
  if (setup.packageResourceId == 0) return FailStartup();
  if (PackageLoad(setup.hInstance, setup.packageResourceId) != 0) return FailStartup();
  if (SetupScriptProc(SEV_INIT, 0, 0) != SR_DONE) {
    FreeBanners();
    return FailStartup();
  }
  return 0;
}

int CreateMainWindow(int showCommand) {
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &setup.workArea, 0);
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = MainWndProc;
  windowClass.hInstance = setup.hInstance;
  windowClass.hIcon = LoadIconA(setup.hInstance, MAKEINTRESOURCEA(setup.iconId));
  windowClass.hIconSm = LoadIconA(setup.hInstance, MAKEINTRESOURCEA(setup.iconId));
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  windowClass.lpszClassName = setup.caption;
  RegisterClassExA(&windowClass);
  const RECT& area = setup.workArea;
  setup.hMainWnd = CreateWindowExA(0, setup.caption, setup.caption, WS_POPUP, area.left, area.top,
                                   area.right - area.left, area.bottom - area.top, nullptr, nullptr,
                                   setup.hInstance, nullptr);
  // Without a window there is no wizard and nothing would ever end the loop.
  if (setup.hMainWnd == nullptr) {
    FreeBanners();
    return FailStartup();
  }
  ShowWindow(setup.hMainWnd, showCommand);
  UpdateWindow(setup.hMainWnd);
  // Pages, with their progress bars and list view, are made only once the loop runs.
  InitSystemCommonControls();
  return 0;
}

int RunStartup(HINSTANCE instance, int showCommand) {
  setup.hInstance = instance;
  if (StartupInitCom() != 0) return 1;
  InitStartValues(instance);
  if (StartupRunScript() != 0) return 1;
  ApplyCommandLine();
  if (setup.command.unattended) return 0;
  return CreateMainWindow(showCommand);
}

int RunMessageLoop() {
  MSG message = {};
  BOOL got;
  // A failing GetMessageA (-1) ends the loop too, rather than spinning on it.
  while ((got = GetMessageA(&message, nullptr, 0, 0)) > 0) {
    // The page changes between messages, and is null between pages.
    HWND page = setup.hPageDlg;
    if (page != nullptr && IsDialogMessageA(page, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return got == 0 ? int(message.wParam) : 0;
}

int RunShutdown(int exitCode) {
  // The process must not end under an installation that is still changing the computer (one
  // stopped because its page could not be shown ends at its next file).
  while (setup.installWorkerRunning) Sleep(10);
  FreeBanners();
  SetupScriptProc(SEV_EXIT, 0, 0);
  ReleaseShellMalloc();
  CoUninitialize();
  if (setup.restartOnExit) {
    ExitWindowsEx(EWX_REBOOT, 0);
    return exitCode;
  }
  if (setup.launchOnExit)
    ShellExecuteA(nullptr, nullptr, setup.launchFile, setup.launchParams, nullptr, SW_SHOWNORMAL);
  return exitCode;
}
