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
// Refills the available-space label and value of the page from installDir.
void UpdateAvailableSpace(HWND page);
// The page's dialog procedure.
INT_PTR CALLBACK LocationsPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
