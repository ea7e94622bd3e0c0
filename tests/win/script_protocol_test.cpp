#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "engine/script_protocol.h"
#include "engine/setup_state.h"
#include "system/text_buffer.h"

namespace {

class ScriptProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override { SetupStateReset(); }
  void TearDown() override { SetupStateReset(); }
};

std::string WindowsDrive() {
  char windows[MAX_PATH] = "";
  GetWindowsDirectoryA(windows, sizeof windows);
  return std::string(1, windows[0]);
}

// Every setter of a text field; asGiven: the field holds the text itself (the
// location and group setters make a folder path of it).
struct TextSetter {
  const char* name;
  int (*set)(const char*);
  char* field;
  bool asGiven;
};

const TextSetter TEXT_SETTERS[] = {
    {"SetProductName", SetProductName, setup.productName, true},
    {"SetVersionText", SetVersionText, setup.versionText, true},
    {"SetCompanyName", SetCompanyName, setup.companyName, true},
    {"SetWebSite", SetWebSite, setup.webSite, true},
    {"SetMainExeName", SetMainExeName, setup.mainExeName, true},
    {"SetDefaultLocation", SetDefaultLocation, setup.installDir, false},
    {"SetDefaultGroup", SetDefaultGroup, setup.startMenuGroup, false},
};

// Each setter stores into its own field and no other: a setter wired to the
// wrong field shows as a changed neighbour. Too long a text is cut to 255
// characters; a null text answers 1 and keeps the field.
TEST_F(ScriptProtocolTest, EachTextSetterFillsOnlyItsOwnField) {
  const std::string longText(400, 'q');
  struct Case {
    std::string text;
    std::string stored;
  } cases[] = {{"Zentoquad 2.1", "Zentoquad 2.1"}, {longText, longText.substr(0, 255)}};
  for (const TextSetter& setter : TEXT_SETTERS) {
    SCOPED_TRACE(setter.name);
    for (const Case& c : cases) {
      if (!setter.asGiven) continue;
      SetupStateReset();
      EXPECT_EQ(setter.set(c.text.c_str()), 0);
      EXPECT_EQ(std::string(setter.field), c.stored);
      for (const TextSetter& other : TEXT_SETTERS) {
        if (other.field == setter.field) continue;
        EXPECT_STREQ(other.field, "") << other.name;
      }
    }
    SetupStateReset();
    for (const TextSetter& other : TEXT_SETTERS) TextCopyN(other.field, TEXT_SIZE, other.name);
    EXPECT_EQ(setter.set(nullptr), 1);
    for (const TextSetter& other : TEXT_SETTERS) EXPECT_STREQ(other.field, other.name);
    EXPECT_STREQ(setup.caption, "RynSetup");
  }
  SetProductName(longText.c_str());
  EXPECT_EQ(std::string(setup.caption), ("RynSetup - " + longText).substr(0, 255));
}

TEST_F(ScriptProtocolTest, ProductNameMakesTheCaption) {
  EXPECT_EQ(SetProductName("Product"), 0);
  EXPECT_STREQ(setup.caption, "RynSetup - Product");
  // The caption is rebuilt, not extended.
  SetProductName("Other");
  EXPECT_STREQ(setup.caption, "RynSetup - Other");
}

