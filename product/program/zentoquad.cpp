// Zentoquad: the sample product that the setup installs. A small planner
// window that shows its name and version, opens its help files, and leaves
// a trace of every start for the tests of the setup.
//
//   Zentoquad.exe [/safe] [/trace-only]
//
// /safe starts without the quadrant board's colours; /trace-only writes the
// trace and ends at once.
#include <windows.h>
#include <shellapi.h>

#include "product/program/zentoquad.h"
#include "system/text_buffer.h"

namespace {

constexpr int TEXT_SIZE = 256;
constexpr int LONG_TEXT_SIZE = 512;
constexpr char PRODUCT_NAME[] = "Zentoquad";
constexpr char VERSION_TEXT[] = ZQ_VERSION;
constexpr char SAFE_MODE_TEXT[] = "Safe mode";

constexpr int WINDOW_WIDTH = 620;
constexpr int WINDOW_HEIGHT = 400;
constexpr int MARGIN = 16;
constexpr int BUTTON_HEIGHT = 26;
constexpr int BOARD_TOP = 96;

struct ZentoquadState {
  HINSTANCE instance;
  HWND window;
  HFONT titleFont;
  HFONT textFont;
  int safeMode;
  int traceOnly;
  char exeDir[TEXT_SIZE];  // with a trailing backslash
};
ZentoquadState app;

struct HelpFile {
  int command;
  const char* label;
  const char* file;
};
constexpr HelpFile HELP_FILES[] = {
    {IDM_HELP_INDEX, "&Contents", "Help\\index.htm"},
    {IDM_HELP_GUIDE, "&User Guide", "Help\\guide.htm"},
    {IDM_HELP_KEYS, "&Keyboard Shortcuts", "Help\\keys.htm"},
    {IDM_HELP_LICENSE, "&Licence", "Help\\license.htm"},
};

struct Quadrant {
  const char* label;
  COLORREF colour;
};
constexpr Quadrant QUADRANTS[] = {
    {"Now", RGB(48, 192, 216)},
    {"Next", RGB(250, 152, 44)},
    {"Later", RGB(132, 206, 84)},
    {"Someday", RGB(122, 126, 244)},
};

// Answers 1 when the command-line word at p (ending at a blank or the end) is option.
int IsOptionAt(const char* p, const char* option) {
  size_t n = 0;
  while (option[n] != 0) {
    char c = p[n];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != option[n]) return 0;
    ++n;
  }
  return p[n] == 0 || p[n] == ' ' || p[n] == '\t';
}

// Reads the options after the program's own name, which may be quoted.
void ParseCommandLine(const char* line) {
  const char* p = line;
  if (*p == '"') {
    ++p;
    while (*p != 0 && *p != '"') ++p;
    if (*p == '"') ++p;
  } else {
    while (*p != 0 && *p != ' ' && *p != '\t') ++p;
  }
  while (*p != 0) {
    while (*p == ' ' || *p == '\t') ++p;
    if (IsOptionAt(p, "/safe")) app.safeMode = 1;
    if (IsOptionAt(p, "/trace-only")) app.traceOnly = 1;
    while (*p != 0 && *p != ' ' && *p != '\t') ++p;
  }
}

void FindExeDir() {
  DWORD n = GetModuleFileNameA(nullptr, app.exeDir, sizeof app.exeDir);
  if (n == 0 || n >= sizeof app.exeDir) {
    app.exeDir[0] = 0;
    return;
  }
  char* slash = nullptr;
  for (char* p = app.exeDir; *p != 0; ++p)
    if (*p == '\\' || *p == '/') slash = p;
  if (slash != nullptr) slash[1] = 0;
}

// Writes the whole text to path, replacing the file; answers 0, or 1 on failure.
int WriteTextFile(const char* path, const char* text) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD length = lstrlenA(text), written = 0;
  BOOL ok = WriteFile(file, text, length, &written, nullptr);
  CloseHandle(file);
  return ok && written == length ? 0 : 1;
}

// Leaves the trace of this start next to the program, or in the temporary
// folder when the program's folder cannot be written; answers 0, or 1 when
// neither place takes it.
int WriteStartTrace() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char text[LONG_TEXT_SIZE];
  TextFormat(text, "%s %s started\r\ncommand line: %s\r\ntime: %04u-%02u-%02u %02u:%02u:%02u\r\n", PRODUCT_NAME,
             VERSION_TEXT, GetCommandLineA(), now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
  char path[TEXT_SIZE];
  TextCopy(path, app.exeDir);
  if (app.exeDir[0] != 0 && TextAppend(path, ZQ_TRACE_FILE) == 0 && WriteTextFile(path, text) == 0) return 0;
  DWORD n = GetTempPathA(sizeof path, path);
  if (n == 0 || n >= sizeof path) return 1;
  if (TextAppend(path, ZQ_TRACE_FILE) != 0) return 1;
  return WriteTextFile(path, text);
}

void OpenHelpFile(const char* file) {
  char path[TEXT_SIZE];
  TextCopy(path, app.exeDir);
  if (TextAppend(path, file) != 0) return;
  // ShellExecute answers a value above 32 on success.
  if (reinterpret_cast<INT_PTR>(ShellExecuteA(app.window, "open", path, nullptr, app.exeDir, SW_SHOWNORMAL)) > 32)
    return;
  char message[LONG_TEXT_SIZE];
  TextFormat(message, "The help file %s could not be opened.", path);
  MessageBoxA(app.window, message, PRODUCT_NAME, MB_OK | MB_ICONWARNING);
}

void ShowAbout() {
  char message[LONG_TEXT_SIZE];
  TextFormat(message, "%s version %s\r\n\r\nA planner in four quadrants.\r\nCopyright Ryn Software.", PRODUCT_NAME,
             VERSION_TEXT);
  MessageBoxA(app.window, message, "About Zentoquad", MB_OK | MB_ICONINFORMATION);
}

