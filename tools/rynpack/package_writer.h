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
  // A file entry whose content is read only when it is packed (content stays empty).
  std::string sourcePath;
  uint64_t sourceSize = 0;
  int line = 0;  // of the manifest, for messages
  // Filled by CompressEntries:
  std::vector<unsigned char> stored;
  uint32_t crc = 0;
  uint32_t size = 0;  // of the content
};

// Fills stored, crc and size of one entry from its content; answers 0, or 1 when zlib fails.
int CompressEntry(PackEntry& entry);
// Fills stored, crc and size of every entry, using up to threads threads (0: all cores).
// Answers 0, or 1 when zlib fails.
int CompressEntries(std::vector<PackEntry>& entries, unsigned threads);
// Appends the local header and stored data of a compressed entry to a package
// being laid out (which starts with room for the header).
void AppendEntry(std::vector<unsigned char>& package, const PackEntry& entry);
// Appends the directory of the entries already appended (their headers are
// read back from package) and fills in the header.
void FinishPackage(std::vector<unsigned char>& package, const std::vector<uint32_t>& localOffsets);
// Answers the package bytes for compressed entries, in their order.
std::vector<unsigned char> LayOutPackage(const std::vector<PackEntry>& entries);
// Recomputes packageCrc of a package in place (for packages changed after layout).
void UpdatePackageCrc(std::vector<unsigned char>& package);
// Answers the entry data for a text value: the characters and one NUL.
std::vector<unsigned char> TextContent(const std::string& text);
