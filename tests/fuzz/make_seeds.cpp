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

// A 2 x 2 bitmap of 24 bits, as a banner entry holds it.
static std::string SmallBitmap() {
  auto le = [](std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
  };
  std::string bmp = "BM";
  le(bmp, 14 + 40 + 16, 4);
  le(bmp, 0, 4);
  le(bmp, 14 + 40, 4);
  for (uint32_t field : {40u, 2u, 2u}) le(bmp, field, 4);
  le(bmp, 1, 2);
  le(bmp, 24, 2);
  for (int i = 0; i < 6; ++i) le(bmp, 0, 4);
  bmp += std::string(16, '\x7f');
  return bmp;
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
  failed |= WriteSeed(dir + "/banner.ryp", {Entry(1, "KX_logo.bmp", SmallBitmap(), 0), Entry(1, "url.bmp", SmallBitmap(), 1)});
  return failed;
}
