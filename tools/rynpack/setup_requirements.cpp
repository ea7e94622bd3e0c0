#include "tools/rynpack/setup_requirements.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "package/entry_name.h"
#include "package/package_layout.h"
#include "system/ascii_case.h"
#include "package/bitmap_file.h"

namespace {

constexpr uint32_t PRODUCT_GROUP = 0;
constexpr uint32_t SETUP_UI_GROUP = 1;
constexpr uint32_t CONTROL_GROUP = 2;
constexpr char UNINSTALLER_ENTRY[] = "RYN_UI.EXE";
constexpr uint32_t VERSION_PART_LIMIT = 65535;
constexpr size_t ENGINE_TEXT_LIMIT = 255;  // the engine's texts and paths hold 255 characters
constexpr char PRODUCT_KEY_PREFIX[] = "HKLM\\Software\\";
constexpr char UNINSTALL_VALUE_PREFIX[] = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr char UNINSTALL_VALUE_SUFFIX[] = "\\UninstallString";

// The variables the script hands to the engine at start-up; a missing one
// ends the setup before its first page.
struct RequiredText {
  const char* name;
  const char* use;
};
constexpr RequiredText PRODUCT_TEXTS[] = {
    {"?Company", "the company, in the registry key and the uninstall entry"},
    {"?Desc", "the product name, in the caption and every page"},
    {"?DefLocation", "the default installation folder"},
    {"?DefGroup", "the default Start-menu group"},
    {"?MainEXE", "the program the finish page starts"},
    {"?WebSite", "the last line of the welcome page"},
};
constexpr const char* VERSION_PARTS[] = {"?Major", "?Minor", "?Build"};
constexpr const char* BANNER_ENTRIES[] = {"KX_logo.bmp", "url.bmp", "velk.bmp", "zentoquad.bmp"};

struct Entry {
  uint32_t group;
  std::string name;
  const unsigned char* data;
  uint32_t storedSize;
  uint32_t size;
  int method;
};

bool SameName(const std::string& a, const std::string& b) { return EqualsIgnoringCase(a.c_str(), b.c_str()) != 0; }

bool IsVariable(const Entry& e) { return !e.name.empty() && e.name[0] == '?'; }
bool IsShortcut(const Entry& e) {
  return StartsWithIgnoringCase(e.name.c_str(), "^PROG\\", 6) || StartsWithIgnoringCase(e.name.c_str(), "^DESK\\", 6);
}
bool IsFolderEntry(const Entry& e) {
  return !IsVariable(e) && !IsShortcut(e) && e.method == METHOD_STORED && e.size == 1 && e.data[0] == 0;
}
bool IsFileEntry(const Entry& e) { return !IsVariable(e) && !IsShortcut(e); }

// The text of a stored variable without its NUL.
std::string ValueOf(const Entry& e) {
  return e.size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(e.data), e.size - 1);
}

struct Checker {
  std::vector<Entry> entries;
  SetupProblem& problem;
};

const Entry* Find(const Checker& c, uint32_t group, const std::string& name) {
  for (const Entry& e : c.entries)
    if (e.group == group && SameName(e.name, name)) return &e;
  return nullptr;
}

int Fail(Checker& c, const Entry* at, std::string message) {
  c.problem.group = at != nullptr ? at->group : 0;
  c.problem.name = at != nullptr ? at->name : std::string();
  c.problem.message = std::move(message);
  return 1;
}

void ReadEntries(Checker& c, const unsigned char* base) {
  uint32_t count = ReadLe32(base + PH_ENTRY_COUNT);
  const unsigned char* record = base + ReadLe32(base + PH_DIRECTORY_OFFSET);
  for (uint32_t i = 0; i < count; ++i) {
    Entry e;
    e.group = ReadLe32(record + EH_GROUP);
    e.name.assign(reinterpret_cast<const char*>(record + EH_NAME), ReadLe16(record + EH_NAME_LENGTH) - 1);
    e.data = base + ReadLe32(record + EH_LOCAL_OFFSET) + ReadLe32(record + EH_HEADER_SIZE);
    e.storedSize = ReadLe32(record + EH_STORED_SIZE);
    e.size = ReadLe32(record + EH_UNCOMPRESSED_SIZE);
    e.method = static_cast<int>(ReadLe16(record + EH_METHOD));
    c.entries.push_back(std::move(e));
    record += ReadLe32(record + EH_HEADER_SIZE);
  }
}

