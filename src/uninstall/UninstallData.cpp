/*
 * Converts between UninstallData and the bytes of the data file. Writing builds the body first,
 * which fills in the header's positions, lengths and counts, then compresses it and puts the
 * header and the packed length in front. Reading goes the other way: header, inflated body, then
 * each section through a bounded reader that has to be used up exactly. Both directions share one
 * section order, so a change to an entry's layout must be made in its writer and its reader
 * together.
 */
#include "uninstall/UninstallData.h"

#include <algorithm>
#include <limits>

#include "text/GbkText.h"
#include "base/ByteIo.h"
#include "base/CompactDeflate.h"
#include "base/CompactInflate.h"

namespace anz {
namespace {

constexpr std::size_t kMaxFixedText = kUninstallFixedTextSize - 1;
// The body of a real installation is a few megabytes at most; a claimed
// size far above that is damage, not data.
constexpr std::size_t kMaxBodySize = std::size_t(1) << 30;

// Takes exactly 256 bytes whatever the text: one length byte, up to 255 bytes of text, then zeros.
// The header's size rests on this, as 2 x 256 + 8 x 4 = 544.
void WriteFixedText(ByteWriter& out, const std::string& text) {
  std::size_t length = CutToBytes(text, kMaxFixedText).size();
  out.Write<std::uint8_t>(static_cast<std::uint8_t>(length));
  out.WriteBytes(text.data(), length);
  for (std::size_t i = length; i < kMaxFixedText; ++i) out.Write<std::uint8_t>(0);
}

std::string ReadFixedText(ByteReader& in) {
  std::size_t start = in.Position();
  std::uint8_t length = in.Read<std::uint8_t>();
  std::string text = in.ReadText(length);
  // Skips the padding, so that the next field is read from its fixed offset however short the text
  // was.
  in.Seek(start + kUninstallFixedTextSize);
  return text;
}

void WriteCountedText(ByteWriter& out, const std::string& text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    FormatFailure("uninstall data: a text is too long to store");
  out.Write<std::int32_t>(static_cast<std::int32_t>(text.size()));
  out.WriteText(text);
}

std::string ReadCountedText(ByteReader& in) {
  std::int32_t length = in.Read<std::int32_t>();
  // Checked before the cast below, which would turn -1 into an enormous size. The four length
  // bytes are already read, hence the 4 taken off the offset in the message.
  if (length < 0)
    FormatFailure(in.What() + ": negative text length at offset " +
                      std::to_string(in.Position() - 4));
  return in.ReadText(static_cast<std::size_t>(length));
}

// Positions, lengths and counts are stored as int32, so a larger value ends the encoding instead
// of wrapping to a negative number.
std::int32_t ToInt32(std::size_t value) {
  if (value > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    FormatFailure("uninstall data: the body is too large");
  return static_cast<std::int32_t>(value);
}

// Checks that a section lies inside the body and returns a reader over it.
ByteReader SectionReader(const Bytes& body, std::int32_t position, std::int32_t length,
                         const char* name) {
  // The length is compared with what is left after the position, not added to it, so large values
  // cannot overflow. In a body of 100 bytes, position 90 with length 20 fails because only 10
  // bytes remain. The position has to be tested first, or the subtraction could wrap.
  if (position < 0 || length < 0 || static_cast<std::size_t>(position) > body.size() ||
      static_cast<std::size_t>(length) > body.size() - static_cast<std::size_t>(position))
    FormatFailure(std::string("uninstall data: the ") + name + " (position " +
                      std::to_string(position) + ", length " + std::to_string(length) +
                      ") lie outside the body of " + std::to_string(body.size()) + " bytes");
  return ByteReader(body.data() + position, static_cast<std::size_t>(length),
                    std::string("uninstall data ") + name);
}

// Catches a count that is too low for its section: the entries would parse, but bytes would be
// left over.
void ExpectConsumed(const ByteReader& in, std::int32_t count) {
  if (in.Remaining() != 0)
    FormatFailure(in.What() + ": " + std::to_string(count) + " entries leave " +
                      std::to_string(in.Remaining()) + " bytes of the recorded length unread");
}

void CheckCount(std::int32_t count, const char* name) {
  if (count < 0)
    FormatFailure(std::string("uninstall data: negative ") + name + " count " +
                      std::to_string(count));
}

std::vector<TUNS_FILE_DATA> ReadFileEntries(const Bytes& body, const UninstallHeader& header) {
  CheckCount(header.FilesCount, "file entry");
  ByteReader in = SectionReader(body, header.FilesPosition, header.FilesLength, "file entries");
  // The vector grows with the entries actually read; nothing is reserved from the stored count,
  // which may be damaged.
  std::vector<TUNS_FILE_DATA> entries;
  for (std::int32_t i = 0; i < header.FilesCount; ++i) {
    TUNS_FILE_DATA entry;
    entry.Path = ReadCountedText(in);
    entry.Kind = in.Read<std::uint8_t>();
    entry.Flags = in.Read<std::uint16_t>();
    entries.push_back(std::move(entry));
  }
  ExpectConsumed(in, header.FilesCount);
  return entries;
}

std::vector<TUNS_REG_DATA> ReadRegistryEntries(const Bytes& body, const UninstallHeader& header) {
  CheckCount(header.RegistryCount, "registry entry");
  ByteReader in =
      SectionReader(body, header.RegistryPosition, header.RegistryLength, "registry entries");
  std::vector<TUNS_REG_DATA> entries;
  for (std::int32_t i = 0; i < header.RegistryCount; ++i) {
    TUNS_REG_DATA entry;
    entry.KeyPath = ReadCountedText(in);
    entry.ValueName = ReadCountedText(in);
    entries.push_back(std::move(entry));
  }
  ExpectConsumed(in, header.RegistryCount);
  return entries;
}

}  // namespace

std::vector<std::uint8_t> EncodeUninstallHeader(const UninstallHeader& header) {
  ByteWriter out;
  WriteFixedText(out, header.ProductName);
  WriteFixedText(out, header.ProductGuid);
  // This order is the file format: DecodeUninstallFile reads the eight fields in the same
  // sequence.
  for (std::int32_t field : {header.FilesPosition, header.FilesLength, header.FilesCount,
                             header.RegistryPosition, header.RegistryLength, header.RegistryCount,
                             header.ExtraPosition, header.ExtraLength}) {
    out.Write<std::int32_t>(field);
  }
  return std::move(out.Bytes());
}

// `header` may be the one inside `data`, as EncodeUninstallFile passes it, because nothing here
// reads data.Header. As an example, one file entry with a 10-byte path takes 4 + 10 + 1 + 2 = 17
// bytes, so FilesLength and RegistryPosition are both 17. A registry entry with an 8-byte key and
// a 4-byte name adds 4 + 8 + 4 + 4 = 20, which puts ExtraPosition at 37.
std::vector<std::uint8_t> EncodeUninstallBody(const UninstallData& data, UninstallHeader& header) {
  ByteWriter body;
  header.FilesPosition = 0;
  for (const TUNS_FILE_DATA& entry : data.FileEntries) {
    WriteCountedText(body, entry.Path);
    body.Write<std::uint8_t>(entry.Kind);
    body.Write<std::uint16_t>(entry.Flags);
  }
  header.FilesLength = ToInt32(body.Size());
  header.FilesCount = ToInt32(data.FileEntries.size());

  header.RegistryPosition = ToInt32(body.Size());
  for (const TUNS_REG_DATA& entry : data.RegistryEntries) {
    WriteCountedText(body, entry.KeyPath);
    WriteCountedText(body, entry.ValueName);
  }
  header.RegistryLength = ToInt32(body.Size()) - header.RegistryPosition;
  header.RegistryCount = ToInt32(data.RegistryEntries.size());

  header.ExtraPosition = ToInt32(body.Size());
  body.WriteBytes(data.ExtraBlock.data(), data.ExtraBlock.size());
  header.ExtraLength = ToInt32(data.ExtraBlock.size());

  // No header field records this text, so it must directly follow the extra block and be the last
  // thing in the body. An empty text still writes its four length bytes.
  WriteCountedText(body, data.LanguageText);
  return std::move(body.Bytes());
}

std::vector<std::uint8_t> EncodeUninstallFile(UninstallData& data) {
  Bytes body = EncodeUninstallBody(data, data.Header);
  Bytes packed = CompactDeflate(body.data(), body.size());
  // Has to come after EncodeUninstallBody, which sets the positions, lengths and counts encoded
  // here.
  Bytes file = EncodeUninstallHeader(data.Header);
  ByteWriter tail;
  tail.Write<std::int32_t>(ToInt32(packed.size()));
  file.insert(file.end(), tail.Bytes().begin(), tail.Bytes().end());
  file.insert(file.end(), packed.begin(), packed.end());
  return file;
}

UninstallData DecodeUninstallFile(const std::uint8_t* bytes, std::size_t size) {
  ByteReader in(bytes, size, "uninstall data file");
  UninstallData data;
  UninstallHeader& header = data.Header;
  header.ProductName = ReadFixedText(in);
  header.ProductGuid = ReadFixedText(in);
  header.FilesPosition = in.Read<std::int32_t>();
  header.FilesLength = in.Read<std::int32_t>();
  header.FilesCount = in.Read<std::int32_t>();
  header.RegistryPosition = in.Read<std::int32_t>();
  header.RegistryLength = in.Read<std::int32_t>();
  header.RegistryCount = in.Read<std::int32_t>();
  header.ExtraPosition = in.Read<std::int32_t>();
  header.ExtraLength = in.Read<std::int32_t>();

  std::int32_t packedSize = in.Read<std::int32_t>();
  // The packed body must fill the rest of the file exactly, so both a truncated file and one with
  // bytes appended are refused.
  if (packedSize < 0 || static_cast<std::size_t>(packedSize) != in.Remaining())
    FormatFailure("uninstall data file: the compressed body is said to be " +
                      std::to_string(packedSize) + " bytes, the file holds " +
                      std::to_string(in.Remaining()));
  Bytes body;
  if (const char* error = CompactInflate(in.Here(), in.Remaining(), kMaxBodySize, body))
    FormatFailure(std::string("uninstall data file: the body does not inflate: ") + error);

  data.FileEntries = ReadFileEntries(body, header);
  data.RegistryEntries = ReadRegistryEntries(body, header);
  // Checking the extra block here also guards the sum of its position and length used below: once
  // both lie inside the body, the sum is at most the body's size.
  ByteReader extra = SectionReader(body, header.ExtraPosition, header.ExtraLength, "extra block");
  data.ExtraBlock.assign(extra.Here(), extra.Here() + extra.Size());

  // The language text is not in the header: it starts where the extra block ends.
  ByteReader tail = SectionReader(body, header.ExtraPosition + header.ExtraLength,
                                  static_cast<std::int32_t>(body.size()) -
                                      (header.ExtraPosition + header.ExtraLength),
                                  "language text");
  data.LanguageText = ReadCountedText(tail);
  // The language text must end where the body does.
  ExpectConsumed(tail, 1);
  return data;
}

bool IsPerUserData(const UninstallData& data) {
  // The whole block has to match: an empty one, or the marker with anything after it, counts as a
  // machine installation.
  return std::string_view(reinterpret_cast<const char*>(data.ExtraBlock.data()), data.ExtraBlock.size()) ==
         kPerUserExtraBlock;
}

}  // namespace anz
