// One side-by-side run in the current prefix: RynSetup's setup.exe driven
// through its wizard (from the click on "Begin Installing Files" to Next
// enabled) and run with /S (from process start to exit), the same payload's
// NSIS installer run with /S (from process start to exit), and the floor (one inflate of every entry on all cores and a
// plain CreateFileA/WriteFile of its file, the writes in package order on one
// thread as the setup program keeps them), interleaved round by round. Run by bench/install-vs-nsis, which builds the three inputs.
//
// install_vs_nsis SETUP.EXE NSIS.EXE PACKAGE.RYP ROUNDS LABEL
// install_vs_nsis --abort SETUP.EXE: times the Abort question (with a setup of
// four times the payload, so that its installation is still copying when the
// progress page has settled)
#include <windows.h>
#include <objbase.h>
#include <psapi.h>
#include <commctrl.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "package/package_layout.h"
#include "package/package_reader.h"
#include "tests/e2e/installed_product.h"
#include "tests/e2e/wizard_driver.h"

namespace {

constexpr int ID_NEXT = 2001, ID_FINISH_CHECK = 2018;
constexpr int FILE_GROUP = 10;
constexpr DWORD INSTALL_TIMEOUT_MS = 300000;
constexpr char NSIS_FOLDER[] = "C:\\NsisBench";
constexpr char NSIS_UNINSTALL_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NsisBench";
constexpr char FLOOR_FOLDER[] = "C:\\FloorBench";

double Seconds() {
  LARGE_INTEGER now, freq;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&freq);
  return double(now.QuadPart) / double(freq.QuadPart);
}

struct Figures {
  std::vector<double> seconds;
  double Min() const { return *std::min_element(seconds.begin(), seconds.end()); }
  double Median() const {
    std::vector<double> v = seconds;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }
};

// Moments of a wizard run, from the click: the installation starts with the
// click and runs while the locations page slides out and the progress page in.
constexpr int PHASES = 3;
constexpr const char* PHASE_NAMES[PHASES] = {"progress page seen", "progress page settled", "Next enabled"};
constexpr int BAR_IDS[3] = {2013, 2014, 2015};

struct RynRun {
  double seconds = 0;
  double phaseEnds[PHASES] = {};  // seconds from the click until each phase was seen to end
  SIZE_T peakWorkingSet = 0;
};

// Looks at the page every few milliseconds, no more often, so that the
// looking does not slow the page that it watches.
constexpr DWORD WATCH_MS = 5;

void WatchPhases(HWND progress, double begun, RynRun* run) {
  RECT last = WindowRect(progress);
  double moved = Seconds() - begun;
  while (!IsWindowEnabled(GetDlgItem(progress, ID_NEXT))) {
    if (Seconds() - begun > INSTALL_TIMEOUT_MS / 1000.0) return;
    const RECT now = WindowRect(progress);
    if (!EqualRect(&now, &last)) {
      last = now;
      moved = Seconds() - begun;
    }
    Sleep(WATCH_MS);
  }
  run->phaseEnds[1] = moved;
  run->phaseEnds[2] = Seconds() - begun;
}

// The wizard's default path; the time runs from the click on "Begin Installing
// Files" until the progress page enables Next.
bool RunRynSetup(const std::string& exe, RynRun* run) {
  SetupProcess process;
  if (!StartSetup(exe, process)) return false;
  bool ok = ClickUntilGone(WaitForScreen(process, Screen::Welcome, 60000), ID_NEXT) &&
            ClickUntilGone(WaitForScreen(process, Screen::Licence), ID_NEXT);
  HWND locations = ok ? WaitForScreen(process, Screen::Locations) : nullptr;
  if (locations == nullptr) {
    WaitForSetupExit(process, 0);
    return false;
  }
  const double begun = Seconds();
  ClickUntilGone(locations, ID_NEXT);
  RECT shown;
  HWND progress = WaitForScreenShown(process, Screen::Progress, &shown);
  if (progress == nullptr) {
    WaitForSetupExit(process, 0);
    return false;
  }
  run->phaseEnds[0] = Seconds() - begun;
  WatchPhases(progress, begun, run);
  if (!IsWindowEnabled(GetDlgItem(progress, ID_NEXT))) {
    WaitForSetupExit(process, 0);
    return false;
  }
  run->seconds = Seconds() - begun;
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  if (GetProcessMemoryInfo(process.info.hProcess, &counters, sizeof counters))
    run->peakWorkingSet = counters.PeakWorkingSetSize;
  ClickUntilGone(WaitForScreen(process, Screen::Progress), ID_NEXT);
  HWND finish = WaitForScreen(process, Screen::Finish);
  ClickButton(finish, ID_FINISH_CHECK);  // no program start at the end
  Sleep(100);
  ClickUntilGone(finish, IDOK);
  return WaitForSetupExit(process, 30000) == 0;
}

