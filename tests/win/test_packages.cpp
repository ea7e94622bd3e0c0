#include "tests/win/test_packages.h"

#include <gtest/gtest.h>

#include "package/package_layout.h"
#include "package/package_reader.h"

PackEntry MakeEntry(uint32_t group, const std::string& name, const Bytes& content, int method) {
  PackEntry e;
  e.group = group;
  e.name = name;
  e.content = content;
  e.method = method;
  e.fileTime = 0x01CA9D4F12345678ull;
  return e;
}

PackEntry MakeVariable(uint32_t group, const std::string& name, const std::string& value) {
  PackEntry e = MakeEntry(group, name, TextContent(value), 0);
  e.fileTime = 0;
  return e;
}

Bytes BuildPackage(std::vector<PackEntry> entries) {
  EXPECT_EQ(CompressEntries(entries, 0), 0);
  return LayOutPackage(entries);
}

Bytes RandomBytes(size_t size, uint32_t seed) {
  Bytes out(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<unsigned char>(x);
  }
  return out;
}

Bytes TextBytes(size_t size) {
  static const char words[] = "the quick brown fox jumps over the lazy dog and installs files ";
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(words[(i * 7 + i / 61) % (sizeof words - 1)]);
  return out;
}

void OpenPackage(const Bytes& package) {
  ASSERT_EQ(PackageLoadMemory(package.data(), static_cast<uint32_t>(package.size())), 0);
}

uint32_t DirectoryRecordOffset(const Bytes& package, int index) {
  uint32_t pos = ReadLe32(package.data() + PH_DIRECTORY_OFFSET);
  for (int i = 0; i < index; ++i) pos += ReadLe32(package.data() + pos + EH_HEADER_SIZE);
  return pos;
}

uint32_t LocalHeaderOffset(const Bytes& package, int index) {
  return ReadLe32(package.data() + DirectoryRecordOffset(package, index) + EH_LOCAL_OFFSET);
}

void PatchEntryField32(Bytes& package, int index, uint32_t field, uint32_t value) {
  WriteLe32(package.data() + LocalHeaderOffset(package, index) + field, value);
  WriteLe32(package.data() + DirectoryRecordOffset(package, index) + field, value);
}

void PatchEntryField16(Bytes& package, int index, uint32_t field, uint32_t value) {
  WriteLe16(package.data() + LocalHeaderOffset(package, index) + field, value);
  WriteLe16(package.data() + DirectoryRecordOffset(package, index) + field, value);
}
