#pragma once
// Turns a manifest into a package: collects and checks the entries, reads
// their sources, compresses them in parallel and lays the package out.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/rynpack/diagnostic.h"
#include "tools/rynpack/manifest.h"
#include "tools/rynpack/package_writer.h"

constexpr uint64_t ENTRY_SIZE_LIMIT = 0xFFFFFFFFu;  // sizes and offsets are 32-bit
constexpr size_t NAME_LENGTH_LIMIT = 0xFFFE;        // nameLength (with the NUL) is 16-bit

// Where an entry came from, for messages and for keeping the output out of the inputs.
struct EntrySource {
  int line = 0;
  std::string path;  // the source file; empty for entries that have none
};

// Answers "" when name suits an entry of kind, else why not (a whole sentence part).
std::string DescribeBadEntryName(ManifestKind kind, const std::string& name);
// Answers "" when bytes are text a variable can hold (allowLineBreaks: CR and LF
// too, besides tab), else what the first bad byte is.
std::string DescribeBadText(const std::string& bytes, bool allowLineBreaks);
// Collects the manifest's entries in manifest order: texts with their content,
// files with their source, read only when packed; answers 0, or 1 with the first error.
int CollectEntries(const Manifest& manifest, std::vector<PackEntry>& entries, std::vector<EntrySource>& sources,
                   Diagnostic& error);
// Told after each entry is in the package: entries done, their count, content bytes done.
using PackProgress = std::function<void(uint32_t done, uint32_t count, uint64_t bytes)>;

// Reads and compresses collected entries with up to threads threads (0: all
// cores) and lays the package out, dropping each entry's data once it is in
// (file entries can be packed again, since they are read from their source);
// answers 0, or 1 with the error (its line set when an entry's source failed).
int AssemblePackage(std::vector<PackEntry>& entries, unsigned threads, std::vector<unsigned char>& package,
                    Diagnostic& error, const PackProgress& progress = nullptr);
// Reads the manifest at path and builds its package; answers 0, or 1 with the error.
int BuildPackageFromManifest(const std::string& manifestPath, unsigned threads, std::vector<unsigned char>& package,
                             std::vector<EntrySource>& sources, Diagnostic& error);
