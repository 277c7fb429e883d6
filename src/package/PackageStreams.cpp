#include "package/PackageStreams.h"

namespace anz {
namespace {

HRSRC FindMediaResource(HMODULE module) { return FindResourceW(module, L"MEDIA", L"RCDATA"); }

}  // namespace

bool HasMediaResource(HMODULE module) { return FindMediaResource(module) != nullptr; }

std::unique_ptr<ByteSource> OpenMediaResource(HMODULE module) {
  HRSRC resource = FindMediaResource(module);
  HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) throw FormatError("package: the MEDIA resource cannot be loaded");
  // The data belongs to the module and lives as long as it stays loaded.
  return std::make_unique<MemorySource>(static_cast<const std::uint8_t*>(data),
                                          SizeofResource(module, resource));
}

void WriteNewFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  OutputFile file(path);
  file.Write(bytes.data(), bytes.size());
}

}  // namespace anz
