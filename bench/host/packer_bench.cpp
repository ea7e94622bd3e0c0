// Prints the packer's throughput on a package of many files: once with one
// thread and once on all cores, and the speedup between them.
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/rynpack/manifest.h"
#include "tools/rynpack/package_build.h"

namespace {

constexpr int FILE_COUNT = 400;
constexpr size_t FILE_SIZE = 256 * 1024;

uint32_t NextRandom(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// Content like a product's files: runs of words (compress well), runs of
// noise (do not), and repeats of earlier bytes, in a different mix per file.
std::string MakeContent(int index) {
  static const char* words[] = {"setup", "package", "entry", "group", "folder", "shortcut", "variable", "install",
                                "Zentoquad", "window", "\r\n", "the", "of", "and", "0x1400", "{", "}", ";"};
  uint32_t state = 2463534242u + uint32_t(index) * 7919u;
  std::string text;
  text.reserve(FILE_SIZE);
  while (text.size() < FILE_SIZE) {
    uint32_t kind = NextRandom(state) % 10;
    size_t run = 256 + NextRandom(state) % 4096;
    if (kind < 5) {
      while (run > 0 && text.size() < FILE_SIZE) {
        std::string word = words[NextRandom(state) % (sizeof words / sizeof *words)];
        text += word + " ";
        run -= std::min(run, word.size() + 1);
      }
    } else if (kind < 8 || text.size() < 8192) {
      for (size_t i = 0; i < run; ++i) text += char(NextRandom(state));
    } else {
      size_t from = NextRandom(state) % (text.size() - run);
      text += text.substr(from, run);
    }
  }
  text.resize(FILE_SIZE);
  return text;
}

double SecondsOf(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "rynpack-bench-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    std::fprintf(stderr, "packer_bench: cannot create a temporary folder\n");
    return 1;
  }
  std::filesystem::path root = buffer.data();
  std::filesystem::create_directories(root / "data" / "sub");
  for (int i = 0; i < FILE_COUNT; ++i) {
    std::filesystem::path file = root / "data" / (i % 2 ? "sub" : "") / ("file" + std::to_string(i) + ".bin");
    std::ofstream(file, std::ios::binary) << MakeContent(i);
  }
  std::ofstream(root / "bench.manifest") << "group 10\nfiles - data\n";

  Manifest manifest;
  Diagnostic error;
  std::vector<PackEntry> entries;
  std::vector<EntrySource> sources;
  int rc = ReadManifest((root / "bench.manifest").string(), manifest, error);
  if (rc == 0) rc = CollectEntries(manifest, entries, sources, error);
  uint64_t input = 0;
  for (const PackEntry& e : entries) input += e.sourceSize;

  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  double seconds[2] = {0, 0};
  std::vector<unsigned char> packages[2];
  for (int run = 0; rc == 0 && run < 2; ++run) {
    auto start = std::chrono::steady_clock::now();
    rc = AssemblePackage(entries, run == 0 ? 1 : cores, packages[run], error);
    seconds[run] = SecondsOf(start);
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  if (rc != 0) {
    std::fprintf(stderr, "%s\n", FormatDiagnostic(error).c_str());
    return 1;
  }

  double megabytes = double(input) / 1e6;
  std::printf("packer: %d files, %.1f MB in, %.1f MB out (read, compress and lay out)\n", FILE_COUNT,
              megabytes, double(packages[0].size()) / 1e6);
  std::printf("  1 thread:   %8.1f MB/s  (%.3f s)\n", megabytes / seconds[0], seconds[0]);
  std::printf("  %2u threads: %8.1f MB/s  (%.3f s)\n", cores, megabytes / seconds[1], seconds[1]);
  std::printf("  speedup:    %8.2fx\n", seconds[0] / seconds[1]);
  std::printf("  same bytes: %s\n", packages[0] == packages[1] ? "yes" : "NO");
  return packages[0] == packages[1] ? 0 : 1;
}
