/*
 * Signs Windows program files in place, either by running osslsigncode or by running a command the
 * user supplies through a shell. SignProgram puts bytes into a temporary file and hands it to
 * SignProgramFile, which picks one of the two ways and leaves the result in that same file. Both
 * ways keep their log, and osslsigncode also its secret and output, in a private folder that goes
 * away on return or on an exception. Child processes get an environment without the password and
 * PIN variables. The signing functions do not check how options are combined, so
 * CheckSigningOptions has to run before them.
 */
#include "common/CodeSigning.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "base/ByteSource.h"
#include "package/format/ContainerEnd.h"

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program; ChildEnvironment walks it.
extern char** environ;
#else
#include <windows.h>
#endif

namespace anz::tools {
namespace {

constexpr const char* kMissingTool =
    "signing needs osslsigncode, which is not on PATH (install the Debian package osslsigncode)";
constexpr const char* kShell = "/bin/sh";

// A folder only this user can enter, removed with everything in it.
class PrivateFolder {
 public:
  // Throws when no folder could be made; the destructor does not run then, and there is nothing to
  // remove.
  PrivateFolder() {
#ifndef _WIN32
    // mkdtemp overwrites the six X characters in place, so the pattern must be writable and holds
    // the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "anz-sign-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("signing: cannot create a temporary folder");
    path_ = pattern;  // mkdtemp makes it with mode 0700
#else
    // Below the user's own temporary folder, which only they can enter.
    wchar_t temp[MAX_PATH + 1];
    // GetTempPathW returns the size it needs when the buffer is too small, so a length above
    // MAX_PATH means that `temp` was not filled.
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) throw std::runtime_error("signing: no temporary folder");
    static unsigned counter = 0;
    // CreateDirectoryW fails on a name that exists, so success proves that this process made the
    // folder. A taken name is tried again with the next counter value, up to 100 times; other
    // errors end the search at once.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const fs::path candidate = fs::path(temp) / (L"anz-sign-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                                   std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++counter));
      if (CreateDirectoryW(candidate.c_str(), nullptr)) path_ = candidate;
      else if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("signing: cannot create a temporary folder");
    }
    if (path_.empty()) throw std::runtime_error("signing: cannot create a temporary folder");
#endif
  }
  // The error code overload keeps a failed removal from throwing out of a destructor, which may be
  // running because of another exception.
  ~PrivateFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  // A copy would remove the same folder a second time, perhaps while the other object still uses
  // it.
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

#ifndef _WIN32
// Writes the secret into a new file readable by this user only.
void WritePrivateFile(const fs::path& file, const std::string& text) {
  // O_EXCL refuses a name that already exists and O_NOFOLLOW a symbolic link. The mode is given at
  // creation, so the file never exists with wider rights.
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::runtime_error("signing: cannot create the password file");
  // A short write counts as a failure. The next line calls close before it looks at `written`, so
  // the descriptor is released in either case.
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (close(fd) != 0 || !written) throw std::runtime_error("signing: cannot write the password file");
}

// This process's environment without the secrets: the child reads them
// from the file it is given, or does not need them.
std::vector<char*> ChildEnvironment() {
  // Holds pointers into environ, not copies, so the environment must not change until the child
  // has been started.
  std::vector<char*> env;
  // The equals sign belongs to the prefix, so a variable whose name merely starts the same way is
  // kept.
  const std::string password = std::string(kSignPasswordVariable) + "=", pin = std::string(kSignPinVariable) + "=";
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, password.c_str(), password.size()) != 0 && std::strncmp(*e, pin.c_str(), pin.size()) != 0)
      env.push_back(*e);
  env.push_back(nullptr);
  return env;
}

