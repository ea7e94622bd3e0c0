#include <gtest/gtest.h>

#include <cstring>

#include "pages/browse_path.h"
#include "system/text_buffer.h"

namespace {

constexpr const char PROGRAMS[] = "D:\\X\\Programs\\";

TEST(FormatBrowsePath, ShowsFolderModePathsWithoutTrailingBackslash) {
  struct Case {
    const char* path;
    const char* display;
  } cases[] = {
      {"D:\\Programs\\Example", "D:\\Programs\\Example"},
      {"D:\\Programs\\Example\\", "D:\\Programs\\Example"},
      {"D:\\", "D:"},
      {"D:", "D:"},
      {"", ""},
      {"\\", ""},
      {"\\\\server\\share\\dir", "\\\\server\\share\\dir"},
  };
  for (const Case& c : cases) {
    char out[256];
    FormatBrowsePath(out, "", "", "\\", c.path);
    EXPECT_STREQ(out, c.display) << c.path;
  }
}

TEST(FormatBrowsePath, ShowsStartMenuPathsBelowTheRootName) {
  struct Case {
    const char* path;
    const char* display;
  } cases[] = {
      {"D:\\X\\Programs\\Group\\Sub\\", "Start->Programs->Group->Sub"},
      {"D:\\X\\Programs\\Group\\Sub", "Start->Programs->Group->Sub"},
      {"D:\\X\\Programs\\Group\\", "Start->Programs->Group"},
      {"D:\\X\\Programs\\", "Start->Programs"},
      {"D:\\X\\Programs", "Start->Programs"},
      {"D:\\X\\Programs\\\\", "Start->Programs"},
      // A group whose name has one character is still a group, not the root.
      {"D:\\X\\Programs\\G", "Start->Programs->G"},
      {"D:\\X\\Programs\\G\\", "Start->Programs->G"},
  };
  for (const Case& c : cases) {
    char out[256];
    FormatBrowsePath(out, PROGRAMS, "Start->Programs", "->", c.path);
    EXPECT_STREQ(out, c.display) << c.path;
  }
}

TEST(FormatBrowsePath, CutsALongDisplayToTheBuffer) {
  // 127 one-letter folders: each separator doubles a backslash's width.
  char path[256] = "";
  for (int i = 0; i < 127; ++i) TextAppend(path, "a\\");
  char out[256];
  memset(out, 'x', sizeof out);
  FormatBrowsePath(out, "", "Root", "-->", path);
  EXPECT_EQ(strlen(out), 255u);
  EXPECT_EQ(strncmp(out, "Roota-->a-->", 12), 0);
  char small[8];
  FormatBrowsePath(small, PROGRAMS, "Start->Programs", "->", "D:\\X\\Programs\\Group\\");
  EXPECT_STREQ(small, "Start->");
}

TEST(RemoveLastPathPart, CutsBackToTheParent) {
  struct Case {
    const char* path;
    const char* parent;
  } cases[] = {
      {"D:\\A\\B", "D:\\A"},
      {"D:\\A\\B\\", "D:\\A"},
      {"D:\\A", "D:"},
      {"D:\\A\\", "D:"},
      {"D:\\", ""},
      {"D:", ""},
      {"", ""},
      {"\\", ""},
      {"\\\\server\\share", "\\\\server"},
  };
  for (const Case& c : cases) {
    char path[256];
    TextCopy(path, c.path);
    RemoveLastPathPart(path);
    EXPECT_STREQ(path, c.parent) << c.path;
  }
}

TEST(CanLeaveFolder, StopsAtTheRoot) {
  struct Case {
    const char* folder;
    const char* root;
    int canLeave;
  } cases[] = {
      {"D:\\A", "", 1},
      {"D:", "", 1},
      {"", "", 0},
      {"D:\\X\\Programs", PROGRAMS, 0},
      {"D:\\X\\Programs\\", PROGRAMS, 0},
      {"D:\\X\\Programs\\Group", PROGRAMS, 1},
      {"D:\\X\\Programs\\G", PROGRAMS, 1},
      {"D:\\X", PROGRAMS, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CanLeaveFolder(c.folder, c.root), c.canLeave) << c.folder << " / " << c.root;
}

}  // namespace
