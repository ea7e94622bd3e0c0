#pragma once
// Resource ids of the uninstaller, shared by its .rc and its code.
#define IDD_UNINSTALL_PROGRESS 200
#define IDC_UNINSTALL_ITEM 201
#define IDC_UNINSTALL_BAR 202