constexpr int ID_ABORT = 2000;
// The Abort question (a message box with a No button), looked for at once: the
// wizard driver's own wait looks every 30 ms, too coarse to time it.
HWND FindQuestionBox(const SetupProcess& process) {
  HWND box = FindMessageBox(process);
  return box != nullptr && GetDlgItem(box, IDNO) != nullptr ? box : nullptr;
}

// Clicks Abort while the bar of phase (0 validation, 1 copy) is on its way and
// answers the milliseconds until the question is up (then answered No), or -1
// when the phase was over before the click.
double TimeAbortQuestion(const SetupProcess& process, HWND progress, int phase) {
  HWND bar = GetDlgItem(progress, BAR_IDS[phase]);
  const double begun = Seconds();
  while (SendMessageA(bar, PBM_GETPOS, 0, 0) == 0 && Seconds() - begun < 60) Sleep(1);
  if (SendMessageA(bar, PBM_GETPOS, 0, 0) >= 200) return -1;
  const double click = Seconds();
  SendCommand(progress, ID_ABORT);
  HWND question = nullptr;
  while (question == nullptr && Seconds() - click < 10) {
    question = FindQuestionBox(process);
    if (question == nullptr) Sleep(1);
  }
  const double shown = Seconds();
  if (question == nullptr) return -1;
  ClickUntilGone(question, IDNO);
  return (shown - click) * 1000;
}

// Slide steps come every 20 ms: a page that has not moved for 60 ms is in place.
void WaitUntilSettled(HWND page) {
  RECT last = WindowRect(page);
  for (double still = Seconds(); Seconds() - still < 0.06; Sleep(2)) {
    const RECT now = WindowRect(page);
    if (!EqualRect(&now, &last)) still = Seconds();
    last = now;
  }
}

// One run that asks the Abort question in the validation and in the copy
// phase, answers No, and goes through to the end.
bool MeasureAbortAnswers(const std::string& exe, double answers[2]) {
  SetupProcess process;
  if (!StartSetup(exe, process)) return false;
  bool ok = ClickUntilGone(WaitForScreen(process, Screen::Welcome, 60000), ID_NEXT) &&
            ClickUntilGone(WaitForScreen(process, Screen::Licence), ID_NEXT);
  HWND locations = ok ? WaitForScreen(process, Screen::Locations) : nullptr;
  if (locations != nullptr) ClickUntilGone(locations, ID_NEXT);
  // Abort asks only once the page has settled; the installation began with the click.
  RECT shown;
  HWND progress = locations != nullptr ? WaitForScreenShown(process, Screen::Progress, &shown) : nullptr;
  if (progress != nullptr) WaitUntilSettled(progress);
  if (progress == nullptr) {
    WaitForSetupExit(process, 0);
    return false;
  }
  for (int phase = 0; phase < 2; ++phase) answers[phase] = TimeAbortQuestion(process, progress, phase);
  const double waited = Seconds();
  while (!IsWindowEnabled(GetDlgItem(progress, ID_NEXT)) && Seconds() - waited < 120) Sleep(5);
  ClickUntilGone(WaitForScreen(process, Screen::Progress), ID_NEXT);
  HWND finish = WaitForScreen(process, Screen::Finish);
  ClickButton(finish, ID_FINISH_CHECK);
  Sleep(100);
  ClickUntilGone(finish, IDOK);
  return WaitForSetupExit(process, 30000) == 0;
}

