#include "tools/rynpack/setup_program.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "package/package_layout.h"
#include "tools/rynpack/code_page.h"
#include "tools/rynpack/pe_resources.h"

namespace {

constexpr uint32_t FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD;
constexpr uint32_t FIXED_FILE_INFO_VERSION = 0x00010000;
constexpr uint32_t VERSION_FLAGS_MASK = 0x3F;
constexpr uint32_t VOS_NT_WINDOWS32_VALUE = 0x00040004;
constexpr uint32_t VFT_APP_VALUE = 1;
constexpr uint32_t ICON_DIR_SIZE = 6;
constexpr uint32_t ICON_FILE_ENTRY_SIZE = 16;
constexpr uint32_t ICON_GROUP_ENTRY_SIZE = 14;

void Pad4(std::vector<unsigned char>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

void AppendLe16(std::vector<unsigned char>& out, uint32_t v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

void AppendLe32(std::vector<unsigned char>& out, uint32_t v) {
  AppendLe16(out, v & 0xFFFF);
  AppendLe16(out, v >> 16);
}

void AppendWide(std::vector<unsigned char>& out, const std::u16string& text) {
  for (char16_t c : text) AppendLe16(out, c);
  AppendLe16(out, 0);
}

std::u16string Ascii(const char* text) {
  std::u16string wide;
  for (; *text != '\0'; ++text) wide.push_back(static_cast<char16_t>(*text));
  return wide;
}

// A version block: length, value length, type, key; its value and children
// follow, each on a 4-byte boundary. Answers where the block starts.
size_t StartBlock(std::vector<unsigned char>& out, const char* key, uint32_t valueLength, uint32_t type) {
  Pad4(out);
  size_t start = out.size();
  AppendLe16(out, 0);
  AppendLe16(out, valueLength);
  AppendLe16(out, type);
  AppendWide(out, Ascii(key));
  Pad4(out);
  return start;
}

void EndBlock(std::vector<unsigned char>& out, size_t start) {
  WriteLe16(out.data() + start, static_cast<uint32_t>(out.size() - start));
}

void AppendString(std::vector<unsigned char>& out, const char* key, const std::u16string& value) {
  size_t start = StartBlock(out, key, static_cast<uint32_t>(value.size() + 1), 1);
  AppendWide(out, value);
  EndBlock(out, start);
}

void AppendFixedInfo(std::vector<unsigned char>& out, const ProductVersion& v) {
  uint32_t high = uint32_t(v.major) << 16 | v.minor, low = uint32_t(v.build) << 16;
  for (uint32_t field : {FIXED_FILE_INFO_SIGNATURE, FIXED_FILE_INFO_VERSION, high, low, high, low, VERSION_FLAGS_MASK,
                         0u, VOS_NT_WINDOWS32_VALUE, VFT_APP_VALUE, 0u, 0u, 0u})
    AppendLe32(out, field);
}

std::vector<unsigned char> MakeIconGroup(const std::vector<unsigned char>& ico, const std::vector<uint32_t>& ids) {
  std::vector<unsigned char> group(ico.begin(), ico.begin() + ICON_DIR_SIZE);
  for (size_t i = 0; i < ids.size(); ++i) {
    const unsigned char* e = ico.data() + ICON_DIR_SIZE + ICON_FILE_ENTRY_SIZE * i;
    group.insert(group.end(), e, e + 12);  // size, colours, planes, bit count, bytes
    AppendLe16(group, ids[i]);
  }
  return group;
}

// Removes the engine's icon group with the icons only it uses, and answers
// free icon ids for the vendor's images.
std::vector<uint32_t> ReplaceIconGroup(std::vector<ResourceItem>& items, uint32_t count) {
  std::set<uint32_t> old;
  for (const ResourceItem& item : items)
    if (item.type.text.empty() && item.type.id == RT_GROUP_ICON_ID && item.name.text.empty() &&
        item.name.id == SETUP_ICON_GROUP_ID && item.size >= ICON_DIR_SIZE) {
      uint32_t entries = ReadLe16(item.data + 4);
      for (uint32_t i = 0; i < entries && ICON_DIR_SIZE + ICON_GROUP_ENTRY_SIZE * (i + 1) <= item.size; ++i)
        old.insert(ReadLe16(item.data + ICON_DIR_SIZE + ICON_GROUP_ENTRY_SIZE * i + 12));
    }
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](const ResourceItem& item) {
                               if (!item.type.text.empty() || !item.name.text.empty()) return false;
                               if (item.type.id == RT_GROUP_ICON_ID) return item.name.id == SETUP_ICON_GROUP_ID;
                               return item.type.id == RT_ICON_ID && old.count(item.name.id) != 0;
                             }),
              items.end());
  std::set<uint32_t> used;
  for (const ResourceItem& item : items)
    if (item.type.text.empty() && item.type.id == RT_ICON_ID && item.name.text.empty()) used.insert(item.name.id);
  std::vector<uint32_t> ids;
  for (uint32_t id = 1; ids.size() < count; ++id)
    if (used.count(id) == 0) ids.push_back(id);
  return ids;
}

