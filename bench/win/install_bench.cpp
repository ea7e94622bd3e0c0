// The default validation and copy phases (PackageCheckIntegrity, then
// CopyPackageFiles) on a package of 2,000 files, 200 MB of mixed
// compressibility, against the lower bound of this design: every entry
// inflated twice and its bytes written with plain CreateFileA/WriteFile.
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "install/file_copy.h"
#include "install/install_log.h"
#include "package/package_extract.h"
#include "package/package_layout.h"
#include "package/package_reader.h"
#include "system/text_buffer.h"
#include "tests/win/test_folders.h"
#include "tests/win/test_packages.h"

namespace {

constexpr int FILES = 2000;
constexpr size_t TOTAL_BYTES = 200u * 1000 * 1000;

double Seconds() {
  LARGE_INTEGER now, freq;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&freq);
  return double(now.QuadPart) / double(freq.QuadPart);
}

// A third each of text-like, incompressible and half-and-half content, in
// sizes from a few KB up to about four times the mean.
std::vector<PackEntry> MakeEntries() {
  std::vector<PackEntry> entries{MakeVariable(2, "?CopyFirst", "10"), MakeVariable(2, "?CopyLast", "10"),
                                 MakeVariable(10, "?Mode", "f")};
  const size_t mean = TOTAL_BYTES / FILES;
  Bytes sizes = RandomBytes(FILES, 77);
  for (int i = 0; i < FILES; ++i) {
    size_t size = mean / 8 + mean * sizes[size_t(i)] / 128;
    Bytes content = TextBytes(size);
    if (i % 3 == 1) content = RandomBytes(size, uint32_t(i));
    if (i % 3 == 2) {
      Bytes noise = RandomBytes(size / 2, uint32_t(i));
      std::copy(noise.begin(), noise.end(), content.begin());
    }
    // A folder's files follow one another, as the packer's sorted listing lays them out.
    std::string name = "Data" + std::to_string(i / 100) + "\\file" + std::to_string(i) + ".bin";
    entries.push_back(MakeEntry(10, name, content));
  }
  return entries;
}

// In memory where the host offers it (/dev/shm through Wine's Z: drive), so
// that the disk's write-back does not blur the comparison; else the temp folder.
std::string TempFolder() {
  if (GetFileAttributesA("Z:\\dev\\shm") != INVALID_FILE_ATTRIBUTES) return "Z:\\dev\\shm\\ryn_install_bench";
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  return std::string(temp) + "ryn_install_bench";
}

double RunEngine(const std::string& folder) {
  RemoveTree(folder);
  ResetLastCreatedFolder();
  TextCopy(setup.installDir, (folder + "\\").c_str());
  setup.controlGroup = 2;
  setup.hPageDlg = nullptr;
  setup.abortRequested = 0;
  InstallLogInit(INSTALL_LOG_START_CAPACITY);
  double start = Seconds();
  int integrity = PackageCheckIntegrity();
  double checked = Seconds();
  int copied = CopyPackageFiles();
  double elapsed = Seconds() - start;
  std::printf("  engine round: check %.2f s, copy %.2f s\n", checked - start, elapsed - (checked - start));
  InstallLogFree();
  if (integrity != 0 || copied != SR_DONE) std::printf("the engine's phases failed (%d, %d)\n", integrity, copied);
  return elapsed;
}

bool InflateInto(const unsigned char* data, uint32_t stored, unsigned char* out, uint32_t size) {
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = stored;
  z.next_out = out;
  z.avail_out = size;
  int rc = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

// The same files, written by the shortest path: inflate to check, inflate to
// write, one WriteFile each.
double RunLowerBound(const Bytes& package, const std::string& folder) {
  RemoveTree(folder);
  double start = Seconds();
  volatile uLong crc = crc32(0, package.data() + PACKAGE_CRC_START, uInt(package.size() - PACKAGE_CRC_START));
  (void)crc;
  CreateDirectoryA(folder.c_str(), nullptr);
  for (int i = 0; i < 20; ++i) CreateDirectoryA((folder + "\\Data" + std::to_string(i)).c_str(), nullptr);
  for (int i = 0, count = PackageCountGroup(-1); i < count; ++i) {
    const unsigned char* rec = PackageEntryRecord(i);
    if (ReadLe32(rec + EH_GROUP) != 10 || rec[EH_NAME] == '?') continue;
    const unsigned char* data = package.data() + ReadLe32(rec + EH_LOCAL_OFFSET) + ReadLe32(rec + EH_HEADER_SIZE);
    const uint32_t stored = ReadLe32(rec + EH_STORED_SIZE), size = ReadLe32(rec + EH_UNCOMPRESSED_SIZE);
    for (int pass = 0; pass < 2; ++pass) {
      auto* out = static_cast<unsigned char*>(malloc(size ? size : 1));
      InflateInto(data, stored, out, size);
      if (pass == 1) {
        std::string path = folder + "\\" + reinterpret_cast<const char*>(rec + EH_NAME);
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(file, out, size, &written, nullptr);
        CloseHandle(file);
      }
      free(out);
    }
  }
  return Seconds() - start;
}

}  // namespace

int main() {
  std::printf("building the package...\n");
  Bytes package = BuildPackage(MakeEntries());
  if (PackageLoadMemory(package.data(), uint32_t(package.size())) != 0) return 1;
  uint64_t content = 0;
  for (int i = 0, count = PackageCountGroup(10); i < count; ++i) {
    uint32_t size = 0;
    PackageGetEntryInfo(PackageNthInGroup(10, i), nullptr, &size, nullptr, nullptr);
    content += size;
  }
  const double megabytes = double(content) / 1e6;
  const std::string folder = TempFolder();
  double engine = 1e30, bound = 1e30;
  for (int round = 0; round < 5; ++round) {
    engine = std::min(engine, RunEngine(folder));
    bound = std::min(bound, RunLowerBound(package, folder));
  }
  RemoveTree(folder);
  std::printf("package: %d files, %.1f MB of content in %.1f MB, installed into %s\n", FILES, megabytes,
              package.size() / 1e6, folder.c_str());
  std::printf("engine (PackageCheckIntegrity + CopyPackageFiles): %7.1f MB/s\n", megabytes / engine);
  std::printf("lower bound (inflate twice + CreateFileA/WriteFile): %6.1f MB/s\n", megabytes / bound);
  std::printf("ratio %.2f (target >= 0.85)\n", bound / engine);
  return 0;
}
