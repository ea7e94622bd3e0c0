#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/setup_state.h"
#include "pages/newer_file_prompt.h"
#include "tests/win/wizard_test_support.h"

namespace {

// One posted message to the prompt; id 0 posts to the dialog itself, else to that control.
struct Post {
  int control;
  UINT message;
  WPARAM wParam;
};

const Post CLICK_KEEP_ALL = {IDOK, BM_CLICK, 0};
const Post CLICK_REPLACE = {2000, BM_CLICK, 0};
const Post CLICK_REPLACE_ALL = {2001, BM_CLICK, 0};
const Post CLICK_KEEP = {2012, BM_CLICK, 0};
const Post PRESS_ESCAPE = {0, WM_KEYDOWN, VK_ESCAPE};
const Post COMMAND_CANCEL = {0, WM_COMMAND, IDCANCEL};

struct Seen {
  std::string caption, existingPath, existingInfo, packagePath, packageInfo;
  int focusId = 0;
};

// Answers every prompt that the asking thread shows, one script per prompt, from its own thread.
class PromptDriver {
 public:
  explicit PromptDriver(std::vector<std::vector<Post>> scripts)
      : scripts_(std::move(scripts)), thread_(GetCurrentThreadId()), worker_([this] { Run(); }) {}
  ~PromptDriver() {
    stop_ = true;
    worker_.join();
  }
  int shown() const { return shown_; }
  const std::vector<Seen>& seen() const { return seen_; }

 private:
  void Run() {
    while (!stop_) {
      HWND prompt = FindNewerFilePrompt(thread_);
      if (prompt == nullptr) {
        Sleep(5);
        continue;
      }
      Seen s;
      char caption[64] = "";
      GetWindowTextA(prompt, caption, sizeof caption);
      s.caption = caption;
      s.existingPath = DialogItemText(prompt, 2005);
      s.existingInfo = DialogItemText(prompt, 2006);
      s.packagePath = DialogItemText(prompt, 2007);
      s.packageInfo = DialogItemText(prompt, 2008);
      GUITHREADINFO info = {};
      info.cbSize = sizeof info;
      if (GetGUIThreadInfo(thread_, &info) && info.hwndFocus) s.focusId = GetDlgCtrlID(info.hwndFocus);
      seen_.push_back(s);
      // A prompt beyond the scripts is answered "Yes, Replace", so a test never hangs on it.
      std::vector<Post> script = shown_ < int(scripts_.size()) ? scripts_[shown_] : std::vector<Post>{CLICK_REPLACE};
      ++shown_;
      for (const Post& p : script)
        PostMessageA(p.control ? GetDlgItem(prompt, p.control) : prompt, p.message, p.wParam, 0);
      while (IsWindow(prompt)) Sleep(5);
    }
  }

  std::vector<std::vector<Post>> scripts_;
  DWORD thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> shown_{0};
  std::vector<Seen> seen_;
  std::thread worker_;
};

FILETIME MakeTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  SYSTEMTIME st = {year, month, 0, day, hour, minute, second, 0};
  FILETIME ft;
  SystemTimeToFileTime(&st, &ft);
  return ft;
}

const char* const PATH = "C:\\Program Files\\Acme\\Tool.exe";
const FILETIME DISK_TIME = MakeTime(2009, 3, 5, 14, 2, 33);
const FILETIME PACKAGE_TIME = MakeTime(2008, 11, 20, 9, 5, 1);

class NewerFilePromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetupStateReset();
    setup.hInstance = GetModuleHandleA(nullptr);
    ResetNewerFileChoice();
  }
  void TearDown() override { ResetNewerFileChoice(); }
  // 1 MB and 533 KB show as 1.52 MB.
  int Ask() { return AskReplaceNewerFile(nullptr, PATH, DISK_TIME, 1048576 + 533 * 1024, PACKAGE_TIME, 2048); }
};

TEST_F(NewerFilePromptTest, ShowsPathTwiceWithDiskFactsAboveAndPackageFactsBelow) {
  PromptDriver driver({{CLICK_KEEP}});
  EXPECT_EQ(Ask(), 0);
  ASSERT_EQ(driver.shown(), 1);
  const Seen& s = driver.seen()[0];
  EXPECT_EQ(s.caption, "Found Newer File!");
  EXPECT_EQ(s.existingPath, PATH);
  EXPECT_EQ(s.packagePath, PATH);
  EXPECT_EQ(s.existingInfo, "05 Mar 2009 14:02:33 (1.52 MB)");
  EXPECT_EQ(s.packageInfo, "20 Nov 2008 09:05:01 (2.00 KB)");
  EXPECT_EQ(s.focusId, IDOK);
}

