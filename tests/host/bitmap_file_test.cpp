#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "package/bitmap_file.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The header fields the rule reads; the file is zeros up to size beyond them.
struct Bmp {
  uint32_t headerSize = 40;
  int32_t width = 2, height = 2;
  uint32_t bitCount = 24, compression = 0, imageSize = 0, colours = 0;
  uint32_t offset = 54;
  uint32_t size = 54 + 16;
};

void Put(Bytes& out, uint32_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

Bytes Build(const Bmp& b) {
  Bytes file(b.size < 64 ? 64 : b.size, 0);
  file[0] = 'B';
  file[1] = 'M';
  Put(file, 2, b.size, 4);
  Put(file, 10, b.offset, 4);
  Put(file, 14, b.headerSize, 4);
  if (b.headerSize == 12) {
    Put(file, 18, uint32_t(b.width), 2);
    Put(file, 20, uint32_t(b.height), 2);
    Put(file, 22, 1, 2);
    Put(file, 24, b.bitCount, 2);
  } else {
    Put(file, 18, uint32_t(b.width), 4);
    Put(file, 22, uint32_t(b.height), 4);
    Put(file, 26, 1, 2);
    Put(file, 28, b.bitCount, 2);
    Put(file, 30, b.compression, 4);
    Put(file, 34, b.imageSize, 4);
    Put(file, 46, b.colours, 4);
  }
  file.resize(b.size);
  return file;
}

// The rule lets through only files whose every byte CreateDIBitmap reads lies
// inside the data: the cases are those where arithmetic on the header fields
// could wrap or a table could be forgotten.
TEST(BitmapFitsData, AcceptsOnlyFilesWhoseHeaderTableAndPixelsFit) {
  auto with = [](auto change) {
    Bmp b;
    change(b);
    return b;
  };
  struct Case {
    const char* what;
    Bmp bmp;
    int fits;
  } cases[] = {
      {"2 x 2 at 24 bits", Bmp{}, 1},
      {"top-down rows", with([](Bmp& b) { b.height = -2; }), 1},
      {"one pixel byte short", with([](Bmp& b) { b.size -= 1; }), 0},
      {"width whose row size wraps 32 bits", with([](Bmp& b) { b.width = 0x7FFFFFFF, b.bitCount = 32; }), 0},
      {"rows whose total wraps 32 bits", with([](Bmp& b) { b.width = 0x4000, b.height = 0x40000; }), 0},
      {"the most negative height", with([](Bmp& b) { b.height = INT32_MIN; }), 0},
      {"no width", with([](Bmp& b) { b.width = 0; }), 0},
      {"no height", with([](Bmp& b) { b.height = 0; }), 0},
      {"two bits a pixel", with([](Bmp& b) { b.bitCount = 2; }), 0},
      {"an unknown compression", with([](Bmp& b) { b.compression = 4; }), 0},
      // A palette picture has its table of 2^bits entries before the pixels unless it names fewer.
      {"1-bit with its two colours", with([](Bmp& b) { b.bitCount = 1, b.offset = 62, b.size = 62 + 8; }), 1},
      {"1-bit with the pixels over its table", with([](Bmp& b) { b.bitCount = 1, b.offset = 58, b.size = 58 + 8; }), 0},
      {"8-bit naming 16 colours", with([](Bmp& b) { b.bitCount = 8, b.colours = 16, b.offset = 118, b.size = 118 + 8; }), 1},
      {"a colour count past any file", with([](Bmp& b) { b.bitCount = 8, b.colours = 0xFFFFFFFF; }), 0},
      // Bit-field masks follow a plain information header, but lie inside a larger one.
      {"bit fields after a plain header", with([](Bmp& b) { b.bitCount = 16, b.compression = 3, b.offset = 66, b.size = 66 + 8; }), 1},
      {"bit fields without room for the masks", with([](Bmp& b) { b.bitCount = 16, b.compression = 3, b.offset = 54, b.size = 54 + 8; }), 0},
      {"bit fields in a version 4 header",
       with([](Bmp& b) { b.headerSize = 108, b.bitCount = 16, b.compression = 3, b.offset = 122, b.size = 122 + 8; }), 1},
      // Run-length data says its own length.
      {"RLE8 within the file", with([](Bmp& b) { b.bitCount = 8, b.compression = 1, b.imageSize = 8, b.offset = 1078, b.size = 1078 + 8; }), 1},
      {"RLE8 longer than the file", with([](Bmp& b) { b.bitCount = 8, b.compression = 1, b.imageSize = 9, b.offset = 1078, b.size = 1078 + 8; }), 0},
      {"RLE8 without a length", with([](Bmp& b) { b.bitCount = 8, b.compression = 1, b.imageSize = 0, b.offset = 1078, b.size = 1078 + 8; }), 0},
      {"RLE8 at 4 bits", with([](Bmp& b) { b.bitCount = 4, b.compression = 1, b.imageSize = 8, b.offset = 118, b.size = 118 + 8; }), 0},
      {"a huge run length", with([](Bmp& b) { b.bitCount = 8, b.compression = 1, b.imageSize = 0xFFFFFFF0u, b.offset = 1078, b.size = 1078 + 8; }), 0},
      // The old core header: 16-bit sizes and a table of three-byte entries.
      {"core header at 8 bits", with([](Bmp& b) { b.headerSize = 12, b.bitCount = 8, b.offset = 26 + 768, b.size = 26 + 768 + 8; }), 1},
      {"core header, table cut", with([](Bmp& b) { b.headerSize = 12, b.bitCount = 8, b.offset = 26 + 767, b.size = 26 + 767 + 8; }), 0},
      // Headers that are none.
      {"header of 8 bytes", with([](Bmp& b) { b.headerSize = 8; }), 0},
      {"header between core and plain", with([](Bmp& b) { b.headerSize = 20; }), 0},
      {"header longer than the file", with([](Bmp& b) { b.headerSize = 0xFFFFFFF0u; }), 0},
      {"pixel offset that wraps", with([](Bmp& b) { b.offset = 0xFFFFFFF0u; }), 0},
  };
  for (const Case& c : cases) {
    const Bytes file = Build(c.bmp);
    EXPECT_EQ(BitmapFitsData(file.data(), uint32_t(file.size())), c.fits) << c.what;
  }
  // Too short for the two headers' first fields.
  const Bytes good = Build(Bmp{});
  for (uint32_t size : {0u, 14u, 25u}) EXPECT_EQ(BitmapFitsData(good.data(), size), 0) << size;
}

}  // namespace
