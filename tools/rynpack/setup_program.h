#pragma once
// Makes a product's setup program: the prebuilt engine with the package as
// its "RYP" resource, a version resource made from the product's variables
// and, when the vendor has one, the vendor's icon in place of the engine's.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/rynpack/pe_resources.h"

constexpr uint32_t SETUP_PACKAGE_RESOURCE_ID = 104;  // the resource the product script opens
constexpr uint32_t SETUP_ICON_GROUP_ID = 2102;       // the engine's window and file icon
constexpr uint32_t SETUP_LANGUAGE = 0x409;           // the engine's own resources are US English

// What the version resource says; texts in the package's code page.
struct ProductVersion {
  std::string productName;  // ?Desc
  std::string company;      // ?Company
  std::string versionText;  // ?Major.?Minor.?Build as written
  uint16_t major = 0, minor = 0, build = 0;
  uint32_t codePage = 1252;
};

// Answers the VS_VERSIONINFO resource for version.
std::vector<unsigned char> MakeVersionResource(const ProductVersion& version);
// Answers "" when ico is an icon file whose images lie inside it, else what is wrong.
std::string DescribeBadIconFile(const std::vector<unsigned char>& ico);
// Answers 0 with out holding the setup program made of the engine image, the
// package (written from where it lies: out points into it), the version
// resource and (when icon is not empty) the icon file's images; 1 with a
// reason. timeStamp goes into the file header.
int MakeSetupProgram(const std::vector<unsigned char>& engine, const std::vector<unsigned char>& package,
                     const ProductVersion& version, const std::vector<unsigned char>& icon, uint32_t timeStamp,
                     PeParts& out, std::string& error);
