// rynpack: builds, lists, verifies and extracts setup packages.
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "package/package_layout.h"
#include "package/package_reader.h"
#include "tools/rynpack/code_page.h"
#include "tools/rynpack/host_files.h"
#include "tools/rynpack/manifest.h"
#include "tools/rynpack/package_build.h"
#include "tools/rynpack/package_check.h"
#include "tools/rynpack/package_listing.h"
#include "tools/rynpack/setup_program.h"
#include "tools/rynpack/setup_requirements.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
// Below this a command finishes before a progress line would be worth reading.
constexpr uint64_t PROGRESS_MIN_BYTES = 64ull << 20;
constexpr size_t PROGRESS_MIN_ENTRIES = 2000;
constexpr char ENGINE_FILE[] = "setup-engine.exe";

constexpr char USAGE[] =
    "usage: rynpack build MANIFEST -o PACKAGE [-j THREADS]\n"
    "       rynpack setup MANIFEST -o SETUP.EXE [-j THREADS] [--engine ENGINE.EXE]\n"
    "       rynpack list PACKAGE\n"
    "       rynpack verify PACKAGE\n"
    "       rynpack extract PACKAGE FOLDER\n";

int ShowUsage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "rynpack: %s\n", problem);
  std::fputs(USAGE, stderr);
  return EXIT_USAGE;
}

int Report(const Diagnostic& d) {
  std::fprintf(stderr, "%s\n", FormatDiagnostic(d).c_str());
  return EXIT_FAILED;
}

int ReportAbout(const std::string& file, const std::string& message) {
  Diagnostic d;
  d.file = file;
  d.message = message;
  return Report(d);
}

// Answers a callback that keeps one progress line on the terminal, or none
// when the output is not a terminal or the work is too small to need one.
std::function<void(uint32_t, uint32_t)> MakeProgress(const char* verb, uint64_t bytes) {
  if (bytes < PROGRESS_MIN_BYTES || !IsErrorStreamTerminal()) return nullptr;
  return [verb](uint32_t done, uint32_t count) {
    std::fprintf(stderr, "\rrynpack: %s %u/%u entries", verb, unsigned(done), unsigned(count));
    if (done == count) std::fputs("\n", stderr);
    std::fflush(stderr);
  };
}

// Answers a callback that keeps a line "rynpack: packed N/M entries, X/Y MiB"
// on the terminal while files are read and compressed, or none.
PackProgress MakePackProgress(size_t count, uint64_t bytes, unsigned threads) {
  if ((bytes < PROGRESS_MIN_BYTES && count < PROGRESS_MIN_ENTRIES) || !IsErrorStreamTerminal()) return nullptr;
  unsigned used = threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
  std::fprintf(stderr, "rynpack: reading and compressing %zu entries (%llu MiB) on %u threads\n", count,
               static_cast<unsigned long long>(bytes >> 20), used);
  auto shown = std::make_shared<uint64_t>(0);
  return [bytes, shown](uint32_t done, uint32_t total, uint64_t doneBytes) {
    // About two hundred updates, however many entries there are.
    uint64_t step = std::max<uint64_t>(1, total / 200);
    if (done != total && done - *shown < step) return;
    *shown = done;
    std::fprintf(stderr, "\rrynpack: packed %u/%u entries, %llu/%llu MiB", unsigned(done), unsigned(total),
                 static_cast<unsigned long long>(doneBytes >> 20), static_cast<unsigned long long>(bytes >> 20));
    if (done == total) std::fputs("\n", stderr);
    std::fflush(stderr);
  };
}

int ReadPackageFile(const std::string& path, std::vector<unsigned char>& bytes) {
  std::string why;
  if (ReadWholeFile(path, bytes, why) != 0) return ReportAbout("", why);
  if (bytes.size() > 0xFFFFFFFFu) return ReportAbout(path, "too large to be a package");
  return 0;
}

bool ParseThreads(const std::string& text, unsigned& threads) {
  if (text.empty() || text.size() > 4) return false;
  threads = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    threads = threads * 10 + unsigned(c - '0');
  }
  return true;
}

struct BuildOptions {
  std::string manifestPath, output, engine;
  unsigned threads = 0;
};

int ParseBuildOptions(const char* command, bool isSetup, const std::vector<std::string>& args, BuildOptions& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) {
      o.output = args[++i];
    } else if (args[i] == "-j" && i + 1 < args.size()) {
      if (!ParseThreads(args[++i], o.threads)) return ShowUsage("-j wants a number of threads (0: all cores)");
    } else if (isSetup && args[i] == "--engine" && i + 1 < args.size()) {
      o.engine = args[++i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      return ShowUsage(("unknown or incomplete option " + args[i]).c_str());
    } else if (o.manifestPath.empty()) {
      o.manifestPath = args[i];
    } else {
      return ShowUsage((std::string(command) + " takes one manifest").c_str());
    }
  }
  if (o.manifestPath.empty() || o.output.empty())
    return ShowUsage(isSetup ? "setup needs a manifest and -o SETUP.EXE" : "build needs a manifest and -o PACKAGE");
  return 0;
}

