#pragma once
// Turns a manifest into a package: collects and checks the entries, reads
// their sources, compresses them in parallel and lays the package out.
#include <cstdint>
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
// Collects the manifest's entries in manifest order, with their content; answers
// 0, or 1 with the first error.
int CollectEntries(const Manifest& manifest, std::vector<PackEntry>& entries, std::vector<EntrySource>& sources,
                   Diagnostic& error);
// Compresses collected entries with up to threads threads (0: all cores) and
// lays the package out; answers 0, or 1 with the error.
int AssemblePackage(std::vector<PackEntry>& entries, unsigned threads, std::vector<unsigned char>& package,
                    Diagnostic& error);
// Reads the manifest at path and builds its package; answers 0, or 1 with the error.
int BuildPackageFromManifest(const std::string& manifestPath, unsigned threads, std::vector<unsigned char>& package,
                             std::vector<EntrySource>& sources, Diagnostic& error);
