#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "system/registry.h"
#include "tests/win/test_registry.h"

namespace {

// What the registry operations told their recorder, in the install log's record form.
std::string recorded;

void RecordChange(const char* kind, const char* path, const char* status) {
  recorded += Records({{kind, path, status}});
}

// Keys of this test program's own below HKCU\Software and HKLM\Software.
const std::string TEST_KEY = "RynTestRegistry_" + std::to_string(GetCurrentProcessId());
const std::string CU = "HKCU\\Software\\" + TEST_KEY;
const std::string LM = "HKLM\\Software\\" + TEST_KEY;

void DeleteTestKeys() {
  RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\" + TEST_KEY).c_str());
  RegDeleteKeyA(HKEY_CURRENT_USER, ("Software\\" + TEST_KEY).c_str());
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, ("Software\\" + TEST_KEY).c_str());
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, ("Software\\" + TEST_KEY).c_str());
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteTestKeys();
    ResetLastRegistryKey();
    ClearLog();
  }
  void TearDown() override { DeleteTestKeys(); }
  std::string Log() { return recorded; }
  void ClearLog() { recorded.clear(); }
};

TEST(RegistryRootTest, PrefixNamesTheRoot) {
  struct Case {
    const char* path;
    HKEY root;
  } cases[] = {
      {"HKCR\\.txt", HKEY_CLASSES_ROOT},     {"HKCC\\System", HKEY_CURRENT_CONFIG},
      {"hkcu\\Software", HKEY_CURRENT_USER}, {"HkLm\\Software", HKEY_LOCAL_MACHINE},
      {"HKUS\\.DEFAULT", HKEY_USERS},        {"HKPD\\x", HKEY_PERFORMANCE_DATA},
      {"HKDD\\x", HKEY_DYN_DATA},            {"HKLM\\", HKEY_LOCAL_MACHINE},
      {"HKLM", nullptr},                     {"HKLMSoftware", nullptr},
      {"HKLM/Software", nullptr},            {"HKEY_LOCAL_MACHINE\\Software", nullptr},
      {"HKXX\\Software", nullptr},           {"", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(GetRegistryRoot(c.path), c.root) << (c.path ? c.path : "(null)");
}

TEST(RegistryRootTest, LastPathPart) {
  struct Case {
    const char* text;
    int index;
  } cases[] = {
      {"A\\B\\", 2},         {"A\\B", 2},   {"Tool.exe", 0},
      {"bin\\Tool.exe", 4},  {"\\A", 1},    {"\\", 0},
      {"", 0},               {nullptr, 0},  {"HKLM\\Software\\Name", 14},
      {"D:\\Apps\\Tool\\bin\\Tool.exe", 17},
  };
  for (const Case& c : cases) EXPECT_EQ(FindLastPathPart(c.text), c.index) << (c.text ? c.text : "(null)");
}

TEST_F(RegistryTest, FreshKeyLogsEveryNewLevelOutermostFirst) {
  std::string path = LM + "\\B2\\C3";
  EXPECT_EQ(CreateRegistryKey(path.c_str(), nullptr, 0, RecordChange), 0);
  EXPECT_EQ(Log(), Records({{"CK", LM, "c"}, {"CK", LM + "\\B2", "c"}, {"CK", path, "c"}}));
  EXPECT_TRUE(KeyExists(path));
  EXPECT_EQ(ReadValue(path, ""), "<absent>");
}

TEST_F(RegistryTest, RepeatedKeyOnlyRequestIsNotWalkedAgain) {
  std::string path = CU + "\\Repeat";
  ASSERT_EQ(CreateRegistryKey(path.c_str(), nullptr, 0, RecordChange), 0);
  ClearLog();
  EXPECT_EQ(CreateRegistryKey(path.c_str(), nullptr, 0, RecordChange), 0);
  EXPECT_EQ(Log(), "");
  // The same path in other letter case counts as the same key; proof that the
  // registry is not touched: the deleted key is not created again.
  ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ("Software\\" + TEST_KEY + "\\Repeat").c_str()), ERROR_SUCCESS);
  std::string upper = "HKCU\\SOFTWARE\\" + TEST_KEY + "\\REPEAT";
  EXPECT_EQ(CreateRegistryKey(upper.c_str(), nullptr, 0, RecordChange), 0);
  EXPECT_FALSE(KeyExists(path));
  EXPECT_EQ(Log(), "");
}