bool IsWow64() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// Also run on 64-bit Windows (RYN_EXPECT_WOW64=1), where the 32-bit program's
// default in Program Files goes to Program Files (x86).
TEST_F(ScriptProtocolTest, DefaultLocationTakesAColonAsTheWindowsDrive) {
  const bool wow64 = IsWow64();
  char expectWow64[8] = "";
  GetEnvironmentVariableA("RYN_EXPECT_WOW64", expectWow64, sizeof expectWow64);
  ASSERT_EQ(wow64, std::string(expectWow64) == "1");
  const std::string drive = WindowsDrive();
  const std::string x86 = drive + ":\\Program Files (x86)\\";
  const std::string longPath = "E:\\" + std::string(300, 'd');
  struct Case {
    std::string text, expected, onWow64;
  } cases[] = {
      {":\\Dir", drive + ":\\Dir\\", drive + ":\\Dir\\"},
      {":\\Program Files\\Zentoquad\\", drive + ":\\Program Files\\Zentoquad\\", x86 + "Zentoquad\\"},
      {":\\PROGRAM FILES\\Maker\\Tool", drive + ":\\PROGRAM FILES\\Maker\\Tool\\", x86 + "Maker\\Tool\\"},
      // An existing folder keeps its place (an earlier installation there stays one).
      {":\\Program Files", drive + ":\\Program Files\\", drive + ":\\Program Files\\"},
      {":\\Program Files\\RynTest Earlier", drive + ":\\Program Files\\RynTest Earlier\\",
       drive + ":\\Program Files\\RynTest Earlier\\"},
      {":\\Program Filesmith\\Tool", drive + ":\\Program Filesmith\\Tool\\", drive + ":\\Program Filesmith\\Tool\\"},
      {":\\Apps\\Program Files", drive + ":\\Apps\\Program Files\\", drive + ":\\Apps\\Program Files\\"},
      {"E:\\Program Files\\Tool", "E:\\Program Files\\Tool\\", "E:\\Program Files\\Tool\\"},
      {"E:\\Dir", "E:\\Dir\\", "E:\\Dir\\"},
      {"E:\\Dir\\", "E:\\Dir\\", "E:\\Dir\\"},
      // A cut path still ends as a folder.
      {longPath, longPath.substr(0, 254) + "\\", longPath.substr(0, 254) + "\\"},
  };
  const std::string earlier = drive + ":\\Program Files\\RynTest Earlier";
  ASSERT_TRUE(CreateDirectoryA(earlier.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SetDefaultLocation(c.text.c_str()), 0);
    EXPECT_EQ(std::string(setup.installDir), wow64 ? c.onWow64 : c.expected);
  }
  RemoveDirectoryA(earlier.c_str());
}

TEST_F(ScriptProtocolTest, DefaultGroupLiesInTheProgramsFolder) {
  TextCopy(setup.programsDir, "D:\\X\\Programs\\");
  const std::string longName(300, 'g');
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"Group", "D:\\X\\Programs\\Group\\"},
      {"Maker\\Group\\", "D:\\X\\Programs\\Maker\\Group\\"},
      {longName, ("D:\\X\\Programs\\" + longName).substr(0, 254) + "\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SetDefaultGroup(c.text.c_str()), 0);
    EXPECT_EQ(std::string(setup.startMenuGroup), c.expected);
  }
  EXPECT_STREQ(setup.programsDir, "D:\\X\\Programs\\");
}

TEST_F(ScriptProtocolTest, LaunchWithoutFileStartsTheMainProgram) {
  TextCopy(setup.installDir, "C:\\Zentoquad\\");
  SetMainExeName("Zentoquad.exe");
  TextCopy(setup.launchParams, "stale");
  RequestLaunch(nullptr, nullptr);
  EXPECT_STREQ(setup.launchFile, "C:\\Zentoquad\\Zentoquad.exe");
  EXPECT_STREQ(setup.launchParams, "");
  EXPECT_EQ(setup.launchOnExit, 1);

  RequestLaunch("C:\\Tools\\readme.exe", "/first run");
  EXPECT_STREQ(setup.launchFile, "C:\\Tools\\readme.exe");
  EXPECT_STREQ(setup.launchParams, "/first run");
  EXPECT_EQ(setup.restartOnExit, 0);
}

TEST_F(ScriptProtocolTest, SettingsWithoutTextAnswerZero) {
  EXPECT_EQ(SetControlGroup(2) + SetOsRequirements(0x3F00, 0x0100) + SetAdminCheckFlags(1), 0);
  EXPECT_EQ(setup.controlGroup, 2);
  EXPECT_EQ(setup.supportedOsMask, 0x3F00u);
  EXPECT_EQ(setup.excludedOsMask, 0x0100u);
  EXPECT_EQ(setup.adminCheckFlags, 1u);
  SetPackageResourceId(4711);
  EXPECT_EQ(setup.packageResourceId, 4711);
}

TEST_F(ScriptProtocolTest, ErrorTextOutlivesTheScriptsBuffer) {
  {
    char message[64] = "The licence server did not answer.";
    SetErrorText(message);
    std::memset(message, 'x', sizeof message - 1);
  }
  ASSERT_NE(setup.errorText, nullptr);
  EXPECT_STREQ(setup.errorText, "The licence server did not answer.");
  SetErrorText(setup.errorText);
  EXPECT_STREQ(setup.errorText, "The licence server did not answer.");
  SetErrorText(nullptr);
  EXPECT_EQ(setup.errorText, nullptr);
}

TEST_F(ScriptProtocolTest, RestartNeededIsAFlag) {
  SetRestartNeeded(5);
  EXPECT_EQ(setup.restartNeeded, 1);
  SetRestartNeeded(0);
  EXPECT_EQ(setup.restartNeeded, 0);
}

}  // namespace
