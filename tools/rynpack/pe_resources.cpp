#include "tools/rynpack/pe_resources.h"

#include <algorithm>
#include <map>

#include "package/package_layout.h"
#include "tools/rynpack/pe_image.h"

namespace {

constexpr uint32_t RESOURCE_SUBDIRECTORY = 0x80000000u;
constexpr int RESOURCE_TREE_DEPTH = 3;  // type, name, language
constexpr uint32_t RESOURCE_DATA_ALIGNMENT = 8;

// Answers the index of the section that holds the resource directory, or -1.
int FindResourceSection(const std::vector<unsigned char>& image, const PeLayout& pe) {
  uint32_t rva = ReadPeDirectoryRva(image, pe, PE_DIRECTORY_RESOURCES);
  for (size_t i = 0; i < pe.sections.size(); ++i)
    if (rva != 0 && pe.sections[i].virtualAddress == rva) return static_cast<int>(i);
  return -1;
}

struct TreeReader {
  const unsigned char* base;
  uint32_t size;
  uint32_t sectionRva;
  std::vector<ResourceItem>& items;
  std::string& error;
};

int ReadKey(TreeReader& r, uint32_t field, ResourceKey& key) {
  key = ResourceKey();
  if ((field & RESOURCE_SUBDIRECTORY) == 0) {
    key.id = field;
    return 0;
  }
  uint32_t at = field & ~RESOURCE_SUBDIRECTORY;
  if (uint64_t(at) + 2 > r.size) return FailPe(r.error, "a resource name lies outside the resource section");
  uint32_t length = ReadLe16(r.base + at);
  if (uint64_t(at) + 2 + 2 * uint64_t(length) > r.size)
    return FailPe(r.error, "a resource name lies outside the resource section");
  for (uint32_t i = 0; i < length; ++i) key.text.push_back(static_cast<char16_t>(ReadLe16(r.base + at + 2 + 2 * i)));
  return 0;
}

int ReadTable(TreeReader& r, uint32_t at, int depth, ResourceItem& path) {
  if (depth >= RESOURCE_TREE_DEPTH || uint64_t(at) + 16 > r.size)
    return FailPe(r.error, "the resource directory is damaged");
  uint32_t count = ReadLe16(r.base + at + 12) + ReadLe16(r.base + at + 14);
  if (uint64_t(at) + 16 + 8 * uint64_t(count) > r.size) return FailPe(r.error, "the resource directory is damaged");
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* e = r.base + at + 16 + 8 * i;
    uint32_t nameField = ReadLe32(e), target = ReadLe32(e + 4);
    ResourceKey key;
    if (ReadKey(r, nameField, key) != 0) return 1;
    if (depth == 0) path.type = key;
    if (depth == 1) path.name = key;
    if (depth == 2) path.language = key.id;
    bool isTable = (target & RESOURCE_SUBDIRECTORY) != 0;
    if (isTable != (depth < 2)) return FailPe(r.error, "the resource directory is damaged");
    if (isTable) {
      if (ReadTable(r, target & ~RESOURCE_SUBDIRECTORY, depth + 1, path) != 0) return 1;
      continue;
    }
    if (uint64_t(target) + 16 > r.size) return FailPe(r.error, "the resource directory is damaged");
    uint32_t dataRva = ReadLe32(r.base + target), dataSize = ReadLe32(r.base + target + 4);
    if (dataRva < r.sectionRva || uint64_t(dataRva - r.sectionRva) + dataSize > r.size)
      return FailPe(r.error, "a resource's data lies outside the resource section");
    ResourceItem item = path;
    item.codePage = ReadLe32(r.base + target + 8);
    item.data = r.base + (dataRva - r.sectionRva);
    item.size = dataSize;
    r.items.push_back(item);
  }
  return 0;
}

