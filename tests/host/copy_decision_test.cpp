#include <gtest/gtest.h>

#include <string>

#include "install/copy_decision.h"
#include "system/option_word.h"

namespace {

constexpr uint64_t MINUTE = 600000000;  // in FILETIME units
constexpr uint64_t PACKED = 0x01CA9D4F12345678ull;

FILETIME Time(uint64_t v) { return FILETIME{uint32_t(v), uint32_t(v >> 32)}; }

// The package's file against what lies where it goes, under each group mode
// and the run-wide choices; a disk file's time is the packed one plus offset.
TEST(DecideFileCopy, FollowsWhatIsOnDiskTheTimesAndTheOptions) {
  const int64_t newer = int64_t(MINUTE), older = -int64_t(MINUTE), same = int64_t(MINUTE) - 1;
  struct Case {
    int disk;
    int64_t offset;  // disk time minus packed time
    uint32_t options;
    int action;
  } cases[] = {
      // Nothing there: written, whatever the options.
      {DISK_NOTHING, 0, 0, COPY_WRITE},
      {DISK_NOTHING, 0, OPT_KEEP_EXISTING | OPT_KEEP_NEWER, COPY_WRITE},
      // A folder in the way fails, also for a group that keeps existing files.
      {DISK_FOLDER, 0, 0, COPY_REFUSE},
      {DISK_FOLDER, 0, OPT_KEEP_EXISTING, COPY_REFUSE},
      // A group that keeps existing files keeps them, readable or not, newer or older.
      {DISK_FILE, older, OPT_KEEP_EXISTING, COPY_KEEP_EXISTING},
      {DISK_FILE, newer, OPT_KEEP_EXISTING | OPT_REPLACE_NEWER, COPY_KEEP_EXISTING},
      {DISK_UNREADABLE, 0, OPT_KEEP_EXISTING, COPY_KEEP_EXISTING},
      // An unreadable file counts as absent: written without a question.
      {DISK_UNREADABLE, 0, 0, COPY_WRITE},
      {DISK_UNREADABLE, 0, OPT_KEEP_NEWER, COPY_WRITE},
      // An older file, or one within the minute's tolerance, is replaced.
      {DISK_FILE, older, 0, COPY_WRITE},
      {DISK_FILE, same, 0, COPY_WRITE},
      {DISK_FILE, -same, OPT_KEEP_NEWER, COPY_WRITE},
      // A newer file: asked about, unless the group replaces newer files or the user kept them all.
      {DISK_FILE, newer, 0, COPY_ASK},
      {DISK_FILE, newer, OPT_REPLACE_NEWER, COPY_WRITE},
      {DISK_FILE, newer, OPT_KEEP_NEWER, COPY_KEEP_NEWER},
      {DISK_FILE, newer, OPT_REPLACE_NEWER | OPT_KEEP_NEWER, COPY_WRITE},
      {DISK_FILE, newer, OPT_NO_LOG, COPY_ASK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecideFileCopy(c.disk, Time(PACKED), Time(PACKED + c.offset), c.options), c.action)
        << "disk " << c.disk << ", offset " << c.offset << ", options " << std::hex << c.options;
  }
}

TEST(CopyWriteStatus, TellsWhatTheWrittenFileReplaced) {
  struct Case {
    int disk;
    int64_t offset;
    const char* status;
  } cases[] = {
      {DISK_NOTHING, 0, "c"},
      {DISK_UNREADABLE, int64_t(MINUTE), "c"},  // nothing that could be read was replaced
      {DISK_FILE, -int64_t(MINUTE), "u"},
      {DISK_FILE, int64_t(MINUTE) - 1, "r"},
      {DISK_FILE, 0, "r"},
      {DISK_FILE, int64_t(MINUTE), "o"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(CopyWriteStatus(c.disk, Time(PACKED), Time(PACKED + c.offset)), c.status) << c.disk << " " << c.offset;
}

TEST(CopyModeOptions, ReadsTheFirstLetterOfTheGroupsMode) {
  struct Case {
    const char* mode;
    uint32_t options;
  } cases[] = {
      {nullptr, 0}, {"", 0}, {"e", OPT_KEEP_EXISTING}, {"existing", OPT_KEEP_EXISTING},
      {"f", OPT_REPLACE_NEWER}, {"force", OPT_REPLACE_NEWER}, {"E", 0}, {"n", 0}, {" e", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CopyModeOptions(c.mode), c.options) << (c.mode ? c.mode : "(none)");
}

}  // namespace
