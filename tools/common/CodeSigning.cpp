#include "common/CodeSigning.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace anz::tools {
namespace {

constexpr const char* kMissingTool =
    "signing needs osslsigncode, which is not on PATH (install the Debian package osslsigncode)";

// A folder only this user can enter, removed with everything in it.
class PrivateFolder {
 public:
  PrivateFolder() {
#ifndef _WIN32
    std::string pattern = (fs::temp_directory_path() / "anz-sign-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("signing: cannot create a temporary folder");
    path_ = pattern;  // mkdtemp makes it with mode 0700
#endif
  }
  ~PrivateFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

#ifndef _WIN32
// Writes the password into a new file readable by this user only.
void WritePrivateFile(const fs::path& file, const std::string& text) {
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::runtime_error("signing: cannot create the password file");
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (close(fd) != 0 || !written) throw std::runtime_error("signing: cannot write the password file");
}

// Runs the tool with stdin from /dev/null and its output into `log`;
// returns its exit status (-1 when it did not end normally).
int Run(const fs::path& tool, const std::vector<std::string>& arguments, const fs::path& log) {
  std::vector<char*> argv;
  std::string name = tool.string();
  argv.push_back(name.data());
  std::vector<std::string> copies = arguments;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t child = 0;
  int error = posix_spawn(&child, name.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("signing: cannot start " + name + ": " + std::strerror(error));
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("signing: lost " + name);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

std::string LogText(const fs::path& log) {
  try {
    std::string text = ReadWholeFile(log);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

std::vector<std::string> SignArguments(const SigningOptions& options, const fs::path& passwordFile,
                                       const fs::path& in, const fs::path& out) {
  std::vector<std::string> args = {"sign", "-pkcs12", options.Certificate.string()};
  if (!passwordFile.empty()) args.insert(args.end(), {"-readpass", passwordFile.string()});
  args.insert(args.end(), {"-h", "sha256"});
  if (!options.Name.empty()) args.insert(args.end(), {"-n", options.Name});
  if (!options.Url.empty()) args.insert(args.end(), {"-i", options.Url});
  if (!options.Timestamp.empty()) args.insert(args.end(), {"-ts", options.Timestamp});
  args.insert(args.end(), {"-in", in.string(), "-out", out.string()});
  return args;
}

fs::path FindOsslsigncode() {
#ifdef _WIN32
  throw std::runtime_error(
      "signing runs osslsigncode, which this Windows build of setup-build does not start: sign on Linux, "
      "or sign the finished setup with your own tool");
#else
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  std::size_t start = 0;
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

void SignProgramFile(const fs::path& program, const SigningOptions& options, const std::string& name) {
  const fs::path tool = FindOsslsigncode();
  std::error_code error;
  if (!fs::is_regular_file(options.Certificate, error))
    throw std::runtime_error(PathToUtf8(options.Certificate) + ": no such certificate file");
#ifndef _WIN32
  PrivateFolder work;
  fs::path password = options.PasswordFile;
  if (password.empty()) {
    if (const char* secret = std::getenv(kSignPasswordVariable)) {
      password = work.Path() / "password";
      WritePrivateFile(password, secret);
    }
  } else if (!fs::is_regular_file(password, error)) {
    throw std::runtime_error(PathToUtf8(password) + ": no such password file");
  }
  const fs::path signedCopy = work.Path() / "signed.exe";
  const fs::path log = work.Path() / "osslsigncode.log";
  const int status = Run(tool, SignArguments(options, password, program, signedCopy), log);
  if (status != 0 || !fs::is_regular_file(signedCopy, error))
    throw std::runtime_error("signing " + (name.empty() ? PathToUtf8(program) : name) +
                             " failed (osslsigncode exit status " +
                             std::to_string(status) + "): " + LogText(log));
  // Copied over, not renamed: the temporary folder may be on another file system.
  fs::copy_file(signedCopy, program, fs::copy_options::overwrite_existing, error);
  if (error) throw std::runtime_error(PathToUtf8(program) + ": cannot write the signed program: " + error.message());
#else
  (void)program;
#endif
}

Bytes SignProgram(const Bytes& program, const SigningOptions& options, const std::string& name) {
  FindOsslsigncode();
  PrivateFolder work;
  const fs::path file = work.Path() / "program.exe";
  WriteWholeFile(file, program.data(), program.size());
  SignProgramFile(file, options, name);
  std::string bytes = ReadWholeFile(file);
  return Bytes(bytes.begin(), bytes.end());
}

}  // namespace anz::tools