ResourceItem MakeItem(ResourceKey type, uint32_t id, const std::vector<unsigned char>& data) {
  ResourceItem item;
  item.type = std::move(type);
  item.name = ResourceId(id);
  item.language = SETUP_LANGUAGE;
  item.data = data.data();
  item.size = data.size();
  return item;
}

}  // namespace

std::vector<unsigned char> MakeVersionResource(const ProductVersion& v) {
  std::vector<unsigned char> out;
  size_t root = StartBlock(out, "VS_VERSION_INFO", 52, 0);
  AppendFixedInfo(out, v);
  size_t strings = StartBlock(out, "StringFileInfo", 0, 1);
  char tableKey[9];
  std::snprintf(tableKey, sizeof tableKey, "%04X%04X", unsigned(SETUP_LANGUAGE), unsigned(v.codePage & 0xFFFF));
  size_t table = StartBlock(out, tableKey, 0, 1);
  std::u16string name = DecodeCodePage(v.productName, v.codePage);
  std::u16string version = DecodeCodePage(v.versionText, v.codePage);
  AppendString(out, "CompanyName", DecodeCodePage(v.company, v.codePage));
  AppendString(out, "FileDescription", name + u" Setup");
  AppendString(out, "FileVersion", version);
  AppendString(out, "ProductName", name);
  AppendString(out, "ProductVersion", version);
  EndBlock(out, table);
  EndBlock(out, strings);
  size_t vars = StartBlock(out, "VarFileInfo", 0, 1);
  size_t translation = StartBlock(out, "Translation", 4, 0);
  AppendLe16(out, SETUP_LANGUAGE);
  AppendLe16(out, v.codePage & 0xFFFF);
  EndBlock(out, translation);
  EndBlock(out, vars);
  EndBlock(out, root);
  return out;
}

std::string DescribeBadIconFile(const std::vector<unsigned char>& ico) {
  if (ico.size() < ICON_DIR_SIZE || ReadLe16(ico.data()) != 0 || ReadLe16(ico.data() + 2) != 1)
    return "is not an icon file (.ico)";
  uint32_t count = ReadLe16(ico.data() + 4);
  if (count == 0) return "holds no images";
  if (ICON_DIR_SIZE + uint64_t(ICON_FILE_ENTRY_SIZE) * count > ico.size()) return "is cut short in its directory";
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* e = ico.data() + ICON_DIR_SIZE + ICON_FILE_ENTRY_SIZE * i;
    uint64_t size = ReadLe32(e + 8), offset = ReadLe32(e + 12);
    if (size == 0 || offset + size > ico.size()) return "has image " + std::to_string(i + 1) + " outside the file";
  }
  return "";
}

int MakeSetupProgram(const std::vector<unsigned char>& engine, const std::vector<unsigned char>& package,
                     const ProductVersion& version, const std::vector<unsigned char>& icon, uint32_t timeStamp,
                     PeParts& out, std::string& error) {
  std::vector<ResourceItem> items;
  if (ReadPeResources(engine, items, error) != 0) return 1;
  ResourceKey packageType = ResourceName("RYP");
  for (const ResourceItem& item : items)
    if (IsSameResourceKey(item.type, packageType)) {
      error = "the engine already carries a package";
      return 1;
    }
  items.erase(std::remove_if(items.begin(), items.end(),
                             [](const ResourceItem& item) {
                               return item.type.text.empty() && item.type.id == RT_VERSION_ID;
                             }),
              items.end());
  std::vector<unsigned char> versionData = MakeVersionResource(version);
  items.push_back(MakeItem(ResourceId(RT_VERSION_ID), 1, versionData));
  items.push_back(MakeItem(packageType, SETUP_PACKAGE_RESOURCE_ID, package));
  items.back().inPlace = true;

  std::vector<std::vector<unsigned char>> images;
  std::vector<unsigned char> group;
  if (!icon.empty()) {
    if (!DescribeBadIconFile(icon).empty()) {
      error = "the icon file is not usable";
      return 1;
    }
    uint32_t count = ReadLe16(icon.data() + 4);
    std::vector<uint32_t> ids = ReplaceIconGroup(items, count);
    for (uint32_t i = 0; i < count; ++i) {
      const unsigned char* e = icon.data() + ICON_DIR_SIZE + ICON_FILE_ENTRY_SIZE * i;
      const unsigned char* image = icon.data() + ReadLe32(e + 12);
      images.emplace_back(image, image + ReadLe32(e + 8));
    }
    group = MakeIconGroup(icon, ids);
    for (uint32_t i = 0; i < count; ++i) items.push_back(MakeItem(ResourceId(RT_ICON_ID), ids[i], images[i]));
    items.push_back(MakeItem(ResourceId(RT_GROUP_ICON_ID), SETUP_ICON_GROUP_ID, group));
  }
  return WritePeResources(engine, items, timeStamp, out, error);
}
