#pragma once
// The package reader: finds the setup package and answers directory queries.
#include <cstdint>

#include "system/platform_types.h"

// Opens the "RYP" resource resourceId of the module instance; answers 0, or 1 when missing or unusable.
int PackageLoad(HINSTANCE instance, int resourceId);
// Opens a package held in memory (size bytes at base); answers 0, or 1 when it is unusable.
int PackageLoadMemory(const unsigned char* base, uint32_t size);
// Answers the first byte of the package last opened (null before any).
const unsigned char* PackageBase();
// Answers the bytes of the open package the reader may touch; 0 while no package is open.
uint32_t PackageSize();
// Answers 0 when the size bytes at base form a package whose every record lies inside them.
int PackageCheckLayout(const unsigned char* base, uint32_t size);
// Answers the number of entries in group (all entries for -1).
int PackageCountGroup(int group);
// Answers the first entry of group (any for -1) named name without regard to case, or -1.
int PackageFindEntry(int group, const char* name);
// Answers the n-th entry of group (of all for -1) in directory order, or -1.
int PackageNthInGroup(int group, int n);
// Answers a stored entry's data in place (size out gets storedSize), or null.
const char* PackageGetValue(int index, uint32_t* sizeOut);
// Fills the given outs of an entry; answers 0, or -1 for an index out of range.
int PackageGetEntryInfo(int index, const char** nameOut, uint32_t* sizeOut, int* methodOut, FILETIME* timeOut);
// Answers the unsigned decimal number at the start of text, or -1.
int ParseUnsigned(const char* text);
// Answers the directory record of an entry, or null for an index out of range.
const unsigned char* PackageEntryRecord(int index);