// An installer run without its pages (/S), from process start to exit; answers whether it ended with 0.
bool RunSilently(const std::string& exe, const std::string& arguments, double* seconds) {
  SetupProcess process;
  const double start = Seconds();
  if (!StartSetup(exe, process, arguments)) return false;
  const DWORD code = WaitForSetupExit(process, INSTALL_TIMEOUT_MS);
  *seconds = Seconds() - start;
  return code == 0;
}

void RemoveNsisTraces() {
  RemoveTree(NSIS_FOLDER);
  RemoveTree(CommonProgramsFolder() + "\\NsisBench");
  RemoveRegistryTree(HKEY_LOCAL_MACHINE, NSIS_UNINSTALL_KEY);
}

struct FloorEntry {
  const unsigned char* data;
  uint32_t stored;
  uint32_t size;
  std::string path;
};

unsigned char* InflateFloorEntry(const FloorEntry& e) {
  auto* out = static_cast<unsigned char*>(std::malloc(e.size ? e.size : 1));
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(e.data);
  z.avail_in = e.stored;
  z.next_out = out;
  z.avail_out = e.size;
  bool ok = inflate(&z, Z_FINISH) == Z_STREAM_END;
  inflateEnd(&z);
  if (!ok) std::free(out);
  return ok ? out : nullptr;
}

bool WriteFloorFile(const FloorEntry& e, const unsigned char* content) {
  HANDLE file = CreateFileA(e.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  bool ok = content != nullptr && file != INVALID_HANDLE_VALUE && WriteFile(file, content, e.size, &written, nullptr) &&
            written == e.size;
  CloseHandle(file);
  return ok;
}

std::vector<FloorEntry> FloorEntries(const unsigned char* base) {
  std::vector<FloorEntry> entries;
  for (int i = 0, count = PackageCountGroup(-1); i < count; ++i) {
    const unsigned char* rec = PackageEntryRecord(i);
    if (ReadLe32(rec + EH_GROUP) != FILE_GROUP || rec[EH_NAME] == '?') continue;
    entries.push_back({base + ReadLe32(rec + EH_LOCAL_OFFSET) + ReadLe32(rec + EH_HEADER_SIZE),
                       ReadLe32(rec + EH_STORED_SIZE), ReadLe32(rec + EH_UNCOMPRESSED_SIZE),
                       std::string(FLOOR_FOLDER) + "\\" + reinterpret_cast<const char*>(rec + EH_NAME)});
  }
  return entries;
}

void MakeFloorFolders(const std::vector<FloorEntry>& entries) {
  RemoveTree(FLOOR_FOLDER);
  std::set<std::string> folders{FLOOR_FOLDER};
  for (const FloorEntry& e : entries)
    for (size_t p = e.path.find('\\', sizeof FLOOR_FOLDER); p != std::string::npos; p = e.path.find('\\', p + 1))
      folders.insert(e.path.substr(0, p));
  for (const std::string& f : folders) CreateDirectoryA(f.c_str(), nullptr);
}

// Every thread inflates an entry and writes its file.
double RunFloorAllCores(const std::vector<FloorEntry>& entries, unsigned threads) {
  const double start = Seconds();
  MakeFloorFolders(entries);
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (size_t i = next++; i < entries.size(); i = next++) {
        unsigned char* content = InflateFloorEntry(entries[i]);
        if (!WriteFloorFile(entries[i], content)) failed = true;
        std::free(content);
      }
    });
  for (std::thread& t : pool) t.join();
  const double seconds = Seconds() - start;
  if (failed) std::printf("the floor's writes failed\n");
  RemoveTree(FLOOR_FOLDER);
  return seconds;
}

