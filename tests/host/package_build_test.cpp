// Building packages from manifests and real files: the sample product, the
// layout rules, determinism, and the errors that name the manifest line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "package/package_extract.h"
#include "package/package_layout.h"
#include "package/package_reader.h"
#include "tests/host/test_folder.h"
#include "tools/rynpack/diagnostic.h"
#include "tools/rynpack/package_build.h"
#include "tools/rynpack/package_check.h"

namespace {

const std::string SAMPLE_MANIFEST = std::string(SAMPLE_FIXTURE_DIR) + "/sample.manifest";

std::vector<unsigned char> BuildGood(const std::string& manifest, unsigned threads = 0) {
  std::vector<unsigned char> package;
  std::vector<EntrySource> sources;
  Diagnostic error;
  EXPECT_EQ(BuildPackageFromManifest(manifest, threads, package, sources, error), 0) << FormatDiagnostic(error);
  return package;
}

std::string BuildError(const std::string& manifest) {
  std::vector<unsigned char> package;
  std::vector<EntrySource> sources;
  Diagnostic error;
  EXPECT_EQ(BuildPackageFromManifest(manifest, 1, package, sources, error), 1) << manifest;
  return FormatDiagnostic(error);
}

void LoadIntoReader(const std::vector<unsigned char>& package) {
  ASSERT_EQ(PackageLoadMemory(package.data(), uint32_t(package.size())), 0);
}

std::string ValueOf(int group, const char* name) {
  const char* value = PackageGetValue(PackageFindEntry(group, name), nullptr);
  return value == nullptr ? "<none>" : value;
}

std::string ExtractText(int index) {
  uint32_t size = 0;
  int crcOk = 0;
  void* data = PackageExtract(index, &size, 0, &crcOk);
  std::string text = data ? std::string(static_cast<char*>(data), size) : "<none>";
  PackageFreeData(data);
  EXPECT_EQ(crcOk, 1);
  return text;
}

const unsigned char* RecordOf(int index) { return PackageEntryRecord(index); }

uint64_t FileTimeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return (uint64_t(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(st.st_mtim.tv_nsec) / 100;
}

uint64_t EntryTime(int index) {
  FILETIME t;
  PackageGetEntryInfo(index, nullptr, nullptr, nullptr, &t);
  return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

TEST(SampleFixture, HoldsTheProductGroups) {
  std::vector<unsigned char> package = BuildGood(SAMPLE_MANIFEST);
  PackageProblem problem;
  ASSERT_EQ(VerifyPackage(package.data(), package.size(), problem), 0) << problem.message;
  LoadIntoReader(package);

  EXPECT_EQ(PackageCountGroup(0), 10);
  for (const char* name : {"?Company", "?Desc", "?Major", "?Minor", "?Build", "?Date", "?DefLocation", "?DefGroup",
                           "?MainEXE", "?WebSite"})
    EXPECT_NE(PackageFindEntry(0, name), -1) << name;
  EXPECT_EQ(ValueOf(0, "?date"), "15 Mar 2024");
  EXPECT_EQ(ValueOf(0, "?Company"), "Ryn Software");
  EXPECT_EQ(ValueOf(0, "?DefLocation"), ":\\Zentoquad");

  int license = PackageFindEntry(1, "license-zentoquad.txt");
  ASSERT_NE(license, -1);
  int method = -1;
  PackageGetEntryInfo(license, nullptr, nullptr, &method, nullptr);
  EXPECT_EQ(method, METHOD_DEFLATE);
  std::string text = ExtractText(license);
  EXPECT_EQ(text, ReadBytes(std::string(SAMPLE_FIXTURE_DIR) + "/setup/license-zentoquad.txt"));
  EXPECT_NE(text.find("\r\n"), std::string::npos);
  EXPECT_EQ(text.find("\n", text.find_first_not_of("\r\n")), text.find("\r\n") + 1) << "every line ends in CR LF";

  int uninstaller = PackageFindEntry(2, "RYN_UI.EXE");
  ASSERT_NE(uninstaller, -1);
  PackageGetEntryInfo(uninstaller, nullptr, nullptr, &method, nullptr);
  EXPECT_EQ(method, METHOD_DEFLATE);
  EXPECT_EQ(ParseUnsigned(ValueOf(2, "?CopyFirst").c_str()), 10);
  EXPECT_EQ(ParseUnsigned(ValueOf(2, "?CopyLast").c_str()), 10);
  EXPECT_EQ(ParseUnsigned(ValueOf(2, "?MakeFolders").c_str()), 20);
  EXPECT_EQ(ParseUnsigned(ValueOf(2, "?MakeLinks").c_str()), 21);

  EXPECT_EQ(ValueOf(10, "?Mode"), "n");
  EXPECT_EQ(PackageCountGroup(10), 6);
  int help = 0;
  for (int n = 0; n < PackageCountGroup(10); ++n) {
    const char* name = nullptr;
    int index = PackageNthInGroup(10, n);
    PackageGetEntryInfo(index, &name, nullptr, &method, nullptr);
    if (name[0] == '?') continue;
    EXPECT_EQ(method, METHOD_DEFLATE) << name;
    help += std::strncmp(name, "Help\\", 5) == 0;
  }
  EXPECT_EQ(help, 4);
  EXPECT_NE(PackageFindEntry(10, "zentoquad.EXE"), -1);

  ASSERT_EQ(PackageCountGroup(20), 1);
  uint32_t size = 0;
  const char* folder = PackageGetValue(PackageNthInGroup(20, 0), &size);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(folder[0], '\0');

  int programs = 0, deeper = 0, desktop = 0, withArguments = 0;
  for (int n = 0; n < PackageCountGroup(21); ++n) {
    const char* name = nullptr;
    int index = PackageNthInGroup(21, n);
    PackageGetEntryInfo(index, &name, nullptr, nullptr, nullptr);
    std::string data = ValueOf(21, name);
    bool isPrograms = std::strncmp(name, "^PROG\\", 6) == 0;
    programs += isPrograms;
    desktop += std::strncmp(name, "^DESK\\", 6) == 0;
    deeper += isPrograms && std::count(name, name + std::strlen(name), '\\') == 3;
    withArguments += data.find(' ') != std::string::npos;
  }
  EXPECT_EQ(programs, 5);
  EXPECT_EQ(deeper, 3);
  EXPECT_EQ(desktop, 1);
  EXPECT_EQ(withArguments, 1);
}

TEST(SampleFixture, FilesCarryTheirSourceTimeAndOthersZero) {
  std::vector<unsigned char> package = BuildGood(SAMPLE_MANIFEST);
  LoadIntoReader(package);
  EXPECT_EQ(EntryTime(PackageFindEntry(10, "Help\\keys.htm")),
            FileTimeOf(std::string(SAMPLE_FIXTURE_DIR) + "/program/Help/keys.htm"));
  EXPECT_EQ(EntryTime(PackageFindEntry(2, "RYN_UI.EXE")), FileTimeOf(std::string(SAMPLE_FIXTURE_DIR) + "/setup/RYN_UI.EXE"));
  EXPECT_EQ(EntryTime(PackageFindEntry(0, "?Desc")), 0u);
  EXPECT_EQ(EntryTime(PackageFindEntry(20, "Projects")), 0u);
  EXPECT_EQ(EntryTime(PackageNthInGroup(21, 0)), 0u);
}

TEST(PackageBuild, VariablesAreStoredTextWithNul) {
  ScopedTestFolder dir;
  dir.Put("text.txt", "line one\r\nline\ttwo\n");
  dir.Put("m", "group 3\nvar ?Short \"a b\"\nvarfile ?Long text.txt\n");
  std::vector<unsigned char> package = BuildGood(dir / "m");
  LoadIntoReader(package);
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {{"?Short", "a b"}, {"?Long", "line one\r\nline\ttwo\n"}};
  for (const Case& c : cases) {
    const unsigned char* rec = RecordOf(PackageFindEntry(3, c.name));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(ReadLe16(rec + EH_METHOD), 0u);
    EXPECT_EQ(ReadLe32(rec + EH_STORED_SIZE), c.text.size() + 1);
    EXPECT_EQ(ReadLe32(rec + EH_UNCOMPRESSED_SIZE), c.text.size() + 1);
    EXPECT_EQ(ReadLe32(rec + EH_TIME_LOW) | ReadLe32(rec + EH_TIME_HIGH), 0u);
    uint32_t size = 0;
    const char* value = PackageGetValue(PackageFindEntry(3, c.name), &size);
    EXPECT_EQ(std::string(value, size), c.text + '\0');
  }
}

TEST(PackageBuild, FileTimeIsTheSourceLastWriteAsFiletime) {
  ScopedTestFolder dir;
  dir.Put("a.bin", "content");
  SetUnixTime(dir / "a.bin", 1700000000, 123456789);
  dir.Put("m", "group 0\nfile a.bin a.bin\n");
  std::vector<unsigned char> package = BuildGood(dir / "m");
  LoadIntoReader(package);
  EXPECT_EQ(EntryTime(0), 133444736001234567ull);
}

TEST(PackageBuild, EmptyManifestGivesTheBareHeader) {
  ScopedTestFolder dir;
  dir.Put("m", "# no entries\n");
  std::vector<unsigned char> package = BuildGood(dir / "m");
  ASSERT_EQ(package.size(), 42u);
  EXPECT_EQ(std::memcmp(package.data(), "_RynSetup!", 10), 0);
  EXPECT_EQ(ReadLe16(package.data() + PH_VERSION), 1u);
  EXPECT_EQ(ReadLe32(package.data() + PH_TOTAL_LENGTH), 42u);
  EXPECT_EQ(ReadLe32(package.data() + PH_ENTRY_COUNT), 0u);
  EXPECT_EQ(ReadLe32(package.data() + PH_DIRECTORY_OFFSET), 42u);
  EXPECT_EQ(ReadLe32(package.data() + PH_DIRECTORY_SIZE), 0u);
  EXPECT_EQ(ReadLe32(package.data() + PH_PACKAGE_CRC), uint32_t(crc32(0, package.data() + 22, 20)));
}

TEST(PackageBuild, EmptyFilesStoredAndDeflated) {
  ScopedTestFolder dir;
  dir.Put("empty", "");
  dir.Put("m", "group 0\nfile a empty stored\nfile b empty\n");
  std::vector<unsigned char> package = BuildGood(dir / "m");
  PackageProblem problem;
  ASSERT_EQ(VerifyPackage(package.data(), package.size(), problem), 0) << problem.message;
  const unsigned char* stored = RecordOf(0);
  EXPECT_EQ(ReadLe32(stored + EH_STORED_SIZE), 0u);
  EXPECT_EQ(ReadLe32(stored + EH_UNCOMPRESSED_SIZE), 0u);
  EXPECT_EQ(ReadLe32(stored + EH_CRC), 0u);
  const unsigned char* deflated = RecordOf(1);
  EXPECT_EQ(ReadLe16(deflated + EH_METHOD), 1u);
  EXPECT_GT(ReadLe32(deflated + EH_STORED_SIZE), 0u);
  EXPECT_EQ(ReadLe32(deflated + EH_UNCOMPRESSED_SIZE), 0u);
}

TEST(PackageBuild, LevelChangesOnlyTheCompression) {
  ScopedTestFolder dir;
  dir.Put("text", std::string(20000, 'z'));
  dir.Put("m", "group 0\nlevel 0\nfile a text\nfile b text level=9\nlevel 9\nfile c text level=0\n");
  std::vector<unsigned char> package = BuildGood(dir / "m");
  PackageProblem problem;
  ASSERT_EQ(VerifyPackage(package.data(), package.size(), problem), 0) << problem.message;
  EXPECT_GE(ReadLe32(RecordOf(0) + EH_STORED_SIZE), 20000u);
  EXPECT_LT(ReadLe32(RecordOf(1) + EH_STORED_SIZE), 200u);
  EXPECT_GE(ReadLe32(RecordOf(2) + EH_STORED_SIZE), 20000u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadLe16(RecordOf(i) + EH_METHOD), 1u);
}

TEST(PackageBuild, NamesMayRepeatAcrossGroupsAndDifferBeyondAsciiCase) {
  ScopedTestFolder dir;
  dir.Put("a", "x");
  // The manifest is UTF-8; the names are stored in code page 1252, where
  // only A to Z fold, so \xC4 and \xE4 are two names.
  dir.Put("m", "group 1\nfile a.txt a\nfile \xC3\x84.txt a\nfile \xC3\xA4.txt a\ngroup 2\nfile A.TXT a\n");
  std::vector<unsigned char> package = BuildGood(dir / "m");
  LoadIntoReader(package);
  EXPECT_EQ(PackageCountGroup(-1), 4);
  EXPECT_GE(PackageFindEntry(1, "\xC4.txt"), 0);
  EXPECT_GE(PackageFindEntry(1, "\xE4.txt"), 0);
}

// Files below a folder: sorted by entry name, so backslash (0x5C) orders
// after digits, whatever order the file system lists them in.
TEST(PackageBuild, FolderTreeIsSortedByEntryNameWhateverTheListingOrder) {
  const char* names[] = {"a\\b", "a0", "a-c", "_x", "B"};
  std::vector<std::vector<unsigned char>> packages;
  for (bool reverse : {false, true}) {
    ScopedTestFolder dir;
    for (int i = 0; i < 5; ++i) {
      std::string name = names[reverse ? 4 - i : i];
      std::replace(name.begin(), name.end(), '\\', '/');
      dir.Put("tree/" + name, "data of " + name);
      SetUnixTime(dir / ("tree/" + name), 1600000000);
    }
    dir.Put("m", "group 4\nfiles Pre\\ tree\n");
    packages.push_back(BuildGood(dir / "m"));
  }
  ASSERT_EQ(packages[0], packages[1]);
  LoadIntoReader(packages[0]);
  const char* expected[] = {"Pre\\B", "Pre\\_x", "Pre\\a-c", "Pre\\a0", "Pre\\a\\b"};
  ASSERT_EQ(PackageCountGroup(4), 5);
  for (int i = 0; i < 5; ++i) {
    const char* name = nullptr;
    PackageGetEntryInfo(i, &name, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, expected[i]);
  }
}

TEST(PackageBuild, SameBytesWhateverTheThreadCount) {
  ScopedTestFolder dir;
  std::string manifest = "group 10\n";
  for (int i = 0; i < 40; ++i) {
    std::string content;
    for (int j = 0; j < 3000 + i * 700; ++j) content += char('a' + (j * 7 + i) % 26 + (j % 97 == 0 ? 1 : 0));
    dir.Put("src/f" + std::to_string(i) + ".dat", content);
  }
  manifest += "files - src\n";
  dir.Put("m", manifest);
  std::vector<unsigned char> one = BuildGood(dir / "m", 1);
  for (unsigned threads : {2u, 7u, 0u}) EXPECT_EQ(BuildGood(dir / "m", threads), one) << threads << " threads";
}

struct ErrorCase {
  std::string manifest;  // after "group 0\n" unless it starts with "!"
  int line;
  std::string message;
};

// Every refused manifest names its file and line: "rynpack: M:LINE: ...".
void ExpectErrors(const ScopedTestFolder& dir, const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    std::string text = c.manifest[0] == '!' ? c.manifest.substr(1) : "group 0\n" + c.manifest;
    dir.Put("m", text);
    std::string error = BuildError(dir / "m");
    std::string where = "rynpack: " + (dir / "m") + ":" + std::to_string(c.line) + ": ";
    EXPECT_EQ(error.compare(0, where.size(), where), 0) << text << " gave: " << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << text << " gave: " << error;
  }
}

TEST(PackageBuild, RefusesBadSourcesNamingTheLine) {
  ScopedTestFolder dir;
  dir.Put("a.txt", "a");
  dir.Put("sub/x.txt", "x");
  dir.Put("nul.txt", std::string("ab\0c", 4));
  dir.Put("ctl.txt", "\x01" "abc");
  dir.Put("del.txt", "abc\x7F");
  dir.Put("case/Readme.txt", "1");
  dir.Put("case/README.txt", "2");
  dir.Put("dev/con.txt", "c");
  dir.Put("help/a.htm", "h");
  std::filesystem::create_directories(dir / "hollow");
  ExpectErrors(dir, {
      {"file a.txt missing.txt\n", 2, "file " + (dir / "missing.txt") + " does not exist"},
      {"\n\nfile a.txt sub\n", 4, (dir / "sub") + " is not a file"},
      {"files - nowhere\n", 2, "folder " + (dir / "nowhere") + " does not exist"},
      {"files - hollow\n", 2, "holds no files"},
      {"varfile ?T missing.txt\n", 2, "does not exist"},
      {"varfile ?T nul.txt\n", 2, "variable ?T: file " + (dir / "nul.txt") + " is not text: a NUL byte at offset 2"},
      {"varfile ?T ctl.txt\n", 2, "is not text: control byte 0x01 at offset 0"},
      {"varfile ?T del.txt\n", 2, "is not text: control byte 0x7F at offset 3"},
      {"var ?T a\x02z\n", 2, "variable ?T is not text: control byte 0x02 at offset 1"},
      {"files - case\n", 2, "\"Readme.txt\" is already in group 0 (line 2)"},
      {"files Help\\ dev\n", 2, "file name \"Help\\con.txt\" names a reserved device"},
  });
}

TEST(PackageBuild, RefusesNamesEqualInAGroupApartFromCase) {
  ScopedTestFolder dir;
  dir.Put("a.txt", "a");
  dir.Put("help/a.htm", "h");
  ExpectErrors(dir, {
      {"file Read.me a.txt\nfile READ.ME a.txt\n", 3, "\"READ.ME\" is already in group 0 (line 2)"},
      {"var ?Mode n\ngroup 1\nvar ?Mode n\ngroup 0\nvar ?MODE e\n", 6, "\"?MODE\" is already in group 0 (line 2)"},
      {"file Help\\A.HTM a.txt\nfiles Help\\ help\n", 3, "\"Help\\a.htm\" is already in group 0 (line 2)"},
      {"folder Data\nshortcut ^DESK\\x a.exe\nfile data a.txt\n", 4, "\"data\" is already in group 0 (line 2)"},
  });
}

TEST(PackageBuild, RefusesNamesThatCouldInstallElsewhere) {
  ScopedTestFolder dir;
  dir.Put("a.txt", "a");
  std::vector<ErrorCase> cases;
  struct BadName {
    const char* name;
    const char* why;
  } bad[] = {
      {"\\abs.txt", "is absolute"},
      {"C:abs.txt", "drive letter"},
      {"C:\\abs.txt", "drive letter"},
      {"a:stream", "\":\""},
      {"a/b.txt", "forward slash"},
      {"a\\\\b.txt", "empty path component"},
      {"a\\", "empty path component"},
      {".", "\".\" or \"..\""},
      {"..\\x.txt", "\".\" or \"..\""},
      {"a\\.\\b.txt", "\".\" or \"..\""},
      {"x.", "ending in a dot or a space"},
      {"\"x \"", "ending in a dot or a space"},
      {"Help.\\x", "ending in a dot or a space"},
      {"CON", "reserved device"},
      {"con.txt", "reserved device"},
      {"Aux", "reserved device"},
      {"PRN.log", "reserved device"},
      {"nul\\x.txt", "reserved device"},
      {"COM1", "reserved device"},
      {"lpt9.log", "reserved device"},
      {"a*b", "does not allow"},
      {"\"\"", "is empty"},
  };
  for (const BadName& b : bad) {
    cases.push_back({std::string("file ") + b.name + " a.txt\n", 2, b.why});
    cases.push_back({std::string("folder ") + b.name + "\n", 2, b.why});
  }
  // The name is judged before the source is looked for.
  cases.push_back({"file CON missing.txt\n", 2, "file name \"CON\" names a reserved device"});
  ExpectErrors(dir, cases);
  // Names that merely look like the refused ones are fine.
  dir.Put("m", "group 0\nfile CONSOLE.txt a.txt\nfile COM10 a.txt\nfile LPT0 a.txt\nfile .hidden a.txt\n"
               "file a.b.c a.txt\nfile \"Help\\x y.txt\" a.txt\nfolder Data\\Old\n");
  BuildGood(dir / "m");
}

TEST(PackageBuild, RefusesBadVariableAndShortcutNames) {
  ScopedTestFolder dir;
  dir.Put("a.txt", "a");
  ExpectErrors(dir, {
      {"var Name x\n", 2, "variable name \"Name\" does not start with \"?\""},
      {"varfile Text a.txt\n", 2, "variable name \"Text\" does not start with \"?\""},
      {"var ? x\n", 2, "has nothing after the \"?\""},
      {"shortcut ^START\\x a.exe\n", 2, "shortcut name \"^START\\x\" does not start with ^PROG\\ or ^DESK\\"},
      {"shortcut PROG\\x a.exe\n", 2, "does not start with ^PROG\\ or ^DESK\\"},
      {"shortcut ^PROGx a.exe\n", 2, "does not start with ^PROG\\ or ^DESK\\"},
      {"shortcut ^PROG\\..\\..\\x a.exe\n", 2, "the path after the prefix has a \".\" or \"..\" component"},
      {"shortcut ^DESK\\ a.exe\n", 2, "the path after the prefix is empty"},
      {"shortcut ^PROG\\x C:\\evil.exe\n", 2, "target \"C:\\evil.exe\""},
      {"shortcut ^PROG\\x ..\\evil.exe -a\n", 2, "target \"..\\evil.exe\""},
  });
  dir.Put("m", "group 21\nshortcut ^prog\\a App.exe\nshortcut ^Desk\\b App.exe --x \"y z\"\n");
  BuildGood(dir / "m");
}

TEST(PackageBuild, RefusesAFileTooLargeForThirtyTwoBitSizes) {
  ScopedTestFolder dir;
  // A sparse file: 4 GiB and one byte on disk take almost no room.
  std::string huge = dir / "huge.bin";
  dir.Put("huge.bin", "");
  ASSERT_EQ(truncate(huge.c_str(), 0x100000000ll + 1), 0);
  ExpectErrors(dir, {{"file huge.bin huge.bin\n", 2, "is too large (4294967297 bytes; an entry holds at most 4294967295)"}});
}

}  // namespace

namespace {

// The manifest is UTF-8; names and texts are stored in the package's code page.
TEST(PackageBuild, NamesAndTextsAreWrittenInTheCodePage) {
  struct Case {
    const char* manifest;  // UTF-8
    const char* name;      // as stored
    const char* value;     // the stored variable's text, or null for a file entry
  } cases[] = {
      {"group 0\nvar ?Desc \xC3\x9C" "berblick\n", "?Desc", "\xDC" "berblick"},
      {"group 0\nvar ?Caf\xC3\xA9 \xE2\x82\xAC 5\n", "?Caf\xE9", "\x80 5"},
      {"codepage 1251\ngroup 0\nvar ?Desc \xD0\x9F\xD1\x80\xD0\xB8\n", "?Desc", "\xCF\xF0\xE8"},
      {"codepage 1250\ngroup 0\nvar ?Desc \xC5\x81\xC3\xB3" "d\xC5\xBA\n", "?Desc", "\xA3\xF3" "d\x9F"},
      {"group 10\nfile Hilfe\\\xC3\x9C" "berblick.htm a\n", "Hilfe\\\xDC" "berblick.htm", nullptr},
      {"group 10\nfiles Hilfe\\ tree\n", "Hilfe\\\xDC" "bersicht.htm", nullptr},
      {"group 21\nshortcut ^PROG\\Gr\xC3\xBC\xC3\x9F" "e a.exe /\xC3\xA4\n", "^PROG\\Gr\xFC\xDF" "e", "a.exe /\xE4"},
  };
  for (const Case& c : cases) {
    ScopedTestFolder dir;
    dir.Put("a", "x");
    dir.Put("tree/\xC3\x9C" "bersicht.htm", "<p>");
    dir.Put("m", c.manifest);
    std::vector<unsigned char> package = BuildGood(dir / "m");
    LoadIntoReader(package);
    int index = -1;
    for (int i = 0; i < PackageCountGroup(-1); ++i)
      if (std::string(reinterpret_cast<const char*>(RecordOf(i) + EH_NAME)) == c.name) index = i;
    ASSERT_GE(index, 0) << c.manifest;
    if (c.value != nullptr) {
      EXPECT_EQ(ExtractText(index), std::string(c.value) + '\0') << c.manifest;
    }
  }
}

TEST(PackageBuild, RefusesWhatTheCodePageCannotHold) {
  ScopedTestFolder dir;
  dir.Put("a", "x");
  dir.Put("t.txt", "Licence \xCE\xA9");
  dir.Put("tree/\xE2\x84\xA6.htm", "<p>");
  ExpectErrors(dir, {
      {"var ?Desc \xCE\xA9mega\n", 2,
       "variable ?Desc: the value has the character U+03A9 (\"\xCE\xA9\") at byte 0, which code page 1252 cannot hold"},
      {"!codepage 1251\ngroup 0\nvar ?Desc d\xC3\xA9j\xC3\xA0\n", 3, "which code page 1251 cannot hold"},
      {"file \xCE\xA9.txt a\n", 2, "file name \"\xCE\xA9.txt\" has the character U+03A9"},
      {"files Help\\ tree\n", 2, "has the character U+2126"},
      {"varfile ?Licence t.txt\n", 2, "variable ?Licence: file "},
      {"var ?Desc \xFF\xFE\n", 2, "the value is not valid UTF-8 at byte 0"},
      {"var ?Desc \xC0\xAF\n", 2, "the value is not valid UTF-8 at byte 0"},
      {"!codepage 65001\n", 1, "code page \"65001\" is not one the packer can write (874, 1250, 1251, 1252"},
      {"!codepage 1252\ncodepage 1250\n", 2, "the code page is already set on line 1"},
  });
}

}  // namespace
