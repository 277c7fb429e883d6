// Little-endian reading and writing over byte buffers. A ByteReader never
// reads past its buffer: a read that would raises FormatError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/Errors.h"

namespace anz {

// Reports damaged data.
[[noreturn]] inline void FormatFailure(const std::string& message) { Raise(FormatError(message)); }

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size, std::string what = "data")
      : data_(data), size_(size), what_(std::move(what)) {}

  std::size_t Position() const { return pos_; }
  std::size_t Size() const { return size_; }
  std::size_t Remaining() const { return size_ - pos_; }
  void Seek(std::size_t pos) {
    if (pos > size_) Fail(what_ + ": position " + std::to_string(pos) + " is past the end (" + std::to_string(size_) + " bytes)");
    pos_ = pos;
  }

  template <typename T>
  T Read() {
    static_assert(std::is_trivially_copyable_v<T>);
    Need(sizeof(T));
    T value;
    std::memcpy(&value, data_ + pos_, sizeof(T));  // hosts are little-endian
    pos_ += sizeof(T);
    return value;
  }

  void ReadBytes(void* out, std::size_t n) {
    Need(n);
    if (n) std::memcpy(out, data_ + pos_, n);
    pos_ += n;
  }

  std::string ReadText(std::size_t n) {
    Need(n);
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }

  const std::uint8_t* Here() const { return data_ + pos_; }
  const std::string& What() const { return what_; }

  // Where the bytes being read belong ("configuration: file item 3: "): put
  // before the message of every failure that follows.
  void SetContext(std::string context) { context_ = std::move(context); }
  // Reports the bytes as damaged, after the context.
  [[noreturn]] void Fail(const std::string& message) const { FormatFailure(context_ + message); }

 private:
  void Need(std::size_t n) const {
    if (n > size_ - pos_)
      Fail(what_ + ": " + std::to_string(n) + " bytes needed at offset " + std::to_string(pos_) +
           ", only " + std::to_string(size_ - pos_) + " left");
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::string what_;
  std::string context_;
};

class ByteWriter {
 public:
  template <typename T>
  void Write(T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    bytes_.insert(bytes_.end(), p, p + sizeof(T));
  }
  void WriteBytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
  }
  void WriteText(const std::string& s) { WriteBytes(s.data(), s.size()); }
  std::size_t Size() const { return bytes_.size(); }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace anz
