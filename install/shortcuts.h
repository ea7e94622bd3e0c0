#pragma once
// Shell links of the shortcut group, in the Start-menu group and on the desktop.
#include <cstdint>

// Links CreateShortcuts writes side by side; it moves bar 3 and looks at abortRequested after each batch.
constexpr int SHORTCUT_BATCH = 16;

// Makes a link for every entry of the ?MakeLinks group, moving bar 3 from base + 1 of total.
// Answers SR_DONE, SR_ERROR or SR_CANCEL.
int CreateShortcuts(uint32_t base, uint32_t total);
// Makes the link of one shortcut entry; answers 0, or 1 on failure.
int MakeShortcut(int index);
// Writes a shell link at linkPath to target with arguments, creating its folder; answers 0, or 1 on failure.
int CreateShellLink(const char* linkPath, const char* target, const char* arguments, uint32_t options);
