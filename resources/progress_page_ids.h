#pragma once
// Template and control ids of the progress page.

#define IDD_PROGRESS_PAGE 2117

#define IDC_PROGRESS_ABORT 2000
#define IDC_PROGRESS_NEXT 2001
#define IDC_PROGRESS_TEXT 2005
#define IDC_PROGRESS_BAR_VALIDATE 2013
#define IDC_PROGRESS_BAR_COPY 2014
#define IDC_PROGRESS_BAR_SETUP 2015
