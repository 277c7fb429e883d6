/*
 * Encodes a run journal to bytes and reads it back: a header, then records that each carry their
 * payload length and a check value in front. Encoder and decoder share the field order and widths,
 * so a change to one needs the same change to the other, and a new version number if old files are
 * to be refused. DecodeJournal takes the header apart first and then passes each checked payload
 * to DecodeRecord.
 */
#include "uninstall/RunJournal.h"

#include <cstring>

namespace anz {
namespace {

constexpr char kMagic[4] = {'A', 'N', 'Z', 'J'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kRecordHead = 8;  // payload length, check

// The 32-bit FNV-1a hash; the multiplication relies on unsigned wrap-around.
std::uint32_t Check(const std::uint8_t* data, std::size_t size) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

// Lowest byte first: 0x0102 in four bytes is written as 02 01 00 00.
void PutInt(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutText(std::vector<std::uint8_t>& out, const std::string& text) {
  PutInt(out, text.size(), 4);
  out.insert(out.end(), text.begin(), text.end());
}

// Reads within [pos, end); every read checks its bytes first and fails
// without moving when they are not there.
struct Cursor {
  const std::uint8_t* pos;
  const std::uint8_t* end;

  bool Int(std::uint64_t& value, int bytes) {
    if (end - pos < bytes) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t(pos[i]) << (8 * i);
    pos += bytes;
    return true;
  }
  bool Text(std::string& text) {
    std::uint64_t length = 0;
    // The length is held against the bytes left before anything is copied, so a damaged length
    // cannot read past the end.
    if (!Int(length, 4) || length > std::uint64_t(end - pos)) return false;
    text.assign(reinterpret_cast<const char*>(pos), static_cast<std::size_t>(length));
    pos += length;
    return true;
  }
};

// The cursor is a copy limited to one payload, so the caller moves on by the length itself. Bytes
// left over make the record invalid, and a failed call may leave the record partly filled.
bool DecodeRecord(Cursor in, JournalRecord& record) {
  std::uint64_t kind = 0, root = 0, existed = 0, number = 0;
  if (!in.Int(kind, 1) || kind < 1 || kind > static_cast<std::uint8_t>(JournalKind::TempFile)) return false;
  if (!in.Text(record.Path) || !in.Text(record.Other) || !in.Int(root, 1) ||
      root > static_cast<std::uint8_t>(RegistryRoot::CurrentConfig) || !in.Int(existed, 1) || !in.Int(number, 4) ||
      !in.Text(record.Data) || in.pos != in.end)
    return false;
  record.Kind = static_cast<JournalKind>(kind);
  record.Root = static_cast<RegistryRoot>(root);
  record.Existed = existed != 0;
  record.Number = static_cast<std::uint32_t>(number);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeJournalHeader(const JournalHeader& header) {
  std::vector<std::uint8_t> out(kMagic, kMagic + 4);
  PutInt(out, kVersion, 4);
  PutInt(out, header.StartTime, 8);
  PutText(out, header.ProductGuid);
  return out;
}

std::vector<std::uint8_t> EncodeJournalRecord(const JournalRecord& record) {
  std::vector<std::uint8_t> payload;
  payload.push_back(static_cast<std::uint8_t>(record.Kind));
  PutText(payload, record.Path);
  PutText(payload, record.Other);
  payload.push_back(static_cast<std::uint8_t>(record.Root));
  payload.push_back(record.Existed ? 1 : 0);
  PutInt(payload, record.Number, 4);
  PutText(payload, record.Data);
  std::vector<std::uint8_t> out;
  out.reserve(kRecordHead + payload.size());
  PutInt(out, payload.size(), 4);
  PutInt(out, Check(payload.data(), payload.size()), 4);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

bool DecodeJournal(const std::uint8_t* data, std::size_t size, Journal& journal) {
  journal = Journal();
  Cursor in{data, data + size};
  std::uint64_t version = 0;
  if (size < 4 || size > kMaxJournalBytes || std::memcmp(data, kMagic, 4) != 0) return false;
  in.pos += 4;
  if (!in.Int(version, 4) || version != kVersion || !in.Int(journal.Header.StartTime, 8) ||
      !in.Text(journal.Header.ProductGuid))
    return false;
  while (in.pos != in.end) {
    std::uint64_t length = 0, check = 0;
    JournalRecord record;
    if (!in.Int(length, 4) || !in.Int(check, 4) || length > std::uint64_t(in.end - in.pos) ||
        Check(in.pos, static_cast<std::size_t>(length)) != check ||
        !DecodeRecord({in.pos, in.pos + length}, record)) {
      // A record cut short or damaged ends the reading but not the result: the records before it
      // are kept and the call returns true.
      journal.Torn = true;
      break;
    }
    in.pos += length;
    // Exactly kMaxJournalRecords records are accepted; one more valid record discards them all.
    if (journal.Records.size() == kMaxJournalRecords) {
      journal = Journal();
      return false;
    }
    journal.Records.push_back(std::move(record));
  }
  return true;
}

std::string JournalFileName(const std::string& productGuid) {
  std::string name = "anz-run-";
  for (char c : productGuid) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                       c == '{' || c == '}';
    // Dots and path separators become underscores too: "{A.1}" gives "anz-run-{A_1}.jnl".
    name += plain ? c : '_';
  }
  return name + ".jnl";
}

}  // namespace anz
