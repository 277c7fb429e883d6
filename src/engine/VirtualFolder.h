// Symbolic destinations ("操作系统\默认安装文件夹\bin") and the two bracket
// macros of registry texts, turned into real paths.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace anz {

// Where the system folders come from: environment variables, read at the
// moment of each call. An unset variable reads as empty.
class FolderEnvironment {
 public:
  virtual ~FolderEnvironment() = default;
  virtual std::string Variable(const std::string& name) const = 0;
};

// A fixed set of variables (tests, tools).
class MapEnvironment : public FolderEnvironment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string> values) : values_(std::move(values)) {}
  std::string Variable(const std::string& name) const override;

 private:
  std::map<std::string, std::string> values_;
};

// The real folder for a symbolic destination; a text with no known root is
// returned unchanged. Roots are case-insensitive prefixes tested in a fixed
// order, with no check that the root ends at a backslash.
std::string ResolveVirtualFolder(std::string_view text, const std::string& installFolder,
                                 const FolderEnvironment& environment);

// Replaces the first "[安装文件夹]" by the install folder, or, when there is
// none, the first "[Windwos]" by SYSTEMROOT (one trailing backslash
// dropped). At most one replacement per call.
std::string ExpandFolderMacro(std::string_view text, const std::string& installFolder,
                              const FolderEnvironment& environment);

}  // namespace anz
