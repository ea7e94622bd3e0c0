// Feeds arbitrary bytes to the package reader as one package: the load, every
// query over every entry, the extraction of every entry, and the banner rule
// over each extracted entry (the setup loads any entry a script names as a bitmap).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "package/bitmap_file.h"
#include "package/package_extract.h"
#include "package/package_reader.h"

static volatile size_t sink;

static void QueryEntry(int i) {
  const char* name = nullptr;
  uint32_t size = 0;
  int method = 0;
  FILETIME time;
  if (PackageGetEntryInfo(i, &name, &size, &method, &time) != 0) return;
  sink = sink + std::strlen(name);
  sink = sink + static_cast<size_t>(PackageFindEntry(-1, name) + PackageFindEntry(i, name));
  uint32_t stored = 0;
  if (const char* value = PackageGetValue(i, &stored)) {
    sink = sink + std::strlen(value) + static_cast<size_t>(ParseUnsigned(value));
  }
  uint32_t outSize = 0;
  int crcOk = 0;
  if (void* data = PackageExtract(i, &outSize, i & 1, &crcOk)) {
    sink = sink + static_cast<const unsigned char*>(data)[outSize ? outSize - 1 : 0];
    sink = sink + static_cast<size_t>(BitmapFitsData(static_cast<const unsigned char*>(data), outSize));
    PackageFreeData(data);
  }
  sink = sink + static_cast<size_t>(PackageVerifyEntry(i));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (PackageLoadMemory(data, static_cast<uint32_t>(size)) != 0) return 0;
  int count = PackageCountGroup(-1);
  for (int i = -1; i <= count && i < 256; ++i) {
    QueryEntry(i);
    sink = sink + static_cast<size_t>(PackageCountGroup(i) + PackageNthInGroup(i, 0) + PackageNthInGroup(-1, i));
  }
  sink = sink + static_cast<size_t>(PackageFindEntry(0, "?Date") + PackageFindEntry(-1, ""));
  return 0;
}
