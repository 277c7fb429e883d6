// The fixed header at the start of the configuration stream: the counts and
// places of the five item lists, two opaque fields and the product GUID.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/ByteIo.h"

namespace anz {

// The five item lists, in the order their places appear in the header and
// their items appear in the stream.
enum class ItemList { Section, File, Registry, Shortcut, Component };
inline constexpr std::size_t kItemListCount = 5;

// "section", "file", ... as used in error messages.
const char* ItemListName(ItemList list);

// Where one item list lies in the stream.
struct ListPlace {
  std::int32_t Count = 0;
  std::int32_t Position = 0;  // from the start of the stream
  std::int32_t Length = 0;    // in bytes; written, never needed for reading

  bool operator==(const ListPlace&) const = default;
};

// A 256-byte field: a length byte, the text, zeros behind it.
using FixedTextField = std::array<std::uint8_t, 256>;

std::string ReadFixedText(const FixedTextField& field);
// Texts longer than 255 bytes are cut to 255.
void WriteFixedText(FixedTextField& field, const std::string& text);

struct ConfigHeader {
  static constexpr std::size_t kSize = 836;
  static constexpr std::int32_t kLayoutValue = 6;

  std::int32_t HeaderValue = kLayoutValue;  // not interpreted
  std::int32_t Reserved = 0;                // not interpreted
  std::array<ListPlace, kItemListCount> Lists{};
  FixedTextField Opaque1{};  // kept as read, written back unchanged
  FixedTextField Opaque2{};
  FixedTextField ProductGuidField{};

  ListPlace& Place(ItemList list) { return Lists[static_cast<std::size_t>(list)]; }
  const ListPlace& Place(ItemList list) const { return Lists[static_cast<std::size_t>(list)]; }

  bool operator==(const ConfigHeader&) const = default;
};

// Reads the 836 bytes at the reader's position; FormatError when fewer remain.
ConfigHeader ReadConfigHeader(ByteReader& in);
void WriteConfigHeader(ByteWriter& out, const ConfigHeader& header);

}  // namespace anz
