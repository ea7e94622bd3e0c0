// The manifest syntax: what each directive yields, and the line-numbered
// errors for what it refuses.
#include <gtest/gtest.h>

#include "tools/rynpack/manifest.h"

namespace {

std::vector<ManifestItem> ParseGood(const std::string& text) {
  std::vector<ManifestItem> items;
  Diagnostic error;
  EXPECT_EQ(ParseManifest(text, items, error), 0) << error.message;
  return items;
}

TEST(Manifest, ReadsEveryDirectiveWithItsGroupLevelAndLine) {
  auto items = ParseGood(
      "# a comment\n"
      "\n"
      "group 7\n"
      "var ?Name   Some text with  inner  blanks   \n"
      "level 3\n"
      "varfile ?Text \"docs/read me.txt\"\n"
      "file app.exe bin/app.exe\n"
      "file data.bin bin/data.bin stored\n"
      "files Help\\ help deflate level=1\n"
      "group 2147483647\n"
      "files - tree\n"
      "folder \"My Projects\"\n"
      "shortcut \"^PROG\\Zq\\Read Me\" readme.txt \t  --open  now  \n");
  ASSERT_EQ(items.size(), 8u);
  const ManifestItem& var = items[0];
  EXPECT_EQ(var.kind, ManifestKind::Variable);
  EXPECT_EQ(var.line, 4);
  EXPECT_EQ(var.group, 7u);
  EXPECT_EQ(var.name, "?Name");
  EXPECT_EQ(var.value, "Some text with  inner  blanks");
  EXPECT_EQ(var.method, 0);
  EXPECT_EQ(items[1].kind, ManifestKind::VariableFile);
  EXPECT_EQ(items[1].value, "docs/read me.txt");
  EXPECT_EQ(items[2].kind, ManifestKind::File);
  EXPECT_EQ(items[2].method, 1);
  EXPECT_EQ(items[2].level, 3);
  EXPECT_EQ(items[3].method, 0);
  EXPECT_EQ(items[4].kind, ManifestKind::Files);
  EXPECT_EQ(items[4].name, "Help\\");
  EXPECT_EQ(items[4].level, 1);
  EXPECT_EQ(items[5].group, 2147483647u);
  EXPECT_EQ(items[5].name, "");  // "-" stands for no prefix
  EXPECT_EQ(items[5].level, 3);
  EXPECT_EQ(items[6].kind, ManifestKind::Folder);
  EXPECT_EQ(items[6].name, "My Projects");
  EXPECT_EQ(items[7].kind, ManifestKind::Shortcut);
  EXPECT_EQ(items[7].name, "^PROG\\Zq\\Read Me");
  EXPECT_EQ(items[7].value, "readme.txt --open  now");  // one space after the target, as the engine splits it
  EXPECT_EQ(items[7].line, 13);
}

TEST(Manifest, VariableValueLosesOnlySurroundingQuotes) {
  struct Case {
    const char* line;
    const char* value;
  } cases[] = {
      {"var ?V \"  padded  \"", "  padded  "},
      {"var ?V \"\"", ""},
      {"var ?V say \"hi\" there", "say \"hi\" there"},
      {"var ?V \"C:\\Program Files\\Zq\"", "C:\\Program Files\\Zq"},
      {"var ?V a # not a comment", "a # not a comment"},
      {"var ?V\ttabbed\t", "tabbed"},
  };
  for (const Case& c : cases) {
    auto items = ParseGood(std::string("group 0\n") + c.line + "\n");
    ASSERT_EQ(items.size(), 1u) << c.line;
    EXPECT_EQ(items[0].value, c.value) << c.line;
  }
}

TEST(Manifest, AcceptsWindowsLineEndingsAndByteOrderMark) {
  auto items = ParseGood("\xEF\xBB\xBFgroup 1\r\nvar ?A one\r\nvar ?B two\r\n");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].value, "one");
  EXPECT_EQ(items[1].value, "two");
  EXPECT_EQ(items[1].line, 3);
}

TEST(Manifest, EmptyManifestHasNoItems) { EXPECT_TRUE(ParseGood("# nothing\n\n   \n").empty()); }

TEST(Manifest, RefusesBadSyntaxNamingTheLine) {
  struct Case {
    const char* text;
    int line;
    const char* message;
  } cases[] = {
      {"var ?A b\n", 1, "var ?A comes before any group line"},
      {"level 9\nfile a.txt a.txt\n", 2, "comes before any group line"},
      {"group 0\nfrobnicate x\n", 2, "unknown directive \"frobnicate\""},
      {"group 0\nFile a a\n", 2, "unknown directive \"File\""},
      {"group\n", 1, "group needs a group number"},
      {"group x1\n", 1, "bad group number \"x1\""},
      {"group -1\n", 1, "bad group number \"-1\""},
      {"group +3\n", 1, "bad group number \"+3\""},
      {"group 0x10\n", 1, "bad group number \"0x10\""},
      {"group 2147483648\n", 1, "group number 2147483648 is too large"},
      {"group 4294967295\n", 1, "is too large: groups are below 2147483648 (0x80000000)"},
      {"group 99999999999999999999\n", 1, "is too large"},
      {"group 1 2\n", 1, "too many arguments for group"},
      {"level 10\n", 1, "bad level \"10\""},
      {"level\n", 1, "level needs a level from 0 to 9"},
      {"group 0\nvar ?A\n", 2, "var needs a value"},
      {"group 0\nvar\n", 2, "var needs a name and a value"},
      {"group 0\nvarfile ?A\n", 2, "varfile needs a path"},
      {"group 0\nvarfile ?A a b\n", 2, "too many arguments for varfile"},
      {"group 0\nfile a.txt\n", 2, "file needs a path"},
      {"group 0\nfile a.txt a.txt compressed\n", 2, "unknown option \"compressed\""},
      {"group 0\nfile a.txt a.txt stored deflate\n", 2, "the method is given twice"},
      {"group 0\nfile a.txt a.txt level=x\n", 2, "the level is 0 to 9"},
      {"group 0\nfile a.txt a.txt level=1 level=2\n", 2, "the level is given twice"},
      {"group 0\nfile a.txt a.txt stored level=5\n", 2, "level= has no effect on a stored file"},
      {"group 0\nfiles Help\\\n", 2, "files needs a folder"},
      {"group 0\nfolder\n", 2, "folder needs a name"},
      {"group 0\nfolder a b\n", 2, "too many arguments for folder"},
      {"group 0\nshortcut ^PROG\\A\n", 2, "shortcut needs a target"},
      {"group 0\nfile \"a b.txt a.txt\n", 2, "no closing quote"},
      {"group 0\nfile \"a\"b a.txt\n", 2, "closing quote must be followed by a blank"},
  };
  for (const Case& c : cases) {
    std::vector<ManifestItem> items;
    Diagnostic error;
    EXPECT_EQ(ParseManifest(c.text, items, error), 1) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_NE(error.message.find(c.message), std::string::npos) << c.text << " gave: " << error.message;
  }
}

}  // namespace