// The manifest line that made the entry of group and name, 0 when none did.
int LineOfEntry(const std::vector<PackEntry>& entries, const std::vector<EntrySource>& sources, uint32_t group,
                const std::string& name) {
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].group == group && entries[i].name == name) return sources[i].line;
  return 0;
}

// Builds the package of a manifest and checks it against the setup's needs;
// answers 0, or 1 after reporting.
int BuildCheckedPackage(const BuildOptions& o, Manifest& manifest, std::vector<unsigned char>& package,
                        ProductVersion& version) {
  Diagnostic error;
  std::vector<PackEntry> entries;
  std::vector<EntrySource> sources;
  if (ReadManifest(o.manifestPath, manifest, error) != 0) return Report(error);
  if (CollectEntries(manifest, entries, sources, error) != 0) return Report(error);
  // Packing the previous output, or writing over the manifest or a source,
  // would make the next build differ or destroy an input.
  if (IsSameFile(o.output, o.manifestPath)) return ReportAbout(o.output, "is the manifest itself");
  for (const EntrySource& source : sources)
    if (!source.path.empty() && IsSameFile(o.output, source.path)) {
      error.line = source.line;
      error.message = "the output " + o.output + " is also an input of this line";
      return Report(error);
    }

  uint64_t bytes = 0;
  for (const PackEntry& e : entries) bytes += e.content.size() + e.sourceSize;
  PackProgress progress = MakePackProgress(entries.size(), bytes, o.threads);
  if (AssemblePackage(entries, o.threads, package, error, progress) != 0) {
    if (progress) std::fputs("\n", stderr);
    return Report(error);
  }
  SetupProblem problem;
  if (CheckSetupPackage(package.data(), package.size(), manifest.settings.codePage, version, problem) != 0) {
    error.line = problem.name.empty() ? 0 : LineOfEntry(entries, sources, problem.group, problem.name);
    error.message = problem.message;
    return Report(error);
  }
  PackageProblem content;
  if (CheckPackageContentRules(package.data(), package.size(), content) != 0) {
    const unsigned char* record = content.entry >= 0 ? PackageEntryRecord(content.entry) : nullptr;
    error.line = record == nullptr ? 0
                                   : LineOfEntry(entries, sources, ReadLe32(record + EH_GROUP),
                                                 reinterpret_cast<const char*>(record + EH_NAME));
    error.message = content.message;
    return Report(error);
  }
  return 0;
}

int RunBuild(const std::vector<std::string>& args) {
  BuildOptions o;
  if (int rc = ParseBuildOptions("build", false, args, o)) return rc;
  Manifest manifest;
  std::vector<unsigned char> package;
  ProductVersion version;
  if (BuildCheckedPackage(o, manifest, package, version) != 0) return EXIT_FAILED;
  std::string why;
  if (WriteFileReplacing(o.output, package.data(), package.size(), why) != 0) return ReportAbout("", why);
  std::printf("%s: %u entries, %zu bytes\n", o.output.c_str(), unsigned(ReadLe32(package.data() + PH_ENTRY_COUNT)),
              package.size());
  return EXIT_OK;
}

// Answers the build time to write into the program: SOURCE_DATE_EPOCH when
// set (reproducible builds), else 0, so that the same inputs give the same bytes.
uint32_t BuildTimeStamp() {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch == nullptr) return 0;
  uint64_t value = 0;
  for (const char* c = epoch; *c >= '0' && *c <= '9' && value <= 0xFFFFFFFFu; ++c) value = value * 10 + uint64_t(*c - '0');
  return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// Reads the manifest's icon (none when it names none); answers 0, or 1 after reporting.
int ReadIcon(const Manifest& manifest, const std::string& output, std::vector<unsigned char>& icon) {
  if (manifest.settings.iconPath.empty()) return 0;
  Diagnostic error;
  error.file = manifest.path;
  error.line = manifest.settings.iconLine;
  std::string path = JoinPath(manifest.folder, manifest.settings.iconPath);
  if (IsSameFile(output, path)) {
    error.message = "the output " + output + " is also the icon of this line";
    return Report(error);
  }
  if (ReadWholeFile(path, icon, error.message) != 0) return Report(error);
  std::string why = DescribeBadIconFile(icon);
  if (!why.empty()) {
    error.message = "icon " + path + " " + why;
    return Report(error);
  }
  return 0;
}

