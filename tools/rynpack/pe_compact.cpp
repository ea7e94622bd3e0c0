#include "tools/rynpack/pe_compact.h"

#include <algorithm>
#include <map>

#include "system/byte_order.h"
#include "tools/rynpack/pe_image.h"

namespace {

constexpr uint32_t PE_DIRECTORY_DEBUG = 6;
constexpr uint32_t PE_DIRECTORY_BOUND_IMPORTS = 11;
constexpr uint32_t IMPORT_DESCRIPTOR_SIZE = 20;
constexpr uint32_t PE_OPT_IMAGE_BASE = 28;  // PE32's
constexpr uint32_t THUNK_SIZE = 4;          // PE32's

// The DOS header: a DOS program of two paragraphs of header and 32 bytes of
// code and text in the header's reserved fields, which no Windows loader reads,
// then e_lfanew at 0x3C pointing at the PE header right behind it. Windows 9x
// takes the file for a new executable only with e_lfarlc at 0x40 or more.
// Under DOS it prints its text and exits with 1, as the linker's stub does.
constexpr unsigned char DOS_HEADER[PE_DOS_HEADER_SIZE] = {
    'M', 'Z',
    0x40, 0x00,  // e_cblp: the DOS image ends 0x40 bytes into its only page
    0x01, 0x00,  // e_cp
    0x00, 0x00,  // e_crlc: no relocations
    0x02, 0x00,  // e_cparhdr: the code starts at 0x20
    0x00, 0x00, 0xFF, 0xFF,  // e_minalloc, e_maxalloc
    0x00, 0x00, 0xB8, 0x00,  // e_ss, e_sp
    0x00, 0x00,              // e_csum
    0x00, 0x00, 0x00, 0x00,  // e_ip, e_cs: the code's first byte
    0x40, 0x00,              // e_lfarlc
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // e_ovno, e_res[0..1]
    0x0E, 0x1F,                          // push cs; pop ds
    0xBA, 0x0E, 0x00,                    // mov dx, text
    0xB4, 0x09, 0xCD, 0x21,              // mov ah, 9; int 21h
    0xB8, 0x01, 0x4C, 0xCD, 0x21,        // mov ax, 4C01h; int 21h
    'W', 'i', 'n', '3', '2', ' ', 'o', 'n', 'l', 'y', '\r', '\n', '$',  // text
    0x00,
    0x40, 0x00, 0x00, 0x00,  // e_lfanew
};
static_assert(DOS_HEADER[PE_DOS_LFANEW] == PE_DOS_HEADER_SIZE, "the PE header follows the DOS header");

// Answers the file offset of rva, or -1 when no section holds it in the file.
int64_t FindFileOffset(const PeLayout& pe, uint32_t rva, uint32_t size) {
  for (const PeSection& s : pe.sections)
    if (rva >= s.virtualAddress && uint64_t(rva) + size <= uint64_t(s.virtualAddress) + s.rawSize)
      return int64_t(s.rawOffset) + (rva - s.virtualAddress);
  return -1;
}

// A lookup table that goes: where it lies (RVA) and its size in bytes.
struct LookupTable {
  uint32_t rva;
  uint32_t size;
};

// Answers 0 with the addresses (RVAs) that the base relocations' sites hold,
// sorted; 1 with a reason when the relocations are damaged.
int ReadRelocationTargets(const std::vector<unsigned char>& image, const PeLayout& pe, std::vector<uint32_t>& targets,
                          std::string& error) {
  targets.clear();
  uint32_t rva = ReadPeDirectoryRva(image, pe, PE_DIRECTORY_RELOCATIONS);
  uint32_t size = ReadPeDirectorySize(image, pe, PE_DIRECTORY_RELOCATIONS);
  if (size == 0) return 0;
  int64_t at = FindFileOffset(pe, rva, size);
  if (at < 0) return FailPe(error, "the relocations lie outside the file");
  uint32_t imageBase = ReadLe32(image.data() + pe.optionalOffset + PE_OPT_IMAGE_BASE);
  for (uint32_t done = 0; done + 8 <= size;) {
    const unsigned char* block = image.data() + at + done;
    uint32_t page = ReadLe32(block), blockSize = ReadLe32(block + 4);
    if (blockSize < 8 || done + blockSize > size) return FailPe(error, "the relocations are damaged");
    for (uint32_t i = 8; i + 2 <= blockSize; i += 2) {
      uint32_t entry = ReadLe16(block + i);
      if (entry >> 12 == 0) continue;  // padding
      int64_t site = FindFileOffset(pe, page + (entry & 0xFFF), 4);
      if (site >= 0) targets.push_back(ReadLe32(image.data() + site) - imageBase);
    }
    done += blockSize;
  }
  std::sort(targets.begin(), targets.end());
  return 0;
}

// Answers true when a target lies in [rva, rva + size).
bool IsAnyTargetIn(const std::vector<uint32_t>& targets, uint32_t rva, uint32_t size) {
  auto at = std::lower_bound(targets.begin(), targets.end(), rva);
  return at != targets.end() && *at - rva < size;
}

// Drops the import lookup tables that equal their address tables from the
// descriptors in out and fills them with zeros; leaves the others (bound imports).
int DropLookupTables(std::vector<unsigned char>& out, const PeLayout& pe, const std::vector<uint32_t>& targets,
                     std::string& error) {
  uint32_t directory = ReadPeDirectoryRva(out, pe, PE_DIRECTORY_IMPORTS);
  if (directory == 0) return 0;
  std::vector<LookupTable> tables;
  uint32_t count = 0;
  for (;; ++count) {
    int64_t at = FindFileOffset(pe, directory + count * IMPORT_DESCRIPTOR_SIZE, IMPORT_DESCRIPTOR_SIZE);
    if (at < 0) return FailPe(error, "the import directory lies outside the file");
    unsigned char* descriptor = out.data() + at;
    if (ReadLe32(descriptor + 12) == 0) break;  // the name of the DLL: none ends the list
    uint32_t lookup = ReadLe32(descriptor), address = ReadLe32(descriptor + 16);
    if (lookup == 0) continue;
    uint32_t size = 0;
    bool same = true;
    for (;; size += THUNK_SIZE) {
      int64_t l = FindFileOffset(pe, lookup + size, THUNK_SIZE), a = FindFileOffset(pe, address + size, THUNK_SIZE);
      if (l < 0 || a < 0) return FailPe(error, "an import table lies outside the file");
      same = same && std::equal(out.begin() + l, out.begin() + l + THUNK_SIZE, out.begin() + a);
      if (std::all_of(out.begin() + l, out.begin() + l + THUNK_SIZE, [](unsigned char b) { return b == 0; })) break;
    }
    if (!same) continue;
    WriteLe32(descriptor, 0);
    tables.push_back({lookup, size + THUNK_SIZE});
  }
  for (const LookupTable& t : tables) {
    if (IsAnyTargetIn(targets, t.rva, t.size)) return FailPe(error, "a relocation points into an import lookup table");
    int64_t at = FindFileOffset(pe, t.rva, t.size);
    std::fill(out.begin() + at, out.begin() + at + t.size, 0);
  }
  WriteLe32(out.data() + pe.directoryOffset + 8 * PE_DIRECTORY_IMPORTS + 4, (count + 1) * IMPORT_DESCRIPTOR_SIZE);
  return 0;
}

// One name the imports point at: a function's hint/name entry or a DLL's name.
struct ImportName {
  uint32_t rva = 0;  // where it lies in the linked image
  bool hinted = false;
  uint32_t hint = 0;
  std::string text;            // without its NUL
  std::vector<size_t> fields;  // the file offsets of the fields that hold its address
  uint32_t End() const { return rva + (hinted ? 2 : 0) + static_cast<uint32_t>(text.size()) + 1; }
};

// Answers the name at rva in the file (with its hint when hinted), or false
// when it does not end inside the file.
bool ReadImportName(const std::vector<unsigned char>& image, const PeLayout& pe, uint32_t rva, bool hinted,
                    ImportName& name) {
  int64_t at = FindFileOffset(pe, rva, hinted ? 3 : 1);
  if (at < 0) return false;
  size_t text = size_t(at) + (hinted ? 2 : 0);
  size_t end = text;
  while (end < image.size() && image[end] != 0) ++end;
  if (end == image.size() || FindFileOffset(pe, rva, static_cast<uint32_t>(end - size_t(at) + 1)) < 0) return false;
  name.rva = rva;
  name.hinted = hinted;
  name.hint = hinted ? ReadLe16(image.data() + at) : 0;
  name.text.assign(image.begin() + text, image.begin() + end);
  return true;
}

// Answers the names the imports point at, by address, each with the fields
// that point at it; an address table's slot that no relocation reaches (an
// import nothing calls) is made to point at a name its DLL needs anyway,
// so that its own name can go. Answers false when the names cannot be told.
bool CollectImportNames(const std::vector<unsigned char>& out, const PeLayout& pe,
                        const std::vector<uint32_t>& targets, std::map<uint32_t, ImportName>& names) {
  uint32_t directory = ReadPeDirectoryRva(out, pe, PE_DIRECTORY_IMPORTS);
  for (uint32_t i = 0;; ++i) {
    int64_t at = FindFileOffset(pe, directory + i * IMPORT_DESCRIPTOR_SIZE, IMPORT_DESCRIPTOR_SIZE);
    if (at < 0) return false;
    uint32_t dllName = ReadLe32(out.data() + at + 12), address = ReadLe32(out.data() + at + 16);
    if (dllName == 0) return true;
    // A lookup table kept would point at the names too.
    if (ReadLe32(out.data() + at) != 0) return false;
    ImportName dll;
    if (!ReadImportName(out, pe, dllName, false, dll)) return false;
    names.emplace(dllName, dll).first->second.fields.push_back(size_t(at) + 12);
    std::vector<size_t> unused;
    uint32_t kept = 0;
    for (uint32_t slot = address;; slot += THUNK_SIZE) {
      int64_t field = FindFileOffset(pe, slot, THUNK_SIZE);
      if (field < 0) return false;
      uint32_t entry = ReadLe32(out.data() + field);
      if (entry == 0) break;
      if ((entry & 0x80000000u) != 0) continue;  // by ordinal
      if (!IsAnyTargetIn(targets, slot, THUNK_SIZE)) {
        unused.push_back(size_t(field));
        continue;
      }
      ImportName name;
      if (!ReadImportName(out, pe, entry, true, name)) return false;
      names.emplace(entry, name).first->second.fields.push_back(size_t(field));
      kept = kept == 0 ? entry : kept;
    }
    // An unused name stays in the map without fields: it is part of the block.
    for (size_t field : unused) {
      uint32_t own = ReadLe32(out.data() + field), entry = kept != 0 ? kept : own;
      ImportName name;
      if (!ReadImportName(out, pe, own, true, name)) return false;
      names.emplace(own, name);
      names[entry].fields.push_back(field);
    }
  }
}

// Writes the import names anew, packed, over the block of the file they
// filled, when they fill one on their own (nothing else between them, no
// relocation and no other directory into it), and zeros after them: a
// hint/name entry begins on the NUL of one that ends on an odd address, with
// hint 0 (a hint only speeds the loader's search by name), the names of
// imports nothing calls are gone, the DLLs' names follow without padding.
void PackImportNames(std::vector<unsigned char>& out, const PeLayout& pe, const std::vector<uint32_t>& targets) {
  if (ReadPeDirectoryRva(out, pe, PE_DIRECTORY_IMPORTS) == 0) return;
  std::map<uint32_t, ImportName> names;
  if (!CollectImportNames(out, pe, targets, names) || names.empty()) return;
  uint32_t start = names.begin()->first, end = start;
  for (const auto& [rva, name] : names) {
    if (rva < end || rva - end > 3) return;  // overlapping, or something else between
    if (std::any_of(out.begin() + FindFileOffset(pe, end, 0), out.begin() + FindFileOffset(pe, rva, 0),
                    [](unsigned char b) { return b != 0; }))
      return;
    end = name.End();
  }
  int64_t block = FindFileOffset(pe, start, end - start);
  if (block < 0 || start % 2 != 0 || IsAnyTargetIn(targets, start, end - start)) return;
  for (uint32_t i = 0; i < pe.directoryCount; ++i) {
    uint32_t rva = ReadPeDirectoryRva(out, pe, i);
    if (i != PE_DIRECTORY_IMPORTS && rva >= start && rva < end) return;
  }
  std::vector<unsigned char> packed;
  bool oddEnd = false;
  for (int dllNames = 0; dllNames < 2; ++dllNames)
    for (auto& [rva, name] : names) {
      if (name.fields.empty() || name.hinted == (dllNames == 1)) continue;
      uint32_t hint = name.hint;
      if (name.hinted && oddEnd) {
        packed.pop_back();  // the NUL before is the hint's low byte
        hint = 0;
      } else if (name.hinted && packed.size() % 2 != 0) {
        packed.push_back(0);
      }
      for (size_t field : name.fields) WriteLe32(out.data() + field, start + static_cast<uint32_t>(packed.size()));
      if (name.hinted) packed.insert(packed.end(), {uint8_t(hint), uint8_t(hint >> 8)});
      packed.insert(packed.end(), name.text.begin(), name.text.end());
      packed.push_back(0);
      oddEnd = name.hinted && packed.size() % 2 != 0;
    }
  std::fill(out.begin() + block, out.begin() + block + (end - start), 0);
  std::copy(packed.begin(), packed.end(), out.begin() + block);
}

// Only what the rewrite knows how to move: a 32-bit image, no signature, symbols, debug
// data or bound imports (each holds file offsets or depends on them), no
// data after the last section, sections in the file in their order.
int CheckRewritable(const std::vector<unsigned char>& image, const PeLayout& pe, std::string& error) {
  if (pe.magic != PE32_MAGIC) return FailPe(error, "the executable is not a 32-bit one");
  if (ReadPeDirectorySize(image, pe, PE_DIRECTORY_SECURITY) != 0) return FailPe(error, "the executable is signed");
  if (ReadPeDirectorySize(image, pe, PE_DIRECTORY_DEBUG) != 0) return FailPe(error, "the executable has debug data");
  if (ReadPeDirectorySize(image, pe, PE_DIRECTORY_BOUND_IMPORTS) != 0)
    return FailPe(error, "the executable has bound imports");
  if (ReadLe32(image.data() + pe.coffOffset + PE_COFF_SYMBOL_TABLE) != 0)
    return FailPe(error, "the executable still has a symbol table");
  uint64_t end = ReadLe32(image.data() + pe.optionalOffset + PE_OPT_SIZE_OF_HEADERS);
  for (const PeSection& s : pe.sections) {
    if (s.rawSize == 0) continue;
    if (s.rawOffset < end) return FailPe(error, "the executable's sections are not in file order");
    end = AlignPeUp(s.rawOffset + s.rawSize, pe.fileAlignment);
  }
  if (AlignPeUp(static_cast<uint32_t>(image.size()), pe.fileAlignment) != end)
    return FailPe(error, "the executable has data after its last section");
  return 0;
}

// Answers how many of the section's bytes the file must keep: all but whole
// blocks of zeros at its end. The resources stay whole: the packer and
// resource editors read them from the file.
uint32_t MeasureKeptBytes(const std::vector<unsigned char>& image, const PeLayout& pe, const PeSection& s) {
  if (s.virtualAddress == ReadPeDirectoryRva(image, pe, PE_DIRECTORY_RESOURCES)) return s.rawSize;
  const unsigned char* raw = image.data() + s.rawOffset;
  uint32_t used = s.rawSize;
  while (used > 0 && raw[used - 1] == 0) --used;
  return std::min(s.rawSize, AlignPeUp(used, pe.fileAlignment));
}

}  // namespace