// Runs the tool with stdin from /dev/null and its output into `log`;
// returns its exit status (-1 when it did not end normally).
int Run(const fs::path& tool, const std::vector<std::string>& arguments, const fs::path& log) {
  std::vector<char*> argv;
  std::string name = tool.string();
  argv.push_back(name.data());
  // posix_spawn takes pointers to writable characters, which `arguments` cannot give; `copies` and
  // `name` must outlive the call because argv points into them.
  std::vector<std::string> copies = arguments;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> env = ChildEnvironment();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The actions run in the child in the order they were added: descriptor 1 must already be the
  // log when it is duplicated to 2, or error messages would go elsewhere.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t child = 0;
  // Returns the error number instead of setting errno, and does not search PATH, so `tool` has to
  // be a full path.
  int error = posix_spawn(&child, name.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("signing: cannot start " + name + ": " + std::strerror(error));
  int status = 0;
  // A signal can interrupt the wait while the child still runs; only that case is tried again.
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("signing: lost " + name);
  // A child that exits with 3 gives 3; one killed by a signal has no exit status and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#else
std::wstring Wide(const std::string& utf8) { return PathFromUtf8(utf8).wstring(); }

// This process's environment block without the secrets.
std::wstring ChildEnvironment() {
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  if (!strings) throw std::runtime_error("signing: cannot read the environment");
  const std::wstring password = Wide(kSignPasswordVariable) + L"=", pin = Wide(kSignPinVariable) + L"=";
  // The block is a row of strings that each end in a null character, with an empty string as the
  // end mark. Names are compared without regard to case, as Windows treats them.
  for (const wchar_t* e = strings; *e; e += wcslen(e) + 1)
    if (_wcsnicmp(e, password.c_str(), password.size()) != 0 && _wcsnicmp(e, pin.c_str(), pin.size()) != 0)
      block.append(e).push_back(L'\0');
  FreeEnvironmentStringsW(strings);
  block.push_back(L'\0');
  return block;
}

// A Windows handle closed when it goes out of scope.
struct OwnedHandle {
  // Both empty values are needed: CreateFileW reports failure as INVALID_HANDLE_VALUE, other calls
  // use null. Copying an object would close its handle twice.
  HANDLE Handle = INVALID_HANDLE_VALUE;
  ~OwnedHandle() {
    if (Handle != INVALID_HANDLE_VALUE && Handle != nullptr) CloseHandle(Handle);
  }
};

// Runs cmd.exe from the system folder on `line` (AutoRun and delayed
// expansion off), input from NUL, its output into `log`; its exit code.
int RunCmd(const std::string& line, const fs::path& log) {
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  // A result of MAX_PATH or more is the size needed, not the length of a path written to `system`.
  if (length == 0 || length >= MAX_PATH) throw std::runtime_error("signing: no system folder");
  const std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
  // With /s, cmd.exe drops the first and the last quote after /c and leaves the rest alone. So /c
  // "tool "C:\a b.exe"" runs tool "C:\a b.exe", with the quotes around the path intact.
  std::wstring commandLine = L"cmd.exe /d /v:off /s /c \"" + Wide(line) + L"\"";
  // The TRUE makes the two handles inheritable; together with the TRUE passed to CreateProcessW it
  // lets the child use them as its standard streams.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  OwnedHandle output{CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr)};
  OwnedHandle input{CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                0, nullptr)};
  if (output.Handle == INVALID_HANDLE_VALUE || input.Handle == INVALID_HANDLE_VALUE)
    throw std::runtime_error("signing: cannot open the signing command's input or output");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.Handle;
  startup.hStdOutput = output.Handle;
  startup.hStdError = output.Handle;
  // CREATE_UNICODE_ENVIRONMENT below tells Windows that this block holds wide characters; without
  // it the block would be read as ANSI text.
  std::wstring environment = ChildEnvironment();
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(cmd.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &process))
    throw std::runtime_error("signing: cannot start " + PathToUtf8(cmd) + " (error " +
                             std::to_string(GetLastError()) + ")");
  OwnedHandle child{process.hProcess}, thread{process.hThread};
  DWORD code = 0;
  if (WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(process.hProcess, &code))
    throw std::runtime_error("signing: lost the signing command");
  // Codes with the top bit set turn negative: 0xC0000005 becomes -1073741819, which
  // SignWithCommand reports as not ending normally.
  return static_cast<int>(code);
}
#endif

