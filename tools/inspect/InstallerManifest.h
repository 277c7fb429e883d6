// `manifest`: an installer manifest for a package manager, in YAML, so that
// a vendor can publish a setup without guessing its switches: installer
// type exe, the silent, progress, folder and log switches, the exit codes
// that mean success or something else, the product code (the name of the
// Uninstall key), one installer entry per scope the setup installs for
// (machine, user, or both with /ALLUSERS and /CURRENTUSER) and the upgrade
// behaviour.
#pragma once

#include <string>
#include <vector>

#include "config/CompileInfo.h"

namespace anz::tools {

struct InstallerFacts {
  std::string FileName;  // the setup program's file name (UTF-8)
  std::string Sha256;    // of the setup program; empty for a media folder
  std::string Url;       // where it is published; empty: left for the vendor
  std::string Architecture = "x86";  // of the installed programs: the setup's own ("x86", "x64")
  std::string License{};      // for the default-locale manifest (UTF-8); empty: left for the vendor
  std::string Description{};  // its ShortDescription
};

// The manifest version of a multi-file set (its schemas are the newest the
// tests validate against).
inline constexpr const char* kManifestSetVersion = "1.10.0";

// The manifest as UTF-8 text, valid against the package manager's installer
// schemas (1.6.0 and 1.10.0) once MissingFields is empty: every text from
// the package quoted, the values cut to the lengths the schema allows, only
// the exit codes the schema has a word for under ExpectedReturnCodes. A
// missing field is named in a comment. Throws std::runtime_error when the
// URL is not an http or https address.
std::string InstallerManifest(const TCompileInfo& config, const InstallerFacts& facts,
                              const std::string& manifestVersion = "1.6.0");

// One file of a multi-file manifest set.
struct ManifestFile {
  std::string Name;  // "Publisher.Product.yaml", ".locale.zh-CN.yaml", ".installer.yaml"
  std::string Text;
};

// What a submission to the package manager takes, one folder of three
// manifests of the same identifier and version, in kManifestSetVersion: the
// version manifest, the default-locale manifest (zh-CN: publisher, package
// name, licence, short description, the product's web site) and the
// installer manifest. Valid against their schemas once MissingFields and
// MissingLocaleFields are empty.
std::vector<ManifestFile> ManifestSet(const TCompileInfo& config, const InstallerFacts& facts);

// The default-locale fields the schema requires that neither the package
// nor `facts` give, each with what to do.
std::vector<std::string> MissingLocaleFields(const TCompileInfo& config, const InstallerFacts& facts);

// The fields the schema requires that `facts` cannot give: the installer's
// URL without --url, its SHA-256 for a media folder. Each with what to do.
std::vector<std::string> MissingFields(const InstallerFacts& facts);

// A YAML double-quoted scalar: backslash and quote escaped, and every
// character YAML does not print (C0 and C1 controls, DEL, U+FEFF, U+FFFE,
// U+FFFF) or a YAML 1.1 reader takes for a line break (U+2028, U+2029);
// invalid UTF-8 becomes U+FFFD.
std::string YamlQuoted(const std::string& utf8);

// "Publisher.Product": each part with the characters an identifier cannot
// hold (blanks of any kind, dots, path and wildcard characters, controls)
// dropped and cut to 32 characters; a part left empty becomes "Vendor" or
// "Product".
std::string PackageIdentifier(const std::string& publisherUtf8, const std::string& productUtf8);

}  // namespace anz::tools
