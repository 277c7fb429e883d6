// Signing the programs a build writes, in one of three ways: osslsigncode
// with a PKCS#12 file, osslsigncode with a key in a token through its
// PKCS#11 library, or the author's own command (a signing service's tool,
// signtool on a share, ...), run once per program on the file in place.
//
// osslsigncode is started by its full path, found on PATH, with its
// arguments as a list (no shell). The certificate's password or the token's
// PIN reaches it only through a file (-readpass): the one given, or a
// private temporary file holding the environment variable; never a command
// line or the output. The author's command runs through /bin/sh with the
// program's path as a positional argument, so no file name is ever parsed
// by the shell; on Windows through cmd.exe from the system folder, the
// path in double quotes. The Windows build runs no osslsigncode.
#pragma once

#include <filesystem>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/HostPaths.h"

namespace anz::tools {

inline constexpr const char* kSignPasswordVariable = "ANZ_SIGN_PASSWORD";
inline constexpr const char* kSignPinVariable = "ANZ_SIGN_PIN";
// Where the program's path goes in a signing command.
inline constexpr const char* kSignCommandFile = "{file}";

enum class SigningWay { None, Pkcs12, Token, Command };

struct SigningOptions {
  fs::path Certificate;   // a PKCS#12 file (.p12, .pfx)
  fs::path PasswordFile;  // its password; empty: ANZ_SIGN_PASSWORD, else none
  fs::path Pkcs11Module;  // a token's PKCS#11 library
  std::string Key;        // the key in the token, as a PKCS#11 URI ("pkcs11:token=T;object=K")
  fs::path KeyCertificate;  // the certificate (and chain) of that key, PEM or DER
  fs::path PinFile;       // the token's PIN; empty: ANZ_SIGN_PIN, else none
  std::string Command;    // a command holding {file}, run by /bin/sh for each program
  std::string Timestamp;  // an RFC 3161 time-stamping server; empty: no network
  std::string Name;       // the signed program's description
  std::string Url;        // its web page

  // The way the options ask for (the first set of Certificate, Pkcs11Module
  // and Command); CheckSigningOptions refuses more than one.
  SigningWay Way() const;
  bool Enabled() const { return Way() != SigningWay::None; }
};

// Throws std::runtime_error naming the command-line options when the
// options mix ways of signing, miss a part of the one chosen (a token
// needs its module, key and certificate; a command needs {file}), give an
// option of another way, or put a PIN into the key's URI, where it would
// stand on osslsigncode's command line.
void CheckSigningOptions(const SigningOptions& options);

// The arguments after the program's name that sign `in` into `out`
// through osslsigncode (PKCS#12 or token); `secretFile` is the file
// holding the password or PIN, or empty.
std::vector<std::string> SignArguments(const SigningOptions& options, const fs::path& secretFile,
                                       const fs::path& in, const fs::path& out);

// The shell text run for a signing command: each {file} replaced by a
// quoted reference to the first positional argument ("$1"), which holds
// the program's path.
std::string SignCommandScript(const std::string& command);

// The command line cmd.exe runs for a signing command on Windows: each
// {file} replaced by the program's path in double quotes. Throws
// std::runtime_error for a path holding % (cmd expands it even inside
// quotes) or a double quote.
std::string WindowsSignCommandLine(const std::string& command, const std::string& path);

// The full path of osslsigncode in the folders of PATH (absolute ones only).
// Throws std::runtime_error naming the Debian package when it is not there.
fs::path FindOsslsigncode();

// Checks before a long build that the chosen way can run here (the tool is
// there); throws std::runtime_error when it cannot.
void CheckSigningTool(const SigningOptions& options);

// A signing command that failed: the message holds its output; ExitCode is
// its exit status (1 when it did not end normally).
class SignCommandError : public std::runtime_error {
 public:
  SignCommandError(const std::string& message, int exitCode) : std::runtime_error(message), ExitCode(exitCode) {}
  int ExitCode;
};

// Signs the program file in place. Throws std::runtime_error with the tool's
// own output when it fails (naming the program as `name`, else by its path),
// or SignCommandError for a signing command; osslsigncode leaves the file
// unchanged then. A signing command that succeeds but leaves the program
// unsigned is an error too.
void SignProgramFile(const fs::path& program, const SigningOptions& options, const std::string& name = "");

// The program's bytes, signed through a private temporary file named
// `fileName` (the name a signing command sees, and the one errors give).
using Bytes = std::vector<std::uint8_t>;
Bytes SignProgram(const Bytes& program, const SigningOptions& options, const std::string& fileName);

}  // namespace anz::tools
