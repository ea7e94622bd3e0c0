#pragma once
// Names shared by Zentoquad's program, its resources and its tests.

#define ZQ_WINDOW_CLASS "ZentoquadMainWindow"
#define ZQ_TRACE_FILE "last-start.txt"

// Menu commands; the buttons carry the same ids as the menu items they repeat.
#define IDM_EXIT 100
#define IDM_HELP_INDEX 110
#define IDM_HELP_GUIDE 111
#define IDM_HELP_KEYS 112
#define IDM_HELP_LICENSE 113
#define IDM_ABOUT 120

// Texts of the window, read back by the tests.
#define IDC_TITLE 200
#define IDC_VERSION 201
#define IDC_MODE 202

#define IDI_ZENTOQUAD 1
