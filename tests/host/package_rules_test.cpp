// The setup engine's content rules, as the packer applies them to whole packages at build
// time and the engine to the open package before its first change: names and path
// variables that would leave their folders, and names given twice.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "package/package_reader.h"
#include "package/package_rules.h"
#include "tools/rynpack/package_check.h"
#include "tools/rynpack/package_writer.h"

namespace {

PackEntry Variable(uint32_t group, const std::string& name, const std::string& value) {
  PackEntry entry;
  entry.group = group;
  entry.name = name;
  entry.method = 0;
  entry.content = TextContent(value);
  return entry;
}

PackEntry File(uint32_t group, const std::string& name, size_t size = 23) {
  PackEntry entry;
  entry.group = group;
  entry.name = name;
  entry.content.assign(size, 'x');
  return entry;
}

// A small product laid out as the sample's: product variables, control group 2, files in
// group 10, a folder in 20, shortcuts in 21.
std::vector<PackEntry> Product() {
  return {
      Variable(0, "?MainEXE", "Tool.exe"),         Variable(0, "?DefGroup", "Acme"),
      Variable(0, "?DefLocation", ":\\Program Files\\Tool"),
      File(2, "RYN_UI.EXE"),                       Variable(2, "?CopyFirst", "10"),
      Variable(2, "?CopyLast", "10"),              Variable(2, "?MakeFolders", "20"),
      Variable(2, "?MakeLinks", "21"),             Variable(10, "?Mode", "n"),
      File(10, "Tool.exe"),                        File(10, "Help\\index.htm"),
      Variable(20, "Data", ""),                    Variable(21, "^PROG\\Tool\\Tool", "Tool.exe"),
      Variable(21, "^DESK\\Tool", "Tool.exe /safe"),
  };
}

std::vector<unsigned char> Pack(std::vector<PackEntry> entries) {
  EXPECT_EQ(CompressEntries(entries, 1), 0);
  return LayOutPackage(entries);
}

// Replaces the value of the first entry named name, or adds the entry.
void Put(std::vector<PackEntry>& entries, PackEntry entry) {
  for (PackEntry& e : entries)
    if (e.group == entry.group && e.name == entry.name) {
      e = entry;
      return;
    }
  entries.push_back(entry);
}

TEST(PackageRules, HostilePackagesAreRefusedWhole) {
  struct Case {
    const char* what;
    std::function<void(std::vector<PackEntry>&)> change;
    const char* faultName;  // the entry the packer names; null: the package is sound
  } cases[] = {
      {"the product as it is", [](auto&) {}, nullptr},
      {"main program in a sub-folder", [](auto& e) { Put(e, Variable(0, "?MainEXE", "bin\\Tool.exe")); }, nullptr},
      {"main program two folders up", [](auto& e) { Put(e, Variable(0, "?MainEXE", "..\\..\\evilmain.exe")); }, "?MainEXE"},
      {"main program of another product",
       [](auto& e) { Put(e, Variable(0, "?MainEXE", "..\\Other Product\\Other.exe")); }, "?MainEXE"},
      {"main program as a full path", [](auto& e) { Put(e, Variable(0, "?MainEXE", "C:\\Tool.exe")); }, "?MainEXE"},
      {"main program as a folder", [](auto& e) { Put(e, Variable(0, "?MainEXE", "bin\\")); }, "?MainEXE"},
      {"group out of the Programs folder",
       [](auto& e) { Put(e, Variable(0, "?DefGroup", "..\\..\\..\\..\\..\\..\\evilgroup")); }, "?DefGroup"},
      {"group two levels down", [](auto& e) { Put(e, Variable(0, "?DefGroup", "Acme\\Tools")); }, nullptr},
      {"the Programs folder itself as group", [](auto& e) { Put(e, Variable(0, "?DefGroup", "")); }, nullptr},
      {"group through a drive", [](auto& e) { Put(e, Variable(0, "?DefGroup", "C:\\Group")); }, "?DefGroup"},
      {"location on a named drive", [](auto& e) { Put(e, Variable(0, "?DefLocation", "D:\\Apps\\Tool")); }, nullptr},
      {"location relative", [](auto& e) { Put(e, Variable(0, "?DefLocation", "Apps\\Tool")); }, "?DefLocation"},
      {"location a drive root", [](auto& e) { Put(e, Variable(0, "?DefLocation", ":\\")); }, "?DefLocation"},
      {"location climbing out", [](auto& e) { Put(e, Variable(0, "?DefLocation", ":\\Program Files\\..\\..\\x")); },
       "?DefLocation"},
      {"location on a share", [](auto& e) { Put(e, Variable(0, "?DefLocation", "\\\\server\\share\\Tool")); },
       nullptr},
      {"location a share's root", [](auto& e) { Put(e, Variable(0, "?DefLocation", "\\\\server\\share")); },
       "?DefLocation"},
      {"two files differing in case", [](auto& e) { e.push_back(File(10, "tool.EXE")); }, "tool.EXE"},
      {"the same file in two file groups",
       [](auto& e) {
         Put(e, Variable(2, "?CopyLast", "11"));
         e.push_back(File(11, "TOOL.exe"));
       },
       "TOOL.exe"},
      {"a second ?CopyFirst", [](auto& e) { e.push_back(Variable(2, "?copyfirst", "11")); }, "?copyfirst"},
      {"a second ?MainEXE", [](auto& e) { e.push_back(Variable(0, "?MAINEXE", "Tool.exe")); }, "?MAINEXE"},
      {"one name in unrelated groups", [](auto& e) { e.push_back(File(1, "Tool.exe")); }, nullptr},
      {"a file climbing out", [](auto& e) { e.push_back(File(10, "..\\..\\Windows\\win.ini")); },
       "..\\..\\Windows\\win.ini"},
      {"a file with a stream", [](auto& e) { e.push_back(File(10, "Tool.exe:evil")); }, "Tool.exe:evil"},
      {"a variable in a file group", [](auto& e) { e.push_back(Variable(10, "?Other", "x")); }, "?Other"},
      {"a folder climbing out", [](auto& e) { e.push_back(Variable(20, "..\\Outside", "")); }, "..\\Outside"},
      {"a shortcut of neither kind", [](auto& e) { e.push_back(Variable(21, "^START\\Tool", "Tool.exe")); },
       "^START\\Tool"},
      {"a shortcut climbing out of the group",
       [](auto& e) { e.push_back(Variable(21, "^PROG\\..\\..\\StartUp\\Tool", "Tool.exe")); },
       "^PROG\\..\\..\\StartUp\\Tool"},
      {"a shortcut to a program outside",
       [](auto& e) { e.push_back(Variable(21, "^DESK\\Pad", "..\\..\\Windows\\notepad.exe")); }, "^DESK\\Pad"},
      {"a shortcut to a full path", [](auto& e) { e.push_back(Variable(21, "^DESK\\Pad", "C:\\Windows\\notepad.exe")); },
       "^DESK\\Pad"},
      {"a shortcut whose arguments name a path",
       [](auto& e) { e.push_back(Variable(21, "^DESK\\Open", "Tool.exe ..\\notes.txt")); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PackEntry> entries = Product();
    c.change(entries);
    std::vector<unsigned char> package = Pack(entries);
    PackageProblem problem;
    // The packer's layout check knows names given twice in a group too; the rest is the content rules'.
    int refused = CheckPackageRules(package.data(), package.size(), problem) != 0 ||
                  CheckPackageContentRules(package.data(), package.size(), problem) != 0;
    // The engine's own check of the open package, with the control group its script names.
    ASSERT_EQ(PackageLoadMemory(package.data(), uint32_t(package.size())), 0);
    PackageFault fault;
    int engineRefused = CheckPackageContent(2, &fault);
    EXPECT_EQ(engineRefused, refused) << fault.text;
    if (c.faultName == nullptr) {
      EXPECT_EQ(refused, 0) << problem.message;
      continue;
    }
    EXPECT_EQ(refused, 1);
    EXPECT_NE(problem.message.find(std::string("\"") + c.faultName + "\""), std::string::npos) << problem.message;
    const char* name = "";
    PackageGetEntryInfo(fault.entry, &name, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, c.faultName);
  }
}

TEST(PackageRules, ChosenFoldersAndGroupsStayInPlace) {
  const char* programs = "C:\\ProgramData\\Start Menu\\Programs\\";
  struct Case {
    const char* path;
    bool folderOk;  // as the installation folder
    bool groupOk;   // as the Start-menu group
  } cases[] = {
      {"C:\\Program Files\\Tool", true, false},
      {"C:\\Program Files\\Tool\\", true, false},
      {"c:\\programdata\\start menu\\programs\\Acme", true, true},
      {"C:\\ProgramData\\Start Menu\\Programs\\Acme\\Tools\\", true, true},
      {"C:\\ProgramData\\Start Menu\\Programs", true, true},
      {"C:\\ProgramData\\Start Menu\\Programs\\..\\..\\evil", false, false},
      {"C:\\ProgramData\\Start Menu\\ProgramsX\\Acme", true, false},
      {"C:\\ProgramData\\Start Menu\\Programs\\Acme.", false, false},
      {"C:\\", false, false},
      {"C:", false, false},
      {"", false, false},
      {"Program Files\\Tool", false, false},
      {"\\\\server\\share\\Tool", true, false},
      {"\\\\server\\share\\", false, false},
      {"\\\\server\\..\\Tool", false, false},
      {"C:\\Tool\\con", false, false},
      {"C:\\Tool\\a|b", false, false},
      {"C:\\Tool\\\\Sub", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DescribeBadInstallFolder(c.path) == nullptr, c.folderOk) << c.path;
    EXPECT_EQ(DescribeBadGroupFolder(c.path, programs) == nullptr, c.groupOk) << c.path;
  }
  for (const char* name : {"..", ".", "a\\b", "..\\x", "C:x", "a/b", "", "nul", "x."})
    EXPECT_NE(DescribeBadFolderName(name), nullptr) << name;
  EXPECT_EQ(DescribeBadFolderName("New Folder"), nullptr);
}

}  // namespace
