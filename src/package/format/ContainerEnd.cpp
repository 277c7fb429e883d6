#include "package/format/ContainerEnd.h"

#include <string>

#include "package/format/PackageTrailer.h"
#include "package/format/PeImage.h"

namespace anz {
namespace {

std::string TableText(const CertificateTable& table) {
  return "the certificate table (offset " + std::to_string(table.Offset) + ", " + std::to_string(table.Size) +
         " bytes)";
}

// True when the trailer at `at` has its compressed header block right
// before it, as every package whose data sit in the program file has.
bool TrailerEndsHeaderBlock(const ByteSource& file, std::uint64_t at) {
  std::uint8_t raw[PackageTrailer::kSize];
  file.ReadAt(at, raw, PackageTrailer::kSize);
  const PackageTrailer trailer = PackageTrailer::Load(raw);
  return std::uint64_t(trailer.HeaderBlock.Offset) + trailer.HeaderBlock.Size == at;
}

}  // namespace

CertificateTable FindCertificateTable(const ByteSource& file) {
  const std::optional<PeImage> pe = ReadPeHeaders(file);
  if (!pe) return {};
  const PeDirectory table = pe->Directory(kPeCertificateDirectory);
  return {table.Address, table.Size};  // a file offset, unlike the other directories
}

namespace {

// Where the trailer before a certificate table ends, or 0 when no trailer
// ends at the table nor up to 7 zero bytes before it.
std::uint64_t TrailerEndBefore(const ByteSource& file, const CertificateTable& table) {
  for (std::uint32_t padding = 0; padding <= kMaxSignaturePadding; ++padding) {
    if (table.Offset < PackageTrailer::kSize + padding) break;
    if (padding > 0) {
      std::uint8_t pad = 0;
      file.ReadAt(table.Offset - padding, &pad, 1);
      if (pad != 0) break;  // the padding is zero bytes, and every longer run holds this one
    }
    const std::uint64_t end = table.Offset - padding;
    if (TrailerEndsHeaderBlock(file, end - PackageTrailer::kSize)) return end;
  }
  return 0;
}

bool TableEndsFile(const ByteSource& file, const CertificateTable& table) {
  return std::uint64_t(table.Offset) + table.Size == file.Size() && table.Size >= 8;
}

std::uint32_t MarkerAt(const ByteSource& file, std::uint64_t trailerEnd) {
  std::uint8_t raw[PackageTrailer::kSize];
  file.ReadAt(trailerEnd - PackageTrailer::kSize, raw, PackageTrailer::kSize);
  return PackageTrailer::Load(raw).PackageMarker;
}

}  // namespace

std::uint64_t ContainerEnd(const ByteSource& file) {
  const CertificateTable table = FindCertificateTable(file);
  const std::uint64_t size = file.Size();
  if (!table.Present()) return size;
  const std::uint64_t tableEnd = std::uint64_t(table.Offset) + table.Size;
  const std::string fileText = " the " + std::to_string(size) + "-byte file";
  if (tableEnd > size) Raise(FormatError("package: " + TableText(table) + " reaches past the end of" + fileText));
  if (tableEnd < size)
    Raise(FormatError("package: " + TableText(table) + " ends before the end of" + fileText));
  if (table.Size < 8) Raise(FormatError("package: " + TableText(table) + " is smaller than its 8-byte head"));
  if (const std::uint64_t end = TrailerEndBefore(file, table)) return end;
  Raise(FormatError("package: no package trailer ends where " + TableText(table) +
                    " begins, nor up to 7 zero bytes before it"));
}

bool CarriesPackage(const ByteSource& file) {
  const CertificateTable table = FindCertificateTable(file);
  std::uint64_t end = file.Size();
  if (table.Present()) {
    if (!TableEndsFile(file, table)) return false;
    end = TrailerEndBefore(file, table);
  } else if (end < PackageTrailer::kSize || !TrailerEndsHeaderBlock(file, end - PackageTrailer::kSize)) {
    return false;
  }
  return end != 0 && MarkerAt(file, end) != 0;
}

void ProgramContainer::ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const {
  if (!Contains(offset, n))
    Raise(FormatError("package: " + std::to_string(n) + " bytes at offset " + std::to_string(offset) +
                      " lie outside the " + std::to_string(size_) + "-byte container"));
  file_->ReadAt(offset, out, n);
}

bool ProgramContainer::TryReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const {
  return Contains(offset, n) && file_->TryReadAt(offset, out, n);
}

}  // namespace anz
