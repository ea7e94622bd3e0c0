#pragma once
// The product's setup script: its pages, texts and settings. The entry point
// is SetupScriptProc (engine/setup_codes.h).

// Page codes of this product's wizard.
constexpr int PAGE_WELCOME = 1;
constexpr int PAGE_LICENCE = 2;
constexpr int PAGE_LOCATIONS = 3;
constexpr int PAGE_PROGRESS = 4;
constexpr int PAGE_FINISH = 5;

constexpr int PRODUCT_PACKAGE_RESOURCE_ID = 104;
