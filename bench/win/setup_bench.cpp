// The setup program's own figures: the stub's size (setup.exe without its
// package resource), the time from start to the welcome page, and the time
// of the installation phases for the product's package. Run it in the
// end-to-end prefix (build/win/e2e-run): it installs the product there and
// removes it again.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/installed_product.h"
#include "tests/e2e/wizard_driver.h"

namespace {

constexpr int ROUNDS = 3;
constexpr int ID_NEXT = 2001, ID_EXIT = 2000, ID_FINISH_CHECK = 2018;

double Seconds() {
  LARGE_INTEGER now, freq;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&freq);
  return double(now.QuadPart) / double(freq.QuadPart);
}

void PrintStubSize() {
  HANDLE file = CreateFileA(RYN_E2E_SETUP, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  const DWORD total = GetFileSize(file, nullptr);
  CloseHandle(file);
  HMODULE module = LoadLibraryExA(RYN_E2E_SETUP, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HRSRC package = module ? FindResourceA(module, MAKEINTRESOURCEA(104), "RYP") : nullptr;
  const DWORD packageSize = package ? SizeofResource(module, package) : 0;
  if (module) FreeLibrary(module);
  std::printf("setup.exe %lu bytes, package resource %lu bytes, stub %lu bytes = %.1f KiB (target <= 64 KiB)\n",
              static_cast<unsigned long>(total), static_cast<unsigned long>(packageSize),
              static_cast<unsigned long>(total - packageSize), (total - packageSize) / 1024.0);
}

// One run: start to welcome, then through to the progress page; answers the
// seconds to the welcome page and of the installation phases.
bool MeasureRun(double* toWelcome, double* toSettled, double* install) {
  SetupProcess process;
  const double start = Seconds();
  if (!StartSetup(RYN_E2E_SETUP, process)) return false;
  RECT first;
  if (!WaitForScreenShown(process, Screen::Welcome, &first)) return false;
  *toWelcome = Seconds() - start;
  HWND welcome = WaitForScreen(process, Screen::Welcome);
  *toSettled = Seconds() - start;
  ClickUntilGone(welcome, ID_NEXT);
  ClickUntilGone(WaitForScreen(process, Screen::Licence), ID_NEXT);
  HWND locations = WaitForScreen(process, Screen::Locations);
  ClickUntilGone(locations, ID_NEXT);
  const double begun = Seconds();
  RECT shown;
  HWND progress = WaitForScreenShown(process, Screen::Progress, &shown);
  if (progress == nullptr) return false;
  while (!IsWindowEnabled(GetDlgItem(progress, ID_NEXT)) && Seconds() - begun < 60) Sleep(1);
  *install = Seconds() - begun;
  ClickUntilGone(WaitForScreen(process, Screen::Progress), ID_NEXT);
  HWND finish = WaitForScreen(process, Screen::Finish);
  ClickButton(finish, ID_FINISH_CHECK);  // no program start at the end
  Sleep(100);
  ClickUntilGone(finish, IDOK);
  return WaitForSetupExit(process, 30000) == 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  CoInitialize(nullptr);
  if (!OpenProductPackage()) return 1;
  PrintStubSize();
  const std::vector<std::string> folders{DefaultInstallFolder()}, groups{DefaultGroupFolder()};
  std::vector<double> welcome, settled, install;
  for (int round = 0; round < ROUNDS; ++round) {
    RemoveProductTraces(folders, groups);
    double w = 0, s = 0, i = 0;
    if (!MeasureRun(&w, &s, &i)) {
      std::printf("round %d did not complete\n", round);
      continue;
    }
    welcome.push_back(w);
    settled.push_back(s);
    install.push_back(i);
  }
  RemoveProductTraces(folders, groups);
  if (welcome.empty()) return 1;
  std::printf("start to welcome page shown: %.0f ms, slid in and settled: %.0f ms (median of %zu)\n",
              Median(welcome) * 1000, Median(settled) * 1000, welcome.size());
  std::printf("Begin Installing Files to Next enabled (page slide-in and all installation phases): %.0f ms\n",
              Median(install) * 1000);
  CoUninitialize();
  return 0;
}
