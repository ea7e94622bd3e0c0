#pragma once
// The engine's modal folder picker: folder mode over the fixed drives, Start-menu
// mode rooted at the Programs folder, and the small dialog asking a new folder's name.
#include <windows.h>

#include <cstddef>

#include "engine/setup_state.h"
#include "pages/browse_path.h"

constexpr int BROWSE_MODE_START_MENU = 0;  // rooted at a prefix, no "Show Drives"
constexpr int BROWSE_MODE_FOLDER = 1;      // the whole file system of the fixed drives

constexpr int FOLDER_IMAGE_FOLDER = 0;  // images of folderImageList
constexpr int FOLDER_IMAGE_DRIVE = 1;

constexpr const char START_MENU_ROOT_NAME[] = "Start->Programs";
constexpr const char START_MENU_SEPARATOR[] = "->";

// Runs the browser modally over owner; answers 1 on OK with pathBuffer replaced by the
// choice, 0 on Cancel with pathBuffer unchanged. The strings must outlive the dialog.
int BrowseForFolder(const char* rootPrefix, const char* rootName, const char* separator,
                    char (&pathBuffer)[TEXT_SIZE], HWND owner, const char* title, int mode);
// Writes the Start-menu display text of path ("Start->Programs->Group") into out.
void FormatStartMenuGroup(const char* path, char (&out)[TEXT_SIZE]);
// Refills the browser's list with the sub-folders of the listed folder, or with the fixed drives.
void FillFolderList(HWND browser);
// Copies the text of item index into buffer (size bytes); does nothing for index -1.
void GetListItemText(HWND list, int index, char* buffer, size_t size);
// Inserts a folder item, selected, and scrolls it into view.
void AddFolderItem(HWND list, const char* name);
// Selects and shows the item whose text is name (case ignored; a trailing backslash of name
// is matched too); answers 1 when one matched, else 0.
int SelectListItem(HWND list, const char* name);
// Asks for a new folder's name (dialog 2130); answers 1 on OK with the name in out
// (at most room bytes with its NUL), 0 on Cancel.
int AskNewFolderName(HWND owner, char* out, size_t room);

INT_PTR CALLBACK FolderBrowserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK NewFolderNameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
