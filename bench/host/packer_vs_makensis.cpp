// rynpack setup and NSIS's makensis on the same trees, side by side: wall
// time and peak memory of each program, as a vendor would run them. Two
// trees: 20,000 small files, and 2,000 files of 200 MB in all. Prints figures
// only; not a test.
//
//   packer_vs_makensis [ROUNDS]   (best of ROUNDS runs each, default 3)
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Tree {
  const char* name;
  int files;
  size_t totalBytes;
};
constexpr Tree TREES[] = {{"20,000 small files", 20000, 78u << 20}, {"2,000 files, 200 MB", 2000, 200000000u}};

uint32_t NextRandom(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// A third each of text-like, incompressible and half-and-half content, in
// sizes from an eighth of the mean up to about two and a half times it.
std::string MakeContent(int index, size_t mean) {
  uint32_t state = 2463534242u + uint32_t(index) * 7919u;
  size_t size = mean / 8 + mean * (NextRandom(state) % 256) / 108;
  static const char* words[] = {"setup", "package", "entry", "group", "folder", "window", "the", "of", "\r\n", "{"};
  std::string text;
  text.reserve(size);
  while (text.size() < size) text += std::string(words[NextRandom(state) % 10]) + " ";
  text.resize(size);
  size_t noise = index % 3 == 0 ? 0 : index % 3 == 1 ? size : size / 2;
  for (size_t i = 0; i < noise; ++i) text[i] = char(NextRandom(state));
  return text;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The tree below root/files, with the few setup files rynpack's manifest needs
// beside it, the manifest, and an NSIS script that packs the same tree.
void MakeTree(const fs::path& root, const Tree& tree) {
  size_t mean = tree.totalBytes / size_t(tree.files);
  for (int i = 0; i < tree.files; ++i) {
    fs::path file = root / "files" / ("d" + std::to_string(i % 40)) / ("f" + std::to_string(i) + ".dat");
    WriteFile(file, MakeContent(i, mean));
  }
  WriteFile(root / "setup" / "licence.txt", "Use it well.\r\n");
  WriteFile(root / "setup" / "RYN_UI.EXE", "MZ uninstaller");
  std::ofstream(root / "bench.manifest") << "group 0\nvar ?Company Acme\nvar ?Desc Bench\nvar ?Major 1\n"
                                            "var ?Minor 0\nvar ?Build 0\nvar ?DefLocation \":\\Bench\"\n"
                                            "var ?DefGroup Bench\nvar ?MainEXE d0\\f0.dat\nvar ?WebSite x.example\n"
                                            "group 1\nfile license-zentoquad.txt setup/licence.txt\ngroup 2\n"
                                            "file RYN_UI.EXE setup/RYN_UI.EXE\nvar ?CopyFirst 10\nvar ?CopyLast 10\n"
                                            "group 10\nfiles - files\n";
  std::ofstream(root / "bench.nsi") << "Name Bench\nOutFile \"" << (root / "nsis.exe").string()
                                    << "\"\nInstallDir \"$PROGRAMFILES\\Bench\"\nRequestExecutionLevel admin\n"
                                       "Section\nSetOutPath $INSTDIR\nFile /r \""
                                    << (root / "files").string() << "/*\"\nSectionEnd\n";
}

struct Run {
  double seconds = 0;
  double peakMegabytes = 0;
  bool ok = false;
};

// Runs a program with its output thrown away; answers its wall time and peak resident memory.
Run RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);  // else the child's stdout would write the parent's buffer again
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  Run run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakMegabytes = double(usage.ru_maxrss) / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

Run BestOf(int rounds, const std::vector<std::string>& args) {
  Run best;
  for (int i = 0; i < rounds; ++i) {
    Run run = RunProgram(args);
    if (!run.ok) return run;
    if (i == 0 || run.seconds < best.seconds) best = run;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::string pattern = (fs::temp_directory_path() / "rynpack-vs-nsis-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    std::fprintf(stderr, "packer_vs_makensis: cannot create a temporary folder\n");
    return 1;
  }
  fs::path base = buffer.data();
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("rynpack setup against makensis (zlib), best of %d, %u cores\n", rounds, cores);
  std::printf("%-22s %-22s %9s %10s %8s\n", "tree", "program", "wall s", "peak MB", "ratio");
  int status = 0;
  for (const Tree& tree : TREES) {
    fs::path root = base / std::to_string(tree.files);
    MakeTree(root, tree);
    Run nsis = BestOf(rounds, {"makensis", "-V1", (root / "bench.nsi").string()});
    Run one = BestOf(rounds, {RYNPACK_PATH, "setup", (root / "bench.manifest").string(), "-o",
                              (root / "setup.exe").string(), "-j", "1", "--engine", SETUP_ENGINE_PATH});
    Run all = BestOf(rounds, {RYNPACK_PATH, "setup", (root / "bench.manifest").string(), "-o",
                              (root / "setup.exe").string(), "--engine", SETUP_ENGINE_PATH});
    struct Row {
      const char* program;
      const Run& run;
    } rows[] = {{"makensis", nsis}, {"rynpack, 1 thread", one}, {"rynpack, all cores", all}};
    for (const Row& r : rows) {
      if (!r.run.ok) {
        std::printf("%-22s %-22s failed\n", tree.name, r.program);
        status = 1;
        continue;
      }
      std::printf("%-22s %-22s %9.2f %10.1f %8.3f\n", tree.name, r.program, r.run.seconds, r.run.peakMegabytes,
                  nsis.ok ? r.run.seconds / nsis.seconds : 0.0);
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  std::printf("ratio: wall time against makensis's on the same tree\n");
  std::error_code ignored;
  fs::remove_all(base, ignored);
  return status;
}
