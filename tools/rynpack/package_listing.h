#pragma once
// The packer's views of a package: the entry table of "rynpack list" and the
// folder tree of "rynpack extract".
#include <cstdint>
#include <functional>
#include <string>

#include "tools/rynpack/diagnostic.h"

constexpr char LISTING_VARIABLES[] = "variables.txt";
constexpr char LISTING_LINKS[] = "links.txt";
constexpr char LISTING_FOLDERS[] = "folders.txt";

// Answers a FILETIME as "YYYY-MM-DDTHH:MM:SSZ" (UTC), or "-" for 0.
std::string FormatFileTimeUtc(uint64_t fileTime);
// Answers text for one line of a listing file: "%" and control bytes other
// than tab (and "=" when escapeEquals) become "%XX", so every value fits on a
// line and the first "=" separates name from value.
std::string EscapeListingText(const std::string& text, bool escapeEquals);
// Opens the package in the engine's reader and answers its entry table in
// text, one line per entry after a heading line; answers 1 with the error
// when the reader refuses the package.
int FormatPackageListing(const unsigned char* base, size_t size, std::string& listing, std::string& error);
// Writes the entries below folder: files as folder/GROUP/NAME ("\" turned to
// "/"), variables, shortcuts and folder entries as lines of the listing files
// in folder/GROUP. Refuses a package whose names would leave the folder before
// writing anything. Calls progress (when set) after each entry. Answers 0, or
// 1 with the error.
int ExtractPackageTo(const unsigned char* base, size_t size, const std::string& folder, std::string& error,
                     const std::function<void(uint32_t done, uint32_t count)>& progress = nullptr);
