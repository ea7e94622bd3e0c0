#pragma once
// The engine operations a setup script calls to fill in the product settings
// and to say how the setup ends. Text setters answer 1 for a null text (nothing
// stored) and 0 otherwise, so that a script can add up their answers; a text
// longer than a field holds is cut to 255 characters.
#include <cstdint>

// Names the integer id of the "RYP" resource that PackageLoad opens.
void SetPackageResourceId(int id);
// Stores the product name and makes caption "RynSetup - " followed by it.
int SetProductName(const char* text);
// Stores the product version text.
int SetVersionText(const char* text);
// Stores the company name (first level of the product's registry key).
int SetCompanyName(const char* text);
// Stores the product's web site.
int SetWebSite(const char* text);
// Stores the main executable's file name, relative to the installation folder.
int SetMainExeName(const char* text);
// Sets installDir from text; a leading colon stands for the Windows folder's drive letter.
int SetDefaultLocation(const char* text);
// Sets startMenuGroup to programsDir followed by text and a backslash.
int SetDefaultGroup(const char* text);
// Names the package group of the control variables and the uninstaller; answers 0.
int SetControlGroup(int group);
// Stores the accepted and refused osFlags bits; answers 0.
int SetOsRequirements(uint32_t supportedMask, uint32_t excludedMask);
// Stores the administrator check flags (bit 0: rights required on the NT family); answers 0.
int SetAdminCheckFlags(uint32_t flags);
// Asks for file (null: installDir + mainExeName) to be started with params (null: none) at the end.
void RequestLaunch(const char* file, const char* params);
// Asks for Windows to restart at the end; a restart wins over a launch.
void RequestRestart();
// Keeps a copy of text (cut to 511 characters) as the message of an install phase's SR_ERROR; null clears it.
void SetErrorText(const char* text);
// Records whether Windows must restart before the product can run (read back on the finish page).
void SetRestartNeeded(int needed);
