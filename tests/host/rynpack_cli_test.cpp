// The rynpack program itself: its commands, output formats, exit codes, and
// that a failed build leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "package/package_layout.h"
#include "tests/host/test_folder.h"
#include "tools/rynpack/package_writer.h"

namespace {

const std::string SAMPLE = SAMPLE_FIXTURE_DIR;

int64_t MtimeNanoseconds(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

TEST(RynpackCommand, BuildsVerifiesListsAndExtractsTheSample) {
  ScopedTestFolder dir;
  RunResult build = RunRynpack({"build", SAMPLE + "/sample.manifest", "-o", dir / "sample.ryp", "-j", "3"});
  ASSERT_EQ(build.exitCode, 0) << build.err;
  std::string size = std::to_string(std::filesystem::file_size(dir / "sample.ryp"));
  EXPECT_EQ(build.out, (dir / "sample.ryp") + ": 29 entries, " + size + " bytes\n");
  EXPECT_EQ(build.err, "");

  RunResult verify = RunRynpack({"verify", dir / "sample.ryp"});
  EXPECT_EQ(verify.exitCode, 0) << verify.err;
  EXPECT_EQ(verify.out, (dir / "sample.ryp") + ": ok, 29 entries, " + size + " bytes\n");

  RunResult list = RunRynpack({"list", dir / "sample.ryp"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = list.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(list.out.substr(at, end - at));
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_EQ(lines[0], "     group  method       stored        size  time (UTC)            name");
  EXPECT_EQ(lines[1], "         0  stored           13          13  -                     ?Company");
  EXPECT_EQ(lines[29], "        21  stored           14          14  -                     ^DESK\\Zentoquad");
  EXPECT_NE(list.out.find("        10  deflate  "), std::string::npos);

  std::string out = dir / "x";
  RunResult extract = RunRynpack({"extract", dir / "sample.ryp", out});
  ASSERT_EQ(extract.exitCode, 0) << extract.err;
  struct Extracted {
    const char* extracted;
    const char* source;
  } files[] = {
      {"1/license-zentoquad.txt", "setup/license-zentoquad.txt"},
      {"2/RYN_UI.EXE", "setup/RYN_UI.EXE"},
      {"10/Zentoquad.exe", "program/Zentoquad.exe"},
      {"10/Help/guide.htm", "program/Help/guide.htm"},
      {"10/Help/keys.htm", "program/Help/keys.htm"},
      {"10/Help/license.htm", "program/Help/license.htm"},
      {"10/Help/style.css", "program/Help/style.css"},
  };
  for (const Extracted& f : files) {
    EXPECT_EQ(ReadBytes(out + "/" + f.extracted), ReadBytes(SAMPLE + "/" + f.source)) << f.extracted;
    // FILETIME keeps 100 ns steps, so the time comes back to that precision.
    EXPECT_EQ(MtimeNanoseconds(out + "/" + f.extracted) / 100, MtimeNanoseconds(SAMPLE + "/" + f.source) / 100)
        << f.extracted;
  }
  EXPECT_EQ(ReadBytes(out + "/0/variables.txt"),
            "?Company=Ryn Software\n?Desc=Zentoquad\n?Major=2\n?Minor=04\n?Build=117\n?Date=15 Mar 2024\n"
            "?DefLocation=:\\Zentoquad\n?DefGroup=Zentoquad\n?MainEXE=Zentoquad.exe\n"
            "?WebSite=www.ryn-software.example\n");
  EXPECT_EQ(ReadBytes(out + "/2/variables.txt"), "?CopyFirst=10\n?CopyLast=10\n?MakeFolders=20\n?MakeLinks=21\n");
  EXPECT_EQ(ReadBytes(out + "/10/variables.txt"), "?Mode=n\n");
  EXPECT_EQ(ReadBytes(out + "/20/folders.txt"), "Projects\n");
  EXPECT_EQ(ReadBytes(out + "/21/links.txt"),
            "^PROG\\Zentoquad\\Zentoquad=Zentoquad.exe\n"
            "^PROG\\Zentoquad\\Zentoquad (Safe Mode)=Zentoquad.exe /safe\n"
            "^PROG\\Zentoquad\\Help\\User Guide=Help\\guide.htm\n"
            "^PROG\\Zentoquad\\Help\\Keyboard Shortcuts=Help\\keys.htm\n"
            "^PROG\\Zentoquad\\Help\\Licence=Help\\license.htm\n"
            "^DESK\\Zentoquad=Zentoquad.exe\n");
}

TEST(RynpackCommand, FailedBuildLeavesNothingBehind) {
  for (bool oldOutput : {false, true}) {
    ScopedTestFolder dir;
    dir.Put("a.txt", "a");
    dir.Put("m", "group 0\nfile a.txt a.txt\nfile b.txt missing.txt\n");
    if (oldOutput) dir.Put("p.ryp", "previous package");
    std::vector<std::string> before = ListTree(dir.folder);
    RunResult build = RunRynpack({"build", dir / "m", "-o", dir / "p.ryp"});
    EXPECT_EQ(build.exitCode, 1);
    EXPECT_EQ(build.err, "rynpack: " + (dir / "m") + ":3: file " + (dir / "missing.txt") + " does not exist\n");
    EXPECT_EQ(build.out, "");
    EXPECT_EQ(ListTree(dir.folder), before);
    if (oldOutput) {
      EXPECT_EQ(ReadBytes(dir / "p.ryp"), "previous package");
    }
  }
}

TEST(RynpackCommand, BuildReplacesAnOldPackageAndLeavesNoTemporaryFile) {
  ScopedTestFolder dir;
  dir.Put("a.txt", "a");
  dir.Put("m", "group 0\nfile a.txt a.txt\n" + PutSetupEssentials(dir.folder));
  dir.Put("p.ryp", "previous package");
  std::vector<std::string> inputs = ListTree(dir.folder);
  RunResult build = RunRynpack({"build", dir / "m", "-o", dir / "p.ryp"});
  ASSERT_EQ(build.exitCode, 0) << build.err;
  EXPECT_EQ(ListTree(dir.folder), inputs);
  EXPECT_EQ(ReadBytes(dir / "p.ryp").compare(0, 10, "_RynSetup!"), 0);
}

TEST(RynpackCommand, RefusesToPackItsOwnOutputOrOverwriteTheManifest) {
  ScopedTestFolder dir;
  dir.Put("tree/a.txt", "a");
  dir.Put("tree/old.ryp", "previous package");
  dir.Put("m", "group 0\nfiles - tree\n");
  RunResult build = RunRynpack({"build", dir / "m", "-o", dir / "tree/old.ryp"});
  EXPECT_EQ(build.exitCode, 1);
  EXPECT_EQ(build.err, "rynpack: " + (dir / "m") + ":2: the output " + (dir / "tree/old.ryp") +
                           " is also an input of this line\n");
  EXPECT_EQ(ReadBytes(dir / "tree/old.ryp"), "previous package");
  build = RunRynpack({"build", dir / "m", "-o", dir / "m"});
  EXPECT_EQ(build.exitCode, 1);
  EXPECT_EQ(ReadBytes(dir / "m"), "group 0\nfiles - tree\n");
}

TEST(RynpackCommand, VerifyNamesTheFirstBadEntry) {
  ScopedTestFolder dir;
  ASSERT_EQ(RunRynpack({"build", SAMPLE + "/sample.manifest", "-o", dir / "s.ryp"}).exitCode, 0);
  std::string bytes = ReadBytes(dir / "s.ryp");
  std::vector<unsigned char> package(bytes.begin(), bytes.end());
  // The 12th byte of the licence's deflate stream, with the package checksum made good again.
  size_t at = bytes.find("license-zentoquad.txt") + sizeof "license-zentoquad.txt" + 12;
  package[at] ^= 0x21;
  UpdatePackageCrc(package);
  dir.Put("bad.ryp", std::string(package.begin(), package.end()));
  RunResult verify = RunRynpack({"verify", dir / "bad.ryp"});
  EXPECT_EQ(verify.exitCode, 1);
  EXPECT_EQ(verify.out, "");
  EXPECT_EQ(verify.err, "rynpack: " + (dir / "bad.ryp") +
                            ": entry 10 (group 1, \"license-zentoquad.txt\"): data does not extract or its CRC-32 differs\n");

  dir.Put("cut.ryp", bytes.substr(0, bytes.size() - 1));
  verify = RunRynpack({"verify", dir / "cut.ryp"});
  EXPECT_EQ(verify.exitCode, 1);
  EXPECT_NE(verify.err.find("differs from the size"), std::string::npos) << verify.err;
}

// A package made by another tool may hold any name; extract must stay inside its folder.
TEST(RynpackCommand, ExtractRefusesNamesThatLeaveTheFolder) {
  const char* names[] = {"..\\evil.txt", "\\evil.txt", "C:evil.txt", "Help\\..\\..\\evil.txt", "a/../../evil.txt",
                         "ok\\", "CON"};
  for (const char* name : names) {
    ScopedTestFolder dir;
    std::vector<PackEntry> entries(2);
    entries[0].group = 10;
    entries[0].name = "fine.txt";
    entries[0].content = {'o', 'k'};
    entries[1].group = 10;
    entries[1].name = name;
    entries[1].content = {'e', 'v', 'i', 'l'};
    ASSERT_EQ(CompressEntries(entries, 1), 0);
    std::vector<unsigned char> package = LayOutPackage(entries);
    dir.Put("p.ryp", std::string(package.begin(), package.end()));
    RunResult extract = RunRynpack({"extract", dir / "p.ryp", dir / "out/inner"});
    EXPECT_EQ(extract.exitCode, 1) << name;
    EXPECT_EQ(extract.err.find("rynpack: " + (dir / "p.ryp") + ": refusing entry 1 (group 10, \"" + name + "\")"), 0u)
        << extract.err;
    EXPECT_EQ(ListTree(dir.folder), std::vector<std::string>{"p.ryp"}) << name;
  }
}

TEST(RynpackCommand, ExtractRefusesAFileThatWouldOverwriteItsGroupListing) {
  ScopedTestFolder dir;
  dir.Put("v.txt", "?X=1\n");
  dir.Put("m", "group 3\nvar ?X 2\nfile VARIABLES.TXT v.txt\n" + PutSetupEssentials(dir.folder));
  ASSERT_EQ(RunRynpack({"build", dir / "m", "-o", dir / "p.ryp"}).exitCode, 0);
  RunResult extract = RunRynpack({"extract", dir / "p.ryp", dir / "out"});
  EXPECT_EQ(extract.exitCode, 1);
  EXPECT_NE(extract.err.find("would overwrite the listing variables.txt of its group"), std::string::npos)
      << extract.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST(RynpackCommand, UsageErrorsExitWithTwo) {
  ScopedTestFolder dir;
  dir.Put("m", "group 0\n");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "usage: rynpack build"},
      {{"pack"}, "unknown command pack"},
      {{"build", dir / "m"}, "build needs a manifest and -o PACKAGE"},
      {{"build", dir / "m", "-o"}, "unknown or incomplete option -o"},
      {{"build", dir / "m", "-o", dir / "p", "-j", "many"}, "-j wants a number"},
      {{"build", dir / "m", dir / "n", "-o", dir / "p"}, "build takes one manifest"},
      {{"build", dir / "m", "-o", dir / "p", "--engine", dir / "e"}, "unknown or incomplete option --engine"},
      {{"setup", dir / "m"}, "setup needs a manifest and -o SETUP.EXE"},
      {{"setup", dir / "m", "-o", dir / "s.exe", "--engine"}, "unknown or incomplete option --engine"},
      {{"setup", dir / "m", dir / "n", "-o", dir / "s.exe"}, "setup takes one manifest"},
      {{"list"}, "list takes one package"},
      {{"verify", "a", "b"}, "verify takes one package"},
      {{"extract", "a"}, "extract takes a package and a folder"},
  };
  for (const Case& c : cases) {
    RunResult run = RunRynpack(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("usage: rynpack build MANIFEST -o PACKAGE [-j THREADS]"), std::string::npos);
  }
  EXPECT_EQ(ListTree(dir.folder), std::vector<std::string>{"m"});
}

TEST(RynpackCommand, ReadErrorsExitWithOne) {
  ScopedTestFolder dir;
  dir.Put("junk", "this is not a package at all, not even close to one");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"list", dir / "none.ryp"}, "rynpack: file " + (dir / "none.ryp") + " does not exist\n"},
      {{"verify", dir / "junk"}, "rynpack: " + (dir / "junk") + ": not a setup package\n"},
      {{"list", dir / "junk"}, "rynpack: " + (dir / "junk") + ": not a setup package, or its directory is damaged\n"},
      {{"build", dir / "none.manifest", "-o", dir / "p"},
       "rynpack: cannot read manifest: file " + (dir / "none.manifest") + " does not exist\n"},
  };
  for (const Case& c : cases) {
    RunResult run = RunRynpack(c.args);
    EXPECT_EQ(run.exitCode, 1) << c.message;
    EXPECT_EQ(run.err, c.message);
  }
}

}  // namespace

