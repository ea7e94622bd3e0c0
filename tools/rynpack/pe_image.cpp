#include "tools/rynpack/pe_image.h"

#include <algorithm>

#include "system/byte_order.h"

constexpr uint32_t PE32_PLUS_MAGIC = 0x20B;

int FailPe(std::string& error, const char* why) {
  error = why;
  return 1;
}

uint32_t AlignPeUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

uint32_t ReadPeDirectoryRva(const std::vector<unsigned char>& image, const PeLayout& pe, uint32_t index) {
  return index < pe.directoryCount ? ReadLe32(image.data() + pe.directoryOffset + 8 * index) : 0;
}

uint32_t ReadPeDirectorySize(const std::vector<unsigned char>& image, const PeLayout& pe, uint32_t index) {
  return index < pe.directoryCount ? ReadLe32(image.data() + pe.directoryOffset + 8 * index + 4) : 0;
}

int ReadPeLayout(const std::vector<unsigned char>& image, PeLayout& pe, std::string& error) {
  const unsigned char* p = image.data();
  if (image.size() < PE_DOS_HEADER_SIZE || p[0] != 'M' || p[1] != 'Z') return FailPe(error, "not a Windows executable (no MZ header)");
  pe.coffOffset = ReadLe32(p + PE_DOS_LFANEW);
  if (uint64_t(pe.coffOffset) + PE_SIGNATURE_SIZE + PE_COFF_HEADER_SIZE > image.size() || ReadLe32(p + pe.coffOffset) != 0x4550)
    return FailPe(error, "not a Windows executable (no PE header)");
  pe.coffOffset += PE_SIGNATURE_SIZE;
  uint32_t sectionCount = ReadLe16(p + pe.coffOffset + 2);
  pe.optionalSize = ReadLe16(p + pe.coffOffset + 16);
  pe.optionalOffset = pe.coffOffset + PE_COFF_HEADER_SIZE;
  uint64_t sectionTable = uint64_t(pe.optionalOffset) + pe.optionalSize;
  if (sectionTable + uint64_t(sectionCount) * PE_SECTION_HEADER_SIZE > image.size() || pe.optionalSize < 96)
    return FailPe(error, "the executable's headers are cut short");
  pe.magic = ReadLe16(p + pe.optionalOffset);
  if (pe.magic != PE32_MAGIC && pe.magic != PE32_PLUS_MAGIC) return FailPe(error, "unknown optional header kind");
  uint32_t directoryStart = pe.magic == PE32_MAGIC ? 96 : 112;
  if (pe.optionalSize < directoryStart) return FailPe(error, "the executable's headers are cut short");
  pe.directoryOffset = pe.optionalOffset + directoryStart;
  pe.directoryCount = std::min<uint32_t>(ReadLe32(p + pe.directoryOffset - 4), (pe.optionalSize - directoryStart) / 8);
  pe.sectionAlignment = ReadLe32(p + pe.optionalOffset + 32);
  pe.fileAlignment = ReadLe32(p + pe.optionalOffset + 36);
  if (pe.fileAlignment == 0 || pe.sectionAlignment < pe.fileAlignment)
    return FailPe(error, "the executable's alignments are unusable");
  pe.sections.clear();
  for (uint32_t i = 0; i < sectionCount; ++i) {
    PeSection s;
    s.headerOffset = static_cast<uint32_t>(sectionTable) + i * PE_SECTION_HEADER_SIZE;
    const unsigned char* h = p + s.headerOffset;
    std::copy(h, h + 8, s.name);
    s.virtualSize = ReadLe32(h + 8);
    s.virtualAddress = ReadLe32(h + 12);
    s.rawSize = ReadLe32(h + 16);
    s.rawOffset = ReadLe32(h + 20);
    s.characteristics = ReadLe32(h + 36);
    if (uint64_t(s.rawOffset) + s.rawSize > image.size()) return FailPe(error, "a section lies beyond the end of the file");
    pe.sections.push_back(s);
  }
  return 0;
}

void WritePeSectionHeader(std::vector<unsigned char>& image, const PeSection& s) {
  unsigned char* h = image.data() + s.headerOffset;
  WriteLe32(h + 8, s.virtualSize);
  WriteLe32(h + 12, s.virtualAddress);
  WriteLe32(h + 16, s.rawSize);
  WriteLe32(h + 20, s.rawOffset);
}

// 16-bit little-endian words added with the carries folded in, the checksum
// field counted as zero, then the file's length added.
void AddToPeChecksum(PeChecksum& c, const unsigned char* data, size_t size) {
  size_t i = 0;
  // Whole words, away from the checksum field, in one quick loop.
  if (c.position % 2 == 0) {
    size_t end = size & ~size_t(1);
    if (c.position <= c.checksumOffset + 4 && c.checksumOffset < c.position + end)
      end = c.checksumOffset > c.position ? (c.checksumOffset - c.position) & ~size_t(1) : 0;
    for (; i < end; i += 2) {
      c.sum += uint32_t(data[i]) | uint32_t(data[i + 1]) << 8;
      if ((i & 0xFFFE) == 0) c.sum = (c.sum & 0xFFFF) + (c.sum >> 16);
    }
    c.position += i;
  }
  for (; i < size; ++i, ++c.position) {
    uint32_t byte = c.position - c.checksumOffset < 4 ? 0 : data[i];
    if (c.position % 2 == 0) {
      c.low = int(byte);
      continue;
    }
    c.sum += uint32_t(c.low) | byte << 8;
    c.low = -1;
    if ((c.position & 0xFFFF) == 1) c.sum = (c.sum & 0xFFFF) + (c.sum >> 16);
  }
}

uint32_t FinishPeChecksum(PeChecksum& c) {
  if (c.low >= 0) c.sum += uint32_t(c.low);
  while (c.sum >> 16) c.sum = (c.sum & 0xFFFF) + (c.sum >> 16);
  return static_cast<uint32_t>(c.sum + c.position);
}