int RunSetup(const std::vector<std::string>& args) {
  BuildOptions o;
  if (int rc = ParseBuildOptions("setup", true, args, o)) return rc;
  if (o.engine.empty()) {
    std::string folder = ProgramFolder();
    if (folder.empty()) return ReportAbout("", "cannot tell where rynpack lies; name the engine with --engine");
    o.engine = JoinPath(folder, ENGINE_FILE);
  }
  Manifest manifest;
  std::vector<unsigned char> package, engine, icon;
  PeParts program;
  ProductVersion version;
  if (IsSameFile(o.output, o.engine)) return ReportAbout(o.output, "is the setup engine itself");
  if (BuildCheckedPackage(o, manifest, package, version) != 0) return EXIT_FAILED;
  if (ReadIcon(manifest, o.output, icon) != 0) return EXIT_FAILED;
  std::string why;
  if (ReadWholeFile(o.engine, engine, why) != 0) return ReportAbout("", "cannot read the setup engine: " + why);
  if (MakeSetupProgram(engine, package, version, icon, BuildTimeStamp(), program, why) != 0)
    return ReportAbout(o.engine, why);
  std::vector<FilePart> parts = {{program.head.data(), program.head.size()},
                                 {program.middle, program.middleSize},
                                 {program.tail.data(), program.tail.size()}};
  if (WritePartsReplacing(o.output, parts, why) != 0) return ReportAbout("", why);
  std::printf("%s: %u entries, %zu bytes of package, %zu bytes in all\n", o.output.c_str(),
              unsigned(ReadLe32(package.data() + PH_ENTRY_COUNT)), package.size(),
              program.head.size() + program.middleSize + program.tail.size());
  return EXIT_OK;
}

int RunList(const std::vector<std::string>& args) {
  if (args.size() != 1) return ShowUsage("list takes one package");
  std::vector<unsigned char> package;
  if (ReadPackageFile(args[0], package) != 0) return EXIT_FAILED;
  std::string listing, why;
  if (FormatPackageListing(package.data(), package.size(), listing, why) != 0) return ReportAbout(args[0], why);
  std::fputs(listing.c_str(), stdout);
  return EXIT_OK;
}

int RunVerify(const std::vector<std::string>& args) {
  if (args.size() != 1) return ShowUsage("verify takes one package");
  std::vector<unsigned char> package;
  if (ReadPackageFile(args[0], package) != 0) return EXIT_FAILED;
  PackageProblem problem;
  if (VerifyPackage(package.data(), package.size(), problem, MakeProgress("verified", package.size())) != 0)
    return ReportAbout(args[0], problem.message);
  ProductVersion version;
  SetupProblem setupProblem;
  if (CheckSetupPackage(package.data(), package.size(), DEFAULT_CODE_PAGE, version, setupProblem) != 0) {
    std::string where = setupProblem.name.empty() ? "" : "\"" + setupProblem.name + "\" (group " +
                                                             std::to_string(setupProblem.group) + "): ";
    return ReportAbout(args[0], where + setupProblem.message);
  }
  std::printf("%s: ok, %u entries, %zu bytes\n", args[0].c_str(), unsigned(ReadLe32(package.data() + PH_ENTRY_COUNT)),
              package.size());
  return EXIT_OK;
}

int RunExtract(const std::vector<std::string>& args) {
  if (args.size() != 2) return ShowUsage("extract takes a package and a folder");
  std::vector<unsigned char> package;
  if (ReadPackageFile(args[0], package) != 0) return EXIT_FAILED;
  std::string why;
  if (ExtractPackageTo(package.data(), package.size(), args[1], why, MakeProgress("extracted", package.size())) != 0)
    return ReportAbout(args[0], why);
  return EXIT_OK;
}

int Run(int argc, char** argv) {
  std::vector<std::string> line = ReadCommandLine(argc, argv);
  if (line.size() < 2) return ShowUsage(nullptr);
  std::string command = line[1];
  std::vector<std::string> args(line.begin() + 2, line.end());
  if (command == "build") return RunBuild(args);
  if (command == "setup") return RunSetup(args);
  if (command == "list") return RunList(args);
  if (command == "verify") return RunVerify(args);
  if (command == "extract") return RunExtract(args);
  if (command == "-h" || command == "--help" || command == "help") {
    std::fputs(USAGE, stdout);
    return EXIT_OK;
  }
  return ShowUsage(("unknown command " + command).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Our code throws nothing; the standard library may, when memory runs out
  // or a thread cannot start.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("rynpack: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rynpack: %s\n", e.what());
  }
  return EXIT_FAILED;
}