// An unreadable log gives an empty text, so that the caller's report of the failed signing is not
// replaced by a read error.
std::string LogText(const fs::path& log) {
  try {
    std::string text = ReadWholeFile(log);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  } catch (const std::exception&) {
    return {};
  }
}

// Asks only whether a certificate table is present, not whether the signature verifies. A file
// that cannot be read or parsed counts as unsigned.
bool HasSignature(const fs::path& program) {
  try {
    return FindCertificateTable(FileSource(PathForFileSource(program))).Present();
  } catch (const std::exception&) {
    return false;
  }
}

void SignWithCommand(const fs::path& program, const SigningOptions& options, const std::string& shown) {
  PrivateFolder work;
  const fs::path log = work.Path() / "command.log";
  // Absolute, so that it still names the file if the command changes its working folder.
  const std::string path = PathToUtf8(fs::absolute(program));
#ifndef _WIN32
  // After -c and the script, sh takes the next argument as $0 and the one after it as $1. The path
  // thus arrives as data and its characters are not parsed as shell code.
  const int status = Run(kShell, {"-c", SignCommandScript(options.Command), "anz-sign", path}, log);
#else
  const int status = RunCmd(WindowsSignCommandLine(options.Command, path), log);
#endif
  // The exception carries a positive status unchanged, so 3 stays 3; a negative one becomes 1, and
  // the carried code is never 0.
  if (status != 0) {
    const std::string output = LogText(log);
    throw SignCommandError("signing " + shown + ": the signing command " +
                               (status < 0 ? std::string("did not end normally") :
                                             "ended with exit status " + std::to_string(status)) +
                               (output.empty() ? std::string() : ":\n" + output),
                           status > 0 ? status : 1);
  }
  // Exit status 0 alone is not enough: a command that writes its result to another file would
  // leave this program unsigned.
  if (!HasSignature(program))
    throw std::runtime_error("signing " + shown + ": the signing command ended with exit status 0, but " + path +
                             " carries no signature (the command must sign the file in place)");
}

#ifndef _WIN32
void RequireFile(const fs::path& file, const char* what) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) throw std::runtime_error(PathToUtf8(file) + ": no such " + what);
}

const fs::path& GivenSecretFile(const SigningOptions& options) {
  return options.Way() == SigningWay::Token ? options.PinFile : options.PasswordFile;
}

const char* SecretVariable(const SigningOptions& options) {
  return options.Way() == SigningWay::Token ? kSignPinVariable : kSignPasswordVariable;
}

// The tool writes to a separate file in the private folder, and `program` is overwritten only
// after that run has succeeded. The input files are checked first, so a wrong path is named
// plainly instead of showing up as a tool error.
void SignWithOsslsigncode(const fs::path& program, const SigningOptions& options, const std::string& shown) {
  const fs::path tool = FindOsslsigncode();
  if (options.Way() == SigningWay::Pkcs12) {
    RequireFile(options.Certificate, "certificate file");
  } else {
    RequireFile(options.Pkcs11Module, "PKCS#11 module");
    RequireFile(options.KeyCertificate, "certificate file");
  }
  PrivateFolder work;
  fs::path secret = GivenSecretFile(options);
  // A file given in the options wins over the environment variable. The variable's value goes
  // through a private file because the tool is told a file name, not the secret. With neither,
  // `secret` stays empty and SignArguments leaves out -readpass.
  if (secret.empty()) {
    if (const char* value = std::getenv(SecretVariable(options))) {
      secret = work.Path() / "secret";
      WritePrivateFile(secret, value);
    }
  } else {
    RequireFile(secret, options.Way() == SigningWay::Token ? "PIN file" : "password file");
  }
  const fs::path signedCopy = work.Path() / "signed.exe";
  const fs::path log = work.Path() / "osslsigncode.log";
  const int status = Run(tool, SignArguments(options, secret, program, signedCopy), log);
  std::error_code error;
  // An exit status of 0 without an output file is a failure too.
  if (status != 0 || !fs::is_regular_file(signedCopy, error)) {
    std::string hint;
    if (options.Way() == SigningWay::Token)
      hint = "\n(osslsigncode reaches a token through OpenSSL's pkcs11 engine: the Debian package "
             "libengine-pkcs11-openssl)";
    throw std::runtime_error("signing " + shown + " failed (osslsigncode exit status " + std::to_string(status) +
                             "): " + LogText(log) + hint);
  }
  // Copied over, not renamed: the temporary folder may be on another file system.
  fs::copy_file(signedCopy, program, fs::copy_options::overwrite_existing, error);
  if (error) throw std::runtime_error(PathToUtf8(program) + ": cannot write the signed program: " + error.message());
}

