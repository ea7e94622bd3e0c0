#pragma once
// Letter case of ASCII text. Only A-Z and a-z fold: the bytes of the ANSI code
// page above 127 mean different letters on different systems, and the names
// compared here (package entries, folders, registry roots, switches) are the
// system's own, compared the way Windows compares ASCII names.
#include <cstddef>

// Answers c with a-z raised to A-Z.
constexpr char FoldAsciiCase(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Answers 1 when a and b are the same text apart from ASCII letter case.
constexpr int EqualsIgnoringCase(const char* a, const char* b) {
  for (; FoldAsciiCase(*a) == FoldAsciiCase(*b); ++a, ++b)
    if (*a == '\0') return 1;
  return 0;
}

// Answers 1 when the first length characters of text and prefix agree apart from ASCII letter case
// (a text that ends sooner agrees only as far as prefix does).
constexpr int StartsWithIgnoringCase(const char* text, const char* prefix, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (FoldAsciiCase(text[i]) != FoldAsciiCase(prefix[i])) return 0;
    if (text[i] == '\0') return 1;
  }
  return 1;
}

static_assert(EqualsIgnoringCase("Program Files\\Tool", "PROGRAM FILES\\tool"), "letters fold");
static_assert(!EqualsIgnoringCase("Tool", "Tool2") && !EqualsIgnoringCase("[", "{"), "only letters fold");
static_assert(StartsWithIgnoringCase("^prog\\Tool", "^PROG\\", 6) && !StartsWithIgnoringCase("^PRO", "^PROG\\", 6),
              "a prefix must be there whole");
