#pragma once
// The headers of a Windows executable (PE) as the packer's rewrites need
// them: where the fields sit, the sections, the data directories, and the
// checksum that signing tools and the loader of drivers check.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PE_DOS_HEADER_SIZE = 64;
constexpr uint32_t PE_DOS_LFANEW = 0x3C;
constexpr uint32_t PE_SIGNATURE_SIZE = 4;  // "PE\0\0", in front of the COFF header
constexpr uint32_t PE_COFF_HEADER_SIZE = 20;
constexpr uint32_t PE_COFF_SYMBOL_TABLE = 8;  // the COFF header's pointer to a symbol table, 0 when stripped
constexpr uint32_t PE_SECTION_HEADER_SIZE = 40;
constexpr uint32_t PE32_MAGIC = 0x10B;
constexpr uint32_t PE_DIRECTORY_IMPORTS = 1;
constexpr uint32_t PE_DIRECTORY_RESOURCES = 2;
constexpr uint32_t PE_DIRECTORY_SECURITY = 4;
constexpr uint32_t PE_DIRECTORY_RELOCATIONS = 5;
constexpr uint32_t PE_SCN_CODE = 0x20;
constexpr uint32_t PE_SCN_INITIALIZED_DATA = 0x40;
// Offsets in the optional header, the same in PE32 and PE32+.
constexpr uint32_t PE_OPT_SIZE_OF_CODE = 4;
constexpr uint32_t PE_OPT_SIZE_OF_INITIALIZED_DATA = 8;
constexpr uint32_t PE_OPT_SIZE_OF_IMAGE = 56;
constexpr uint32_t PE_OPT_SIZE_OF_HEADERS = 60;
constexpr uint32_t PE_OPT_CHECKSUM = 64;

struct PeSection {
  uint32_t headerOffset = 0;
  char name[9] = {};
  uint32_t virtualSize = 0;
  uint32_t virtualAddress = 0;
  uint32_t rawSize = 0;
  uint32_t rawOffset = 0;
  uint32_t characteristics = 0;
};

// Where the fields the packer reads and rewrites sit in one image.
struct PeLayout {
  uint32_t coffOffset = 0;
  uint32_t optionalOffset = 0;
  uint32_t optionalSize = 0;
  uint32_t magic = 0;
  uint32_t directoryOffset = 0;  // the first data directory entry
  uint32_t directoryCount = 0;
  uint32_t fileAlignment = 0;
  uint32_t sectionAlignment = 0;
  std::vector<PeSection> sections;
};

// The PE checksum, summed over the file's parts in order.
struct PeChecksum {
  size_t checksumOffset;
  size_t position = 0;
  uint64_t sum = 0;
  int low = -1;  // the first byte of a word cut at a part's end
};

// Answers 1 with why as the reason in error.
int FailPe(std::string& error, const char* why);
// Answers value rounded up to a multiple of alignment.
uint32_t AlignPeUp(uint32_t value, uint32_t alignment);
// Answers 0 with pe describing image, 1 with a reason when it is not a PE file whose headers can be read.
int ReadPeLayout(const std::vector<unsigned char>& image, PeLayout& pe, std::string& error);
// Answers the address (RVA) of data directory index, 0 when the image has none.
uint32_t ReadPeDirectoryRva(const std::vector<unsigned char>& image, const PeLayout& pe, uint32_t index);
// Answers the size of data directory index, 0 when the image has none.
uint32_t ReadPeDirectorySize(const std::vector<unsigned char>& image, const PeLayout& pe, uint32_t index);
// Writes the size, address and file place of s into its header in image.
void WritePeSectionHeader(std::vector<unsigned char>& image, const PeSection& s);
// Adds the next size bytes of the file to the checksum.
void AddToPeChecksum(PeChecksum& c, const unsigned char* data, size_t size);
// Answers the checksum of everything added.
uint32_t FinishPeChecksum(PeChecksum& c);