TEST_F(NewerFilePromptTest, EachButtonAnswersAndOnlyAllAnswersAreRemembered) {
  struct Case {
    const char* button;
    Post click;
    int answer;
    int promptsForNextFiles;  // 2 when the next conflict asks again, 0 when it is decided at once
    int laterAnswer;
  } cases[] = {
      {"Yes, Replace", CLICK_REPLACE, 1, 2, 1},
      {"No, Keep", CLICK_KEEP, 0, 2, 1},
      {"Replace all", CLICK_REPLACE_ALL, 1, 0, 1},
      {"Keep all", CLICK_KEEP_ALL, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    ResetNewerFileChoice();
    PromptDriver driver({{c.click}});  // later prompts are answered "Yes, Replace"
    EXPECT_EQ(Ask(), c.answer);
    EXPECT_EQ(Ask(), c.laterAnswer);
    EXPECT_EQ(Ask(), c.laterAnswer);
    EXPECT_EQ(driver.shown(), 1 + c.promptsForNextFiles);
  }
}

TEST_F(NewerFilePromptTest, EnterTakesKeepAllAndEscapeDoesNothing) {
  // Escape and a cancel command come first; the prompt stays up for the click that follows them.
  PromptDriver driver({{PRESS_ESCAPE, COMMAND_CANCEL, CLICK_REPLACE}, {{0, WM_KEYDOWN, VK_RETURN}}});
  EXPECT_EQ(Ask(), 1);
  EXPECT_EQ(Ask(), 0);
  EXPECT_EQ(Ask(), 0);  // Enter chose "Keep all", which is remembered
  EXPECT_EQ(driver.shown(), 2);
}

TEST_F(NewerFilePromptTest, DialogThatCannotBeCreatedCountsAsKeepAll) {
  PromptDriver driver({});
  setup.hInstance = GetModuleHandleA("kernel32.dll");  // has no template 2138
  EXPECT_EQ(Ask(), 0);
  setup.hInstance = GetModuleHandleA(nullptr);
  EXPECT_EQ(Ask(), 0);
  EXPECT_EQ(driver.shown(), 0);
}

// The template, control by control in its order: class, id, text, position in dialog units, style bits.
TEST_F(NewerFilePromptTest, TemplateHasTheControlsInOrder) {
  struct Control {
    const char* className;
    int id;
    const char* text;
    RECT units;  // x, y, width, height
    DWORD style;
  } controls[] = {
      {"Button", IDOK, "Keep all", {185, 110, 55, 15}, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {"Static", 0xFFFF,
       "A newer version of the following file is already present on your system. It is recommended that you keep "
       "this newer file.",
       {5, 5, 235, 20},
       SS_LEFT},
      {"Button", 0xFFFF, "Do you want to replace:", {5, 30, 235, 75}, BS_GROUPBOX},
      {"Static", 2005, PATH, {10, 40, 225, 8}, SS_CENTER},
      {"Static", 2006, "05 Mar 2009 14:02:33 (1.52 MB)", {10, 50, 225, 8}, SS_CENTER},
      {"Static", 0xFFFF, "with this older file?", {10, 65, 225, 8}, SS_CENTER},
      {"Static", 2007, PATH, {10, 80, 225, 8}, SS_CENTER},
      {"Static", 2008, "20 Nov 2008 09:05:01 (2.00 KB)", {10, 90, 225, 8}, SS_CENTER},
      {"Button", 2000, "Yes, Replace", {5, 110, 55, 15}, BS_PUSHBUTTON | WS_TABSTOP},
      {"Button", 2001, "Replace all", {65, 110, 55, 15}, BS_PUSHBUTTON | WS_TABSTOP},
      {"Button", 2012, "No, Keep", {125, 110, 55, 15}, BS_PUSHBUTTON | WS_TABSTOP},
  };
  struct Found {
    std::atomic<bool> done{false};
    std::vector<std::string> failures;
    LONG style = 0;
    RECT client = {};
    RECT expectedClient = {0, 0, 246, 129};
    LRESULT defId = 0;
  } found;
  DWORD asking = GetCurrentThreadId();
  std::thread checker([&] {
    HWND prompt = nullptr;
    while ((prompt = FindNewerFilePrompt(asking)) == nullptr) Sleep(5);
    found.style = GetWindowLongA(prompt, GWL_STYLE);
    GetClientRect(prompt, &found.client);
    MapDialogRect(prompt, &found.expectedClient);
    found.defId = SendMessageA(prompt, DM_GETDEFID, 0, 0);
    HWND child = GetWindow(prompt, GW_CHILD);
    for (const Control& c : controls) {
      std::string where = std::string(c.text).substr(0, 20) + ": ";
      if (child == nullptr) {
        found.failures.push_back(where + "missing");
        break;
      }
      char className[32] = "", text[256] = "";
      GetClassNameA(child, className, sizeof className);
      GetWindowTextA(child, text, sizeof text);
      // The dialog manager converts position and size separately.
      RECT expected = c.units;
      MapDialogRect(prompt, &expected);
      expected.right += expected.left;
      expected.bottom += expected.top;
      RECT actual;
      GetWindowRect(child, &actual);
      MapWindowPoints(nullptr, prompt, reinterpret_cast<POINT*>(&actual), 2);
      DWORD style = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
      DWORD typeMask = std::string(className) == "Button" ? 0xF : SS_TYPEMASK;
      if (_stricmp(className, c.className) != 0) found.failures.push_back(where + "class " + className);
      if (GetDlgCtrlID(child) != c.id) found.failures.push_back(where + "id " + std::to_string(GetDlgCtrlID(child)));
      if (std::string(text) != c.text) found.failures.push_back(where + "text " + text);
      if (!EqualRect(&expected, &actual)) found.failures.push_back(where + "position");
      if ((style & typeMask) != (c.style & typeMask) || (style & WS_TABSTOP) != (c.style & WS_TABSTOP))
        found.failures.push_back(where + "style");
      child = GetWindow(child, GW_HWNDNEXT);
    }
    if (child != nullptr) found.failures.push_back("more controls than the template has");
    PostMessageA(GetDlgItem(prompt, 2012), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(Ask(), 0);
  checker.join();
  for (const std::string& f : found.failures) ADD_FAILURE() << f;
  EXPECT_EQ(found.style & (WS_POPUP | WS_CAPTION | DS_MODALFRAME), LONG(WS_POPUP | WS_CAPTION | DS_MODALFRAME));
  EXPECT_EQ(found.style & WS_SYSMENU, 0) << "no close box";
  EXPECT_TRUE(EqualRect(&found.client, &found.expectedClient));
  EXPECT_EQ(LOWORD(found.defId), IDOK);
}

}  // namespace
