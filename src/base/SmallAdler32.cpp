// zlib's adler32() without its unrolled loops, for Setup.exe, which reaches
// it only through inflate(). Given to the linker as an object ahead of
// libz.a, this definition keeps zlib's adler32.o (1.5 KB) out of the
// program. It computes the same value about as fast: the sums depend on
// each byte in turn either way.
#include <zlib.h>

extern "C" uLong ZEXPORT adler32(uLong adler, const Bytef* buf, uInt len) {
  if (buf == nullptr) return 1;
  constexpr uLong kModulus = 65521;
  // The most bytes after which neither sum can pass 32 bits, from sums
  // below the modulus: then both are reduced.
  constexpr uInt kStretch = 5552;
  uLong a = adler & 0xFFFF, b = (adler >> 16) & 0xFFFF;
  while (len > 0) {
    uInt n = len < kStretch ? len : kStretch;
    len -= n;
    while (n-- > 0) {
      a += *buf++;
      b += a;
    }
    a %= kModulus;
    b %= kModulus;
  }
  return (b << 16) | a;
}
