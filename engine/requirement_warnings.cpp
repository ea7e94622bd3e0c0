#include "engine/requirement_warnings.h"

#include <windows.h>

#include "engine/setup_state.h"

constexpr char INCOMPATIBLE_OS_TEXT[] =
    "Unfortunately this version of %s is not compatible with the version of Windows you are running. "
    "You will not be able to install the program. Please check our website at %s for information "
    "regarding possible other versions.";
constexpr char ADMIN_REQUIRED_TEXT[] =
    "The setup program for %s requires that you are logged on as Administrator or part of the "
    "Administrator group. Please exit the program, log off, then log on again with an adequate "
    "priviledge level.\n\nIf you are not responsible for this machine then please contact your "
    "system administrator instead.";
constexpr char DISK_SPACE_TEXT[] =
    "You do not have sufficient disk space on drive %s to install %s. You will need to free up some "
    "space before you will be able to perform this installation.";

void FormatIncompatibleOsMessage(char (&out)[LONG_TEXT_SIZE]) {
  TextFormat(out, INCOMPATIBLE_OS_TEXT, setup.productName, setup.webSite);
}

void FormatAdminRequiredMessage(char (&out)[LONG_TEXT_SIZE]) {
  TextFormat(out, ADMIN_REQUIRED_TEXT, setup.productName);
}

void FormatDiskSpaceMessage(char (&out)[LONG_TEXT_SIZE]) {
  TextFormat(out, DISK_SPACE_TEXT, setup.diskRoot, setup.productName);
}

static void ShowWarning(HWND owner, const char* text) { MessageBoxA(owner, text, setup.caption, MB_ICONWARNING); }

void ShowIncompatibleOsMessage(HWND owner) {
  char text[LONG_TEXT_SIZE];
  FormatIncompatibleOsMessage(text);
  ShowWarning(owner, text);
}

void ShowAdminRequiredMessage(HWND owner) {
  char text[LONG_TEXT_SIZE];
  FormatAdminRequiredMessage(text);
  ShowWarning(owner, text);
}

void ShowDiskSpaceMessage(HWND owner) {
  char text[LONG_TEXT_SIZE];
  FormatDiskSpaceMessage(text);
  ShowWarning(owner, text);
}
