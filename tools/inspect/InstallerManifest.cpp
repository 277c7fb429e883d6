#include "inspect/InstallerManifest.h"

#include <cstdio>

#include "text/Encoding.h"

namespace anz::tools {
namespace {

std::string IdentifierPart(const std::string& utf8, const char* fallback) {
  std::string part;
  for (unsigned char c : utf8) {
    if (c <= 0x20 || c == '.' || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' ||
        c == '<' || c == '>' || c == '|' || c == 0x7F)
      continue;
    part += static_cast<char>(c);
  }
  return part.empty() ? fallback : part;
}

}  // namespace

std::string YamlQuoted(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string PackageIdentifier(const std::string& publisherUtf8, const std::string& productUtf8) {
  return IdentifierPart(publisherUtf8, "Vendor") + "." + IdentifierPart(productUtf8, "Product");
}

std::string InstallerManifest(const TCompileInfo& config, const InstallerFacts& facts) {
  const std::string name = GbkToUtf8(config.GetProductName());
  const std::string version = GbkToUtf8(config.GetProductVersion());
  const std::string publisher = GbkToUtf8(config.GetAuthorName());
  const std::string productCode = GbkToUtf8(config.ProductGuid());
  std::string y;
  y += "# Installer manifest for " + facts.FileName + ", written by setup-inspect.\n";
  y += "# Product code: the name of the product's key under\n";
  y += "# HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall, which the setup writes.\n";
  if (!config.IsUninstallerEnabled())
    y += "# This setup carries no uninstaller: it writes no Uninstall key, so nothing can remove it.\n";
  y += "PackageIdentifier: " + YamlQuoted(PackageIdentifier(publisher, name)) + "\n";
  y += "PackageVersion: " + YamlQuoted(version.empty() ? "1.0" : version) + "\n";
  y += "InstallerLocale: zh-CN\n";
  y += "InstallerType: exe\n";
  y += "Scope: machine\n";
  y += "ElevationRequirement: elevatesSelf\n";
  y += "InstallModes:\n  - interactive\n  - silent\n  - silentWithProgress\n";
  y += "InstallerSwitches:\n";
  y += "  Silent: /S\n";
  y += "  SilentWithProgress: /P\n";
  y += "  InstallLocation: /D=<INSTALLPATH>\n";
  y += "  Log: /LOG=<LOGPATH>\n";
  y += "  Custom: /NORESTART\n";
  y += "InstallerSuccessCodes:\n  - 3010\n  - 1641\n";
  y += "ExpectedReturnCodes:\n";
  y += "  - InstallerReturnCode: 1\n    ReturnResponse: cancelledByUser\n";
  y += "  - InstallerReturnCode: 2\n    ReturnResponse: installFailed\n";
  y += "  - InstallerReturnCode: 3010\n    ReturnResponse: rebootRequiredToFinish\n";
  y += "  - InstallerReturnCode: 1641\n    ReturnResponse: rebootInitiated\n";
  // The setup writes over an installed copy in place.
  y += "UpgradeBehavior: install\n";
  if (config.IsUninstallerEnabled()) {
    y += "ProductCode: " + YamlQuoted(productCode) + "\n";
    y += "AppsAndFeaturesEntries:\n";
    y += "  - DisplayName: " + YamlQuoted(name + version) + "\n";
    if (!publisher.empty()) y += "    Publisher: " + YamlQuoted(publisher) + "\n";
    if (!version.empty()) y += "    DisplayVersion: " + YamlQuoted(version) + "\n";
    y += "    ProductCode: " + YamlQuoted(productCode) + "\n";
    y += "    InstallerType: exe\n";
  }
  y += "Installers:\n";
  y += "  - Architecture: x86\n";
  if (facts.Url.empty())
    y += "    # InstallerUrl: the address the setup is published at (setup-inspect manifest --url)\n";
  else
    y += "    InstallerUrl: " + YamlQuoted(facts.Url) + "\n";
  if (facts.Sha256.empty())
    y += "    # InstallerSha256: a media folder is no single file; publish a self-contained setup\n";
  else
    y += "    InstallerSha256: " + facts.Sha256 + "\n";
  y += "ManifestType: installer\n";
  y += "ManifestVersion: 1.6.0\n";
  return y;
}

}  // namespace anz::tools