// The other threads inflate ahead, at most a few entries per thread; this one
// writes the files in package order, as a setup program that keeps the order
// of its writes and records must. Waits are spins that give way (Sleep(0)):
// a blocking wait is a round trip to the wineserver.
double RunFloorOneWriter(const std::vector<FloorEntry>& entries, unsigned threads) {
  const double start = Seconds();
  MakeFloorFolders(entries);
  const size_t count = entries.size(), ahead = 2 * threads;
  std::vector<unsigned char*> done(count, nullptr);
  std::unique_ptr<std::atomic<int>[]> ready(new std::atomic<int>[count]);
  for (size_t i = 0; i < count; ++i) ready[i] = 0;
  std::atomic<size_t> next{0}, written{0};
  bool failed = false;
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t)
    pool.emplace_back([&] {
      for (size_t i = next++; i < count; i = next++) {
        while (i >= written + ahead) Sleep(1);
        done[i] = InflateFloorEntry(entries[i]);
        ready[i].store(1, std::memory_order_release);
      }
    });
  for (size_t i = 0; i < count; ++i) {
    if (pool.empty()) done[i] = InflateFloorEntry(entries[i]);  // one processor: no helpers
    while (!pool.empty() && !ready[i].load(std::memory_order_acquire)) Sleep(0);
    if (!WriteFloorFile(entries[i], done[i])) failed = true;
    std::free(done[i]);
    written = i + 1;
  }
  for (std::thread& t : pool) t.join();
  const double seconds = Seconds() - start;
  if (failed) std::printf("the floor's writes failed\n");
  RemoveTree(FLOOR_FOLDER);
  return seconds;
}

// The package file mapped as the setup program has it: one view of the whole file.
const unsigned char* MapPackage(const char* path, uint32_t* size) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  *size = GetFileSize(file, nullptr);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  CloseHandle(file);
  if (mapping == nullptr) return nullptr;
  return static_cast<const unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
}

std::string FormatAnswer(double ms) {
  if (ms < 0) return "not measured (the phase was over)";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f ms", ms);
  return text;
}

void PrintLine(const char* what, const Figures& f, const Figures& nsis, const Figures& floor) {
  std::printf("  %-34s min %6.2f s  median %6.2f s  median/NSIS %.2f  median/floor %.2f\n", what, f.Min(), f.Median(),
              f.Median() / nsis.Median(), f.Median() / floor.Median());
}