// Named entries come first, in order of their names, then numbered ones by number.
bool KeyLess(const ResourceKey& a, const ResourceKey& b) {
  if (a.text.empty() != b.text.empty()) return !a.text.empty();
  if (!a.text.empty()) return a.text < b.text;
  return a.id < b.id;
}

struct KeyOrder {
  bool operator()(const ResourceKey& a, const ResourceKey& b) const { return KeyLess(a, b); }
};

using LanguageTable = std::map<uint32_t, const ResourceItem*>;
using NameTable = std::map<ResourceKey, LanguageTable, KeyOrder>;
using TypeTable = std::map<ResourceKey, NameTable, KeyOrder>;

// Writes the section's content at the end of out, which holds the file up to
// the section; offsets count from the section's start.
struct TreeWriter {
  std::vector<unsigned char>& file;
  size_t base = 0;
  uint32_t sectionRva = 0;
  std::vector<std::pair<uint32_t, const ResourceKey*>> nameFields;   // entry field to fill with a string offset
  std::vector<std::pair<uint32_t, const ResourceItem*>> dataFields;  // entry field to fill with a data entry
  size_t inPlaceSize = 0;  // the in-place resource's data, which follows what file holds

  uint32_t Here() const { return static_cast<uint32_t>(file.size() - base); }
  void Grow(size_t bytes) { file.resize(file.size() + bytes, 0); }
  unsigned char* At(uint32_t offset) { return file.data() + base + offset; }
};

template <typename Table> uint32_t CountNamed(const Table& table) {
  uint32_t named = 0;
  for (const auto& entry : table) named += entry.first.text.empty() ? 0 : 1;
  return named;
}

uint32_t StartTable(TreeWriter& w, uint32_t named, uint32_t numbered) {
  uint32_t at = w.Here();
  w.Grow(16 + 8 * (named + numbered));
  WriteLe16(w.At(at + 12), named);
  WriteLe16(w.At(at + 14), numbered);
  return at;
}

void SetKeyField(TreeWriter& w, uint32_t field, const ResourceKey& key) {
  if (key.text.empty())
    WriteLe32(w.At(field), key.id);
  else
    w.nameFields.emplace_back(field, &key);
}

// Lays the tables out breadth first, as the resource compilers do: the root,
// then every type's table, then every name's table.
void WriteTables(TreeWriter& w, const TypeTable& types) {
  uint32_t root = StartTable(w, CountNamed(types), static_cast<uint32_t>(types.size()) - CountNamed(types));
  std::vector<std::pair<uint32_t, const NameTable*>> typeTables;
  uint32_t slot = root + 16;
  for (const auto& [type, names] : types) {
    SetKeyField(w, slot, type);
    typeTables.emplace_back(slot + 4, &names);
    slot += 8;
  }
  std::vector<std::pair<uint32_t, const LanguageTable*>> nameTables;
  for (auto& [field, names] : typeTables) {
    uint32_t at = StartTable(w, CountNamed(*names), static_cast<uint32_t>(names->size()) - CountNamed(*names));
    WriteLe32(w.At(field), at | RESOURCE_SUBDIRECTORY);
    slot = at + 16;
    for (const auto& [name, languages] : *names) {
      SetKeyField(w, slot, name);
      nameTables.emplace_back(slot + 4, &languages);
      slot += 8;
    }
  }
  for (auto& [field, languages] : nameTables) {
    uint32_t at = StartTable(w, 0, static_cast<uint32_t>(languages->size()));
    WriteLe32(w.At(field), at | RESOURCE_SUBDIRECTORY);
    slot = at + 16;
    for (const auto& [language, item] : *languages) {
      WriteLe32(w.At(slot), language);
      w.dataFields.emplace_back(slot + 4, item);
      slot += 8;
    }
  }
}

