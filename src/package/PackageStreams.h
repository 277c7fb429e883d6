// The Win32 streams of the package reader: the "MEDIA" resource of a module
// and an output file written block by block (package and volume files are
// read through FileSource).
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/ByteSource.h"
#include "base/File.h"
#include "package/format/MediaDigests.h"

namespace anz {

// The resource "MEDIA" whose type is the type name "RCDATA" (a string, not
// the numeric RT_RCDATA). `module` nullptr means the running executable.
bool HasMediaResource(HMODULE module);
// Its bytes; throws FormatError when the resource is missing or there in
// more than one language.
std::unique_ptr<ByteSource> OpenMediaResource(HMODULE module);
// The digests of the media files the module carries (resource
// "MEDIASHA256" of the string type "RCDATA"); nullptr when it carries none.
// Throws FormatError when they are damaged.
std::unique_ptr<MediaDigests> LoadMediaDigests(HMODULE module);
// Throws FormatError naming `what` when the bytes of `source` do not have
// the SHA-256 `expected`, or when `expected` is nullptr (a file the program
// carries no digest for). The digest comes from the system's cryptographic
// provider (Windows XP SP3 on): Setup.exe carries no SHA-256 of its own.
void CheckDigest(const ByteSource& source, const Sha256Digest* expected, const std::string& what);

// A file created anew (an existing one is truncated). Raises FileError
// naming the path when it cannot be created or written.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path);
  explicit OutputFile(File file);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const std::uint8_t* data, std::size_t n) { file_.Write(data, n); }
  std::intptr_t NativeHandle() const { return file_.NativeHandle(); }

  // Closes every output file still open: for a program that ends on an
  // error without unwinding, which could not delete them otherwise.
  static void CloseAll();

 private:
  File file_;
  OutputFile* next_;  // the open ones form a list
};

// Writes `bytes` to a new file at `path`.
void WriteNewFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace anz