bool Inflate(const Entry& e, std::vector<unsigned char>& out) {
  out.assign(e.data, e.data + e.storedSize);
  if (e.method == METHOD_STORED) return true;
  out.assign(e.size, 0);
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(e.data);
  z.avail_in = e.storedSize;
  z.next_out = out.data();
  z.avail_out = e.size;
  int rc = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return rc == Z_STREAM_END && z.total_out == e.size;
}

// Answers the variable in group, or null after failing when it is missing.
const Entry* RequireVariable(Checker& c, uint32_t group, const char* name, const char* use) {
  const Entry* e = Find(c, group, name);
  if (e == nullptr)
    Fail(c, nullptr, std::string("the setup needs the variable ") + name + " in group " + std::to_string(group) +
                         ": " + use);
  return e;
}

bool ParseNumber(const std::string& text, uint64_t limit, uint64_t& value) {
  if (text.empty() || text.size() > 10) return false;
  value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + uint64_t(ch - '0');
  }
  return value <= limit;
}

int CheckProduct(Checker& c, ProductVersion& version) {
  for (const RequiredText& t : PRODUCT_TEXTS) {
    const Entry* e = RequireVariable(c, PRODUCT_GROUP, t.name, t.use);
    if (e == nullptr) return 1;
    if (ValueOf(*e).empty()) return Fail(c, e, std::string(t.name) + " is empty; it is " + t.use);
  }
  version.productName = ValueOf(*Find(c, PRODUCT_GROUP, "?Desc"));
  version.company = ValueOf(*Find(c, PRODUCT_GROUP, "?Company"));
  // Both name registry keys of their own: a backslash would make two.
  for (const char* name : {"?Company", "?Desc"}) {
    const Entry* e = Find(c, PRODUCT_GROUP, name);
    if (ValueOf(*e).find('\\') != std::string::npos)
      return Fail(c, e, std::string(name) + " \"" + ValueOf(*e) + "\" holds a backslash, but it names a registry key");
  }
  uint16_t* parts[] = {&version.major, &version.minor, &version.build};
  for (int i = 0; i < 3; ++i) {
    const Entry* e = RequireVariable(c, PRODUCT_GROUP, VERSION_PARTS[i], "a part of the version");
    if (e == nullptr) return 1;
    uint64_t value = 0;
    if (!ParseNumber(ValueOf(*e), VERSION_PART_LIMIT, value))
      return Fail(c, e, std::string(VERSION_PARTS[i]) + " \"" + ValueOf(*e) +
                            "\" is not a number from 0 to 65535, as a part of a Windows file version must be");
    *parts[i] = static_cast<uint16_t>(value);
    version.versionText += (i == 0 ? "" : ".") + ValueOf(*e);
  }
  size_t productKey = std::strlen(PRODUCT_KEY_PREFIX) + version.company.size() + 1 + version.productName.size() + 1 +
                      version.versionText.size();
  size_t uninstallValue =
      std::strlen(UNINSTALL_VALUE_PREFIX) + version.productName.size() + std::strlen(UNINSTALL_VALUE_SUFFIX);
  if (std::max(productKey, uninstallValue) > ENGINE_TEXT_LIMIT)
    return Fail(c, Find(c, PRODUCT_GROUP, "?Desc"),
                "?Company, ?Desc and the version make registry paths of " + std::to_string(std::max(productKey, uninstallValue)) +
                    " characters, longer than the 255 the setup can write");
  return 0;
}

int CheckSetupUi(Checker& c) {
  std::string licence = DEFAULT_LICENCE_ENTRY;
  if (const Entry* named = Find(c, PRODUCT_GROUP, "?License")) {
    licence = ValueOf(*named);
    if (const char* why = DescribeBadFileName(licence.c_str()))
      return Fail(c, named, "?License \"" + licence + "\" is not a file name: it " + why);
  }
  const Entry* e = Find(c, SETUP_UI_GROUP, licence);
  if (e == nullptr || !IsFileEntry(*e))
    return Fail(c, nullptr, "the setup needs the licence text as the file \"" + licence +
                                "\" in group 1 (name it with ?License in group 0)");
  for (const char* banner : BANNER_ENTRIES) {
    const Entry* b = Find(c, SETUP_UI_GROUP, banner);
    if (b == nullptr) continue;
    std::vector<unsigned char> bytes;
    if (!IsFileEntry(*b) || !Inflate(*b, bytes) ||
        BitmapFitsData(bytes.data(), static_cast<uint32_t>(bytes.size())) == 0)
      return Fail(c, b, std::string("the banner ") + banner +
                            " is not a BMP file the setup can paint (1, 4, 8, 16, 24 or 32 bits, uncompressed or RLE)");
  }
  return 0;
}