int CompactPeImage(const std::vector<unsigned char>& image, std::vector<unsigned char>& out, std::string& error) {
  PeLayout pe;
  if (ReadPeLayout(image, pe, error) != 0 || CheckRewritable(image, pe, error) != 0) return 1;
  std::vector<unsigned char> linked = image;
  // Where the relocated addresses point: no table or name that goes may be one of them.
  std::vector<uint32_t> targets;
  if (ReadRelocationTargets(image, pe, targets, error) != 0 || DropLookupTables(linked, pe, targets, error) != 0)
    return 1;
  PackImportNames(linked, pe, targets);

  uint32_t headersSize = PE_SIGNATURE_SIZE + PE_COFF_HEADER_SIZE + pe.optionalSize +
                         static_cast<uint32_t>(pe.sections.size()) * PE_SECTION_HEADER_SIZE;
  uint32_t oldSizeOfHeaders = ReadLe32(image.data() + pe.optionalOffset + PE_OPT_SIZE_OF_HEADERS);
  uint32_t sizeOfHeaders = AlignPeUp(PE_DOS_HEADER_SIZE + headersSize, pe.fileAlignment);
  if (sizeOfHeaders > oldSizeOfHeaders) return FailPe(error, "the executable's headers do not fit behind a DOS header");
  out.assign(DOS_HEADER, DOS_HEADER + PE_DOS_HEADER_SIZE);
  out.insert(out.end(), linked.begin() + pe.coffOffset - PE_SIGNATURE_SIZE,
             linked.begin() + pe.coffOffset - PE_SIGNATURE_SIZE + headersSize);
  out.resize(sizeOfHeaders, 0);
  uint32_t shift = pe.coffOffset - PE_SIGNATURE_SIZE - PE_DOS_HEADER_SIZE;
  uint32_t optional = pe.optionalOffset - shift;
  WriteLe32(out.data() + optional + PE_OPT_SIZE_OF_HEADERS, sizeOfHeaders);

  for (size_t i = 0; i < pe.sections.size(); ++i) {
    PeSection s = pe.sections[i];
    uint32_t kept = MeasureKeptBytes(linked, pe, s);
    out.resize(AlignPeUp(static_cast<uint32_t>(out.size()), pe.fileAlignment), 0);
    const unsigned char* raw = linked.data() + s.rawOffset;
    uint32_t field = (s.characteristics & PE_SCN_CODE) != 0 ? PE_OPT_SIZE_OF_CODE
                     : (s.characteristics & PE_SCN_INITIALIZED_DATA) != 0 ? PE_OPT_SIZE_OF_INITIALIZED_DATA
                                                                          : 0;
    if (field != 0) WriteLe32(out.data() + optional + field, ReadLe32(out.data() + optional + field) - (s.rawSize - kept));
    // The loader sizes a section without a virtual size by its file size.
    if (s.virtualSize == 0) s.virtualSize = s.rawSize;
    s.rawOffset = kept == 0 ? 0 : static_cast<uint32_t>(out.size());
    s.rawSize = kept;
    s.headerOffset -= shift;
    out.insert(out.end(), raw, raw + kept);
    WritePeSectionHeader(out, s);
  }
  PeChecksum checksum{optional + PE_OPT_CHECKSUM};
  AddToPeChecksum(checksum, out.data(), out.size());
  WriteLe32(out.data() + optional + PE_OPT_CHECKSUM, FinishPeChecksum(checksum));
  return 0;
}
