#include "inspect/InstallerManifest.h"

#include <cstdio>
#include <stdexcept>

#include "common/Utf8Text.h"
#include "engine/InstallScope.h"
#include "text/Encoding.h"

namespace anz::tools {
namespace {

// What the schema's "\s" takes for a blank besides ASCII: identifiers
// hold none.
bool IsUnicodeBlank(char32_t c) {
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// At most `limit` code points of `utf8` with the code points `drop` refuses
// left out.
std::string Filtered(const std::string& utf8, std::size_t limit, bool (*drop)(char32_t)) {
  std::string out;
  std::size_t count = 0;
  ForEachCodePoint(utf8, [&](char32_t c) {
    if (count == limit || drop(c)) return;
    AppendUtf8(out, c);
    ++count;
  });
  return out;
}

// The characters a package identifier part cannot hold: blanks, dots,
// path and wildcard characters, controls.
bool NotInIdentifier(char32_t c) {
  return c <= 0x20 || IsControl(c) || IsUnicodeBlank(c) || c == '.' || c == '\\' || c == '/' || c == ':' ||
         c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|' || c == 0xFFFD;
}

// The characters a package version cannot hold.
bool NotInVersion(char32_t c) {
  return IsControl(c) || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
         c == '>' || c == '|';
}

bool Keep(char32_t) { return false; }

std::string IdentifierPart(const std::string& utf8, const char* fallback) {
  std::string part = Filtered(utf8, 32, NotInIdentifier);
  return part.empty() ? fallback : part;
}

std::size_t CodePoints(const std::string& utf8) {
  std::size_t count = 0;
  ForEachCodePoint(utf8, [&](char32_t) { ++count; });
  return count;
}

// What the schema's Url pattern takes: http or https (any letter case),
// "://" and at least one character more, none of them a line break.
bool IsWebAddress(const std::string& url) {
  const std::size_t colon = url.find("://");
  if (colon == std::string::npos || url.size() == colon + 3 || CodePoints(url) > 2048) return false;
  std::string scheme;
  for (char c : url.substr(0, colon)) scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  bool controls = false;
  ForEachCodePoint(url, [&](char32_t c) { controls = controls || IsControl(c) || c == 0x2028 || c == 0x2029; });
  return (scheme == "http" || scheme == "https") && !controls;
}

// An exit code of the setup and the schema's word for it; none when the
// schema has no word (a failure: any other non-zero code is one to the
// package manager anyway).
struct ReturnCode {
  int Code;
  const char* Response;
  bool Success;
};
constexpr ReturnCode kReturnCodes[] = {
    {1, "cancelledByUser", false},
    {2, nullptr, false},  // damaged package, failed write, bad /D=: "installFailed" is no word of the schema
    {1618, "installInProgress", false},  // another run of the same product: try again later
    {3010, "rebootRequiredToFinish", true},
    {1641, "rebootInitiated", true},
};

// One entry of Installers: a scope and the switches that select it.
struct InstallerEntry {
  const char* Scope;
  const char* ScopeSwitch;  // empty when the scope is the setup's only one
};

void WriteInstaller(std::string& y, const InstallerEntry& entry, const InstallerFacts& facts) {
  y += "  - Architecture: " + facts.Architecture + "\n";
  y += std::string("    Scope: ") + entry.Scope + "\n";
  // A machine-wide install relaunches itself elevated; one for the current
  // user needs no elevation (and an elevated one would install for the
  // administrator): it states none.
  if (std::string(entry.Scope) == "machine") y += "    ElevationRequirement: elevatesSelf\n";
  y += "    InstallerSwitches:\n";
  const std::string scope = *entry.ScopeSwitch ? std::string(" ") + entry.ScopeSwitch : "";
  y += "      Silent: /S" + scope + "\n";
  y += "      SilentWithProgress: /P" + scope + "\n";
  if (!scope.empty()) y += std::string("      Interactive: ") + entry.ScopeSwitch + "\n";
  y += "      InstallLocation: /D=<INSTALLPATH>\n";
  y += "      Log: /LOG=<LOGPATH>\n";
  y += "      Custom: /NORESTART\n";
  if (facts.Url.empty())
    y += "    # InstallerUrl: the address the setup is published at (setup-inspect manifest --url)\n";
  else
    y += "    InstallerUrl: " + YamlQuoted(facts.Url) + "\n";
  if (facts.Sha256.empty())
    y += "    # InstallerSha256: a media folder is no single file; publish a self-contained setup\n";
  else
    y += "    InstallerSha256: " + facts.Sha256 + "\n";
}

// PackageIdentifier and PackageVersion, the first keys of every manifest of
// a set, the same in each.
std::string PackageKeys(const TCompileInfo& config) {
  const std::string packageVersion = Filtered(GbkToUtf8(config.GetProductVersion()), 128, NotInVersion);
  return "PackageIdentifier: " +
         YamlQuoted(PackageIdentifier(GbkToUtf8(config.GetAuthorName()), GbkToUtf8(config.GetProductName()))) +
         "\nPackageVersion: " + YamlQuoted(packageVersion.empty() ? "1.0" : packageVersion) + "\n";
}

}  // namespace

std::string YamlQuoted(const std::string& utf8) {
  std::string out = "\"";
  ForEachCodePoint(utf8, [&](char32_t c) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (IsControl(c) || c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF) {
      // Not printable in YAML, or a line break to a YAML 1.1 reader.
      char escape[8];
      std::snprintf(escape, sizeof escape, c < 0x100 ? "\\x%02X" : "\\u%04X", static_cast<unsigned>(c));
      out += escape;
    } else {
      AppendUtf8(out, c);
    }
  });
  return out + "\"";
}

std::string PackageIdentifier(const std::string& publisherUtf8, const std::string& productUtf8) {
  return IdentifierPart(publisherUtf8, "Vendor") + "." + IdentifierPart(productUtf8, "Product");
}

std::vector<std::string> MissingFields(const InstallerFacts& facts) {
  std::vector<std::string> missing;
  if (facts.Url.empty()) missing.emplace_back("InstallerUrl (give the address the setup is published at with --url)");
  if (facts.Sha256.empty()) missing.emplace_back("InstallerSha256 (a media folder is no single file)");
  return missing;
}

std::string InstallerManifest(const TCompileInfo& config, const InstallerFacts& facts,
                              const std::string& manifestVersion) {
  if (!facts.Url.empty() && !IsWebAddress(facts.Url))
    throw std::runtime_error("--url: the package manager takes an http:// or https:// address of at most 2048 "
                             "characters, without control characters");
  const std::string name = GbkToUtf8(config.GetProductName());
  const std::string version = GbkToUtf8(config.GetProductVersion());
  const std::string publisher = GbkToUtf8(config.GetAuthorName());
  const std::string productCode = GbkToUtf8(config.ProductGuid());
  std::string y;
  y += "# Installer manifest for " + YamlQuoted(facts.FileName) + ", written by setup-inspect.\n";
  for (const std::string& field : MissingFields(facts)) y += "# Not complete: " + field + " is required.\n";
  const std::string scopeSetting = ScopeSetting(config);
  const bool forMachine = OffersScope(scopeSetting, InstallScope::Machine);
  const bool forUser = OffersScope(scopeSetting, InstallScope::User);
  y += "# Product code: the name of the product's key under\n";
  y += std::string("# ") + (forMachine ? "HKLM" : "HKCU") +
       "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall, which the setup writes" +
       (forMachine && forUser ? " (HKCU for the user scope).\n" : ".\n");
  if (!config.IsUninstallerEnabled())
    y += "# This setup carries no uninstaller: it writes no Uninstall key, so nothing can remove it.\n";
  y += PackageKeys(config);
  y += "InstallerLocale: zh-CN\n";
  y += "InstallerType: exe\n";
  y += "InstallModes:\n  - interactive\n  - silent\n  - silentWithProgress\n";
  y += "InstallerSuccessCodes:\n";
  for (const ReturnCode& code : kReturnCodes)
    if (code.Success) y += "  - " + std::to_string(code.Code) + "\n";
  y += "ExpectedReturnCodes:\n";
  for (const ReturnCode& code : kReturnCodes)
    if (code.Response)
      y += "  - InstallerReturnCode: " + std::to_string(code.Code) + "\n    ReturnResponse: " + code.Response + "\n";
  // The setup writes over an installed copy in place.
  y += "UpgradeBehavior: install\n";
  const bool productCodeFits = !productCode.empty() && CodePoints(productCode) <= 255;
  if (config.IsUninstallerEnabled() && productCodeFits) {
    const std::string displayName = Filtered(name + version, 256, Keep);
    const std::string displayVersion = Filtered(version, 128, Keep);
    y += "ProductCode: " + YamlQuoted(productCode) + "\n";
    y += "AppsAndFeaturesEntries:\n";
    std::string entry;
    if (!displayName.empty()) entry += "DisplayName: " + YamlQuoted(displayName) + "\n";
    if (!publisher.empty()) entry += "    Publisher: " + YamlQuoted(Filtered(publisher, 256, Keep)) + "\n";
    if (!displayVersion.empty()) entry += "    DisplayVersion: " + YamlQuoted(displayVersion) + "\n";
    entry += "    ProductCode: " + YamlQuoted(productCode) + "\n";
    y += "  - " + entry.substr(entry.find_first_not_of(' '));
    y += "    InstallerType: exe\n";
  }
  y += "Installers:\n";
  // One entry per scope the setup installs for; where it offers both, each
  // with the switch that selects it.
  const bool both = forMachine && forUser;
  if (forMachine) WriteInstaller(y, {"machine", both ? "/ALLUSERS" : ""}, facts);
  if (forUser) WriteInstaller(y, {"user", both ? "/CURRENTUSER" : ""}, facts);
  y += "ManifestType: installer\n";
  y += "ManifestVersion: " + manifestVersion + "\n";
  return y;
}

std::vector<std::string> MissingLocaleFields(const TCompileInfo& config, const InstallerFacts& facts) {
  std::vector<std::string> missing;
  if (CodePoints(GbkToUtf8(config.GetAuthorName())) < 2)
    missing.emplace_back("Publisher (at least two characters: the manifest's product.author)");
  if (CodePoints(GbkToUtf8(config.GetProductName())) < 2)
    missing.emplace_back("PackageName (at least two characters: the manifest's product.name)");
  if (CodePoints(facts.License) < 3) missing.emplace_back("License (at least three characters: give it with --license)");
  if (CodePoints(facts.Description) < 3)
    missing.emplace_back("ShortDescription (at least three characters: give it with --description)");
  return missing;
}

std::vector<ManifestFile> ManifestSet(const TCompileInfo& config, const InstallerFacts& facts) {
  const std::string identifier = PackageIdentifier(GbkToUtf8(config.GetAuthorName()), GbkToUtf8(config.GetProductName()));
  const std::string header = "# Written by setup-inspect for " + YamlQuoted(facts.FileName) + ".\n";
  std::string version = header + PackageKeys(config);
  version += "DefaultLocale: zh-CN\nManifestType: version\nManifestVersion: " + std::string(kManifestSetVersion) + "\n";

  std::string locale = header;
  for (const std::string& field : MissingLocaleFields(config, facts)) locale += "# Not complete: " + field + " is required.\n";
  locale += PackageKeys(config);
  locale += "PackageLocale: zh-CN\n";
  auto text = [&](const char* key, const std::string& utf8, std::size_t least, std::size_t most) {
    if (CodePoints(utf8) >= least) locale += std::string(key) + ": " + YamlQuoted(Filtered(utf8, most, Keep)) + "\n";
  };
  text("Publisher", GbkToUtf8(config.GetAuthorName()), 2, 256);
  text("PackageName", GbkToUtf8(config.GetProductName()), 2, 256);
  text("License", facts.License, 3, 512);
  text("ShortDescription", facts.Description, 3, 256);
  const std::string website = GbkToUtf8(config.GetAuthorWebsite());
  if (IsWebAddress(website)) locale += "PackageUrl: " + YamlQuoted(website) + "\n";
  locale += "ManifestType: defaultLocale\nManifestVersion: " + std::string(kManifestSetVersion) + "\n";

  return {{identifier + ".yaml", version},
          {identifier + ".locale.zh-CN.yaml", locale},
          {identifier + ".installer.yaml", InstallerManifest(config, facts, kManifestSetVersion)}};
}

}  // namespace anz::tools
