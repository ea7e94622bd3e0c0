#pragma once
// The single-byte Windows code pages a package's names and texts may be
// written in. The manifest is UTF-8; the engine reads names and texts with
// the ANSI code page, so the packer converts them to the package's code page.
// The tables are the same on every host, so every packer gives the same bytes.
#include <cstdint>
#include <string>

constexpr uint32_t DEFAULT_CODE_PAGE = 1252;

// Answers true when the packer can write code page codePage.
bool IsSupportedCodePage(uint32_t codePage);
// Answers the supported code pages as text ("874, 1250, ..."), for messages.
std::string DescribeSupportedCodePages();
// Answers 0 with utf8 converted to codePage in out; 1 with why (a whole
// sentence part naming the character and its offset) when utf8 is not valid
// UTF-8 or holds a character the code page has no byte for.
int ConvertUtf8ToCodePage(const std::string& utf8, uint32_t codePage, std::string& out, std::string& why);
// Answers text of codePage as UTF-16; bytes without a character become U+FFFD.
std::u16string DecodeCodePage(const std::string& text, uint32_t codePage);
