#pragma once
// Template and control ids of the "Found Newer File!" prompt.
#define IDD_NEWER_FILE 2138
#define IDC_NEWER_REPLACE 2000
#define IDC_NEWER_REPLACE_ALL 2001
#define IDC_NEWER_KEEP 2012
#define IDC_NEWER_EXISTING_PATH 2005
#define IDC_NEWER_EXISTING_INFO 2006
#define IDC_NEWER_PACKAGE_PATH 2007
#define IDC_NEWER_PACKAGE_INFO 2008