int PrintAbortAnswers(const char* exe) {
  CoInitialize(nullptr);
  if (!OpenProductPackage()) return 1;
  const std::vector<std::string> folders{DefaultInstallFolder()}, groups{DefaultGroupFolder()};
  double answers[2] = {-1, -1};
  RemoveProductTraces(folders, groups);
  const bool answered = MeasureAbortAnswers(exe, answers);
  RemoveProductTraces(folders, groups);
  std::printf("  Abort question up (four times the payload) after a click during validation: %s;"
              " during the copy: %s (target <= 100 ms)\n",
              FormatAnswer(answered ? answers[0] : -1).c_str(), FormatAnswer(answered ? answers[1] : -1).c_str());
  CoUninitialize();
  return answered ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--abort") return PrintAbortAnswers(argv[2]);
  if (argc != 7) {
    std::fprintf(stderr, "usage: install_vs_nsis SETUP.EXE NSIS.EXE PACKAGE.RYP ROUNDS LABEL EMPTY.EXE\n");
    return 2;
  }
  const std::string setupExe = argv[1], nsisExe = argv[2], emptyExe = argv[6];
  const int rounds = std::atoi(argv[4]);
  CoInitialize(nullptr);
  if (!OpenProductPackage()) return 1;
  const std::vector<std::string> folders{DefaultInstallFolder()}, groups{DefaultGroupFolder()};
  uint32_t packageSize = 0;
  const unsigned char* package = MapPackage(argv[3], &packageSize);
  if (package == nullptr || PackageLoadMemory(package, packageSize) != 0) {
    std::fprintf(stderr, "cannot open %s\n", argv[3]);
    return 1;
  }
  const std::vector<FloorEntry> entries = FloorEntries(package);
  uint64_t content = 0;
  for (const FloorEntry& e : entries) content += e.size;
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const unsigned threads = std::max<DWORD>(1, system.dwNumberOfProcessors);

  Figures ryn, rynSilent, nsis, floor, floorAll, bare, phases[PHASES];
  SIZE_T peak = 0;
  for (int round = 0; round < rounds; ++round) {
    RemoveProductTraces(folders, groups);
    RynRun run;
    if (RunRynSetup(setupExe, &run)) {
      ryn.seconds.push_back(run.seconds);
      for (int p = 0; p < PHASES; ++p) phases[p].seconds.push_back(run.phaseEnds[p]);
      peak = std::max(peak, run.peakWorkingSet);
    } else {
      std::printf("round %d: RynSetup did not complete\n", round + 1);
    }
    RemoveProductTraces(folders, groups);
    double seconds = 0;
    if (RunSilently(setupExe, "/S", &seconds))
      rynSilent.seconds.push_back(seconds);
    else
      std::printf("round %d: RynSetup /S did not complete\n", round + 1);
    RemoveProductTraces(folders, groups);
    RemoveNsisTraces();
    if (RunSilently(nsisExe, std::string("/S /D=") + NSIS_FOLDER, &seconds))  // /D last, unquoted
      nsis.seconds.push_back(seconds);
    else
      std::printf("round %d: the NSIS installer failed\n", round + 1);
    RemoveNsisTraces();
    floor.seconds.push_back(RunFloorOneWriter(entries, threads));
    floorAll.seconds.push_back(RunFloorAllCores(entries, threads));
    if (RunSilently(emptyExe, "", &seconds)) bare.seconds.push_back(seconds);
    std::printf("round %d: RynSetup %.2f s, RynSetup /S %.2f s, NSIS %.2f s, floor %.2f s (all cores writing %.2f s),"
                " a program that does nothing %.2f s\n",
                round + 1, ryn.seconds.empty() ? 0.0 : ryn.seconds.back(),
                rynSilent.seconds.empty() ? 0.0 : rynSilent.seconds.back(), nsis.seconds.empty() ? 0.0 : nsis.seconds.back(),
                floor.seconds.back(), floorAll.seconds.back(), bare.seconds.empty() ? 0.0 : bare.seconds.back());
    std::fflush(stdout);
  }
  RemoveProductTraces(folders, groups);
  if (ryn.seconds.empty() || rynSilent.seconds.empty() || nsis.seconds.empty() || bare.seconds.empty()) return 1;
  // What a run from process start to exit cannot go below: the floor inside a process that starts and ends.
  const double floorStarted = floor.Median() + bare.Median();
  std::printf("%s: %zu files, %.1f MB of content in a package of %.1f MB, %d rounds\n", argv[5], entries.size(),
              content / 1e6, packageSize / 1e6, rounds);
  PrintLine("RynSetup (Begin to Next enabled)", ryn, nsis, floor);
  PrintLine("RynSetup /S (start to exit)", rynSilent, nsis, floor);
  PrintLine("NSIS /S (start to exit)", nsis, nsis, floor);
  PrintLine("floor (inflate ahead, one writer)", floor, nsis, floor);
  PrintLine("floor with all cores writing", floorAll, nsis, floor);
  PrintLine("a program that does nothing", bare, nsis, floor);
  std::printf("  RynSetup's wizard, medians from the click:");
  for (int p = 0; p < PHASES; ++p) std::printf("%s %s %.2f s", p ? "," : "", PHASE_NAMES[p], phases[p].Median());
  std::printf("\n");
  std::printf("  floor threads %u; RynSetup median %.2f of NSIS (target <= 0.5), %.2f of the floor (target <= 1.5);"
              " with /S %.2f of NSIS, %.2f of the floor\n",
              threads, ryn.Median() / nsis.Median(), ryn.Median() / floor.Median(), rynSilent.Median() / nsis.Median(),
              rynSilent.Median() / floor.Median());
  std::printf("  counting a process's start and exit in the floor (%.2f s + %.2f s): RynSetup %.2f of it, with /S %.2f\n",
              floor.Median(), bare.Median(), ryn.Median() / floorStarted, rynSilent.Median() / floorStarted);
  std::printf("  RynSetup peak working set %.1f MiB = package %.1f MiB + %.1f MiB (target <= 64 MiB above)\n",
              peak / 1048576.0, packageSize / 1048576.0, (double(peak) - packageSize) / 1048576.0);
  CoUninitialize();
  return 0;
}