void WriteStringsAndData(TreeWriter& w) {
  std::vector<std::pair<uint32_t, const ResourceItem*>> dataEntries;
  for (auto& [field, item] : w.dataFields) {
    uint32_t at = w.Here();
    w.Grow(16);
    WriteLe32(w.At(field), at);
    dataEntries.emplace_back(at, item);
  }
  for (auto& [field, key] : w.nameFields) {
    uint32_t at = w.Here();
    w.Grow(2 + 2 * key->text.size());
    WriteLe16(w.At(at), static_cast<uint32_t>(key->text.size()));
    for (size_t i = 0; i < key->text.size(); ++i) WriteLe16(w.At(at + 2 + 2 * uint32_t(i)), key->text[i]);
    WriteLe32(w.At(field), at | RESOURCE_SUBDIRECTORY);
  }
  // The in-place resource goes last: the section ends with its data.
  std::stable_partition(dataEntries.begin(), dataEntries.end(), [](const auto& e) { return !e.second->inPlace; });
  for (auto& [at, item] : dataEntries) {
    w.Grow(AlignPeUp(w.Here(), RESOURCE_DATA_ALIGNMENT) - w.Here());
    uint32_t dataAt = w.Here();
    if (item->inPlace)
      w.inPlaceSize = item->size;
    else
      w.file.insert(w.file.end(), item->data, item->data + item->size);
    WriteLe32(w.At(at), w.sectionRva + dataAt);
    WriteLe32(w.At(at + 4), static_cast<uint32_t>(item->size));
    WriteLe32(w.At(at + 8), item->codePage);
  }
}

// Appends the resource section's content for items at rva to file, all but
// the in-place resource's data, which would come next; answers the section's size.
uint32_t AppendResourceSection(std::vector<unsigned char>& file, const std::vector<ResourceItem>& items, uint32_t rva) {
  TypeTable types;
  for (const ResourceItem& item : items) types[item.type][item.name][item.language] = &item;
  TreeWriter w{file, file.size(), rva, {}, {}, 0};
  WriteTables(w, types);
  WriteStringsAndData(w);
  return static_cast<uint32_t>(w.Here() + w.inPlaceSize);
}

// Only relocations may follow the resources: nothing refers to where they
// lie but their data directory entry, so they can move.
int CheckMovableTail(const std::vector<unsigned char>& image, const PeLayout& pe, size_t resources, std::string& error) {
  for (size_t i = resources + 1; i < pe.sections.size(); ++i)
    if (pe.sections[i].virtualAddress != ReadPeDirectoryRva(image, pe, PE_DIRECTORY_RELOCATIONS))
      return FailPe(error, "the executable has sections other than relocations after its resources");
  if (ReadPeDirectorySize(image, pe, PE_DIRECTORY_SECURITY) != 0) return FailPe(error, "the executable is already signed");
  uint64_t end = 0;
  for (const PeSection& s : pe.sections) end = std::max<uint64_t>(end, uint64_t(s.rawOffset) + s.rawSize);
  if (end != image.size()) return FailPe(error, "the executable has data after its last section");
  if (ReadLe32(image.data() + pe.coffOffset + PE_COFF_SYMBOL_TABLE) != 0)
    return FailPe(error, "the executable still has a symbol table");
  return 0;
}

}  // namespace

ResourceKey ResourceId(uint32_t id) {
  ResourceKey key;
  key.id = id;
  return key;
}

ResourceKey ResourceName(const char* name) {
  ResourceKey key;
  for (const char* c = name; *c != '\0'; ++c) key.text.push_back(static_cast<char16_t>(*c));
  return key;
}

bool IsSameResourceKey(const ResourceKey& a, const ResourceKey& b) { return !KeyLess(a, b) && !KeyLess(b, a); }

int ReadPeResources(const std::vector<unsigned char>& image, std::vector<ResourceItem>& items, std::string& error) {
  items.clear();
  PeLayout pe;
  if (ReadPeLayout(image, pe, error) != 0) return 1;
  int index = FindResourceSection(image, pe);
  if (index < 0) return FailPe(error, "the executable has no resource section");
  const PeSection& s = pe.sections[size_t(index)];
  TreeReader r{image.data() + s.rawOffset, std::min(s.rawSize, s.virtualSize), s.virtualAddress, items, error};
  ResourceItem path;
  return ReadTable(r, 0, 0, path);
}

