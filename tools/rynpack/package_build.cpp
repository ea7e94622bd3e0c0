#include "tools/rynpack/package_build.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "package/entry_name.h"
#include "package/package_layout.h"
#include "system/ascii_case.h"
#include "tools/rynpack/code_page.h"
#include "tools/rynpack/host_files.h"
#include "tools/rynpack/package_check.h"

namespace {

constexpr char PROGRAMS_PREFIX[] = "^PROG\\";
constexpr char DESKTOP_PREFIX[] = "^DESK\\";
constexpr size_t SHORTCUT_PREFIX_LENGTH = 6;

bool HasPrefixIgnoringCase(const std::string& text, const char* prefix) {
  return text.size() >= SHORTCUT_PREFIX_LENGTH && StartsWithIgnoringCase(text.c_str(), prefix, SHORTCUT_PREFIX_LENGTH);
}

// The name as the engine compares it: A to Z folded, every other byte as it is.
std::string FoldedName(std::string text) {
  for (char& c : text) c = FoldAsciiCase(c);
  return text;
}

bool IsControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

const char* KindWord(ManifestKind kind) {
  switch (kind) {
    case ManifestKind::Variable:
    case ManifestKind::VariableFile: return "variable";
    case ManifestKind::Folder: return "folder";
    case ManifestKind::Shortcut: return "shortcut";
    default: return "file";
  }
}

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

struct Collector {
  const Manifest& manifest;
  std::vector<PackEntry>& entries;
  std::vector<EntrySource>& sources;
  Diagnostic& error;
  // Every name so far by group and lower-cased A to Z, so that a second name
  // that differs only in case is reported with the line of the first.
  std::map<std::pair<uint32_t, std::string>, int> lineOfName;
};

int FailAt(Collector& c, int line, std::string message) {
  c.error.file = c.manifest.path;
  c.error.line = line;
  c.error.message = std::move(message);
  return 1;
}

// Writes a UTF-8 text of the manifest (or a file it names) in the package's
// code page, where the engine reads it; answers 0, or 1 naming the line.
int ToCodePage(Collector& c, int line, const std::string& what, const std::string& utf8, std::string& out) {
  std::string why, converted;
  if (ConvertUtf8ToCodePage(utf8, c.manifest.settings.codePage, converted, why) != 0)
    return FailAt(c, line, what + " " + why);
  out = std::move(converted);
  return 0;
}

int AddEntry(Collector& c, const ManifestItem& item, std::string name, std::vector<unsigned char> content,
             uint64_t fileTime, std::string sourcePath) {
  std::string why = DescribeBadEntryName(item.kind, name);
  if (!why.empty()) return FailAt(c, item.line, why);
  auto key = std::make_pair(item.group, FoldedName(name));
  auto [it, added] = c.lineOfName.emplace(key, item.line);
  if (!added)
    return FailAt(c, item.line, Quote(name) + " is already in group " + std::to_string(item.group) + " (line " +
                                 std::to_string(it->second) + "); names in a group must differ in more than letter case");
  PackEntry e;
  e.group = item.group;
  e.name = std::move(name);
  e.method = item.method;
  e.level = item.level;
  e.fileTime = fileTime;
  e.content = std::move(content);
  e.line = item.line;
  c.entries.push_back(std::move(e));
  c.sources.push_back(EntrySource{item.line, std::move(sourcePath)});
  return 0;
}

std::string DescribeTooLarge(const std::string& path, uint64_t size) {
  return "file " + path + " is too large (" + std::to_string(size) + " bytes; an entry holds at most 4294967295)";
}

int FailTooLarge(Collector& c, int line, const std::string& path, uint64_t size) {
  return FailAt(c, line, DescribeTooLarge(path, size));
}

// Reads a source file that will become one entry, refusing what 32-bit sizes cannot hold.
int ReadSource(Collector& c, int line, const std::string& path, std::vector<unsigned char>& bytes, uint64_t& fileTime) {
  FileFacts facts;
  if (ReadFileFacts(path, facts) != 0) return FailAt(c, line, "file " + path + " does not exist");
  if (!facts.isRegular) return FailAt(c, line, path + " is not a file");
  if (facts.size > ENTRY_SIZE_LIMIT) return FailTooLarge(c, line, path, facts.size);
  std::string why;
  if (ReadWholeFile(path, bytes, why) != 0) return FailAt(c, line, why);
  if (bytes.size() > ENTRY_SIZE_LIMIT) return FailTooLarge(c, line, path, bytes.size());
  fileTime = facts.fileTime;
  return 0;
}

int CollectVariableFile(Collector& c, const ManifestItem& item) {
  std::string path = JoinPath(c.manifest.folder, item.value);
  std::vector<unsigned char> bytes;
  uint64_t fileTime = 0;
  if (ReadSource(c, item.line, path, bytes, fileTime) != 0) return 1;
  std::string text(bytes.begin(), bytes.end());
  // An editor's byte order mark is no part of the text.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  if (ToCodePage(c, item.line, "variable " + item.name + ": file " + path, text, text) != 0) return 1;
  std::string why = DescribeBadText(text, true);
  if (!why.empty()) return FailAt(c, item.line, "variable " + item.name + ": file " + path + " is not text: " + why);
  // A variable's size counts its NUL as well.
  if (text.size() >= ENTRY_SIZE_LIMIT) return FailAt(c, item.line, "file " + path + " is too large for a variable");
  return AddEntry(c, item, item.name, TextContent(text), 0, path);
}

// Adds a file entry whose content is read when it is packed, so that the
// packer never holds more files than its threads are working on.
int AddFileEntry(Collector& c, const ManifestItem& item, std::string name, const std::string& path) {
  FileFacts facts;
  if (ReadFileFacts(path, facts) != 0) return FailAt(c, item.line, "file " + path + " does not exist");
  if (!facts.isRegular) return FailAt(c, item.line, path + " is not a file");
  if (facts.size > ENTRY_SIZE_LIMIT) return FailTooLarge(c, item.line, path, facts.size);
  if (AddEntry(c, item, std::move(name), {}, facts.fileTime, path) != 0) return 1;
  c.entries.back().sourcePath = path;
  c.entries.back().sourceSize = facts.size;
  return 0;
}

int CollectFile(Collector& c, const ManifestItem& item) {
  return AddFileEntry(c, item, item.name, JoinPath(c.manifest.folder, item.value));
}

int CollectFolderTree(Collector& c, const ManifestItem& item) {
  std::string folder = JoinPath(c.manifest.folder, item.value);
  std::vector<std::string> relative;
  std::string why;
  if (ListFilesBelow(folder, relative, why) != 0) return FailAt(c, item.line, why);
  if (relative.empty()) return FailAt(c, item.line, "folder " + folder + " holds no files");
  std::vector<std::pair<std::string, std::string>> named;  // entry name, relative path
  for (const std::string& rel : relative) {
    // On Windows a backslash cannot be part of a file name; elsewhere it can,
    // and would turn into a folder separator inside the package.
    if (rel.find('\\') != std::string::npos)
      return FailAt(c, item.line, "file " + JoinPath(folder, rel) + " has a backslash in its name");
    std::string name;
    if (ToCodePage(c, item.line, "file " + JoinPath(folder, rel), item.name + rel, name) != 0) return 1;
    std::replace(name.begin(), name.end(), '/', '\\');
    named.emplace_back(std::move(name), rel);
  }
  // The listing order of a folder depends on the file system; the package must not.
  std::sort(named.begin(), named.end());
  for (auto& [name, rel] : named)
    if (AddFileEntry(c, item, name, JoinPath(folder, rel)) != 0) return 1;
  return 0;
}

int CollectShortcut(Collector& c, const ManifestItem& item) {
  std::string why = DescribeBadText(item.value, false);
  if (!why.empty()) return FailAt(c, item.line, "shortcut " + item.name + ": the target is not text: " + why);
  // The engine takes the target up to the first space, the arguments after it.
  std::string target = item.value.substr(0, item.value.find(' '));
  if (const char* bad = DescribeBadFileName(target.c_str()))
    return FailAt(c, item.line, "shortcut " + item.name + ": target " + Quote(target) + " " + bad);
  return AddEntry(c, item, item.name, TextContent(item.value), 0, "");
}

int CollectItem(Collector& c, const ManifestItem& written) {
  // Names and texts go into the package in its code page; a files prefix is
  // converted with each file's name.
  ManifestItem item = written;
  if (item.kind != ManifestKind::Files &&
      ToCodePage(c, item.line, std::string(KindWord(item.kind)) + " name \"" + written.name + "\"", written.name,
                 item.name) != 0)
    return 1;
  if ((item.kind == ManifestKind::Variable || item.kind == ManifestKind::Shortcut) &&
      ToCodePage(c, item.line, std::string(KindWord(item.kind)) + " " + written.name + ": the value", written.value,
                 item.value) != 0)
    return 1;
  // A bad name is reported before its source is looked for: it is the
  // clearer of the two mistakes and needs no file system.
  if (item.kind != ManifestKind::Files) {
    std::string why = DescribeBadEntryName(item.kind, item.name);
    if (!why.empty()) return FailAt(c, item.line, why);
  }
  switch (item.kind) {
    case ManifestKind::Variable: {
      std::string why = DescribeBadText(item.value, false);
      if (!why.empty()) return FailAt(c, item.line, "variable " + item.name + " is not text: " + why);
      return AddEntry(c, item, item.name, TextContent(item.value), 0, "");
    }
    case ManifestKind::VariableFile: return CollectVariableFile(c, item);
    case ManifestKind::File: return CollectFile(c, item);
    case ManifestKind::Files: return CollectFolderTree(c, item);
    case ManifestKind::Folder: return AddEntry(c, item, item.name, {0}, 0, "");
    case ManifestKind::Shortcut: return CollectShortcut(c, item);
  }
  return FailAt(c, item.line, "unknown entry kind");
}

// The packing of collected entries: workers read and compress them in
// parallel, the caller's thread appends them in manifest order and drops each
// one's data as soon as it is in the package. A worker starts an entry only
// within a window ahead of the writer, so memory follows the threads' work,
// not the number of files; the entry the writer waits for may always start.
struct Packer {
  std::vector<PackEntry>& entries;
  std::mutex lock;
  std::condition_variable changed;
  size_t next = 0;      // the next entry a worker takes
  size_t written = 0;   // entries appended so far
  size_t window = 0;    // entries a worker may run ahead of the writer
  uint64_t budget = 0;  // bytes of content in flight beyond the entry the writer waits for
  uint64_t inFlight = 0;
  std::vector<char> done;
  std::vector<uint64_t> charged;  // the bytes each started entry counts in inFlight
  bool failed = false;
  Diagnostic error;
};

constexpr size_t WINDOW_PER_THREAD = 8;
constexpr uint64_t BUDGET_PER_THREAD = 16ull << 20;

bool MayStart(const Packer& p, size_t i, uint64_t bytes) {
  return p.failed || i == p.written || (i < p.written + p.window && p.inFlight + bytes <= p.budget);
}

std::string ReadEntryContent(PackEntry& e) {
  std::string why;
  if (ReadWholeFile(e.sourcePath, e.content, why) != 0) return why;
  if (e.content.size() > ENTRY_SIZE_LIMIT) return DescribeTooLarge(e.sourcePath, e.content.size());
  return "";
}

void PackEntries(Packer& p) {
  for (;;) {
    size_t i;
    uint64_t bytes;
    {
      std::unique_lock<std::mutex> hold(p.lock);
      if (p.failed || p.next >= p.entries.size()) return;
      i = p.next++;
      bytes = p.entries[i].sourceSize + p.entries[i].content.size();
      p.changed.wait(hold, [&] { return MayStart(p, i, bytes); });
      if (p.failed) return;
      p.inFlight += bytes;
      p.charged[i] = bytes;
    }
    PackEntry& e = p.entries[i];
    std::string why = e.sourcePath.empty() ? "" : ReadEntryContent(e);
    if (why.empty() && CompressEntry(e) != 0) why = "compression failed";
    std::vector<unsigned char>().swap(e.content);
    std::lock_guard<std::mutex> hold(p.lock);
    if (!why.empty() && !p.failed) {
      p.failed = true;
      p.error.line = e.line;
      p.error.message = why;
    }
    p.done[i] = 1;
    p.changed.notify_all();
  }
}

// Appends the entries as they are done; answers 0, or 1 with p.error set.
int WritePackedEntries(Packer& p, std::vector<unsigned char>& package, std::vector<uint32_t>& offsets,
                       const PackProgress& progress) {
  uint64_t bytes = 0, directory = 0;
  for (size_t i = 0; i < p.entries.size(); ++i) {
    std::unique_lock<std::mutex> hold(p.lock);
    p.changed.wait(hold, [&] { return p.failed || p.done[i] != 0; });
    if (p.failed) return 1;
    hold.unlock();
    PackEntry& e = p.entries[i];
    uint64_t record = uint64_t(ENTRY_FIXED_SIZE) + e.name.size() + 1;
    directory += record;
    if (package.size() + record + e.stored.size() + directory > ENTRY_SIZE_LIMIT) {
      hold.lock();
      p.failed = true;
      p.error.line = 0;
      p.error.message = "the package would be more than 4294967295 bytes, the most a package holds";
      p.changed.notify_all();
      return 1;
    }
    offsets.push_back(static_cast<uint32_t>(package.size()));
    AppendEntry(package, e);
    bytes += e.size;
    std::vector<unsigned char>().swap(e.stored);
    hold.lock();
    p.inFlight -= p.charged[i];
    p.written = i + 1;
    p.changed.notify_all();
    hold.unlock();
    if (progress) progress(uint32_t(i + 1), uint32_t(p.entries.size()), bytes);
  }
  return 0;
}

}  // namespace

