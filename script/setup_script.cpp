#include "script/setup_script.h"

#include <windows.h>

#include "engine/banners.h"
#include "engine/script_protocol.h"
#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "install/install_host.h"
#include "install/install_worker.h"
#include "install/registration.h"
#include "install/shortcuts.h"
#include "package/package_extract.h"
#include "package/package_reader.h"
#include "pages/locations_page.h"
#include "pages/message_pages.h"
#include "pages/page_host.h"
#include "pages/progress_page.h"
#include "system/text_buffer.h"

static constexpr int GROUP_PRODUCT = 0;
static constexpr int GROUP_SETUP_UI = 1;
static constexpr int CONTROL_GROUP = 2;
static constexpr uint32_t ADMIN_REQUIRED = 1;
static constexpr size_t DATE_LENGTH = 11;  // "30 Dec 2009"

static constexpr char DEFAULT_LICENCE_ENTRY[] = "license-zentoquad.txt";  // when ?License names none
static constexpr char LICENCE_HEADING[] = "You must first accept the license agreement associated with this package:";
static constexpr char WELCOME_TEXT[] =
    "This setup program will install %s version %s, built %s, on to your computer.\r\n\r\n"
    "Close any other programs you are currently running then click the \"Next\" button to proceed.\r\n\r\n%s";
static constexpr char LOCATIONS_TEXT[] =
    "To start installing %s on to your computer click on the \"Begin Installing Files\" button below.";
static constexpr char PROGRESS_TEXT[] = "Setup is now installing %s on to your computer...";
static constexpr char FINISH_RESTART_TEXT[] =
    "%s has been successfully set up. You will need to restart your computer before you can run it. "
    "Click \"Finish\" to restart your computer now.";
static constexpr char FINISH_RESTART_CHECK[] = "Restart computer";
static constexpr char FINISH_TEXT[] =
    "%s has been successfully set up on your computer. Click \"Finish\" to start the program now.";
static constexpr char FINISH_CHECK[] = "Start %s";

struct BannerPlace {
  const char* entry;
  int slot;
  int marginX;
  int marginY;
};
static constexpr BannerPlace BANNERS[] = {
    {"KX_logo.bmp", 2, 4, 4},
    {"url.bmp", 8, 20, 20},
    {"velk.bmp", 4, 20, 20},
    {"zentoquad.bmp", 6, 20, 20},
};

static int lastPageCode = 0;
static char pageText[LONG_TEXT_SIZE];
static char pageAuxText[LONG_TEXT_SIZE];

// A product variable read in place; null when missing or compressed.
static const char* ProductValue(const char* name) {
  return PackageGetValue(PackageFindEntry(GROUP_PRODUCT, name), nullptr);
}

// Missing values show as empty texts rather than as a null passed to a format.
static const char* TextOrEmpty(const char* text) { return text ? text : ""; }

// Pages 1 to 3 slide in from the left when the user came back from a later page.
static int ArrivalDirection(int previousPage, int page) { return previousPage > page ? DIR_BACK : DIR_FORWARD; }

static int ShowWelcome(int direction) {
  TextCopy(pageAuxText, TextOrEmpty(ProductValue("?date")));
  if (TextFits(DATE_LENGTH + 1, pageAuxText) == 0) pageAuxText[DATE_LENGTH] = '\0';
  TextFormat(pageText, WELCOME_TEXT, setup.productName, setup.versionText, pageAuxText, setup.webSite);
  return ShowWelcomePage(direction, nullptr, pageText);
}

static int ShowLicence(int direction) {
  const char* named = ProductValue("?License");
  int index = PackageFindEntry(GROUP_SETUP_UI, named != nullptr ? named : DEFAULT_LICENCE_ENTRY);
  void* licence = index < 0 ? nullptr : PackageExtract(index, nullptr, EXTRACT_ADD_NUL, nullptr);
  if (licence == nullptr) {
    ShowSetupError(SE_GENERIC, nullptr);
    return 0;
  }
  int answer = ShowLicensePage(direction, nullptr, LICENCE_HEADING, static_cast<const char*>(licence));
  PackageFreeData(licence);  // the page's edit control holds its own copy
  return answer;
}

static int ShowLocations(int direction) {
  TextFormat(pageText, LOCATIONS_TEXT, setup.productName);
  return ShowLocationsPage(direction, nullptr, pageText, 0xFFFFFFFFu);
}

static int ShowProgress() {
  TextFormat(pageText, PROGRESS_TEXT, setup.productName);
  return ShowProgressPage(DIR_FORWARD, nullptr, pageText);
}

static int ShowFinish() {
  if (setup.restartNeeded) {
    TextFormat(pageText, FINISH_RESTART_TEXT, setup.productName);
    TextCopy(pageAuxText, FINISH_RESTART_CHECK);
  } else {
    TextFormat(pageText, FINISH_TEXT, setup.productName);
    TextFormat(pageAuxText, FINISH_CHECK, setup.productName);
  }
  return ShowFinishPage(DIR_FORWARD, nullptr, pageText, pageAuxText, 1);
}

