#include "config/CompileInfo.h"

#include <cstdlib>
#include <limits>

#include "config/RecordIo.h"
#include "text/Encoding.h"

namespace anz {
namespace {

// Checks an item list's place and count and moves `in` to its first item.
// Unlike the builder's own reader this trusts nothing: a negative count, a
// position outside the stream and a count the remaining bytes cannot hold are
// refused, with `where` naming the list. The same for every kind of record,
// so compiled once. Returns the count.
std::size_t EnterItemList(ByteReader& in, const std::string& where, const ListPlace& place,
                          std::size_t minRecordSize) {
  if (place.Count < 0)
    Raise(FormatError(where + " list: negative count " + std::to_string(place.Count)));
  if (place.Count == 0) return 0;  // nothing is read, so the position does not matter
  if (place.Position < 0 || static_cast<std::size_t>(place.Position) > in.Size())
    Raise(FormatError(where + " list: position " + std::to_string(place.Position) +
                      " lies outside the stream (" + std::to_string(in.Size()) + " bytes)"));
  in.Seek(static_cast<std::size_t>(place.Position));
  const auto count = static_cast<std::size_t>(place.Count);
  if (count > in.Remaining() / minRecordSize)
    Raise(FormatError(where + " list: " + std::to_string(count) + " items cannot fit in the " +
                      std::to_string(in.Remaining()) + " bytes behind position " +
                      std::to_string(place.Position)));
  return count;
}

// Reads one item list at its place; every string length is checked, and the
// error names the list and the item (counted from 0).
template <typename Record>
std::vector<Record> ReadItemList(const std::uint8_t* data, std::size_t size, ItemList list,
                                 const ListPlace& place) {
  const std::string where = std::string("configuration: ") + ItemListName(list);
  ByteReader in(data, size, "the stream ends early");
  const std::size_t count = EnterItemList(in, where, place, kMinRecordSize<Record>);
  std::vector<Record> items;
  items.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    in.SetContext(where + " item " + std::to_string(i) + ": ");
    ReadRecord(in, items.emplace_back());
  }
  return items;
}

std::int32_t StreamOffset(std::size_t offset) {
  if (offset > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    Raise(Error("configuration: the stream would exceed 2 GB"));
  return static_cast<std::int32_t>(offset);
}

// Appends the records behind what `body` holds and returns their place.
template <typename Record>
ListPlace WriteItemList(ByteWriter& body, const std::vector<Record>& items) {
  const std::size_t start = ConfigHeader::kSize + body.Size();
  for (const Record& item : items) WriteRecord(body, item);
  ListPlace place;
  place.Count = StreamOffset(items.size());
  place.Position = StreamOffset(start);
  place.Length = StreamOffset(ConfigHeader::kSize + body.Size() - start);
  return place;
}

}  // namespace

std::string SystemEnvironment(const std::string& name) {
#ifdef _WIN32
  const wchar_t* value = _wgetenv(GbkToWide(name).c_str());
  return value ? WideToGbk(value) : std::string();
#else
  const char* value = std::getenv(GbkToUtf8(name).c_str());
  if (!value) return {};
  return Utf8ToGbk(value).value_or(std::string());
#endif
}

void TCompileInfo::ParseStream(const std::uint8_t* data, std::size_t size) {
  if (!data && size) Raise(FormatError("configuration: no stream"));
  ByteReader in(data, size, "configuration");
  const ConfigHeader header = ReadConfigHeader(in);
  auto sections = ReadItemList<TCOMPILE_INFO_DATA>(data, size, ItemList::Section,
                                                   header.Place(ItemList::Section));
  auto files = ReadItemList<TCOMPILE_FILE_DATA>(data, size, ItemList::File,
                                                header.Place(ItemList::File));
  auto registry = ReadItemList<TCOMPILE_REG_DATA>(data, size, ItemList::Registry,
                                                  header.Place(ItemList::Registry));
  auto shortcuts = ReadItemList<TCOMPILE_SHOTCUT_DATA>(data, size, ItemList::Shortcut,
                                                       header.Place(ItemList::Shortcut));
  auto components = ReadItemList<TCOMPILE_COMPONENT_DATA>(data, size, ItemList::Component,
                                                          header.Place(ItemList::Component));
  header_ = header;
  sectionItems_ = std::move(sections);
  fileItems_ = std::move(files);
  registryItems_ = std::move(registry);
  shortcutItems_ = std::move(shortcuts);
  componentItems_ = std::move(components);
}

std::vector<std::uint8_t> TCompileInfo::WriteStream() const {
  ConfigHeader header = header_;
  ByteWriter body;
  header.Place(ItemList::Section) = WriteItemList(body, sectionItems_);
  header.Place(ItemList::File) = WriteItemList(body, fileItems_);
  header.Place(ItemList::Registry) = WriteItemList(body, registryItems_);
  header.Place(ItemList::Shortcut) = WriteItemList(body, shortcutItems_);
  header.Place(ItemList::Component) = WriteItemList(body, componentItems_);

  ByteWriter stream;
  WriteConfigHeader(stream, header);
  stream.WriteBytes(body.Bytes().data(), body.Size());
  return std::move(stream.Bytes());
}

void TCompileInfo::ClearItems() {
  sectionItems_.clear();
  fileItems_.clear();
  registryItems_.clear();
  shortcutItems_.clear();
  componentItems_.clear();
}

const TCOMPILE_INFO_DATA* TCompileInfo::FindItem(std::string_view section,
                                                 std::string_view key) const {
  for (const TCOMPILE_INFO_DATA& item : sectionItems_)
    if (SameText(item.Section, section) && SameText(item.Key, key)) return &item;
  return nullptr;
}

std::string TCompileInfo::GetValue(std::string_view section, std::string_view key) const {
  const TCOMPILE_INFO_DATA* item = FindItem(section, key);
  return item ? item->Value : std::string();
}

void TCompileInfo::SetValue(std::string_view section, std::string_view key,
                            std::string_view value) {
  if (auto* item = const_cast<TCOMPILE_INFO_DATA*>(FindItem(section, key)))
    item->Value = std::string(value);
}

void TCompileInfo::ReplaceValues(std::string_view oldValue, std::string_view newValue) {
  for (TCOMPILE_INFO_DATA& item : sectionItems_)
    if (SameText(item.Value, oldValue)) item.Value = std::string(newValue);
}

void TCompileInfo::ReplaceComponentFile(std::string_view oldPath, std::string_view newPath) {
  for (TCOMPILE_COMPONENT_DATA& item : componentItems_) {
    if (item.FilePath == oldPath) {
      item.FilePath = std::string(newPath);
      return;
    }
  }
}

std::string TCompileInfo::ProductGuid() const { return ReadFixedText(header_.ProductGuidField); }

void TCompileInfo::SetProductGuid(const std::string& guid) {
  WriteFixedText(header_.ProductGuidField, guid);
}

}  // namespace anz
