#pragma once
// The locations page: installation folder, Start-menu group, disk space and Windows version,
// and the checks that decide whether the installation may begin.
#include <windows.h>

#include <cstdint>

constexpr uint32_t REQUIRED_SPACE_UNSET = 0xFFFFFFFFu;  // requiredSpace before the first showing; also "compute it"

constexpr const char CHOOSE_FOLDER_TITLE[] = "Choose installation folder";
constexpr const char CHOOSE_GROUP_TITLE[] = "Choose start menu group";

// Shows the locations page with text (title null: caption); size is the bytes required, or
// REQUIRED_SPACE_UNSET to compute them, taken on the first showing only. Answers SR_PENDING,
// or 0 when the page could not be made and the setup has been ended.
int ShowLocationsPage(int direction, const char* title, const char* text, uint32_t size);
// Fixes requiredSpace on the first call: size, or the package's need when size is
// REQUIRED_SPACE_UNSET; later calls change nothing.
void FixRequiredSpace(uint32_t size);
// Runs the checks of "Begin Installing Files" in their order (Windows version, rights, disk
// space on the drive of installDir, which fills diskRoot); answers 0 when all pass, else the
// SETUP_EXIT_ code of the first that fails. Shows nothing.
int CheckInstallRequirements();
// Refills the available-space label and value of the page from installDir.
void UpdateAvailableSpace(HWND page);
// The page's dialog procedure.
INT_PTR CALLBACK LocationsPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
