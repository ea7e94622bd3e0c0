#pragma once
// Packages built in memory for the tests, and ways to damage them.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/rynpack/package_writer.h"

using Bytes = std::vector<unsigned char>;

// An entry of the given group, name and content; method 0 stored, 1 deflated.
PackEntry MakeEntry(uint32_t group, const std::string& name, const Bytes& content, int method = 1);
// A stored text variable.
PackEntry MakeVariable(uint32_t group, const std::string& name, const std::string& value);
// Answers the laid-out package of the entries.
Bytes BuildPackage(std::vector<PackEntry> entries);
// Answers content of size bytes that deflate cannot shrink.
Bytes RandomBytes(size_t size, uint32_t seed);
// Answers content of size bytes that deflates well.
Bytes TextBytes(size_t size);
// Opens the package for the reader (it must outlive the queries); asserts success.
void OpenPackage(const Bytes& package);
// Answers the offset of entry i's directory record, and of its local header.
uint32_t DirectoryRecordOffset(const Bytes& package, int index);
uint32_t LocalHeaderOffset(const Bytes& package, int index);
// Sets a 32-bit field of entry i in both its local header and directory record.
void PatchEntryField32(Bytes& package, int index, uint32_t field, uint32_t value);
void PatchEntryField16(Bytes& package, int index, uint32_t field, uint32_t value);