static int ShowProductPage(int page, int previousPage) {
  switch (page) {
    case PAGE_WELCOME: return ShowWelcome(ArrivalDirection(previousPage, page));
    case PAGE_LICENCE: return ShowLicence(ArrivalDirection(previousPage, page));
    case PAGE_LOCATIONS: return ShowLocations(ArrivalDirection(previousPage, page));
    case PAGE_PROGRESS: return ShowProgress();
    default: return ShowFinish();
  }
}

static int LeaveSetup() {
  ClosePage(DIR_NONE);
  return 0;
}

static int FinishSetup(bool ticked) {
  ClosePage(DIR_NONE);
  if (setup.restartNeeded) RegisterRunOnce(nullptr, nullptr, nullptr);
  if (ticked && setup.restartNeeded)
    RequestRestart();
  else if (ticked)
    RequestLaunch(nullptr, nullptr);
  return 0;
}

static int Move(int direction, int nextPage) {
  ClosePage(direction);
  return nextPage;
}

// "Begin Installing Files": the installation starts with the click and runs while the locations
// page slides out and the progress page slides in.
static int BeginInstalling() {
  if (BeginWizardInstallation() != 0) {
    ShowSetupError(SE_GENERIC, nullptr);
    return LeaveSetup();
  }
  return Move(DIR_FORWARD, PAGE_PROGRESS);
}

// The events each page answers; anything else is left to the engine.
static int HandlePageEvent(int page, int event) {
  if (event == PE_EXIT) return page == PAGE_FINISH ? FinishSetup(false) : LeaveSetup();
  if (event == PE_NEXT && page == PAGE_LOCATIONS) return BeginInstalling();
  if (event == PE_NEXT) return page == PAGE_FINISH ? FinishSetup(true) : Move(DIR_FORWARD, page + 1);
  if (event == PE_BACK && (page == PAGE_LICENCE || page == PAGE_LOCATIONS)) return Move(DIR_BACK, page - 1);
  return SR_DEFAULT;
}

static int HandlePage(int page, int action, intptr_t extra) {
  int previousPage = lastPageCode;
  lastPageCode = page;
  if (page == PAGE_START) return PAGE_WELCOME;
  if (page > PAGE_FINISH || page < 0) return SR_DEFAULT;
  if (action == SA_EVENT) return HandlePageEvent(page, static_cast<int>(extra));
  if (page == PAGE_PROGRESS && action != SA_SHOW) return SR_PENDING;  // installed: Next is already enabled
  return ShowProductPage(page, previousPage);
}

static int FillSettings() {
  int failures = SetCompanyName(ProductValue("?Company"));
  failures += SetWebSite(ProductValue("?WebSite"));
  failures += SetProductName(ProductValue("?Desc"));
  failures += SetDefaultLocation(ProductValue("?DefLocation"));
  failures += SetDefaultGroup(ProductValue("?DefGroup"));
  failures += SetMainExeName(ProductValue("?MainEXE"));
  // Used as texts: leading zeros of the parts stay.
  TextFormat(pageText, "%s.%s.%s", TextOrEmpty(ProductValue("?Major")), TextOrEmpty(ProductValue("?Minor")),
             TextOrEmpty(ProductValue("?Build")));
  failures += SetVersionText(pageText);
  failures += SetOsRequirements(PRODUCT_SUPPORTED_OS, PRODUCT_EXCLUDED_OS);
  failures += SetAdminCheckFlags(ADMIN_REQUIRED);
  failures += SetControlGroup(CONTROL_GROUP);
  // A product without one of the banners leaves its place black.
  for (const BannerPlace& b : BANNERS) {
    int index = PackageFindEntry(GROUP_SETUP_UI, b.entry);
    if (index >= 0) failures += PlaceBanner(index, b.slot, b.marginX, b.marginY, 0);
  }
  return failures == 0 ? SR_DONE : SR_ERROR;
}

// One step per shortcut, the four registration steps and a last one here.
// The shortcuts are those of the group ?MakeLinks names, as CreateShortcuts makes them.
static int MakeShortcutsAndRegister(const std::atomic<int>* abortRequested) {
  int linkGroup = ParseUnsigned(PackageGetValue(PackageFindEntry(CONTROL_GROUP, "?MakeLinks"), nullptr));
  uint32_t shortcuts = linkGroup < 0 ? 0 : static_cast<uint32_t>(PackageCountGroup(linkGroup));
  uint32_t total = shortcuts + 5;
  int answer = CreateShortcuts(0, total);
  if (answer != SR_DONE) return answer;
  answer = RegisterProduct(shortcuts, total);
  if (answer != SR_DONE) return answer;
  GetInstallHost().moveProgress(INSTALL_PHASE_SETUP, total, total);
  return abortRequested->load() != 0 ? SR_CANCEL : SR_DONE;
}

int SetupScriptProc(int code, int action, intptr_t extra) {
  if (code <= PAGE_LAST) return HandlePage(code, action, extra);
  switch (code) {
    case SEV_PREINIT:
      SetPackageResourceId(PRODUCT_PACKAGE_RESOURCE_ID);
      return SR_DONE;
    case SEV_INIT: return FillSettings();
    case SEV_ICONS_REGISTRY: return MakeShortcutsAndRegister(reinterpret_cast<const std::atomic<int>*>(extra));
    case SEV_EXIT: return SR_DONE;
    default: return SR_DEFAULT;  // validation and copying are the engine's own
  }
}
