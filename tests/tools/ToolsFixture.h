// A scratch folder with a fake setup program and helper libraries, small
// product files and a manifest, for the builder and inspector tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "build/SetupBuilder.h"
#include "common/CodeSigning.h"
#include "common/HostPaths.h"

namespace anz::tools::test {

// Sets an environment variable for one test (nullptr: unsets it) and
// restores it after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class ToolsFixture {
 public:
  ToolsFixture();
  ~ToolsFixture();

  const fs::path& Root() const { return root_; }
  // Writes `bytes` to Root()/relative (UTF-8 path), creating folders.
  fs::path WriteFile(const std::string& relative, const std::string& bytes) const;
  // Writes the manifest text (UTF-8) as Root()/product/setup.toml.
  fs::path WriteManifest(const std::string& text) const;
  // Builds the manifest into `output` with the fake runtime images.
  void Build(const fs::path& manifest, const fs::path& output, std::uint64_t volumeSize = 0) const;
  RuntimeImages Images() const;
  // Real (tiny) PE programs as the setup program, the helper libraries and
  // an uninstall program, which signing tools accept; the images then carry
  // the uninstaller too.
  void UseSignableRuntime();

  // The product used by most tests: nested folders, a Chinese file name,
  // an empty file, a compressible and an incompressible file, pictures, a
  // component, a language file. `extra` is appended to the manifest.
  fs::path WriteRichProduct(int compression, const std::string& extra = "") const;

 private:
  fs::path root_;
};

std::string ReadBytes(const fs::path& file);

// A PE32 program of two sections with a resource directory (a named type
// "BLOB", an icon and its group), assembled field by field.
Bytes TinyProgram();

// A throwaway code-signing certificate for `subject` (a common name), made
// by openssl in `folder`, in a PKCS#12 file with its password file; the key
// is kept nowhere else. The options sign with it.
SigningOptions MakeCertificate(const fs::path& folder, const std::string& subject);

// A software token (softhsm2, its token folder in `folder`, SOFTHSM2_CONF
// set for this process) holding a throwaway code-signing key for `subject`
// under `pin`, and the options that sign with it (no PIN given: the caller
// chooses how). The key is kept nowhere else.
SigningOptions MakeToken(const fs::path& folder, const std::string& subject, const std::string& pin);

// Runs a shell command; its exit status.
int RunShell(const std::string& command);

// UTF-8 text from a u8 literal (plain literals are compiled to GBK).
inline std::string Utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

}  // namespace anz::tools::test
