// zlib's inflate names adler32 for zlib-wrapped streams, which the setup
// program never inflates (package entries are raw deflate). This small, exact
// adler32 keeps zlib's own, larger object out of the setup program; the setup
// engine links it, the library the tests use does not.
#include <zlib.h>

constexpr uLong ADLER_BASE = 65521;

extern "C" uLong ZEXPORT adler32(uLong adler, const Bytef* buf, uInt len) {
  if (buf == nullptr) return 1;
  uLong a = adler & 0xFFFF, b = adler >> 16;
  while (len-- > 0) {
    a = (a + *buf++) % ADLER_BASE;
    b = (b + a) % ADLER_BASE;
  }
  return b << 16 | a;
}