// Answers the group a control variable names, -1 when it is absent and
// optional, -2 after failing.
int64_t ControlGroup(Checker& c, const char* name, bool required, const char* use) {
  const Entry* e = Find(c, CONTROL_GROUP, name);
  if (e == nullptr) {
    if (!required) return -1;
    RequireVariable(c, CONTROL_GROUP, name, use);
    return -2;
  }
  uint64_t value = 0;
  if (!ParseNumber(ValueOf(*e), GROUP_LIMIT - 1, value)) {
    Fail(c, e, std::string(name) + " \"" + ValueOf(*e) + "\" is not a group number");
    return -2;
  }
  return static_cast<int64_t>(value);
}

int CheckGroupKinds(Checker& c, int64_t group, bool (*fits)(const Entry&), const char* control, const char* what) {
  for (const Entry& e : c.entries)
    if (int64_t(e.group) == group && !fits(e))
      return Fail(c, &e, "group " + std::to_string(group) + " is the " + control + " group, so it may hold only " +
                             what + ", but \"" + e.name + "\" is not one");
  return 0;
}

bool IsCopied(const Entry& e) { return IsFileEntry(e) || SameName(e.name, "?Mode"); }

int CheckControl(Checker& c) {
  const Entry* uninstaller = Find(c, CONTROL_GROUP, UNINSTALLER_ENTRY);
  if (uninstaller == nullptr || !IsFileEntry(*uninstaller))
    return Fail(c, nullptr, "the setup needs the uninstaller as the file RYN_UI.EXE in group 2");
  int64_t first = ControlGroup(c, "?CopyFirst", true, "the first group of files to copy");
  if (first == -2) return 1;
  int64_t last = ControlGroup(c, "?CopyLast", true, "the last group of files to copy");
  if (last == -2) return 1;
  if (first > last)
    return Fail(c, Find(c, CONTROL_GROUP, "?CopyLast"), "?CopyLast is below ?CopyFirst, so no files would be copied");
  for (const Entry& e : c.entries)
    if (int64_t(e.group) >= first && int64_t(e.group) <= last && !IsCopied(e))
      return Fail(c, &e, "group " + std::to_string(e.group) +
                             " lies between ?CopyFirst and ?CopyLast, so it may hold only files and ?Mode, but \"" +
                             e.name + "\" is not a file");
  int64_t folders = ControlGroup(c, "?MakeFolders", false, "");
  if (folders == -2 || (folders >= 0 && CheckGroupKinds(c, folders, IsFolderEntry, "?MakeFolders", "folders") != 0))
    return 1;
  int64_t links = ControlGroup(c, "?MakeLinks", false, "");
  if (links == -2 || (links >= 0 && CheckGroupKinds(c, links, IsShortcut, "?MakeLinks", "shortcuts") != 0)) return 1;
  const Entry* main = Find(c, PRODUCT_GROUP, "?MainEXE");
  for (const Entry& e : c.entries)
    if (int64_t(e.group) >= first && int64_t(e.group) <= last && IsFileEntry(e) && SameName(e.name, ValueOf(*main)))
      return 0;
  return Fail(c, main, "?MainEXE \"" + ValueOf(*main) + "\" is not a file of the groups ?CopyFirst to ?CopyLast");
}

}  // namespace

int CheckSetupPackage(const unsigned char* base, size_t size, uint32_t codePage, ProductVersion& version,
                      SetupProblem& problem) {
  if (size < PACKAGE_HEADER_SIZE) return 1;
  Checker c{{}, problem};
  ReadEntries(c, base);
  version = ProductVersion();
  version.codePage = codePage;
  if (CheckProduct(c, version) != 0) return 1;
  if (CheckSetupUi(c) != 0) return 1;
  return CheckControl(c);
}
