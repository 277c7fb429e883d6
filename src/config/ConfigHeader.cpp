#include "config/ConfigHeader.h"

#include <algorithm>

namespace anz {

const char* ItemListName(ItemList list) {
  switch (list) {
    case ItemList::Section: return "section";
    case ItemList::File: return "file";
    case ItemList::Registry: return "registry";
    case ItemList::Shortcut: return "shortcut";
    case ItemList::Component: return "component";
  }
  return "unknown";
}

std::string ReadFixedText(const FixedTextField& field) {
  // The length byte is at most 255 and the field holds 255 text bytes, so the
  // text always lies inside the field.
  const std::size_t length = field[0];
  return std::string(reinterpret_cast<const char*>(field.data() + 1), length);
}

void WriteFixedText(FixedTextField& field, const std::string& text) {
  const std::size_t length = std::min<std::size_t>(text.size(), field.size() - 1);
  field.fill(0);
  field[0] = static_cast<std::uint8_t>(length);
  std::copy_n(text.begin(), length, field.begin() + 1);
}

ConfigHeader ReadConfigHeader(ByteReader& in) {
  if (in.Remaining() < ConfigHeader::kSize)
    Raise(FormatError("configuration: the stream is " + std::to_string(in.Remaining()) +
                      " bytes, shorter than its " + std::to_string(ConfigHeader::kSize) +
                      "-byte header"));
  ConfigHeader header;
  header.HeaderValue = in.Read<std::int32_t>();
  header.Reserved = in.Read<std::int32_t>();
  for (ListPlace& place : header.Lists) {
    place.Count = in.Read<std::int32_t>();
    place.Position = in.Read<std::int32_t>();
    place.Length = in.Read<std::int32_t>();
  }
  in.ReadBytes(header.Opaque1.data(), header.Opaque1.size());
  in.ReadBytes(header.Opaque2.data(), header.Opaque2.size());
  in.ReadBytes(header.ProductGuidField.data(), header.ProductGuidField.size());
  return header;
}

void WriteConfigHeader(ByteWriter& out, const ConfigHeader& header) {
  out.Write(header.HeaderValue);
  out.Write(header.Reserved);
  for (const ListPlace& place : header.Lists) {
    out.Write(place.Count);
    out.Write(place.Position);
    out.Write(place.Length);
  }
  out.WriteBytes(header.Opaque1.data(), header.Opaque1.size());
  out.WriteBytes(header.Opaque2.data(), header.Opaque2.size());
  out.WriteBytes(header.ProductGuidField.data(), header.ProductGuidField.size());
}

}  // namespace anz
