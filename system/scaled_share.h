#pragma once
// Shares of a whole scaled to a range, as progress bars show them.
#include <cstdint>

// Answers part * scale / whole, truncated to 32 bits as a cast of the 64-bit quotient would; whole is not 0.
inline uint32_t ScaleShare(uint32_t part, uint32_t scale, uint32_t whole) {
  const uint64_t product = uint64_t(part) * scale;
#if defined(__GNUC__) && defined(__i386__)
  // The processor divides 64 bits by 32 in one instruction once the high half is below the
  // divisor, and the low 32 bits of the quotient do not depend on the rest; the compiler's
  // general 64-bit division would bring libgcc's (288 bytes) into the setup program.
  uint32_t quotient, remainder;
  __asm__("divl %4" : "=a"(quotient), "=d"(remainder)
          : "a"(uint32_t(product)), "d"(uint32_t(product >> 32) % whole), "rm"(whole));
  return quotient;
#else
  return static_cast<uint32_t>(product / whole);
#endif
}