std::string DescribeBadEntryName(ManifestKind kind, const std::string& name) {
  std::string what = std::string(KindWord(kind)) + " name " + Quote(name);
  if (name.empty()) return std::string(KindWord(kind)) + " name is empty";
  if (name.size() > NAME_LENGTH_LIMIT) return what + " is longer than 65534 bytes";
  if (kind == ManifestKind::Variable || kind == ManifestKind::VariableFile) {
    if (name[0] != '?') return what + " does not start with \"?\"";
    if (name.size() == 1) return what + " has nothing after the \"?\"";
    for (unsigned char ch : name)
      if (IsControlByte(ch)) return what + " has a control character";
    return "";
  }
  if (kind == ManifestKind::Shortcut) {
    if (!HasPrefixIgnoringCase(name, PROGRAMS_PREFIX) && !HasPrefixIgnoringCase(name, DESKTOP_PREFIX))
      return what + " does not start with ^PROG\\ or ^DESK\\";
    std::string path = name.substr(SHORTCUT_PREFIX_LENGTH);
    if (const char* why = DescribeBadFileName(path.c_str())) return what + ": the path after the prefix " + why;
    return "";
  }
  if (const char* why = DescribeBadFileName(name.c_str())) return what + " " + why;
  return "";
}

std::string DescribeBadText(const std::string& bytes, bool allowLineBreaks) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(bytes[i]);
    if (!IsControlByte(ch) || ch == '\t' || (allowLineBreaks && (ch == '\r' || ch == '\n'))) continue;
    if (ch == 0) return "a NUL byte at offset " + std::to_string(i);
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", ch);
    return std::string("control byte ") + hex + " at offset " + std::to_string(i);
  }
  return "";
}

