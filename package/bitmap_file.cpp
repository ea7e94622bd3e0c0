#include "package/bitmap_file.h"

#include "system/byte_order.h"

// The compressions of a BMP's information header.
constexpr uint32_t BMP_RGB = 0;
constexpr uint32_t BMP_RLE8 = 1;
constexpr uint32_t BMP_RLE4 = 2;
constexpr uint32_t BMP_BITFIELDS = 3;
constexpr uint32_t BMP_INFO_HEADER_SIZE = 40;
constexpr uint32_t BMP_FILE_HEADER_SIZE = 14;
constexpr uint32_t BMP_CORE_HEADER_SIZE = 12;

int BitmapFitsData(const unsigned char* file, uint32_t size) {
  if (size < BMP_FILE_HEADER_SIZE + BMP_CORE_HEADER_SIZE) return 0;
  const unsigned char* info = file + BMP_FILE_HEADER_SIZE;
  const uint64_t pixelOffset = ReadLe32(file + 10);
  const uint64_t headerSize = ReadLe32(info);
  if (headerSize < BMP_CORE_HEADER_SIZE || BMP_FILE_HEADER_SIZE + headerSize > size) return 0;

  int64_t width, height;
  uint32_t bitCount, compression = BMP_RGB, imageSize = 0;
  uint64_t tableBytes;
  if (headerSize == BMP_CORE_HEADER_SIZE) {
    width = ReadLe16(info + 4);
    height = ReadLe16(info + 6);
    bitCount = ReadLe16(info + 10);
    tableBytes = bitCount <= 8 ? (uint64_t(1) << bitCount) * 3 : 0;
  } else {
    if (headerSize < BMP_INFO_HEADER_SIZE) return 0;
    width = int32_t(ReadLe32(info + 4));
    height = int32_t(ReadLe32(info + 8));
    bitCount = ReadLe16(info + 14);
    compression = ReadLe32(info + 16);
    imageSize = ReadLe32(info + 20);
    const uint64_t used = ReadLe32(info + 32);
    uint64_t entries = used;
    if (entries == 0 && bitCount <= 8) entries = uint64_t(1) << bitCount;
    tableBytes = entries * 4;
    // A plain information header keeps the bit-field masks in front of the table.
    if (compression == BMP_BITFIELDS && headerSize == BMP_INFO_HEADER_SIZE) tableBytes += 12;
  }
  if (width <= 0 || height == 0) return 0;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return 0;
  if (BMP_FILE_HEADER_SIZE + headerSize + tableBytes > pixelOffset) return 0;

  uint64_t pixelBytes;
  if (compression == BMP_RGB || compression == BMP_BITFIELDS) {
    const uint64_t rowBytes = (uint64_t(width) * bitCount + 31) / 32 * 4;
    pixelBytes = rowBytes * uint64_t(height < 0 ? -height : height);
  } else if ((compression == BMP_RLE8 && bitCount == 8) || (compression == BMP_RLE4 && bitCount == 4)) {
    // Run-length data says its own length; the decoder reads no more than that.
    if (imageSize == 0) return 0;
    pixelBytes = imageSize;
  } else {
    return 0;
  }
  return pixelOffset + pixelBytes <= size ? 1 : 0;
}

