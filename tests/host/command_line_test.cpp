// The setup program's command line, read as an administrator's script writes it.
#include <gtest/gtest.h>

#include <string>

#include "engine/command_line.h"

namespace {

struct Case {
  const char* line;
  int result;  // 0 understood, 1 refused
  int unattended;
  const char* folder;
  const char* group;
  const char* refused;
};

const Case kCases[] = {
    {"", 0, 0, "", "", ""},
    {nullptr, 0, 0, "", "", ""},
    {"   ", 0, 0, "", "", ""},
    {"/S", 0, 1, "", "", ""},
    {"/s", 0, 1, "", "", ""},
    {"/S /S", 0, 1, "", "", ""},
    // /D= takes the rest of the line: spaces, no quotes; trailing blanks and a backslash go.
    {"/S /D=C:\\Program Files\\Zentoquad", 0, 1, "C:\\Program Files\\Zentoquad", "", ""},
    {"/D=D:\\Apps\\Tool\\  ", 0, 0, "D:\\Apps\\Tool", "", ""},
    {"/d=e:\\a", 0, 0, "e:\\a", "", ""},
    {"/S /D=C:\\x /S", 1, 1, "", "", "/D=C:\\x /S"},  // nothing may follow /D=
    {"/G=Ryn Software /S", 1, 1, "", "", "Software"},
    {"\"/G=Ryn Software\" /S", 0, 1, "", "Ryn Software", ""},
    {"/G=\"Ryn Software\\Tools\" /D=C:\\Z", 0, 0, "C:\\Z", "Ryn Software\\Tools", ""},
    // Unknown and malformed arguments.
    {"/X", 1, 0, "", "", "/X"},
    {"/S /Silent", 1, 1, "", "", "/Silent"},
    {"S", 1, 0, "", "", "S"},
    {"/S /D=", 1, 1, "", "", "/D="},
    {"/D=Zentoquad", 1, 0, "", "", "/D=Zentoquad"},
    {"/D=C:\\", 1, 0, "", "", "/D=C:\\"},
    {"/D=\"C:\\Program Files\\Z\"", 1, 0, "", "", "/D=\"C:\\Program Files\\Z\""},
    {"/D=\\\\server\\share\\Z", 1, 0, "", "", "/D=\\\\server\\share\\Z"},
    {"/D=C:\\a\\..\\Windows", 1, 0, "", "", "/D=C:\\a\\..\\Windows"},
    {"/D=C:\\a\\\\b", 1, 0, "", "", "/D=C:\\a\\\\b"},
    {"/D=C:\\a*", 1, 0, "", "", "/D=C:\\a*"},
    {"/G=", 1, 0, "", "", "/G="},
    {"/G=..\\Startup", 1, 0, "", "", "/G=..\\Startup"},
    {"/G=C:\\Elsewhere", 1, 0, "", "", "/G=C:\\Elsewhere"},
    {"/G=A /G=B", 1, 0, "", "", "/G=B"},
    // /S after a refused argument still keeps every box away.
    {"/X /S", 1, 1, "", "", "/X"},
};

TEST(SetupCommandLineTest, EachLineIsReadOrRefused) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line ? c.line : "(null)");
    SetupCommand command;
    EXPECT_EQ(ParseSetupCommand(c.line, &command), c.result);
    EXPECT_EQ(command.unattended, c.unattended);
    EXPECT_STREQ(command.folder, c.folder);
    EXPECT_STREQ(command.group, c.group);
    EXPECT_STREQ(command.refused, c.refused);
  }
}

TEST(SetupCommandLineTest, ALineLongerThanAFolderCanBeIsRefused) {
  const std::string folder = "C:\\" + std::string(300, 'a');
  SetupCommand command;
  EXPECT_EQ(ParseSetupCommand(("/S /D=" + folder).c_str(), &command), 1);
  EXPECT_EQ(command.unattended, 1);
  EXPECT_STREQ(command.folder, "");
  const std::string group = "/G=" + std::string(300, 'g');
  EXPECT_EQ(ParseSetupCommand(group.c_str(), &command), 1);
  EXPECT_STREQ(command.group, "");
}

}  // namespace
