#pragma once
// The product's setup script: its pages, texts and settings. The entry point
// is SetupScriptProc (engine/setup_codes.h).
#include <cstdint>

// Page codes of this product's wizard.
constexpr int PAGE_WELCOME = 1;
constexpr int PAGE_LICENCE = 2;
constexpr int PAGE_LOCATIONS = 3;
constexpr int PAGE_PROGRESS = 4;
constexpr int PAGE_FINISH = 5;

constexpr int PRODUCT_PACKAGE_RESOURCE_ID = 104;

// The Windows versions the product accepts: the NT family, Windows 2000 and
// later (Windows 8 and 10 have bits of their own in it), but not NT 3.x or 4.x.
constexpr uint32_t PRODUCT_SUPPORTED_OS = 0xFF00;
constexpr uint32_t PRODUCT_EXCLUDED_OS = 0x300;