#endif

}  // namespace

// The order decides only when several are set, which CheckSigningOptions refuses.
SigningWay SigningOptions::Way() const {
  if (!Certificate.empty()) return SigningWay::Pkcs12;
  if (!Pkcs11Module.empty()) return SigningWay::Token;
  if (!Command.empty()) return SigningWay::Command;
  return SigningWay::None;
}

// Looks only at which options are set and at their text, and throws at the first conflict. No
// signing at all passes, as long as no option that depends on a way is given.
void CheckSigningOptions(const SigningOptions& o) {
  // Each term counts as 0 or 1: a certificate together with a command makes 2 and is refused.
  const int ways = !o.Certificate.empty() + !o.Pkcs11Module.empty() + !o.Command.empty();
  if (ways > 1) throw std::runtime_error("--sign, --sign-pkcs11-module and --sign-command are three ways to sign: give one");
  const SigningWay way = o.Way();
  if (!o.PasswordFile.empty() && way != SigningWay::Pkcs12)
    throw std::runtime_error("--sign-password-file goes with --sign (a PKCS#12 file)");
  if ((!o.Key.empty() || !o.KeyCertificate.empty() || !o.PinFile.empty()) && way != SigningWay::Token)
    throw std::runtime_error("--sign-key, --sign-cert and --sign-pin-file go with --sign-pkcs11-module");
  if ((!o.Timestamp.empty() || !o.Name.empty() || !o.Url.empty()) && way != SigningWay::Pkcs12 &&
      way != SigningWay::Token)
    throw std::runtime_error(way == SigningWay::Command
                                 ? "--timestamp, --sign-name and --sign-url are osslsigncode's: give them to your "
                                   "signing command"
                                 : "--timestamp, --sign-name and --sign-url go with --sign or --sign-pkcs11-module");
  if (way == SigningWay::Token) {
    if (o.Key.empty() || o.KeyCertificate.empty())
      throw std::runtime_error("--sign-pkcs11-module needs --sign-key (the key's PKCS#11 URI) and --sign-cert "
                               "(its certificate)");
    if (o.Key.find("pin-value") != std::string::npos)
      throw std::runtime_error("--sign-key: the PIN does not go into the key's URI, where it would stand on a "
                               "command line; give it by --sign-pin-file or " + std::string(kSignPinVariable));
  }
  // Without the placeholder the command would never learn which file to sign.
  if (way == SigningWay::Command && o.Command.find(kSignCommandFile) == std::string::npos)
    throw std::runtime_error("--sign-command: write {file} where the program's path goes");
}

// Each element reaches the tool as one argument without a shell, so a name with spaces needs no
// quotes. Empty optional values add neither their switch nor an empty argument. Any way but Token
// is treated as PKCS#12.
std::vector<std::string> SignArguments(const SigningOptions& options, const fs::path& secretFile,
                                       const fs::path& in, const fs::path& out) {
  std::vector<std::string> args = {"sign"};
  if (options.Way() == SigningWay::Token)
    args.insert(args.end(), {"-pkcs11module", options.Pkcs11Module.string(), "-certs",
                             options.KeyCertificate.string(), "-key", options.Key});
  else
    args.insert(args.end(), {"-pkcs12", options.Certificate.string()});
  if (!secretFile.empty()) args.insert(args.end(), {"-readpass", secretFile.string()});
  args.insert(args.end(), {"-h", "sha256"});
  if (!options.Name.empty()) args.insert(args.end(), {"-n", options.Name});
  if (!options.Url.empty()) args.insert(args.end(), {"-i", options.Url});
  if (!options.Timestamp.empty()) args.insert(args.end(), {"-ts", options.Timestamp});
  args.insert(args.end(), {"-in", in.string(), "-out", out.string()});
  return args;
}

