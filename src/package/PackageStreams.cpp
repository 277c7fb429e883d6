/*
 * Reads resources of a loaded module as byte sources, checks a source against an expected SHA-256
 * and writes output files that can be closed all at once. Resource lookups go through
 * FindMediaResource and ResourceData, which yield null for the callers to turn into an error or an
 * empty result. CheckDigest streams its source through the system's provider in pieces. Every
 * OutputFile links itself into one global list, which CloseAll walks.
 */
#include "package/PackageStreams.h"

#include <wincrypt.h>

#include <algorithm>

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

// The last argument carries the address of the caller's counter; returning TRUE keeps the
// enumeration going, so that further languages are counted too.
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
  // A count of 0 passes here: OpenMediaResource then finds no data and raises its own error.
  if (count > 1) Raise(FormatError("package: the MEDIA resource is there in more than one language"));
}

OutputFile* openOutputs = nullptr;

struct HashHandles {
  HCRYPTPROV Provider = 0;
  HCRYPTHASH Hash = 0;
  // The hash goes before the provider it was created in; a zero handle was never obtained, so a
  // half-finished setup cleans up as well.
  ~HashHandles() {
    if (Hash) CryptDestroyHash(Hash);
    if (Provider) CryptReleaseContext(Provider, 0);
  }
};

// False when the system's provider cannot hash; a failing read raises.
bool SystemSha256(const ByteSource& source, Sha256Digest& digest) {
  HashHandles handles;
  if (!CryptAcquireContextW(&handles.Provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) ||
      !CryptCreateHash(handles.Provider, CALG_SHA_256, 0, 0, &handles.Hash))
    return false;
  std::vector<std::uint8_t> piece(std::size_t(1) << 16);
  for (std::uint64_t at = 0; at < source.Size();) {
    // The last piece may be short: 150000 bytes are hashed as 65536, 65536 and 18928. An empty
    // source skips the loop and gets the digest of no bytes.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), source.Size() - at));
    source.ReadAt(at, piece.data(), n);
    if (!CryptHashData(handles.Hash, piece.data(), static_cast<DWORD>(n), 0)) return false;
    at += n;
  }
  DWORD size = sizeof digest;
  return CryptGetHashParam(handles.Hash, HP_HASHVAL, digest.data(), &size, 0) && size == sizeof digest;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : OutputFile(File::Create(path)) {}

// A new file becomes the list's head. With the path constructor, File::Create runs first, so a
// failed creation never enters the list.
OutputFile::OutputFile(File file) : file_(std::move(file)), next_(openOutputs) { openOutputs = this; }

OutputFile::~OutputFile() {
  // Walking the links rather than the objects lets the head be unlinked like any other entry, in
  // whatever order files are destroyed.
  for (OutputFile** link = &openOutputs; *link; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      break;
    }
  }
}

void OutputFile::CloseAll() {
  // The objects stay listed with an empty File, so their destructors can still unlink them later.
  for (OutputFile* output = openOutputs; output; output = output->next_) output->file_ = File();
}

bool HasMediaResource(HMODULE module) { return FindMediaResource(module) != nullptr; }

std::unique_ptr<ByteSource> OpenMediaResource(HMODULE module) {
  RefuseSeveralLanguages(module);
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

void CheckDigest(const ByteSource& source, const Sha256Digest* expected, const std::string& what) {
  if (!expected) Raise(FormatError("package: the setup program carries no digest for " + what));
  Sha256Digest digest;
  if (!SystemSha256(source, digest)) Raise(Error("the system cannot compute the SHA-256 of " + what));
  if (digest != *expected)
    Raise(FormatError("package: " + what + " is damaged (it is not the file the setup program was built with)"));
}

void WriteNewFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  OutputFile file(path);
  file.Write(bytes.data(), bytes.size());
}

}  // namespace anz
