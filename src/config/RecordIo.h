// The stream encoding of the list records. A string is a signed 32-bit byte
// count followed by exactly that many bytes. Each reader and writer pair
// lives side by side in RecordIo.cpp.
#pragma once

#include <cstddef>
#include <string>

#include "config/Records.h"
#include "base/ByteIo.h"

namespace anz {

// FormatError when the count is negative or runs past the end of the stream.
std::string ReadCountedText(ByteReader& in);
void WriteCountedText(ByteWriter& out, const std::string& text);

// The fewest bytes one record of each type takes in the stream (all its
// strings empty); used to reject counts the stream cannot hold.
template <typename Record> constexpr std::size_t kMinRecordSize = 0;
template <> inline constexpr std::size_t kMinRecordSize<TCOMPILE_INFO_DATA> = 3 * 4 + 1;
template <> inline constexpr std::size_t kMinRecordSize<TCOMPILE_FILE_DATA> = 23 + 3 * 4;
template <> inline constexpr std::size_t kMinRecordSize<TCOMPILE_REG_DATA> = 4 * 4 + 1;
template <> inline constexpr std::size_t kMinRecordSize<TCOMPILE_SHOTCUT_DATA> = 6 * 4 + 1;
template <> inline constexpr std::size_t kMinRecordSize<TCOMPILE_COMPONENT_DATA> = 7 * 4 + 1 + 4;

void ReadRecord(ByteReader& in, TCOMPILE_INFO_DATA& item);
void WriteRecord(ByteWriter& out, const TCOMPILE_INFO_DATA& item);

void ReadRecord(ByteReader& in, TCOMPILE_FILE_DATA& item);
void WriteRecord(ByteWriter& out, const TCOMPILE_FILE_DATA& item);

void ReadRecord(ByteReader& in, TCOMPILE_REG_DATA& item);
void WriteRecord(ByteWriter& out, const TCOMPILE_REG_DATA& item);

void ReadRecord(ByteReader& in, TCOMPILE_SHOTCUT_DATA& item);
void WriteRecord(ByteWriter& out, const TCOMPILE_SHOTCUT_DATA& item);

void ReadRecord(ByteReader& in, TCOMPILE_COMPONENT_DATA& item);
void WriteRecord(ByteWriter& out, const TCOMPILE_COMPONENT_DATA& item);

}  // namespace anz
