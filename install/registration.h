#pragma once
// Registering the product with Windows: its own key, App Paths, the
// Add/Remove Programs entry, the uninstaller, and a run-once entry.
#include <cstdint>

constexpr char UNINSTALLER_NAME[] = "RYN_UI.EXE";

// Writes the product key, App Paths and Uninstall entries and copies the uninstaller into the
// Windows folder, moving the third bar from base to base + 4 of total; answers SR_DONE or SR_ERROR.
int RegisterProduct(uint32_t progressBase, uint32_t progressTotal);
// Once the log file is written: stores its SHA-256 digest and the installation folder in the
// product's Uninstall entry when that entry names this log, without log records; answers 0,
// or 1 when they could not be stored.
int RegisterInstallLogDigest();
// Makes Windows start the uninstaller once with /RUN=, /ARG= and /DESC= (nulls take the product's
// defaults), without an install-log record; answers 0, or 1 when it was not written.
int RegisterRunOnce(const char* program, const char* arguments, const char* description);
