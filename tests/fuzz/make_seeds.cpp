// Writes a few small, sound packages into a folder as the fuzzer's first corpus.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/rynpack/package_writer.h"

static PackEntry Entry(uint32_t group, const char* name, const std::string& text, int method) {
  PackEntry e;
  e.group = group;
  e.name = name;
  e.method = method;
  e.content = TextContent(text);
  return e;
}

static int WriteSeed(const std::string& path, std::vector<PackEntry> entries) {
  if (CompressEntries(entries, 1) != 0) return 1;
  std::vector<unsigned char> bytes = LayOutPackage(entries);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 1;
  size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
  return (std::fclose(f) == 0 && written == bytes.size()) ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  std::string text(3000, 'a');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + (i * 7) % 26);
  int failed = WriteSeed(dir + "/empty.ryp", {});
  failed |= WriteSeed(dir + "/variables.ryp", {Entry(0, "?Date", "30 Dec 2009", 0), Entry(2, "?CopyFirst", "10", 0)});
  failed |= WriteSeed(dir + "/files.ryp", {Entry(2, "?CopyFirst", "10", 0), Entry(10, "Help\\a.txt", text, 1),
                                           Entry(10, "b.txt", "short", 1), Entry(21, "^PROG\\X", "a.exe /x", 0)});
  return failed;
}
