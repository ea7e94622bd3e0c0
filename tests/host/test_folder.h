#pragma once
// A fresh folder under the system's temporary folder for one test, removed
// afterwards, with helpers to put real files into it and to run rynpack.
#include <cstdint>
#include <string>
#include <vector>

struct TestFolder {
  std::string path;
};

// Creates a new empty folder; answers it with path empty on failure.
TestFolder MakeTestFolder();
// Removes the folder and everything in it.
void RemoveTestFolder(TestFolder& folder);
// Answers folder.path + "/" + relative.
std::string PathIn(const TestFolder& folder, const std::string& relative);
// Writes a file below the folder, creating its parent folders.
void PutFile(const TestFolder& folder, const std::string& relative, const std::string& bytes);
// Sets a file's last-write time to unix seconds plus nanoseconds.
void SetUnixTime(const std::string& path, int64_t seconds, long nanoseconds = 0);
// Answers a file's bytes ("" when it cannot be read).
std::string ReadBytes(const std::string& path);
// Answers the relative paths of every file and folder below the folder, sorted.
std::vector<std::string> ListTree(const TestFolder& folder);

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the rynpack program with args (each passed as one argument), with
// environment settings ("NAME=VALUE") added for it alone.
RunResult RunRynpack(const std::vector<std::string>& args, const std::vector<std::string>& environment = {});

// Puts the few files every setup package needs below folder/setup and
// answers the manifest lines that pack them: the product's variables, a
// licence, the uninstaller, the control group and one program in group 10.
// Tests add them after their own lines, so their line numbers stay.
std::string PutSetupEssentials(const TestFolder& folder);

// The RAII holder the tests use.
struct ScopedTestFolder {
  TestFolder folder = MakeTestFolder();
  ~ScopedTestFolder() { RemoveTestFolder(folder); }
  std::string operator/(const std::string& relative) const { return PathIn(folder, relative); }
  void Put(const std::string& relative, const std::string& bytes) const { PutFile(folder, relative, bytes); }
};
