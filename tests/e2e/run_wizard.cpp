// Runs setup.exe through its default path as a user would (Next, I Accept,
// Begin Installing Files, Next, Finish), saves a picture of the screen at
// every page, and prints what the installation left on the computer.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/installed_product.h"
#include "tests/e2e/wizard_driver.h"

namespace {

constexpr int ID_NEXT = 2001;
constexpr int ID_BROWSE_FOLDER = 2012;

// Saves the whole screen (the virtual desktop) as a 24-bit BMP.
bool SaveScreen(const std::string& path) {
  HDC screen = GetDC(nullptr);
  const int width = GetDeviceCaps(screen, HORZRES), height = GetDeviceCaps(screen, VERTRES);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
  GdiFlush();
  const DWORD rowSize = (DWORD(width) * 3 + 3) & ~3u, imageSize = rowSize * DWORD(height);
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + imageSize;
  FILE* out = std::fopen(path.c_str(), "wb");
  bool ok = out != nullptr && std::fwrite(&file, sizeof file, 1, out) == 1 &&
            std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
            std::fwrite(bits, 1, imageSize, out) == imageSize;
  if (out) ok = std::fclose(out) == 0 && ok;
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(bitmap);
  ReleaseDC(nullptr, screen);
  return ok;
}

// Has the window of another program paint itself and its children before the
// call returns: the picture then shows what is on the screen, without a guess
// at how long painting takes.
void PaintNow(HWND window) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Opens the folder browser from the locations page, pictures it and cancels it.
bool TakeFolderBrowser(SetupProcess& process, HWND locations, const std::string& shots) {
  ClickButton(locations, ID_BROWSE_FOLDER);
  HWND browser = WaitForScreen(process, Screen::Browser, 30000);
  if (browser == nullptr) {
    std::printf("the folder browser did not appear\n");
    return false;
  }
  PaintNow(browser);
  SaveScreen(shots + "\\3-folder-browser.bmp");
  std::printf("dialog: 3-folder-browser\n");
  ClickButton(browser, IDCANCEL);
  for (int i = 0; i < 200 && IsWindow(browser); ++i) Sleep(50);
  return !IsWindow(browser);
}

// Waits for a page, pictures it and presses its button; answers false when the page did not come.
bool TakePage(SetupProcess& process, Screen screen, const char* name, int button, const std::string& shots) {
  HWND page = WaitForScreen(process, screen, 30000);
  if (page == nullptr) {
    std::printf("the %s page did not appear\n", name);
    return false;
  }
  if (screen == Screen::Progress)
    for (int i = 0; i < 600 && !IsWindowEnabled(GetDlgItem(page, ID_NEXT)); ++i) Sleep(50);
  PaintNow(page);
  SaveScreen(shots + "\\" + name + ".bmp");
  std::printf("page: %s\n", name);
  if (screen == Screen::Locations) {
    std::printf("  the Windows it names: %s %s\n", ControlText(page, 2010).c_str(), ControlText(page, 2011).c_str());
    if (!TakeFolderBrowser(process, page, shots)) return false;
  }
  if (!ClickUntilGone(page, button)) return false;
  if (screen == Screen::Locations) {
    // Half-way through the page change: the locations page leaving as the progress page comes.
    Sleep(180);
    SaveScreen(shots + "\\4-page-change.bmp");
    std::printf("page change: 4-page-change\n");
  }
  return true;
}

void PrintInstallation() {
  const std::string installDir = DefaultInstallFolder(), groupDir = DefaultGroupFolder();
  std::printf("\ninstallation folder %s\n", installDir.c_str());
  for (const std::string& item : SnapshotFolder(installDir.substr(0, installDir.size() - 1)))
    std::printf("  %s\n", item.substr(installDir.size()).c_str());
  std::printf("shortcuts\n");
  for (auto& [name, index] : GroupEntries(21)) {
    const std::string base = name.substr(0, 6) == "^PROG\\" ? groupDir : CommonDesktopFolder() + "\\";
    const std::string path = base + name.substr(6) + ".lnk";
    LinkInfo link = ReadLink(path);
    std::printf("  %s -> %s %s\n", path.c_str(), link.ok ? link.target.c_str() : "(missing)", link.arguments.c_str());
  }
  const std::string versionKey = "Software\\" + ProductValue("?Company") + "\\" + ProductValue("?Desc") + "\\" +
                                 ProductValue("?Major") + "." + ProductValue("?Minor") + "." + ProductValue("?Build");
  const std::string appPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + ProductValue("?MainEXE");
  const std::string uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + ProductValue("?Desc");
  std::printf("registry\n  HKLM\\%s %s\n", versionKey.c_str(),
              RegistryKeyExists(HKEY_LOCAL_MACHINE, versionKey) ? "(key)" : "(missing)");
  std::printf("  HKLM\\%s = %s\n", appPaths.c_str(), RegistryText(HKEY_LOCAL_MACHINE, appPaths, nullptr).c_str());
  std::printf("  HKLM\\%s\\path = %s\n", appPaths.c_str(), RegistryText(HKEY_LOCAL_MACHINE, appPaths, "path").c_str());
  for (const char* value : {"DisplayName", "UninstallString"})
    std::printf("  HKLM\\%s\\%s = %s\n", uninstall.c_str(), value,
                RegistryText(HKEY_LOCAL_MACHINE, uninstall, value).c_str());
  const std::string uninstaller = WindowsFolder() + "\\RYN_UI.EXE";
  std::printf("uninstaller %s %s\n", uninstaller.c_str(), FileExists(uninstaller) ? "(present)" : "(missing)");
  const std::string logPath = installDir + "Zentoquad.ryi";
  std::printf("install log %s\n", logPath.c_str());
  for (const std::string& line : ReadInstallLog(logPath)) std::printf("  %s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: run_wizard SETUP.EXE SCREENSHOT-FOLDER\n");
    return 2;
  }
  CoInitialize(nullptr);
  if (!OpenProductPackage()) {
    std::printf("cannot read the product package\n");
    return 1;
  }
  SetupProcess process;
  if (!StartSetup(argv[1], process)) {
    std::printf("cannot start %s\n", argv[1]);
    return 1;
  }
  const std::string shots = argv[2];
  bool ok = TakePage(process, Screen::Welcome, "1-welcome", ID_NEXT, shots) &&
            TakePage(process, Screen::Licence, "2-licence", ID_NEXT, shots) &&
            TakePage(process, Screen::Locations, "3-locations", ID_NEXT, shots) &&
            TakePage(process, Screen::Progress, "4-progress", ID_NEXT, shots) &&
            TakePage(process, Screen::Finish, "5-finish", IDOK, shots);
  DWORD code = WaitForSetupExit(process, 30000);
  std::printf("setup ended with exit code %lu\n", static_cast<unsigned long>(code));
  // Finish started the program: picture it, then close it.
  HWND program = nullptr;
  for (int i = 0; i < 100 && !IsWindowVisible(program = FindWindowA("ZentoquadMainWindow", nullptr)); ++i) Sleep(100);
  if (program != nullptr) PaintNow(program);
  SaveScreen(shots + "\\6-program.bmp");
  if (program != nullptr) PostMessageA(program, WM_CLOSE, 0, 0);
  PrintInstallation();
  CoUninitialize();
  return ok && code == 0 ? 0 : 1;
}
