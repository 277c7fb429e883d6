// Signing the programs a build writes with osslsigncode (SHA-256 Authenticode).
// The tool is started by its full path, found on PATH, with its arguments as
// a list (no shell). The certificate's password reaches it only through a
// file (-readpass): the one given, or a private temporary file holding the
// environment variable ANZ_SIGN_PASSWORD; never a command line or the output.
#pragma once

#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

#include "common/HostPaths.h"

namespace anz::tools {

inline constexpr const char* kSignPasswordVariable = "ANZ_SIGN_PASSWORD";

struct SigningOptions {
  fs::path Certificate;   // a PKCS#12 file (.p12, .pfx); empty: no signing
  fs::path PasswordFile;  // its password; empty: ANZ_SIGN_PASSWORD, else none
  std::string Timestamp;  // an RFC 3161 time-stamping server; empty: no network
  std::string Name;       // the signed program's description
  std::string Url;        // its web page

  bool Enabled() const { return !Certificate.empty(); }
};

// The arguments after the program's name that sign `in` into `out`.
std::vector<std::string> SignArguments(const SigningOptions& options, const fs::path& passwordFile,
                                       const fs::path& in, const fs::path& out);

// The full path of osslsigncode in the folders of PATH (absolute ones only).
// Throws std::runtime_error naming the Debian package when it is not there.
fs::path FindOsslsigncode();

// Signs the program file in place. Throws std::runtime_error with the tool's
// own output when it fails (naming the program as `name`, else by its path);
// the file is then unchanged.
void SignProgramFile(const fs::path& program, const SigningOptions& options, const std::string& name = "");

// The program's bytes, signed (through a private temporary file).
using Bytes = std::vector<std::uint8_t>;
Bytes SignProgram(const Bytes& program, const SigningOptions& options, const std::string& name);

}  // namespace anz::tools
