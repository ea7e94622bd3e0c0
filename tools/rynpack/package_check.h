#pragma once
// Checks a package against every rule of the format, so that the packer can
// vouch for what it writes and for what it is given to verify.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct PackageProblem {
  int entry = -1;  // the entry at fault, or -1 when the problem is the package as a whole
  std::string message;
};

// Answers 0 when size bytes at base follow every layout rule: header, local
// headers equal to their directory records without gaps, sizes, methods,
// groups, unique names, variables as stored text; 1 with the first problem.
// Does not look inside compressed data.
int CheckPackageRules(const unsigned char* base, size_t size, PackageProblem& problem);
// Opens a package that follows the layout rules in the engine's reader and checks it as the
// setup does before installing (package/package_rules.h: names and path variables that stay
// inside their folders, names given once), against every group that may be the control
// group (each one holding ?CopyFirst). Answers 0, or 1 with the first problem.
int CheckPackageContentRules(const unsigned char* base, size_t size, PackageProblem& problem);
// Checks the layout and content rules, then checks that every entry extracts to data with its CRC-32. Calls progress (when set)
// after each entry. Answers 0, or 1 with the first problem.
int VerifyPackage(const unsigned char* base, size_t size, PackageProblem& problem,
                  const std::function<void(uint32_t done, uint32_t count)>& progress = nullptr);
// Answers "entry N (group G, "NAME")" for a directory record of a package that passed the rules.
std::string DescribePackageEntry(const unsigned char* base, int index);