TEST_F(RegistryTest, DefaultValueWalksAgainAndLogsItsWrite) {
  std::string path = CU + "\\Default";
  ASSERT_EQ(CreateRegistryKey(path.c_str(), nullptr, 0, RecordChange), 0);
  ClearLog();
  EXPECT_EQ(CreateRegistryKey(path.c_str(), "first", 0, RecordChange), 0);
  EXPECT_EQ(CreateRegistryKey(path.c_str(), "second", 0, RecordChange), 0);
  EXPECT_EQ(Log(), Records({{"CK", path, "e"}, {"WU", path, "c"}, {"CK", path, "e"}, {"WU", path, "o"}}));
  EXPECT_EQ(ReadValue(path, ""), "second");
  ClearLog();
  EXPECT_EQ(CreateRegistryKey(path.c_str(), "third", OPT_KEEP_EXISTING, RecordChange), 0);
  EXPECT_EQ(Log(), Records({{"CK", path, "e"}, {"FEU", path, nullptr}}));
  EXPECT_EQ(ReadValue(path, ""), "second");
}

TEST_F(RegistryTest, KeyWhoseEveryLevelExistsLogsOneExistRecord) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, ("Software\\" + TEST_KEY + "\\Old\\Deep").c_str(), &key), ERROR_SUCCESS);
  RegCloseKey(key);
  std::string path = CU + "\\Old\\Deep";
  EXPECT_EQ(CreateRegistryKey(path.c_str(), nullptr, 0, RecordChange), 0);
  EXPECT_EQ(Log(), Records({{"CK", path, "e"}}));
}

TEST_F(RegistryTest, TrailingBackslashAddsNoLevel) {
  std::string path = CU + "\\Trail\\";
  EXPECT_EQ(CreateRegistryKey(path.c_str(), nullptr, 0, RecordChange), 0);
  EXPECT_EQ(Log(), Records({{"CK", CU, "c"}, {"CK", CU + "\\Trail", "c"}}));
  EXPECT_TRUE(KeyExists(CU + "\\Trail"));
  HKEY key;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, ("Software\\" + TEST_KEY + "\\Trail\\x").c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS);
}

TEST_F(RegistryTest, ValueWritesAreNewThenOverwrittenOrKept) {
  std::string key = CU + "\\Values";
  std::string name = key + "\\DisplayName";
  EXPECT_EQ(SetRegistryValue(name.c_str(), "Tool 1.2.3", 0, RecordChange), 0);
  EXPECT_EQ(ReadValue(key, "DisplayName"), "Tool 1.2.3");
  EXPECT_EQ(SetRegistryValue(name.c_str(), "Tool 1.2.4", 0, RecordChange), 0);
  EXPECT_EQ(ReadValue(key, "DisplayName"), "Tool 1.2.4");
  EXPECT_EQ(SetRegistryValue(name.c_str(), "Tool 9", OPT_KEEP_EXISTING, RecordChange), 0);
  EXPECT_EQ(ReadValue(key, "DisplayName"), "Tool 1.2.4");
  // A second value in the key just walked does not log the key again.
  EXPECT_EQ(SetRegistryValue((key + "\\Empty").c_str(), "", OPT_KEEP_EXISTING, RecordChange), 0);
  EXPECT_EQ(ReadValue(key, "Empty"), "");
  EXPECT_EQ(Log(), Records({{"CK", CU, "c"},
                            {"CK", key, "c"},
                            {"WV", name, "c"},
                            {"WV", name, "o"},
                            {"FEV", name, nullptr},
                            {"WV", key + "\\Empty", "c"}}));
}

