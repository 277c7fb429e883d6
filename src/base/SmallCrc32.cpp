// zlib's crc32() without its 8 KB of tables, for Setup.exe. It inflates zlib
// streams, whose check is an Adler-32; zlib calls crc32() only for gzip
// streams. Given to the linker as an object ahead of libz.a, this definition
// keeps zlib's crc32.o out of the program. It computes the same value, a bit
// at a time.
#include <zlib.h>

extern "C" uLong ZEXPORT crc32(uLong crc, const Bytef* buf, uInt len) {
  if (buf == nullptr) return 0;
  crc = ~crc & 0xFFFFFFFFul;
  while (len-- > 0) {
    crc ^= *buf++;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320ul & (0ul - (crc & 1)));
  }
  return ~crc & 0xFFFFFFFFul;
}
