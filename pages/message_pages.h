#pragma once
// The pages that only show texts and buttons: welcome, licence agreement and finish.
#include <windows.h>

constexpr unsigned ENGINE_VERSION_MAJOR = 1;
constexpr unsigned ENGINE_VERSION_MINOR = 4;

// Shows the welcome page with text (title null: caption) and the engine version; answers SR_PENDING.
int ShowWelcomePage(int direction, const char* title, const char* text);
// Shows the licence page with heading and the licence text (CR LF line breaks); answers SR_PENDING.
int ShowLicensePage(int direction, const char* title, const char* heading, const char* licenceText);
// Shows the finish page; checkText labels the check box (null hides it), set when initialState
// is non-zero; answers SR_PENDING.
int ShowFinishPage(int direction, const char* title, const char* text, const char* checkText, int initialState);
// Each constructor answers 0 instead when its page could not be made; the setup has then been ended.

// The dialog procedures of the three pages.
INT_PTR CALLBACK WelcomePageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK LicensePageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FinishPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
