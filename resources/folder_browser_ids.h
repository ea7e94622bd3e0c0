#pragma once
// Template and control ids of the folder browser and its new-folder-name dialog.
#define IDD_FOLDER_BROWSER 2127
#define IDD_NEW_FOLDER_NAME 2130

#define IDC_BROWSE_DISPLAY 2003
#define IDC_BROWSE_UP 2012
#define IDC_BROWSE_NEW_FOLDER 2014
#define IDC_BROWSE_LIST 2016
#define IDC_BROWSE_SHOW_DRIVES 2017

#define IDC_NEW_FOLDER_NAME 2003
