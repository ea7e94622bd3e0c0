#pragma once
// Builds setup packages in memory: entries are compressed (in parallel) and
// laid out as header, local headers with data, and directory.
#include <cstdint>
#include <string>
#include <vector>

struct PackEntry {
  uint32_t group = 0;
  std::string name;
  int method = 1;      // 0 stored, 1 raw deflate
  int level = 9;       // deflate level, 0..9
  uint64_t fileTime = 0;  // Win32 FILETIME of the source file; 0 for entries that are not files
  std::vector<unsigned char> content;
  // Filled by CompressEntries:
  std::vector<unsigned char> stored;
  uint32_t crc = 0;
};

// Fills stored and crc of every entry, using up to threads threads (0: all cores).
// Answers 0, or 1 when zlib fails.
int CompressEntries(std::vector<PackEntry>& entries, unsigned threads);
// Answers the package bytes for compressed entries, in their order.
std::vector<unsigned char> LayOutPackage(const std::vector<PackEntry>& entries);
// Recomputes packageCrc of a package in place (for packages changed after layout).
void UpdatePackageCrc(std::vector<unsigned char>& package);
// Answers the entry data for a text value: the characters and one NUL.
std::vector<unsigned char> TextContent(const std::string& text);
