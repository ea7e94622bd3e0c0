#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/setup_state.h"
#include "install/install_log.h"
#include "install/log_scrambler.h"
#include "system/text_buffer.h"

namespace {

class InstallLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(InstallLogInit(INSTALL_LOG_START_CAPACITY), 0); }
  void TearDown() override { InstallLogFree(); }
  std::string Text() { return std::string(installLog.text, size_t(installLog.length)); }
};

// A folder of the test's own under the prefix's temp folder.
std::string TestFolder(const char* name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string dir = std::string(temp) + "ryn_log_test_" + name + "_" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(InstallLogTest, RecordFormats) {
  EXPECT_EQ(InstallLogAdd("CD", "D:\\A", "c", nullptr), 0);
  EXPECT_EQ(Text(), "CD=\"D:\\A\",\"c\"\r\n");
  EXPECT_EQ(installLog.length, 15);
  EXPECT_EQ(InstallLogAdd("X", "v", nullptr, "four"), 0);
  EXPECT_EQ(InstallLogAdd("Name", "Zentoquad", nullptr, nullptr), 0);
  EXPECT_EQ(InstallLogAdd("Y", "1", "2", "3"), 0);
  EXPECT_EQ(Text(),
            "CD=\"D:\\A\",\"c\"\r\nX=\"v\",\"four\"\r\nName=\"Zentoquad\"\r\nY=\"1\",\"2\",\"3\"\r\n");
}

TEST_F(InstallLogTest, NullNameOrValueAddsNothing) {
  EXPECT_EQ(InstallLogAdd(nullptr, "v", nullptr, nullptr), 1);
  EXPECT_EQ(InstallLogAdd("N", nullptr, "c", nullptr), 1);
  EXPECT_EQ(installLog.length, 0);
}

TEST_F(InstallLogTest, GrowsWhenTheNulWouldNotFit) {
  std::string filler(1000, 'f');
  ASSERT_EQ(InstallLogAppend(filler.c_str()), 0);
  EXPECT_EQ(InstallLogAppend(std::string(23, 'a').c_str()), 0);
  EXPECT_EQ(installLog.capacity, 1024);
  EXPECT_EQ(InstallLogAppend("b"), 0);  // 1024 bytes of text need a block of 2048
  EXPECT_EQ(installLog.capacity, 2048);
  EXPECT_EQ(installLog.length, 1024);
  EXPECT_EQ(installLog.text[1024], '\0');
}

TEST_F(InstallLogTest, TwentyFourByteRecordAfterAThousandGrows) {
  ASSERT_EQ(InstallLogAppend(std::string(1000, 'f').c_str()), 0);
  // WF, =", 17 characters, " and CR LF make 24 bytes.
  EXPECT_EQ(InstallLogAdd("WF", std::string(17, 'p').c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(installLog.length, 1024);
  EXPECT_EQ(installLog.capacity, 2048);
}

TEST_F(InstallLogTest, RecordThatCannotBeCompletedIsDropped) {
  InstallLogFree();
  ASSERT_EQ(InstallLogInit(INSTALL_LOG_MAX_CAPACITY), 0);
  ASSERT_EQ(InstallLogAppend(std::string(INSTALL_LOG_MAX_CAPACITY - 12, 'f').c_str()), 0);
  const int before = installLog.length;
  // The name and the opening quote still fit; the value no longer does.
  EXPECT_EQ(InstallLogAdd("WF", "C:\\a\\long\\path", "c", nullptr), 1);
  EXPECT_EQ(installLog.length, before);
  EXPECT_EQ(installLog.text[before], '\0');
  EXPECT_EQ(InstallLogAdd("A", "b", nullptr, nullptr), 0);
  EXPECT_EQ(Text().substr(size_t(before)), "A=\"b\"\r\n");
}

TEST(InstallLogAbsent, RecordsAreDroppedWithoutHarm) {
  InstallLogFree();
  EXPECT_EQ(InstallLogAdd("CD", "C:\\x", "c", nullptr), 1);
  EXPECT_EQ(InstallLogAppend("x"), 1);
  EXPECT_EQ(InstallLogWrite("C:\\never.ryi"), 1);
  EXPECT_EQ(GetFileAttributesA("C:\\never.ryi"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(InstallLogTest, WritesScrambledTextThatDecodesBack) {
  const std::string dir = TestFolder("write");
  const std::string path = dir + "\\Tool.ryi";
  InstallLogAdd("RynSetupInstallLog", "1", "0", nullptr);
  InstallLogAdd("Name", "Zentoquad", nullptr, nullptr);
  const std::string plain = Text();
  ASSERT_EQ(InstallLogWrite(path.c_str()), 0);
  std::string file = ReadFileBytes(path);
  ASSERT_EQ(file.size(), plain.size());
  EXPECT_NE(file, plain);
  EXPECT_EQ(uint8_t(file[0]), uint8_t(plain[0] + LOG_SCRAMBLE_START));
  EXPECT_EQ(uint8_t(file[1]), uint8_t(plain[1] + LOG_SCRAMBLE_START + LOG_SCRAMBLE_STEP));
  UnscrambleLogText(reinterpret_cast<unsigned char*>(&file[0]), file.size());
  EXPECT_EQ(file, plain);
  DeleteFileA(path.c_str());
  RemoveDirectoryA(dir.c_str());
}

TEST_F(InstallLogTest, ReplacesAReadOnlyLogAndFailsOnAFolder) {
  const std::string dir = TestFolder("replace");
  const std::string path = dir + "\\App.ryi";
  {
    std::ofstream old(path, std::ios::binary);
    old << "an older, longer log from an earlier installation";
  }
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
  InstallLogAdd("A", "b", nullptr, nullptr);
  EXPECT_EQ(InstallLogWrite(path.c_str()), 0);
  EXPECT_EQ(ReadFileBytes(path).size(), 7u);
  const std::string folder = dir + "\\Busy.ryi";
  CreateDirectoryA(folder.c_str(), nullptr);
  EXPECT_EQ(InstallLogWrite(folder.c_str()), 1);
  RemoveDirectoryA(folder.c_str());
  DeleteFileA(path.c_str());
  RemoveDirectoryA(dir.c_str());
}

TEST(InstallLogPath, ReplacesTheLastDotOfTheName) {
  struct Case {
    const char* dir;
    const char* exe;
    const char* path;
  } cases[] = {
      {"D:\\Apps\\Tool\\", "Tool.exe", "D:\\Apps\\Tool\\Tool.ryi"},
      {"D:\\P\\", "App.tar.exe", "D:\\P\\App.tar.ryi"},
      {"D:\\My.Apps\\", "Tool", "D:\\My.Apps\\Tool.ryi"},
      {"D:\\P\\", "bin\\Main.exe", "D:\\P\\bin\\Main.ryi"},
  };
  for (const Case& c : cases) {
    char path[TEXT_SIZE] = "junk";
    EXPECT_EQ(FormatInstallLogPath(path, c.dir, c.exe), 0);
    EXPECT_STREQ(path, c.path);
  }
}

TEST(InstallLogPath, RefusesANameThatDoesNotFit) {
  char path[TEXT_SIZE] = "junk";
  std::string dir = "C:\\" + std::string(250, 'd') + "\\";
  EXPECT_EQ(FormatInstallLogPath(path, dir.c_str(), "Program.exe"), 1);
  EXPECT_STREQ(path, "");
  std::string fits = "C:\\" + std::string(240, 'd') + "\\";
  EXPECT_EQ(FormatInstallLogPath(path, fits.c_str(), "P.exe"), 0);
  EXPECT_EQ(std::string(path), fits + "P.ryi");
}

}  // namespace
