// Hostile packages in the real setup.exe: a copy of the program carries the product's
// package with one change an attacker would make (every checksum right), the wizard is
// driven to Begin Installing Files, and the whole prefix must be as it was before: the
// package is refused whole, before the first change.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "package/package_layout.h"
#include "package/package_reader.h"
#include "tests/e2e/installed_product.h"
#include "tests/e2e/wizard_driver.h"
#include "tests/win/prefix_snapshot.h"
#include "tests/win/test_packages.h"

namespace {

constexpr int ID_NEXT = 2001;  // Next, I Accept, Begin Installing Files
constexpr DWORD EXIT_TIMEOUT_MS = 30000;
constexpr int PACKAGE_RESOURCE_ID = 104;
const char kCorruptText[] = "This setup file is corrupt! Please download the file again before re-running it.";
const char kGroupText[] = "Please choose a start menu group inside Start->Programs.";

// The product package's entries as the packer would be given them.
std::vector<PackEntry> ProductEntries() {
  std::vector<PackEntry> entries;
  EXPECT_TRUE(OpenProductPackage());
  for (int i = 0; i < PackageCountGroup(-1); ++i) {
    const char* name = "";
    int method = 0;
    PackageGetEntryInfo(i, &name, nullptr, &method, nullptr);
    std::string content = EntryContent(i);
    uint32_t group = ReadLe32(PackageEntryRecord(i) + EH_GROUP);
    PackEntry entry = MakeEntry(group, name, Bytes(content.begin(), content.end()), method);
    PackageGetEntryInfo(i, nullptr, nullptr, nullptr, nullptr);
    entries.push_back(entry);
  }
  return entries;
}

PackEntry* Find(std::vector<PackEntry>& entries, uint32_t group, const char* name) {
  for (PackEntry& e : entries)
    if (e.group == group && e.name == name) return &e;
  return nullptr;
}

void SetText(std::vector<PackEntry>& entries, uint32_t group, const char* name, const std::string& value) {
  PackEntry* entry = Find(entries, group, name);
  ASSERT_NE(entry, nullptr) << name;
  *entry = MakeVariable(group, name, value);
}

BOOL CALLBACK TakeLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR found) {
  *reinterpret_cast<WORD*>(found) = language;
  return FALSE;
}

// A copy of setup.exe whose package resource is package; answers its path, or "".
std::string SetupCarrying(const Bytes& package) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string copy = std::string(temp) + "setup-hostile" + std::to_string(GetCurrentProcessId()) + ".exe";
  if (!CopyFileA(RYN_E2E_SETUP, copy.c_str(), FALSE)) return "";
  WORD language = 0;
  HMODULE module = LoadLibraryExA(copy.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return "";
  EnumResourceLanguagesA(module, "RYP", MAKEINTRESOURCEA(PACKAGE_RESOURCE_ID), TakeLanguage,
                         reinterpret_cast<LONG_PTR>(&language));
  FreeLibrary(module);
  HANDLE update = BeginUpdateResourceA(copy.c_str(), FALSE);
  if (update == nullptr) return "";
  BOOL replaced = UpdateResourceA(update, "RYP", MAKEINTRESOURCEA(PACKAGE_RESOURCE_ID), language,
                                  const_cast<unsigned char*>(package.data()), DWORD(package.size()));
  return EndUpdateResourceA(update, !replaced) && replaced ? copy : "";
}

TEST(HostilePackage, RefusedWholeBeforeTheFirstChange) {
  struct Case {
    const char* what;
    std::function<void(std::vector<PackEntry>&)> change;
    const char* box;
  } cases[] = {
      {"the log beside C:\\ through ?MainEXE", [](auto& e) { SetText(e, 0, "?MainEXE", "..\\..\\evilmain.exe"); },
       kCorruptText},
      {"another product's log through ?MainEXE",
       [](auto& e) { SetText(e, 0, "?MainEXE", "..\\Other Product\\Other.exe"); }, kCorruptText},
      {"a group far above the Programs folder",
       [](auto& e) { SetText(e, 0, "?DefGroup", "..\\..\\..\\..\\..\\..\\evilgroup"); }, kGroupText},
      {"a decoy whose name differs only in case",
       [](auto& e) { e.push_back(MakeEntry(10, "ZENTOQUAD.EXE", TextBytes(23))); }, kCorruptText},
      {"a second ?CopyFirst", [](auto& e) { e.push_back(MakeVariable(2, "?COPYFIRST", "1")); }, kCorruptText},
      {"a bad name after the good ones",
       [](auto& e) { e.push_back(MakeEntry(10, "Help\\..\\..\\..\\evil.txt", TextBytes(23))); }, kCorruptText},
      {"a shortcut to a program outside",
       [](auto& e) { e.push_back(MakeVariable(21, "^DESK\\Pad", "..\\..\\..\\windows\\notepad.exe")); }, kCorruptText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PackEntry> entries = ProductEntries();
    c.change(entries);
    const std::string copy = SetupCarrying(BuildPackage(entries));
    ASSERT_NE(copy, "");
    const std::set<std::string> before = SnapshotPrefix();
    SetupProcess process;
    // A case that fails half-way ends its setup too: a program left running holds the test's output.
    struct EndsSetup {
      SetupProcess& process;
      ~EndsSetup() {
        if (process.info.hProcess != nullptr) WaitForSetupExit(process, 0);
      }
    } ends{process};
    ASSERT_TRUE(StartSetup(copy, process));
    HWND page = WaitForScreen(process, Screen::Welcome);
    for (Screen next : {Screen::Licence, Screen::Locations}) {
      ASSERT_NE(page, nullptr);
      ASSERT_TRUE(ClickUntilGone(page, ID_NEXT));
      page = WaitForScreen(process, next);
    }
    ASSERT_NE(page, nullptr);
    // The page refuses a click while it still slides in; the box comes once one is taken.
    HWND box = nullptr;
    for (int tries = 0; tries < 20 && box == nullptr; ++tries) {
      ClickButton(page, ID_NEXT);
      box = WaitForMessageBox(process, 3000);
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), c.box);
    ClickButton(box, IDOK);
    // A place the page refused leaves the user there: leaving setup is the user's next step.
    if (std::string(c.box) == kGroupText) PostMessageA(GetAncestor(page, GA_ROOT), WM_CLOSE, 0, 0);
    EXPECT_NE(WaitForSetupExit(process, EXIT_TIMEOUT_MS), STILL_ACTIVE);
    const std::set<std::string> after = SnapshotPrefix();
    EXPECT_TRUE(after == before) << "gone:\n" << Difference(before, after) << "new:\n" << Difference(after, before);
    DeleteFileA(copy.c_str());
  }
}

}  // namespace
