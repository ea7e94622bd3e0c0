#include "uninstaller/uninstall_ui.h"

#include <commctrl.h>

#include "system/system_libraries.h"
#include "system/text_buffer.h"
#include "uninstaller/uninstaller_ids.h"

namespace {

constexpr char UNINSTALL_CAPTION[] = "RynSetup Uninstall";
constexpr char QUESTION_FORMAT[] = "Remove %s and all of its components?";
// The closing box lists this many paths of each kind; the rest are counted.
constexpr int RESULT_LIST_LIMIT = 12;
constexpr size_t RESULT_TEXT_SIZE = 8192;
static_assert(RESULT_LIST_LIMIT * 2 * 260 + 1024 < RESULT_TEXT_SIZE, "the closing box's lists must fit its text");

// The caption names the product once it is known.
void FormatCaption(char (&caption)[512], const char* product) {
  if (product != nullptr && product[0] != '\0')
    TextFormat(caption, "%s - %s", UNINSTALL_CAPTION, product);
  else
    TextCopy(caption, UNINSTALL_CAPTION);
}

void AppendPathList(char (&text)[RESULT_TEXT_SIZE], const char* heading, const char* const* paths, int count) {
  if (count == 0) return;
  TextAppend(text, heading);
  for (int i = 0; i < count && i < RESULT_LIST_LIMIT; ++i) {
    TextAppend(text, "\r\n    ");
    TextAppend(text, paths[i]);
  }
  if (count > RESULT_LIST_LIMIT) {
    char more[64];
    TextFormat(more, "\r\n    ... and %d more", count - RESULT_LIST_LIMIT);
    TextAppend(text, more);
  }
  TextAppend(text, "\r\n\r\n");
}

void PumpMessages(HWND window) {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (!IsDialogMessageA(window, &message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
}

INT_PTR OnProgressInit(HWND dialog, LPARAM total) {
  SendDlgItemMessageA(dialog, IDC_UNINSTALL_BAR, PBM_SETRANGE32, 0, total);
  return TRUE;
}

INT_PTR CALLBACK RemovalProgressProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return OnProgressInit(dialog, lParam);
    case WM_CLOSE: return TRUE;  // removal half done cannot be taken back, so it is not stopped
  }
  return FALSE;
}

}  // namespace

int AskRemoveProduct(const char* product) {
  char caption[512], question[512];
  FormatCaption(caption, product);
  TextFormat(question, QUESTION_FORMAT, product);
  return MessageBoxA(nullptr, question, caption, MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) == IDYES;
}

HWND ShowRemovalProgress(HINSTANCE instance, int total) {
  InitSystemCommonControls();
  HWND window = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_UNINSTALL_PROGRESS), nullptr, RemovalProgressProc,
                                   total);
  if (window == nullptr) return nullptr;
  ShowWindow(window, SW_SHOW);
  PumpMessages(window);
  return window;
}

void StepRemovalProgress(HWND window, int done, const char* path) {
  if (window == nullptr) return;
  SetDlgItemTextA(window, IDC_UNINSTALL_ITEM, path);
  SendDlgItemMessageA(window, IDC_UNINSTALL_BAR, PBM_SETPOS, WPARAM(done), 0);
  PumpMessages(window);
}

void CloseRemovalProgress(HWND window) {
  if (window != nullptr) DestroyWindow(window);
}

void ShowRemovalResult(const char* product, const RemovalReport* report) {
  char caption[512];
  FormatCaption(caption, product);
  static char text[RESULT_TEXT_SIZE];
  text[0] = '\0';
  if (report->keptCount == 0 && report->scheduledCount == 0) {
    TextFormat(text, "%s was removed from this computer.", product);
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
    return;
  }
  AppendPathList(text, "These items could not be removed:", report->kept, report->keptCount);
  AppendPathList(text, "These items will be removed when Windows restarts:", report->scheduled,
                 report->scheduledCount);
  TextAppend(text, report->keptCount != 0 ? "Everything else was removed. Folders that still hold files of your own "
                                            "were left in place; you can remove them yourself."
                                          : "Everything else was removed.");
  MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

void ShowUninstallRefusal(int reason, const char* path) {
  char text[1024];
  switch (reason) {
    case REFUSAL_UNREADABLE:
      TextFormat(text, "The install log %s cannot be read. Nothing was removed.", path);
      break;
    case REFUSAL_NOT_A_LOG:
      TextFormat(text, "%s is not an install log written by this setup, or it is damaged. Nothing was removed.", path);
      break;
    case REFUSAL_UNSAFE:
      TextFormat(text,
                 "The install log names %s, which lies outside the places an installation writes to. The log may "
                 "have been changed, so nothing was removed.",
                 path);
      break;
    case REFUSAL_UNREGISTERED:
      TextFormat(text,
                 "%s is not the install log of a product installed on this computer: no registration names it. "
                 "Nothing was removed.",
                 path);
      break;
    case REFUSAL_CHANGED:
      TextFormat(text,
                 "The install log %s was changed or cut since the installation wrote it, so nothing was removed.",
                 path);
      break;
    default:
      TextCopy(text, "Usage: RYN_UI.EXE [/S] \"<install log>\"");
      break;
  }
  MessageBoxA(nullptr, text, UNINSTALL_CAPTION, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
