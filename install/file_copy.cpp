#include "install/file_copy.h"

#include "engine/setup_codes.h"

int CopyPackageFiles() { return SR_ERROR; }
int CopyPackageFile(HWND, int, const char*, uint32_t) { return -1; }
int MakePackageFolder(int) { return 1; }
int CreateFolderPath(const char*, uint32_t) { return 1; }
void ResetLastCreatedFolder() {}
int CompareFileTimes(FILETIME, FILETIME) { return 0; }
uint32_t RequiredDiskSpace() { return 0xFFFFFFFFu; }
uint32_t RoundToCopyUnit(uint32_t size) { return size; }