// Turns sign {file} && check {file} into sign "$1" && check "$1". The quotes keep a path with
// spaces in one piece, and the text between placeholders is copied unchanged.
std::string SignCommandScript(const std::string& command) {
  const std::string placeholder = kSignCommandFile;
  std::string script;
  std::size_t start = 0;
  for (std::size_t at; (at = command.find(placeholder, start)) != std::string::npos; start = at + placeholder.size())
    script += command.substr(start, at - start) + "\"$1\"";
  return script + command.substr(start);
}

// Here the path itself goes into the command text, so characters that cmd.exe interprets even
// between quotes must be refused first: % starts a variable and a quote would end the quoting.
std::string WindowsSignCommandLine(const std::string& command, const std::string& path) {
  if (path.find_first_of("%\"") != std::string::npos)
    throw std::runtime_error("--sign-command: " + path + ": cmd.exe would read a % or \" in this path; "
                             "build into a folder without them");
  const std::string placeholder = kSignCommandFile;
  std::string line;
  std::size_t start = 0;
  for (std::size_t at; (at = command.find(placeholder, start)) != std::string::npos; start = at + placeholder.size())
    line += command.substr(start, at - start) + "\"" + path + "\"";
  return line + command.substr(start);
}

fs::path FindOsslsigncode() {
#ifdef _WIN32
  throw std::runtime_error(
      "--sign and --sign-pkcs11-module run osslsigncode, which this Windows build of setup-build does not "
      "start: sign with your own tool through --sign-command, or build on Linux");
#else
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  std::size_t start = 0;
  // The <= lets the last folder through and ends the loop after it. For /usr/bin:/bin, 13
  // characters long, `start` goes from 0 to 9 to 14. An empty PATH gives one empty entry, which is
  // skipped as not absolute.
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    fs::path folder = folders.substr(start, end - start);
    start = end + 1;
    if (!folder.is_absolute()) continue;  // never the current folder
    fs::path tool = folder / "osslsigncode";
    std::error_code error;
    if (fs::is_regular_file(tool, error) && access(tool.c_str(), X_OK) == 0) return tool;
  }
  throw std::runtime_error(kMissingTool);
#endif
}

// Drops the path found and keeps only the exception, so a missing tool is reported before any work
// is done. On Windows both osslsigncode ways throw here, which is why SignProgramFile needs no
// branch for them there.
void CheckSigningTool(const SigningOptions& options) {
  switch (options.Way()) {
    case SigningWay::None: return;
    case SigningWay::Command: return;
    case SigningWay::Pkcs12:
    case SigningWay::Token: FindOsslsigncode(); return;
  }
}

void SignProgramFile(const fs::path& program, const SigningOptions& options, const std::string& name) {
  CheckSigningTool(options);
  const std::string shown = name.empty() ? PathToUtf8(program) : name;
  if (options.Way() == SigningWay::Command) SignWithCommand(program, options, shown);
#ifndef _WIN32
  else SignWithOsslsigncode(program, options, shown);
#endif
}

// The file gets the given name inside the private folder, so the signing tool and the messages
// show the program's own name. `fileName` must be a bare file name, since it is appended to that
// folder.
Bytes SignProgram(const Bytes& program, const SigningOptions& options, const std::string& fileName) {
  CheckSigningTool(options);
  PrivateFolder work;
  const fs::path file = work.Path() / PathFromUtf8(fileName);
  WriteWholeFile(file, program.data(), program.size());
  SignProgramFile(file, options, fileName);
  // Read back because signing changed the file in place; this has to happen before `work` goes out
  // of scope and removes it.
  std::string bytes = ReadWholeFile(file);
  return Bytes(bytes.begin(), bytes.end());
}

}  // namespace anz::tools