TEST_F(RegistryTest, NoLogOptionChangesTheSameAndLogsNothing) {
  std::string key = CU + "\\Quiet";
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(CreateRegistryKey(key.c_str(), "default", OPT_NO_LOG, RecordChange), 0);
    EXPECT_EQ(SetRegistryValue((key + "\\Name").c_str(), "text", OPT_NO_LOG, RecordChange), 0);
    EXPECT_EQ(CreateRegistryKey(key.c_str(), "kept?", OPT_NO_LOG | OPT_KEEP_EXISTING, RecordChange), 0);
    EXPECT_EQ(SetRegistryValue((key + "\\Name").c_str(), "kept?", OPT_NO_LOG | OPT_KEEP_EXISTING, RecordChange), 0);
  }
  EXPECT_EQ(ReadValue(key, ""), "default");
  EXPECT_EQ(ReadValue(key, "Name"), "text");
  EXPECT_EQ(Log(), "");
}

TEST_F(RegistryTest, UnusablePathsFailWithoutTouchingTheRegistry) {
  std::string longPath = CU + "\\" + std::string(256 - CU.size() - 1, 'x');
  ASSERT_EQ(longPath.size(), 256u);
  struct Case {
    std::string path;
    int isValue;
  } cases[] = {
      {"HKXX\\Software\\" + TEST_KEY, 0},
      {"HKCU", 0},
      {"HKCUSoftware\\" + TEST_KEY, 0},
      {"HKCU\\", 0},
      {"HKCU\\\\Software\\" + TEST_KEY, 0},
      {CU + "\\\\Inner", 0},
      {CU + "\\A\\\\", 0},
      {longPath, 0},
      {"NoBackslash", 1},
      {"HKCU\\Name", 1},
      {"HKXX\\Software\\" + TEST_KEY + "\\Name", 1},
      {CU + "\\\\Name", 1},
      {CU + "\\Key\\\\Name", 1},
      {CU + "\\Key\\", 1},
      {longPath, 1},
  };
  for (const Case& c : cases) {
    int result = c.isValue ? SetRegistryValue(c.path.c_str(), "v", 0, RecordChange) : CreateRegistryKey(c.path.c_str(), "v", 0, RecordChange);
    EXPECT_EQ(result, 1) << c.path;
    EXPECT_EQ(Log(), "") << c.path;
    EXPECT_FALSE(KeyExists(CU)) << c.path;
  }
  EXPECT_EQ(ReadValue("HKCU\\Software", "Name"), "<absent>");
  EXPECT_EQ(ReadValue("HKCU\\", "Name"), "<absent>");
}

TEST_F(RegistryTest, PathOf255CharactersIsUsed) {
  std::string path = CU + "\\" + std::string(255 - CU.size() - 1, 'k');
  ASSERT_EQ(path.size(), 255u);
  EXPECT_EQ(CreateRegistryKey(path.c_str(), "full", 0, RecordChange), 0);
  EXPECT_EQ(ReadValue(path, ""), "full");
  EXPECT_EQ(Log(), Records({{"CK", CU, "c"}, {"CK", path, "c"}, {"WU", path, "c"}}));
}

// A volatile key cannot have lasting subkeys: the platform refuses to create one under it.
TEST_F(RegistryTest, LevelThatCannotBeCreatedFailsAndIsNotRemembered) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ("Software\\" + TEST_KEY + "\\Volatile").c_str(), 0, nullptr,
                            REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  std::string path = CU + "\\Volatile\\Lasting\\Deeper";
  EXPECT_EQ(CreateRegistryKey(path.c_str(), nullptr, 0, RecordChange), 1);
  EXPECT_EQ(CreateRegistryKey(path.c_str(), nullptr, 0, RecordChange), 1);
  EXPECT_EQ(SetRegistryValue((path + "\\Name").c_str(), "v", 0, RecordChange), 1);
  EXPECT_FALSE(KeyExists(CU + "\\Volatile\\Lasting"));
  EXPECT_EQ(Log(), "");
}

}  // namespace
