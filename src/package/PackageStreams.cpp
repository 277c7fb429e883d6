#include "package/PackageStreams.h"

namespace anz {
namespace {

HRSRC FindMediaResource(HMODULE module) { return FindResourceW(module, L"MEDIA", L"RCDATA"); }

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
  HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) Raise(FormatError("package: the MEDIA resource cannot be loaded"));
  // The data belongs to the module and lives as long as it stays loaded.
  return std::make_unique<MemorySource>(static_cast<const std::uint8_t*>(data),
                                          SizeofResource(module, resource));
}

void WriteNewFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  OutputFile file(path);
  file.Write(bytes.data(), bytes.size());
}

}  // namespace anz
