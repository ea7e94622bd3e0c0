#pragma once
// BMP files built in memory for the banner tests: whole files as a package
// entry holds them, with the header fields at their usual offsets.
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/win/test_packages.h"

constexpr uint32_t BMP_OFFSET_FIELD = 10;  // pixel offset in the file header
constexpr uint32_t BMP_INFO_SIZE_FIELD = 14;
constexpr uint32_t BMP_CLR_USED_FIELD = 46;

inline void PutLe(Bytes& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

inline void SetLe32(Bytes& file, uint32_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A bottom-up 24-bit BMP whose pixel (x, y), counted from the top, has colour(x, y) (0xRRGGBB).
inline Bytes MakeBmp24(int width, int height, const std::function<uint32_t(int, int)>& colour) {
  const uint32_t rowBytes = (uint32_t(width) * 3 + 3) / 4 * 4;
  const uint32_t pixelBytes = rowBytes * uint32_t(height);
  Bytes file;
  file.push_back('B');
  file.push_back('M');
  PutLe(file, 54 + pixelBytes, 4);
  PutLe(file, 0, 4);
  PutLe(file, 54, 4);
  PutLe(file, 40, 4);
  PutLe(file, uint32_t(width), 4);
  PutLe(file, uint32_t(height), 4);
  PutLe(file, 1, 2);
  PutLe(file, 24, 2);
  for (int i = 0; i < 6; ++i) PutLe(file, 0, 4);
  for (int row = height - 1; row >= 0; --row) {
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colour(x, row);
      file.push_back(static_cast<unsigned char>(c));
      file.push_back(static_cast<unsigned char>(c >> 8));
      file.push_back(static_cast<unsigned char>(c >> 16));
    }
    for (uint32_t pad = uint32_t(width) * 3; pad < rowBytes; ++pad) file.push_back(0);
  }
  return file;
}

inline Bytes MakeSolidBmp24(int width, int height, uint32_t rgb) {
  return MakeBmp24(width, height, [rgb](int, int) { return rgb; });
}

// A bottom-up 8-bit palette BMP of one colour, with a 256-entry colour table.
inline Bytes MakeSolidBmp8(int width, int height, uint32_t rgb) {
  const uint32_t rowBytes = (uint32_t(width) + 3) / 4 * 4;
  const uint32_t offset = 54 + 256 * 4;
  Bytes file;
  file.push_back('B');
  file.push_back('M');
  PutLe(file, offset + rowBytes * uint32_t(height), 4);
  PutLe(file, 0, 4);
  PutLe(file, offset, 4);
  PutLe(file, 40, 4);
  PutLe(file, uint32_t(width), 4);
  PutLe(file, uint32_t(height), 4);
  PutLe(file, 1, 2);
  PutLe(file, 8, 2);
  for (int i = 0; i < 6; ++i) PutLe(file, 0, 4);
  PutLe(file, 0, 4);  // colour 0: black
  PutLe(file, rgb, 4);  // colour 1 as blue, green, red, 0
  for (int i = 2; i < 256; ++i) PutLe(file, 0x808080, 4);
  for (uint32_t i = 0; i < rowBytes * uint32_t(height); ++i) file.push_back(1);
  return file;
}

// A 24-bit BMP with the 12-byte core header of the oldest Windows versions.
inline Bytes MakeCoreBmp24(int width, int height, uint32_t rgb) {
  const uint32_t rowBytes = (uint32_t(width) * 3 + 3) / 4 * 4;
  Bytes file;
  file.push_back('B');
  file.push_back('M');
  PutLe(file, 26 + rowBytes * uint32_t(height), 4);
  PutLe(file, 0, 4);
  PutLe(file, 26, 4);
  PutLe(file, 12, 4);
  PutLe(file, uint32_t(width), 2);
  PutLe(file, uint32_t(height), 2);
  PutLe(file, 1, 2);
  PutLe(file, 24, 2);
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < width; ++x) PutLe(file, rgb & 0xFFFFFF, 3);
    for (uint32_t pad = uint32_t(width) * 3; pad < rowBytes; ++pad) file.push_back(0);
  }
  return file;
}