int CollectEntries(const Manifest& manifest, std::vector<PackEntry>& entries, std::vector<EntrySource>& sources,
                   Diagnostic& error) {
  entries.clear();
  sources.clear();
  Collector c{manifest, entries, sources, error, {}};
  for (const ManifestItem& item : manifest.items)
    if (CollectItem(c, item) != 0) return 1;
  return 0;
}

int AssemblePackage(std::vector<PackEntry>& entries, unsigned threads, std::vector<unsigned char>& package,
                    Diagnostic& error, const PackProgress& progress) {
  error.line = 0;
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads = std::min<unsigned>(threads, static_cast<unsigned>(std::max<size_t>(1, entries.size())));
  Packer p{entries, {}, {}, 0, 0, WINDOW_PER_THREAD * threads, BUDGET_PER_THREAD * threads, 0, {}, {}, false, {}};
  p.done.assign(entries.size(), 0);
  p.charged.assign(entries.size(), 0);
  // Sized once for the worst case (nothing compresses), so that the package
  // is never copied as it grows; pages never written are never touched.
  uint64_t bound = PACKAGE_HEADER_SIZE;
  for (const PackEntry& e : entries) {
    uint64_t content = e.sourceSize + e.content.size();
    bound += 2 * (ENTRY_FIXED_SIZE + e.name.size() + 1) + content + content / 1000 + 64;
  }
  package.clear();
  package.reserve(static_cast<size_t>(std::min<uint64_t>(bound, ENTRY_SIZE_LIMIT)));
  package.assign(PACKAGE_HEADER_SIZE, 0);
  std::vector<uint32_t> offsets;
  offsets.reserve(entries.size());
  int rc;
  {
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back([&p] { PackEntries(p); });
    rc = WritePackedEntries(p, package, offsets, progress);
    for (auto& t : pool) t.join();
  }
  if (rc != 0 || p.failed) {
    error.line = p.error.line;
    error.message = p.error.message;
    package.clear();
    return 1;
  }
  FinishPackage(package, offsets);
  // A package that breaks a rule would be our own fault; never write one.
  PackageProblem problem;
  if (CheckPackageRules(package.data(), package.size(), problem) != 0) {
    error.message = "internal error: the laid-out package breaks a rule: " + problem.message;
    return 1;
  }
  return 0;
}

int BuildPackageFromManifest(const std::string& manifestPath, unsigned threads, std::vector<unsigned char>& package,
                             std::vector<EntrySource>& sources, Diagnostic& error) {
  Manifest manifest;
  if (ReadManifest(manifestPath, manifest, error) != 0) return 1;
  std::vector<PackEntry> entries;
  if (CollectEntries(manifest, entries, sources, error) != 0) return 1;
  error.file = manifestPath;
  return AssemblePackage(entries, threads, package, error);
}
