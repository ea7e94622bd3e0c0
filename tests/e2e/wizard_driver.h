#pragma once
// Drives a running setup program from outside, as a user would: finds its
// pages and message boxes, reads their controls and clicks their buttons.
#include <windows.h>

#include <string>

// The pages of the product's wizard and the engine's dialogs, told apart by their controls.
enum class Screen { Welcome, Licence, Locations, Progress, Finish, NewerFile, Browser, NewFolderName };

struct SetupProcess {
  PROCESS_INFORMATION info = {};
};

// Starts the setup program with the arguments; answers false when it cannot be started.
bool StartSetup(const std::string& exe, SetupProcess& process, const std::string& arguments = "");
// Waits for the process to end like WaitForSetupExit; *windowSeen tells whether it showed any window meanwhile.
DWORD WaitForExitWatchingWindows(SetupProcess& process, DWORD timeoutMs, bool* windowSeen);
// Waits for the process to end; answers its exit code, or STILL_ACTIVE after the timeout (then kills it).
DWORD WaitForSetupExit(SetupProcess& process, DWORD timeoutMs);
// Answers the screen once it is shown and has stopped moving, or null after the timeout.
HWND WaitForScreen(const SetupProcess& process, Screen screen, DWORD timeoutMs = 30000);
// Answers the screen as soon as it is shown, and where it was then.
HWND WaitForScreenShown(const SetupProcess& process, Screen screen, RECT* firstSeen, DWORD timeoutMs = 30000);
// Answers a message box of the process (a dialog with a text and no other screen's controls), or null.
HWND WaitForMessageBox(const SetupProcess& process, DWORD timeoutMs = 30000);
// The message box the process shows right now, or null; looks once, without waiting.
HWND FindMessageBox(const SetupProcess& process);
// The text of a message box.
std::string MessageBoxText(HWND box);
// The text of a control of a window of another process.
std::string ControlText(HWND dialog, int id);
// Sets an edit control's text.
void SetControlText(HWND dialog, int id, const std::string& text);
// Clicks a button.
void ClickButton(HWND dialog, int id);
// Clicks a page button until the page starts to leave (a page ignores clicks while it slides).
bool ClickUntilGone(HWND dialog, int id, DWORD timeoutMs = 10000);
// Sends a page the command of one of its buttons, also when the page is disabled by a modal prompt.
void SendCommand(HWND dialog, int id);
// Answers the screen's window rectangle.
RECT WindowRect(HWND window);
