#pragma once
// The packer's manifest: a line-based description of a package. Parsing only
// checks the syntax; the rules for names and contents are checked when the
// entries are collected (package_build.h), where every entry is known.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/rynpack/diagnostic.h"

enum class ManifestKind { Variable, VariableFile, File, Files, Folder, Shortcut };

struct ManifestItem {
  ManifestKind kind = ManifestKind::File;
  int line = 0;
  uint32_t group = 0;
  std::string name;   // for Files the name prefix ("" when the manifest says "-")
  std::string value;  // Variable: the text; Shortcut: the data; the others: the source path as written
  int method = 1;     // 0 stored, 1 raw deflate
  int level = 9;
};

// What the manifest says about the package and its setup program as a whole.
struct ManifestSettings {
  uint32_t codePage = 1252;  // of the names and texts in the package
  int codePageLine = 0;      // 0 when the manifest keeps the default
  std::string iconPath;      // the setup program's icon, as written; empty for the engine's own
  int iconLine = 0;
};

struct Manifest {
  std::string path;    // as given, for messages
  std::string folder;  // where relative source paths start
  std::vector<ManifestItem> items;
  ManifestSettings settings;
};

constexpr int MANIFEST_DEFAULT_LEVEL = 9;

// Parses manifest text into items (and settings, when given); answers 0, or 1
// with the first error (its line set).
int ParseManifest(const std::string& text, std::vector<ManifestItem>& items, Diagnostic& error,
                  ManifestSettings* settings = nullptr);
// Reads and parses the manifest file at path; answers 0, or 1 with the error.
int ReadManifest(const std::string& path, Manifest& manifest, Diagnostic& error);
