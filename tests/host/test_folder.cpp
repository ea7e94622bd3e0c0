#include "tests/host/test_folder.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TestFolder MakeTestFolder() {
  std::string pattern = (fs::temp_directory_path() / "rynpack-test-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  TestFolder folder;
  if (mkdtemp(buffer.data()) != nullptr) folder.path = buffer.data();
  return folder;
}

void RemoveTestFolder(TestFolder& folder) {
  std::error_code ignored;
  if (!folder.path.empty()) fs::remove_all(folder.path, ignored);
  folder.path.clear();
}

std::string PathIn(const TestFolder& folder, const std::string& relative) { return folder.path + "/" + relative; }

void PutFile(const TestFolder& folder, const std::string& relative, const std::string& bytes) {
  fs::path path = PathIn(folder, relative);
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void SetUnixTime(const std::string& path, int64_t seconds, long nanoseconds) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = time_t(seconds);
  times[0].tv_nsec = times[1].tv_nsec = nanoseconds;
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> ListTree(const TestFolder& folder) {
  std::vector<std::string> paths;
  for (const auto& item : fs::recursive_directory_iterator(folder.path))
    paths.push_back(fs::relative(item.path(), folder.path).string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

static std::string QuoteForShell(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

RunResult RunRynpack(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
  TestFolder capture = MakeTestFolder();
  std::string command;
  if (!environment.empty()) command = "env ";
  for (const std::string& setting : environment) command += QuoteForShell(setting) + " ";
  command += QuoteForShell(RYNPACK_PATH);
  for (const std::string& arg : args) command += " " + QuoteForShell(arg);
  command += " >" + QuoteForShell(PathIn(capture, "out")) + " 2>" + QuoteForShell(PathIn(capture, "err"));
  int status = std::system(command.c_str());
  RunResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadBytes(PathIn(capture, "out"));
  result.err = ReadBytes(PathIn(capture, "err"));
  RemoveTestFolder(capture);
  return result;
}

std::string PutSetupEssentials(const TestFolder& folder) {
  PutFile(folder, "setup/licence.txt", "Use it well.\r\n");
  PutFile(folder, "setup/RYN_UI.EXE", "MZ uninstaller");
  PutFile(folder, "setup/Tallyho.exe", "MZ program");
  return "group 0\n"
         "var ?Company Acme Tools\n"
         "var ?Desc Tallyho\n"
         "var ?Major 3\n"
         "var ?Minor 1\n"
         "var ?Build 7\n"
         "var ?DefLocation \":\\Program Files\\Tallyho\"\n"
         "var ?DefGroup Acme Tools\n"
         "var ?MainEXE Tallyho.exe\n"
         "var ?WebSite www.acme.example\n"
         "group 1\n"
         "file license-zentoquad.txt setup/licence.txt\n"
         "group 2\n"
         "file RYN_UI.EXE setup/RYN_UI.EXE\n"
         "var ?CopyFirst 10\n"
         "var ?CopyLast 10\n"
         "group 10\n"
         "file Tallyho.exe setup/Tallyho.exe\n";
}
