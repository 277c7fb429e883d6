#include "package/PackageStreams.h"

namespace anz {
namespace {

HRSRC FindMediaResource(HMODULE module, const wchar_t* name = L"MEDIA") {
  return FindResourceW(module, name, L"RCDATA");
}

// The data belongs to the module and lives as long as it stays loaded.
const std::uint8_t* ResourceData(HMODULE module, HRSRC resource) {
  HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  return static_cast<const std::uint8_t*>(loaded ? LockResource(loaded) : nullptr);
}

OutputFile* openOutputs = nullptr;

}  // namespace

OutputFile::OutputFile(const std::string& path) : OutputFile(File::Create(path)) {}

OutputFile::OutputFile(File file) : file_(std::move(file)), next_(openOutputs) { openOutputs = this; }

OutputFile::~OutputFile() {
  for (OutputFile** link = &openOutputs; *link; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      break;
    }
  }
}

void OutputFile::CloseAll() {
  for (OutputFile* output = openOutputs; output; output = output->next_) output->file_ = File();
}

bool HasMediaResource(HMODULE module) { return FindMediaResource(module) != nullptr; }

std::unique_ptr<ByteSource> OpenMediaResource(HMODULE module) {
  HRSRC resource = FindMediaResource(module);
  const std::uint8_t* data = ResourceData(module, resource);
  if (!data) Raise(FormatError("package: the MEDIA resource cannot be loaded"));
  return std::make_unique<MemorySource>(data, SizeofResource(module, resource));
}

std::unique_ptr<MediaDigests> LoadMediaDigests(HMODULE module) {
  HRSRC resource = FindMediaResource(module, reinterpret_cast<const wchar_t*>(kMediaDigestsResource));
  if (!resource) return nullptr;
  const std::uint8_t* data = ResourceData(module, resource);
  if (!data) Raise(FormatError("package: the media digests cannot be loaded"));
  return std::make_unique<MediaDigests>(MediaDigests::Load(data, SizeofResource(module, resource)));
}

void WriteNewFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  OutputFile file(path);
  file.Write(bytes.data(), bytes.size());
}

}  // namespace anz