int WritePeResources(const std::vector<unsigned char>& image, const std::vector<ResourceItem>& items,
                     uint32_t timeStamp, PeParts& out, std::string& error) {
  PeLayout pe;
  if (ReadPeLayout(image, pe, error) != 0) return 1;
  int index = FindResourceSection(image, pe);
  if (index < 0) return FailPe(error, "the executable has no resource section");
  if (CheckMovableTail(image, pe, size_t(index), error) != 0) return 1;
  PeSection resources = pe.sections[size_t(index)];
  uint64_t dataBytes = 0;
  for (const ResourceItem& item : items) dataBytes += item.size + 64 + 2 * (item.type.text.size() + item.name.text.size());
  if (dataBytes > 0x7FFFFFFFu - image.size()) return FailPe(error, "the resources are too large for an executable");

  std::vector<unsigned char>& head = out.head;
  head.assign(image.begin(), image.begin() + resources.rawOffset);
  uint32_t oldRawSize = resources.rawSize;
  resources.virtualSize = AppendResourceSection(head, items, resources.virtualAddress);
  resources.rawSize = AlignPeUp(resources.virtualSize, pe.fileAlignment);
  out.middle = nullptr;
  out.middleSize = 0;
  for (const ResourceItem& item : items)
    if (item.inPlace) {
      out.middle = item.data;
      out.middleSize = item.size;
    }
  out.tail.assign(resources.rawOffset + size_t(resources.rawSize) - head.size() - out.middleSize, 0);
  std::vector<PeSection> moved{resources};
  uint32_t nextRva = AlignPeUp(resources.virtualAddress + resources.virtualSize, pe.sectionAlignment);
  for (size_t i = size_t(index) + 1; i < pe.sections.size(); ++i) {
    PeSection s = pe.sections[i];
    const unsigned char* raw = image.data() + s.rawOffset;
    s.virtualAddress = nextRva;
    s.rawOffset = s.rawSize == 0 ? 0 : static_cast<uint32_t>(head.size() + out.middleSize + out.tail.size());
    out.tail.insert(out.tail.end(), raw, raw + s.rawSize);
    nextRva = AlignPeUp(s.virtualAddress + std::max(s.virtualSize, s.rawSize), pe.sectionAlignment);
    WriteLe32(head.data() + pe.directoryOffset + 8 * PE_DIRECTORY_RELOCATIONS, s.virtualAddress);
    moved.push_back(s);
  }
  for (const PeSection& s : moved) WritePeSectionHeader(head, s);

  unsigned char* optional = head.data() + pe.optionalOffset;
  if ((resources.characteristics & PE_SCN_INITIALIZED_DATA) != 0)
    WriteLe32(optional + PE_OPT_SIZE_OF_INITIALIZED_DATA, ReadLe32(optional + PE_OPT_SIZE_OF_INITIALIZED_DATA) - oldRawSize + resources.rawSize);
  WriteLe32(optional + PE_OPT_SIZE_OF_IMAGE, nextRva);
  WriteLe32(head.data() + pe.directoryOffset + 8 * PE_DIRECTORY_RESOURCES + 4, resources.virtualSize);
  WriteLe32(head.data() + pe.coffOffset + 4, timeStamp);
  PeChecksum checksum{pe.optionalOffset + PE_OPT_CHECKSUM};
  AddToPeChecksum(checksum, head.data(), head.size());
  AddToPeChecksum(checksum, out.middle, out.middleSize);
  AddToPeChecksum(checksum, out.tail.data(), out.tail.size());
  WriteLe32(optional + PE_OPT_CHECKSUM, FinishPeChecksum(checksum));
  return 0;
}
