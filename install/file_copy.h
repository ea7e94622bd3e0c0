#pragma once
// Copying the package's files and folders into the installation folder.
#include <cstdint>

#include "install/copy_decision.h"
#include "system/platform_types.h"

constexpr uint32_t COPY_PROGRESS_UNIT = 32768;             // files count in whole units of this many bytes

// Runs the default copy phase: the installation folder, the folder group, then the file groups.
// Answers SR_DONE, SR_ERROR or SR_CANCEL.
int CopyPackageFiles();
// Copies entry index into folder (null: installDir); answers the bytes written, 0 when the file on disk was kept, -1 on failure.
int CopyPackageFile(HWND owner, int index, const char* folder, uint32_t options);
// Creates the folder of a folder-group entry below installDir; answers 0, or 1 on failure.
int MakePackageFolder(int index);
// Creates a drive-letter folder path with its missing parents; answers 0 when it exists afterwards, 1 on failure.
int CreateFolderPath(const char* path, uint32_t options);
// Forgets the folder path remembered by CreateFolderPath, as at start-up.
void ResetLastCreatedFolder();
// Answers the bytes the file groups need, each entry raised to whole units; 0xFFFFFFFF when the copy range is unreadable.
uint32_t RequiredDiskSpace();
// Answers size raised to the next multiple of COPY_PROGRESS_UNIT (0 stays 0).
uint32_t RoundToCopyUnit(uint32_t size);
