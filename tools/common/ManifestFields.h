// The settings a manifest writes as plain values: which manifest table and
// key compile to which configuration section, key and kind, and the form of
// the value. The builder writes them in this order; the dump reads them back
// through the same table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace anz::tools {

enum class FieldForm {
  Text,        // any text
  YesFlag,     // true/false compile to "是"/"否"
  EnableFlag,  // true/false compile to "启用"/"禁用"
  File,        // a support file, stored as its builder-side path
  Search,      // the eight-item install-folder search
  CaptionFile, // { caption, file }: a product file
  CaptionUrl,  // { caption, url }
  LanguageNames,  // an array of language names
  Compression,    // 0, 1 or 2; also the package's compression mode
};

struct ManifestField {
  std::string_view table;  // "product", "page.welcome", ...
  std::string_view key;    // "name", "picture", ...
  std::string_view section;  // GBK; "" for general settings
  std::string_view name;     // GBK setting name
  std::uint8_t kind;         // section item kind (0, 1 or 2)
  FieldForm form;
};

// Every plain setting, in the order the builder writes them. Page settings
// of one page follow that page's marker.
std::span<const ManifestField> ManifestFields();

// The manifest names of the ten pages, in the wizard's fixed order, beside
// their section names.
struct PageName {
  std::string_view id;       // "welcome"
  std::string_view section;  // GBK "欢迎页面"
};
std::span<const PageName> PageNames();

// The display segment the builder puts in front of a registry key path.
inline constexpr std::string_view kRegistryDisplay = "我的电脑";

// Manifest names of the file flag bits.
struct FlagName {
  std::string_view name;
  std::uint16_t bit;
};
std::span<const FlagName> FileFlagNames();

}  // namespace anz::tools
