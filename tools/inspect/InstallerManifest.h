// `manifest`: an installer manifest for a package manager, in YAML, so that
// a vendor can publish a setup without guessing its switches: installer
// type exe, the silent, progress, folder and log switches, the exit codes
// that mean success or something else, the product code (the name of the
// Uninstall key), machine scope and the upgrade behaviour.
#pragma once

#include <string>

#include "config/CompileInfo.h"

namespace anz::tools {

struct InstallerFacts {
  std::string FileName;  // the setup program's file name (UTF-8)
  std::string Sha256;    // of the setup program; empty for a media folder
  std::string Url;       // where it is published; empty: left for the vendor
};

// The manifest as UTF-8 text.
std::string InstallerManifest(const TCompileInfo& config, const InstallerFacts& facts);

// A YAML double-quoted scalar: backslash, quote and control characters
// escaped.
std::string YamlQuoted(const std::string& utf8);

// "Publisher.Product": each part with the characters an identifier cannot
// hold (blanks, dots, path and wildcard characters) dropped; a part left
// empty becomes "Vendor" or "Product".
std::string PackageIdentifier(const std::string& publisherUtf8, const std::string& productUtf8);

}  // namespace anz::tools
