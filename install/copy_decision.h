#pragma once
// What the copy does with one package file, decided from what is on disk where
// it goes, the times, and the group's mode. Free of Win32, so the rules are
// tested as tables on the host.
#include <cstdint>

#include "system/platform_types.h"

constexpr uint64_t FILE_TIME_TOLERANCE = 600000000;  // 60 seconds in FILETIME units

// What is where a package file goes.
constexpr int DISK_NOTHING = 0;     // no file or folder of that name
constexpr int DISK_FOLDER = 1;      // a folder of that name
constexpr int DISK_UNREADABLE = 2;  // a file that cannot be opened for reading: it counts as absent
constexpr int DISK_FILE = 3;        // a file whose time was read

// What to do with the package file.
constexpr int COPY_REFUSE = 0;         // fail: a folder is in the way
constexpr int COPY_KEEP_EXISTING = 1;  // keep the file on disk: the group keeps existing files
constexpr int COPY_KEEP_NEWER = 2;     // keep the newer file on disk
constexpr int COPY_ASK = 3;            // the file on disk is newer: the user decides
constexpr int COPY_WRITE = 4;          // write the package's file

// Answers 1 when a is later than b by 60 seconds or more, -1 when b is later than a by as much, else 0.
int CompareFileTimes(FILETIME a, FILETIME b);
// Answers the copy options of a file group's ?Mode text (null: none): "e..." keeps
// existing files, "f..." replaces newer ones, anything else asks about newer ones.
uint32_t CopyModeOptions(const char* mode);
// Answers the COPY_ action for a package file of entryTime where disk (a DISK_ kind, of
// diskTime when a DISK_FILE) lies, under the OPT_ options.
int DecideFileCopy(int disk, FILETIME entryTime, FILETIME diskTime, uint32_t options);
// Answers the status the log gives a written file: "c" made anew, "u" an older one
// replaced, "r" one of the same time replaced, "o" a newer one overwritten.
const char* CopyWriteStatus(int disk, FILETIME entryTime, FILETIME diskTime);
