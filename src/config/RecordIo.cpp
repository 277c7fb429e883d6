#include "config/RecordIo.h"

#include <cstdint>
#include <limits>

namespace anz {

std::string ReadCountedText(ByteReader& in) {
  const std::int32_t count = in.Read<std::int32_t>();
  if (count < 0) in.Fail("negative string length " + std::to_string(count));
  if (static_cast<std::size_t>(count) > in.Remaining())
    in.Fail("string length " + std::to_string(count) + " runs past the end of the stream");
  return in.ReadText(static_cast<std::size_t>(count));
}

void WriteCountedText(ByteWriter& out, const std::string& text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    Raise(Error("configuration: a text of " + std::to_string(text.size()) + " bytes does not fit the stream"));
  out.Write(static_cast<std::int32_t>(text.size()));
  out.WriteText(text);
}

// Section item: Section, Key, Value, Kind.
void ReadRecord(ByteReader& in, TCOMPILE_INFO_DATA& item) {
  item.Section = ReadCountedText(in);
  item.Key = ReadCountedText(in);
  item.Value = ReadCountedText(in);
  item.Kind = in.Read<std::uint8_t>();
}

void WriteRecord(ByteWriter& out, const TCOMPILE_INFO_DATA& item) {
  WriteCountedText(out, item.Section);
  WriteCountedText(out, item.Key);
  WriteCountedText(out, item.Value);
  out.Write(item.Kind);
}

// File item: Index, Path, Folder, OsFilter, Size, FileTime, Kind, Flags.
void ReadRecord(ByteReader& in, TCOMPILE_FILE_DATA& item) {
  item.Index = in.Read<std::int32_t>();
  item.Path = ReadCountedText(in);
  item.Folder = ReadCountedText(in);
  item.OsFilter = ReadCountedText(in);
  item.Size = in.Read<std::int64_t>();
  item.FileTime = in.Read<double>();
  item.Kind = in.Read<std::uint8_t>();
  item.Flags = in.Read<std::uint16_t>();
}

void WriteRecord(ByteWriter& out, const TCOMPILE_FILE_DATA& item) {
  out.Write(item.Index);
  WriteCountedText(out, item.Path);
  WriteCountedText(out, item.Folder);
  WriteCountedText(out, item.OsFilter);
  out.Write(item.Size);
  out.Write(item.FileTime);
  out.Write(item.Kind);
  out.Write(item.Flags);
}

// Registry item: KeyPath, ValueName, ValueData, Extra, ValueType.
void ReadRecord(ByteReader& in, TCOMPILE_REG_DATA& item) {
  item.KeyPath = ReadCountedText(in);
  item.ValueName = ReadCountedText(in);
  item.ValueData = ReadCountedText(in);
  item.Extra = ReadCountedText(in);
  item.ValueType = in.Read<std::uint8_t>();
}

void WriteRecord(ByteWriter& out, const TCOMPILE_REG_DATA& item) {
  WriteCountedText(out, item.KeyPath);
  WriteCountedText(out, item.ValueName);
  WriteCountedText(out, item.ValueData);
  WriteCountedText(out, item.Extra);
  out.Write(item.ValueType);
}

// Shortcut item: Location, Name, Target, Arguments, Description, IconFile, Kind.
void ReadRecord(ByteReader& in, TCOMPILE_SHOTCUT_DATA& item) {
  item.Location = ReadCountedText(in);
  item.Name = ReadCountedText(in);
  item.Target = ReadCountedText(in);
  item.Arguments = ReadCountedText(in);
  item.Description = ReadCountedText(in);
  item.IconFile = ReadCountedText(in);
  item.Kind = in.Read<std::uint8_t>();
}

void WriteRecord(ByteWriter& out, const TCOMPILE_SHOTCUT_DATA& item) {
  WriteCountedText(out, item.Location);
  WriteCountedText(out, item.Name);
  WriteCountedText(out, item.Target);
  WriteCountedText(out, item.Arguments);
  WriteCountedText(out, item.Description);
  WriteCountedText(out, item.IconFile);
  out.Write(item.Kind);
}

// Component item: Name, Spare1, FilePath, CheckKey, CheckValue, Spare2,
// Spare3, When, Size.
void ReadRecord(ByteReader& in, TCOMPILE_COMPONENT_DATA& item) {
  item.Name = ReadCountedText(in);
  item.Spare1 = ReadCountedText(in);
  item.FilePath = ReadCountedText(in);
  item.CheckKey = ReadCountedText(in);
  item.CheckValue = ReadCountedText(in);
  item.Spare2 = ReadCountedText(in);
  item.Spare3 = ReadCountedText(in);
  item.When = in.Read<std::uint8_t>();
  item.Size = in.Read<std::int32_t>();
}

void WriteRecord(ByteWriter& out, const TCOMPILE_COMPONENT_DATA& item) {
  WriteCountedText(out, item.Name);
  WriteCountedText(out, item.Spare1);
  WriteCountedText(out, item.FilePath);
  WriteCountedText(out, item.CheckKey);
  WriteCountedText(out, item.CheckValue);
  WriteCountedText(out, item.Spare2);
  WriteCountedText(out, item.Spare3);
  out.Write(item.When);
  out.Write(item.Size);
}

}  // namespace anz