namespace {

// On a terminal (here a pseudo-terminal from script(1)) a large build keeps a
// line of how many entries are read and compressed; into a file, nothing.
TEST(RynpackCommand, ShowsProgressOnATerminalWhilePacking) {
  ScopedTestFolder dir;
  for (int i = 0; i < 2100; ++i) dir.Put("tree/f" + std::to_string(i), std::to_string(i));
  dir.Put("m", PutSetupEssentials(dir.folder) + "files Data\\ tree\n");
  std::string command = "script -qec '" + std::string(RYNPACK_PATH) + " build " + (dir / "m") + " -o " +
                        (dir / "p.ryp") + "' /dev/null >" + (dir / "terminal.txt");
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string shown = ReadBytes(dir / "terminal.txt");
  EXPECT_NE(shown.find("rynpack: reading and compressing 2114 entries (0 MiB) on "), std::string::npos) << shown;
  EXPECT_NE(shown.find("\rrynpack: packed 1050/2114 entries, 0/0 MiB"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\rrynpack: packed 2114/2114 entries, 0/0 MiB\r\n"), std::string::npos) << shown;
  RunResult plain = RunRynpack({"build", dir / "m", "-o", dir / "p.ryp"});
  EXPECT_EQ(plain.err, "");
}

}  // namespace
