#include "package/PackageStreams.h"

namespace anz {
namespace {

HRSRC FindMediaResource(HMODULE module) { return FindResourceW(module, L"MEDIA", L"RCDATA"); }

BOOL CALLBACK CountLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD, LONG_PTR count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

// Windows picks among several languages by the user's, so the package that
// installs would depend on the machine, and the inspector could not say
// which one: no builder writes more than one.
void RefuseSeveralLanguages(HMODULE module) {
  int count = 0;
  // It fails only when there is no such resource, which FindResourceW then reports.
  EnumResourceLanguagesW(module, L"RCDATA", L"MEDIA", CountLanguage, reinterpret_cast<LONG_PTR>(&count));
  if (count > 1) Raise(FormatError("package: the MEDIA resource is there in more than one language"));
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
  RefuseSeveralLanguages(module);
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
