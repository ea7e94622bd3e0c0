#pragma once
// The setup engine's last build step: its executable as the linker wrote it,
// rewritten smaller with the same image in memory. The headers start right
// after a 64-byte DOS header (whose reserved fields hold a DOS program that
// says the program needs Windows) instead of behind the linker's DOS stub;
// the import lookup tables, copies of the import address tables that only
// binding needs, go (the loaders of every Windows from 95 on read the names
// from the address tables then); the import names are packed (hint/name
// entries overlap where one ends on an odd address, with hint 0, which only
// makes the loader search the name; an import nothing calls, whose address
// table slot no relocation reaches, imports a function its DLL imports
// anyway); whole blocks of zeros at a section's end leave the file, as the
// loader fills them in. Sections keep their addresses.
#include <string>
#include <vector>

// Answers 0 with out holding image compacted, 1 with a reason when image is not
// a 32-bit PE file this can rewrite (signed, with symbols, debug data or bound imports,
// trailing data, or relocations that point into an import lookup table).
int CompactPeImage(const std::vector<unsigned char>& image, std::vector<unsigned char>& out, std::string& error);
