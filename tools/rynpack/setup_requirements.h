#pragma once
// What the setup engine and the product script need from a package, checked
// when the package is built rather than when a user runs the setup: the
// product's variables, the licence, the banners it names, the uninstaller,
// the control variables and the groups they point to.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "tools/rynpack/setup_program.h"

constexpr char DEFAULT_LICENCE_ENTRY[] = "license-zentoquad.txt";

struct SetupProblem {
  uint32_t group = 0;
  std::string name;  // the entry at fault; empty when something is missing
  std::string message;
};

// Answers 0 when the package (which follows the layout rules) has everything
// the setup reads, with version filled from its product variables; 1 with the
// first problem.
int CheckSetupPackage(const unsigned char* base, size_t size, uint32_t codePage, ProductVersion& version,
                      SetupProblem& problem);
