// Where the container of a setup program ends. A program that carries its
// package behind it is the container itself, up to its last byte; once it is
// signed, the certificate table follows the package, and the container ends
// where that table begins (less the zero bytes a signing tool pads with).
// Setup.exe and the tools locate the package this one way.
#pragma once

#include <cstdint>
#include <memory>

#include "base/ByteSource.h"

namespace anz {

// The certificate table entry of a PE program (data directory 4: a file
// offset and a size). Both zero when the file is no PE program, has too few
// data directories, or is not signed. FindCertificateTable throws
// FormatError when the program's headers are damaged (ReadPeHeaders).
struct CertificateTable {
  std::uint32_t Offset = 0;
  std::uint32_t Size = 0;
  bool Present() const { return Offset != 0 || Size != 0; }
};
CertificateTable FindCertificateTable(const ByteSource& file);

// Signing tools pad the file with zero bytes to a multiple of 8 before the
// table; at most this many lie between the trailer and the table.
inline constexpr std::uint32_t kMaxSignaturePadding = 7;

// The size of the container in `file`: the file's size when it carries no
// certificate table. With one, the table must reach exactly to the end of
// the file, and the container ends at the first of table offset - p
// (p = 0, 1, ..., 7, the p bytes before the table all zero) where a trailer
// ends whose compressed header block ends where that trailer begins. Throws
// FormatError when the table reaches past the end of the file, ends before
// it, is smaller than its 8-byte head, or no such trailer is there (the
// table points inside the package or over its trailer, or the padding is not
// zero bytes).
std::uint64_t ContainerEnd(const ByteSource& file);

// True when the program carries a package of its own: a trailer with a
// non-zero marker whose header block ends where the trailer begins, at the
// end of the file or, once signed, before the certificate table. A bare
// setup program (the one a media folder holds) carries none. Never throws
// for a file that is too short or whose table is out of place: that is
// just no package.
bool CarriesPackage(const ByteSource& file);

// A program file seen as its container: the bytes up to ContainerEnd.
class ProgramContainer : public ByteSource {
 public:
  explicit ProgramContainer(std::unique_ptr<ByteSource> file)
      : file_(std::move(file)), size_(ContainerEnd(*file_)) {}
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override;
  bool TryReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override;
  const ByteSource& File() const { return *file_; }

 private:
  std::unique_ptr<ByteSource> file_;
  std::uint64_t size_;
};

}  // namespace anz
