// pe_compact: the setup engine's last build step (see pe_compact.h).
// pe_compact LINKED.EXE OUT.EXE writes the compacted LINKED.EXE to OUT.EXE.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/rynpack/host_files.h"
#include "tools/rynpack/pe_compact.h"

int main(int argc, char** argv) {
  std::vector<std::string> args = ReadCommandLine(argc, argv);
  if (args.size() != 3) {
    std::fputs("usage: pe_compact LINKED.EXE OUT.EXE\n", stderr);
    return 2;
  }
  std::vector<unsigned char> linked, compacted;
  std::string why;
  if (ReadWholeFile(args[1], linked, why) != 0 || CompactPeImage(linked, compacted, why) != 0 ||
      WriteFileReplacing(args[2], compacted.data(), compacted.size(), why) != 0) {
    std::fprintf(stderr, "pe_compact: %s: %s\n", args[1].c_str(), why.c_str());
    return 1;
  }
  return 0;
}
