// Compiled, never run, by the text_format_is_checked test: with SWAPPED the
// arguments do not match the format, and the build must refuse them.
#include "system/text_buffer.h"

constexpr char SIZE_FORMAT[] = "%s is %u bytes";

int FormatProbe(const char* name, unsigned size) {
  char out[TEXT_SIZE];
#ifdef SWAPPED
  return TextFormat(out, SIZE_FORMAT, size, name);
#else
  return TextFormat(out, SIZE_FORMAT, name, size);
#endif
}