HMENU CreateMainMenu() {
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, IDM_EXIT, "E&xit\tCtrl+Q");
  HMENU help = CreatePopupMenu();
  for (const HelpFile& h : HELP_FILES) AppendMenuA(help, MF_STRING, h.command, h.label);
  AppendMenuA(help, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(help, MF_STRING, IDM_ABOUT, "&About Zentoquad");
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "&Help");
  return bar;
}

HWND CreateChild(const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id, HFONT font) {
  HWND child = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, app.window,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), app.instance, nullptr);
  SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

void OnCreate(HWND window) {
  app.window = window;
  RECT client;
  GetClientRect(window, &client);
  int width = client.right - MARGIN * 2;
  CreateChild("STATIC", PRODUCT_NAME, SS_LEFT, MARGIN, MARGIN, width / 2, 40, IDC_TITLE, app.titleFont);
  char version[TEXT_SIZE];
  TextFormat(version, "Version %s", VERSION_TEXT);
  CreateChild("STATIC", version, SS_LEFT, MARGIN, MARGIN + 44, width / 2, 20, IDC_VERSION, app.textFont);
  if (app.safeMode)
    CreateChild("STATIC", SAFE_MODE_TEXT, SS_RIGHT, MARGIN + width / 2, MARGIN + 44, width / 2, 20, IDC_MODE,
                app.textFont);
  int buttonWidth = (width - 3 * 8) / 4;
  int y = client.bottom - MARGIN - BUTTON_HEIGHT;
  for (int i = 0; i < 4; ++i)
    CreateChild("BUTTON", HELP_FILES[i].label, BS_PUSHBUTTON | WS_TABSTOP, MARGIN + i * (buttonWidth + 8), y,
                buttonWidth, BUTTON_HEIGHT, HELP_FILES[i].command, app.textFont);
}

// The board: four quadrants, grey in safe mode, which leaves out anything
// that a troublesome display driver might trip over.
void OnPaint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client;
  GetClientRect(window, &client);
  int left = MARGIN, top = BOARD_TOP;
  int right = client.right - MARGIN, bottom = client.bottom - MARGIN * 2 - BUTTON_HEIGHT;
  int midX = (left + right) / 2, midY = (top + bottom) / 2;
  const RECT boxes[4] = {{left, top, midX - 4, midY - 4},
                         {midX + 4, top, right, midY - 4},
                         {left, midY + 4, midX - 4, bottom},
                         {midX + 4, midY + 4, right, bottom}};
  SelectObject(dc, app.textFont);
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < 4; ++i) {
    HBRUSH brush = CreateSolidBrush(app.safeMode ? RGB(200, 200, 200) : QUADRANTS[i].colour);
    FillRect(dc, &boxes[i], brush);
    DeleteObject(brush);
    RECT label = boxes[i];
    InflateRect(&label, -8, -6);
    SetTextColor(dc, RGB(16, 16, 16));
    DrawTextA(dc, QUADRANTS[i].label, -1, &label, DT_LEFT | DT_TOP | DT_SINGLELINE);
  }
  EndPaint(window, &ps);
}

void OnCommand(int command) {
  for (const HelpFile& h : HELP_FILES)
    if (h.command == command) return OpenHelpFile(h.file);
  if (command == IDM_ABOUT) return ShowAbout();
  if (command == IDM_EXIT) DestroyWindow(app.window);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      OnCreate(window);
      return 0;
    case WM_PAINT:
      OnPaint(window);
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam));
      return 0;
    case WM_CTLCOLORSTATIC:
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == IDC_MODE)
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(192, 64, 0));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HFONT CreateUiFont(int height, int weight) {
  return CreateFontA(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Tahoma");
}

int RunWindow(int show) {
  WNDCLASSA cls = {};
  cls.lpfnWndProc = MainWindowProc;
  cls.hInstance = app.instance;
  cls.hIcon = LoadIconA(app.instance, MAKEINTRESOURCEA(IDI_ZENTOQUAD));
  cls.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  cls.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  cls.lpszClassName = ZQ_WINDOW_CLASS;
  if (RegisterClassA(&cls) == 0) return 1;
  app.titleFont = CreateUiFont(30, FW_BOLD);
  app.textFont = CreateUiFont(14, FW_NORMAL);
  char caption[TEXT_SIZE];
  TextFormat(caption, app.safeMode ? "%s %s - %s" : "%s %s", PRODUCT_NAME, VERSION_TEXT, SAFE_MODE_TEXT);
  HWND window = CreateWindowExA(0, ZQ_WINDOW_CLASS, caption, WS_OVERLAPPEDWINDOW & ~(WS_MAXIMIZEBOX | WS_THICKFRAME),
                                CW_USEDEFAULT, CW_USEDEFAULT, WINDOW_WIDTH, WINDOW_HEIGHT, nullptr, CreateMainMenu(),
                                app.instance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, show);
  UpdateWindow(window);

  ACCEL keys[] = {{FVIRTKEY, VK_F1, IDM_HELP_INDEX}, {FVIRTKEY | FCONTROL, 'Q', IDM_EXIT}};
  HACCEL accelerators = CreateAcceleratorTableA(keys, 2);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (TranslateAcceleratorA(window, accelerators, &msg)) continue;
    if (IsDialogMessageA(window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  DestroyAcceleratorTable(accelerators);
  DeleteObject(app.titleFont);
  DeleteObject(app.textFont);
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  app.instance = instance;
  ParseCommandLine(GetCommandLineA());
  FindExeDir();
  int traceFailed = WriteStartTrace();
  if (app.traceOnly) return traceFailed;
  return RunWindow(show);
}
