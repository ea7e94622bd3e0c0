#pragma once
// The warnings shown when the computer does not meet the product's requirements.
#include "system/platform_types.h"
#include "system/text_buffer.h"

// Write the warning texts into out, cut to fit.
void FormatIncompatibleOsMessage(char (&out)[LONG_TEXT_SIZE]);
void FormatAdminRequiredMessage(char (&out)[LONG_TEXT_SIZE]);
void FormatDiskSpaceMessage(char (&out)[LONG_TEXT_SIZE]);
// Show the warnings in a modal box over owner with the setup's caption.
void ShowIncompatibleOsMessage(HWND owner);
void ShowAdminRequiredMessage(HWND owner);
void ShowDiskSpaceMessage(HWND owner);
