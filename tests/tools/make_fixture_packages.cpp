// Writes the packages that the Windows tests embed as "RYP" resources: the
// packed sample product as it is, and variants of it with one thing changed.
#include <cstdio>
#include <string>
#include <vector>

#include "package/package_layout.h"
#include "tools/rynpack/package_writer.h"

using Bytes = std::vector<unsigned char>;

static bool ReadAll(const std::string& path, Bytes& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  unsigned char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.insert(out.end(), buffer, buffer + n);
  std::fclose(f);
  return out.size() >= PACKAGE_HEADER_SIZE;
}

static bool WriteAll(const std::string& path, const Bytes& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

// The directory record of the first deflated entry, and its local header.
static void SetFirstDeflatedMethod(Bytes& p, uint32_t method) {
  uint32_t rec = ReadLe32(p.data() + PH_DIRECTORY_OFFSET);
  for (uint32_t i = 0; i < ReadLe32(p.data() + PH_ENTRY_COUNT); ++i) {
    if (ReadLe16(p.data() + rec + EH_METHOD) == METHOD_DEFLATE) {
      WriteLe16(p.data() + rec + EH_METHOD, method);
      WriteLe16(p.data() + ReadLe32(p.data() + rec + EH_LOCAL_OFFSET) + EH_METHOD, method);
      return;
    }
    rec += ReadLe32(p.data() + rec + EH_HEADER_SIZE);
  }
}

static Bytes Pattern(size_t size, uint32_t seed) {
  Bytes out(size);
  uint32_t x = seed | 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<unsigned char>((x >> 16) % 7 == 0 ? 'a' + (x >> 8) % 26 : "setup "[i % 6]);
  }
  return out;
}

// Entries whose data starts or ends at 65,536-byte boundaries, and one
// deflated entry of more than a megabyte.
static Bytes BoundaryPackage() {
  std::vector<PackEntry> entries;
  auto add = [&](const char* name, Bytes content, int method) {
    PackEntry e;
    e.group = 10;
    e.name = name;
    e.method = method;
    e.content = std::move(content);
    entries.push_back(std::move(e));
  };
  size_t first = 65536 - PACKAGE_HEADER_SIZE - ENTRY_FIXED_SIZE - 2;  // data ends at offset 65536
  add("a", Pattern(first, 1), 0);
  add("b", Pattern(65536 - ENTRY_FIXED_SIZE - 2, 2), 0);               // and the next at 131072
  add("big", Pattern(1500000, 3), 1);
  add("c", Pattern(65536, 4), 0);
  CompressEntries(entries, 0);
  return LayOutPackage(entries);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_fixture_packages SAMPLE.ryp DIR\n");
    return 2;
  }
  Bytes sample;
  if (!ReadAll(argv[1], sample)) {
    std::fprintf(stderr, "make_fixture_packages: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string dir = argv[2];
  Bytes version0 = sample, version2 = sample, magic = sample, method2 = sample, flipped = sample, reserved = sample;
  WriteLe16(version0.data() + PH_VERSION, 0);
  WriteLe16(version2.data() + PH_VERSION, 2);
  magic[4] = 's';  // "_RynSetup!" with one letter's case changed
  SetFirstDeflatedMethod(method2, 2);
  UpdatePackageCrc(method2);
  flipped[PACKAGE_HEADER_SIZE + ENTRY_FIXED_SIZE + 4] ^= 0x01;  // inside the first entry's data
  WriteLe16(reserved.data() + PH_RESERVED, 0xBEEF);
  std::vector<std::pair<const char*, Bytes>> outputs = {
      {"sample.ryp", sample},     {"version0.ryp", version0}, {"version2.ryp", version2},
      {"magic.ryp", magic},       {"method2.ryp", method2},   {"flipped.ryp", flipped},
      {"reserved.ryp", reserved}, {"empty.ryp", LayOutPackage({})}, {"boundary.ryp", BoundaryPackage()},
  };
  for (const auto& [name, bytes] : outputs)
    if (!WriteAll(dir + "/" + name, bytes)) {
      std::fprintf(stderr, "make_fixture_packages: cannot write %s/%s\n", dir.c_str(), name);
      return 1;
    }
  return 0;
}
