// rynpack setup and the checks of what a setup package needs: real manifests
// and files in temporary folders, the real prebuilt engine, and the Debian
// signing tool as the judge of the written executable.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "package/package_layout.h"
#include "tests/host/test_folder.h"
#include "tools/rynpack/package_writer.h"
#include "tools/rynpack/pe_resources.h"

namespace {

const std::string ENGINE = SETUP_ENGINE_PATH;

// Runs a shell command; answers its exit code with stdout and stderr together in output.
int RunShell(const std::string& command, std::string& output) {
  ScopedTestFolder capture;
  int status = std::system((command + " >" + (capture / "out") + " 2>&1").c_str());
  output = ReadBytes(capture / "out");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A 16 by 16 icon of one colour, 32 bits per pixel, as a vendor's .ico file.
std::string MakeIconFile(unsigned char red) {
  std::string image(40, '\0');
  image[0] = 40;
  image[4] = 16;
  image[8] = 32;  // the height counts the mask as well
  image[12] = 1;
  image[14] = 32;
  for (int i = 0; i < 16 * 16; ++i) image += std::string{'\x20', '\x40', static_cast<char>(red), '\xFF'};
  image += std::string(16 * 4, '\0');
  std::string file = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
  for (uint32_t v : {uint32_t(image.size()), 22u})
    for (int b = 0; b < 4; ++b) file += static_cast<char>(v >> (8 * b));
  return file + image;
}

std::vector<unsigned char> Bytes(const std::string& text) { return std::vector<unsigned char>(text.begin(), text.end()); }

// The resource of type and id in an executable, read back through the PE resource directory.
std::string ResourceOf(const std::string& exe, const ResourceKey& type, uint32_t id) {
  std::vector<unsigned char> image = Bytes(ReadBytes(exe));
  std::vector<ResourceItem> items;
  std::string why;
  EXPECT_EQ(ReadPeResources(image, items, why), 0) << why;
  for (const ResourceItem& item : items)
    if (IsSameResourceKey(item.type, type) && item.name.text.empty() && item.name.id == id)
      return std::string(item.data, item.data + item.size);
  return "<missing>";
}

std::string Utf16(const std::string& ascii) {
  std::string wide;
  for (char c : ascii) wide += std::string{c, '\0'};
  return wide;
}

TEST(SetupCommand, WritesTheEngineWithThePackageVersionAndIcon) {
  ScopedTestFolder dir;
  dir.Put("icon.ico", MakeIconFile(0xC0));
  dir.Put("m", PutSetupEssentials(dir.folder) + "icon icon.ico\n");
  RunResult build = RunRynpack({"build", dir / "m", "-o", dir / "p.ryp"});
  ASSERT_EQ(build.exitCode, 0) << build.err;
  RunResult setup = RunRynpack({"setup", dir / "m", "-o", dir / "setup.exe", "--engine", ENGINE});
  ASSERT_EQ(setup.exitCode, 0) << setup.err;
  EXPECT_EQ(setup.err, "");
  EXPECT_EQ(setup.out.find(dir / "setup.exe: 14 entries, "), 0u) << setup.out;

  EXPECT_EQ(ResourceOf(dir / "setup.exe", ResourceName("RYP"), 104), ReadBytes(dir / "p.ryp"));
  std::string version = ResourceOf(dir / "setup.exe", ResourceId(RT_VERSION_ID), 1);
  for (const char* text : {"Acme Tools", "Tallyho Setup", "3.1.7", "040904E4"})
    EXPECT_NE(version.find(Utf16(text)), std::string::npos) << text;
  // The fixed part: file and product version 3.1.7.0.
  const std::string fixed = {'\xBD', '\x04', '\xEF', '\xFE', 0, 0, 1, 0, 1, 0, 3, 0, 0, 0, 7, 0};
  EXPECT_NE(version.find(fixed), std::string::npos);
  EXPECT_EQ(version.find(Utf16("RynSetup")), std::string::npos) << "the engine's own version resource stays";
  std::string group = ResourceOf(dir / "setup.exe", ResourceId(RT_GROUP_ICON_ID), 2102);
  ASSERT_EQ(group.size(), 6u + 14u);
  uint32_t iconId = uint8_t(group[18]) | uint32_t(uint8_t(group[19])) << 8;
  EXPECT_EQ(ResourceOf(dir / "setup.exe", ResourceId(RT_ICON_ID), iconId), ReadBytes(dir / "icon.ico").substr(22));

  // The signing tool finds a sound PE file with a right checksum, signs it and verifies the signature.
  std::string output;
  EXPECT_EQ(RunShell("osslsigncode verify " + (dir / "setup.exe"), output), 1);
  EXPECT_NE(output.find("\nPE checksum   : "), std::string::npos) << output;
  EXPECT_EQ(output.find("Current PE checksum"), std::string::npos) << output;
  ASSERT_EQ(RunShell("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=Acme -keyout " + (dir / "key.pem") +
                         " -out " + (dir / "cert.pem"),
                     output),
            0)
      << output;
  ASSERT_EQ(RunShell("osslsigncode sign -certs " + (dir / "cert.pem") + " -key " + (dir / "key.pem") + " -in " +
                         (dir / "setup.exe") + " -out " + (dir / "signed.exe"),
                     output),
            0)
      << output;
  EXPECT_EQ(RunShell("osslsigncode verify -CAfile " + (dir / "cert.pem") + " " + (dir / "signed.exe"), output), 0)
      << output;
  EXPECT_NE(output.find("Signature verification: ok"), std::string::npos) << output;
}

TEST(SetupCommand, SameInputsGiveTheSameBytesAndTheTimeComesFromSourceDateEpoch) {
  ScopedTestFolder dir;
  dir.Put("m", PutSetupEssentials(dir.folder));
  std::vector<std::string> args = {"setup", dir / "m", "-o", dir / "a.exe", "--engine", ENGINE};
  ASSERT_EQ(RunRynpack(args).exitCode, 0);
  args[3] = dir / "b.exe";
  ASSERT_EQ(RunRynpack(args, {"SOURCE_DATE_EPOCH=1700000000"}).exitCode, 0);
  args[3] = dir / "c.exe";
  ASSERT_EQ(RunRynpack(args, {"SOURCE_DATE_EPOCH=1700000000"}).exitCode, 0);
  std::string a = ReadBytes(dir / "a.exe"), b = ReadBytes(dir / "b.exe");
  EXPECT_EQ(ReadBytes(dir / "c.exe"), b);
  ASSERT_EQ(a.size(), b.size());
  const unsigned char* header = reinterpret_cast<const unsigned char*>(b.data()) + ReadLe32(
      reinterpret_cast<const unsigned char*>(b.data()) + 0x3C);
  EXPECT_EQ(ReadLe32(header + 8), 1700000000u);
  EXPECT_EQ(ReadLe32(reinterpret_cast<const unsigned char*>(a.data()) + (header - reinterpret_cast<const unsigned char*>(b.data())) + 8), 0u);
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
  EXPECT_LE(differing, 8u) << "only the time stamp and the checksum differ";
}

// What the engine and its script need, each missing or wrong in one case; the
// message names the manifest line (or only the manifest, for what is missing).
TEST(SetupCommand, RefusesPackagesTheSetupCouldNotRun) {
  const std::string longName(190, 'T');
  struct Case {
    std::string from;  // text of the essentials' manifest, replaced by to
    std::string to;
    std::string expected;
  } cases[] = {
      {"var ?Company Acme Tools\n", "", ": the setup needs the variable ?Company in group 0: the company"},
      {"var ?WebSite www.acme.example\n", "", ": the setup needs the variable ?WebSite in group 0"},
      {"var ?Desc Tallyho\n", "var ?Desc \"\"\n", ":3: ?Desc is empty; it is the product name"},
      {"var ?MainEXE Tallyho.exe\n", "var ?MainEXE Tally.exe\n",
       ":9: ?MainEXE \"Tally.exe\" is not a file of the groups ?CopyFirst to ?CopyLast"},
      {"var ?Build 7\n", "var ?Build 7a\n", ":6: ?Build \"7a\" is not a number from 0 to 65535"},
      {"var ?Minor 1\n", "var ?Minor 65536\n", ":5: ?Minor \"65536\" is not a number from 0 to 65535"},
      {"var ?Major 3\n", "", ": the setup needs the variable ?Major in group 0: a part of the version"},
      {"var ?Company Acme Tools\n", "var ?Company Acme\\Tools\n",
       ":2: ?Company \"Acme\\Tools\" holds a backslash, but it names a registry key"},
      {"var ?Desc Tallyho\n", "var ?Desc " + longName + "\n",
       ":3: ?Company, ?Desc and the version make registry paths of 263 characters, longer than the 255"},
      {"file license-zentoquad.txt setup/licence.txt\n", "",
       ": the setup needs the licence text as the file \"license-zentoquad.txt\" in group 1"},
      {"group 1\n", "var ?License eula.txt\ngroup 1\n",
       ": the setup needs the licence text as the file \"eula.txt\" in group 1"},
      {"group 1\n", "var ?License \"a?b\"\ngroup 1\n", ":11: ?License \"a?b\" is not a file name"},
      {"group 1\n", "group 1\nfile url.bmp setup/licence.txt\n",
       ":12: the banner url.bmp is not a BMP file the setup can paint"},
      {"file RYN_UI.EXE setup/RYN_UI.EXE\n", "", ": the setup needs the uninstaller as the file RYN_UI.EXE in group 2"},
      {"var ?CopyLast 10\n", "", ": the setup needs the variable ?CopyLast in group 2"},
      {"var ?CopyLast 10\n", "var ?CopyLast 5\n", ":16: ?CopyLast is below ?CopyFirst"},
      {"var ?CopyLast 10\n", "var ?CopyLast 10\nvar ?MakeLinks 10\n",
       ":19: group 10 is the ?MakeLinks group, so it may hold only shortcuts, but \"Tallyho.exe\" is not one"},
      {"var ?CopyLast 10\n", "var ?CopyLast 10\nvar ?MakeFolders 1\n",
       ":12: group 1 is the ?MakeFolders group, so it may hold only folders"},
      {"var ?CopyLast 10\n", "var ?CopyLast 10\nvar ?MakeLinks ten\n", ":17: ?MakeLinks \"ten\" is not a group number"},
      {"group 10\n", "group 10\nvar ?Desc x\n",
       ":18: group 10 lies between ?CopyFirst and ?CopyLast, so it may hold only files and ?Mode"},
      {"var ?DefGroup Acme Tools\n", "var ?DefGroup ..\\..\\Startup\n",
       ":8: entry 6 (group 0, \"?DefGroup\"): \"?DefGroup\" has a \".\" or \"..\" component"},
      {"var ?DefLocation \":\\Program Files\\Tallyho\"\n", "var ?DefLocation Tallyho\n",
       ":7: entry 5 (group 0, \"?DefLocation\"): \"?DefLocation\" is not a full path"},
  };
  for (const Case& c : cases) {
    ScopedTestFolder dir;
    std::string manifest = PutSetupEssentials(dir.folder);
    size_t at = manifest.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    manifest.replace(at, c.from.size(), c.to);
    dir.Put("m", manifest);
    std::vector<std::string> before = ListTree(dir.folder);
    std::vector<std::vector<std::string>> commands = {{"build", dir / "m", "-o", dir / "out.bin"},
                                                      {"setup", dir / "m", "-o", dir / "out.bin", "--engine", ENGINE}};
    for (const std::vector<std::string>& args : commands) {
      RunResult run = RunRynpack(args);
      EXPECT_EQ(run.exitCode, 1) << c.to;
      EXPECT_EQ(run.err.find("rynpack: " + (dir / "m") + c.expected), 0u) << c.to << "\n" << run.err;
      EXPECT_EQ(ListTree(dir.folder), before) << c.to;
    }
  }
}

// Mistakes of the setup program's own inputs: each named, nothing written.
TEST(SetupCommand, RefusesABadIconOrEngineAndLeavesNothing) {
  ScopedTestFolder dir;
  dir.Put("bad.ico", "GIF89a");
  dir.Put("cut.ico", MakeIconFile(0x10).substr(0, 100));
  dir.Put("engine.exe", "MZ" + std::string(62, '\0'));
  const std::string essentials = PutSetupEssentials(dir.folder);
  struct Case {
    std::string extraLine;  // added after the essentials, as line 19
    std::string engine;
    std::string output;
    std::string expected;
  } cases[] = {
      {"icon bad.ico\n", ENGINE, dir / "s.exe", (dir / "m") + ":19: icon " + (dir / "bad.ico") + " is not an icon file (.ico)"},
      {"icon cut.ico\n", ENGINE, dir / "s.exe", (dir / "m") + ":19: icon " + (dir / "cut.ico") + " has image 1 outside the file"},
      {"icon none.ico\n", ENGINE, dir / "s.exe", (dir / "m") + ":19: file " + (dir / "none.ico") + " does not exist"},
      {"icon none.ico\nicon bad.ico\n", ENGINE, dir / "s.exe", (dir / "m") + ":20: the icon is already given on line 19"},
      {"icon bad.ico\n", ENGINE, dir / "bad.ico", (dir / "m") + ":19: the output " + (dir / "bad.ico") + " is also the icon"},
      {"", dir / "engine.exe", dir / "s.exe", (dir / "engine.exe") + ": not a Windows executable (no PE header)"},
      {"", dir / "missing.exe", dir / "s.exe", "cannot read the setup engine: file " + (dir / "missing.exe") + " does not exist"},
      {"", dir / "engine.exe", dir / "engine.exe", (dir / "engine.exe") + ": is the setup engine itself"},
  };
  for (const Case& c : cases) {
    dir.Put("m", essentials + c.extraLine);
    std::vector<std::string> before = ListTree(dir.folder);
    RunResult run = RunRynpack({"setup", dir / "m", "-o", c.output, "--engine", c.engine});
    EXPECT_EQ(run.exitCode, 1) << c.expected;
    EXPECT_EQ(run.err.find("rynpack: " + c.expected), 0u) << run.err;
    EXPECT_EQ(ListTree(dir.folder), before) << c.expected;
  }
}

TEST(SetupCommand, VerifyRefusesAPackageWithoutWhatTheSetupNeeds) {
  ScopedTestFolder dir;
  ASSERT_EQ(RunRynpack({"build", SAMPLE_FIXTURE_DIR "/sample.manifest", "-o", dir / "good.ryp"}).exitCode, 0);
  EXPECT_EQ(RunRynpack({"verify", dir / "good.ryp"}).exitCode, 0);
  // A package of another tool, sound in its layout, whose banner is no bitmap.
  std::vector<PackEntry> entries(1);
  entries[0].group = 0;
  entries[0].name = "?Company";
  entries[0].method = METHOD_STORED;
  entries[0].content = TextContent("Acme");
  ASSERT_EQ(CompressEntries(entries, 1), 0);
  std::vector<unsigned char> package = LayOutPackage(entries);
  dir.Put("p.ryp", std::string(package.begin(), package.end()));
  RunResult verify = RunRynpack({"verify", dir / "p.ryp"});
  EXPECT_EQ(verify.exitCode, 1);
  EXPECT_EQ(verify.err, "rynpack: " + (dir / "p.ryp") +
                            ": the setup needs the variable ?Desc in group 0: the product name, in the caption and "
                            "every page\n");
}

}  // namespace
