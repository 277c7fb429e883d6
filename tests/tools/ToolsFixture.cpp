/*
 * Supplies tests with throwaway input: a temporary product folder to build setups from, and keys
 * to sign with. A test writes a manifest and passes the returned path to Build, which reads it
 * into a plan, loads the runtime files as they are on disk at that moment and writes the setup.
 * The files under the root are the state the methods share, so a runtime file replaced earlier
 * changes later builds. The signing helpers stand apart: they run command-line tools in a folder
 * the caller names and return options pointing into it, so it must outlast their use.
 */
#include "ToolsFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "common/HostPaths.h"
#include "text/SystemNames.h"

namespace anz::tools::test {

ToolsFixture::ToolsFixture() {
  // The random suffix keeps test processes running side by side out of each other's folder.
  root_ = fs::temp_directory_path() / ("anz-tools-" + std::to_string(std::random_device{}()));
  fs::create_directories(root_);
  WriteFile("runtime/Setup.exe", "MZ setup program stub");
  WriteFile("runtime/unpack.dll", "MZ unpack");
  WriteFile("runtime/codec.dll", "MZ codec");
  WriteFile("runtime/music.dll", "MZ music");
}

ToolsFixture::~ToolsFixture() {
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

fs::path ToolsFixture::WriteFile(const std::string& relative, const std::string& bytes) const {
  // An absolute path here would replace root_ instead of extending it, and the file would land
  // outside the scratch folder.
  fs::path path = root_ / PathFromUtf8(relative);
  fs::create_directories(path.parent_path());
  WriteWholeFile(path, bytes.data(), bytes.size());
  return path;
}

fs::path ToolsFixture::WriteManifest(const std::string& text) const { return WriteFile("product/setup.toml", text); }

RuntimeImages ToolsFixture::Images() const {
  // The constructor writes no Uninstall.exe, so the uninstaller path stays empty until
  // UseSignableRuntime or a test adds that file.
  const fs::path uninstaller = root_ / "runtime/Uninstall.exe";
  return LoadRuntimeImages(root_ / "runtime/Setup.exe", root_ / "runtime",
                           fs::exists(uninstaller) ? uninstaller : fs::path());
}

void ToolsFixture::UseSignableRuntime() {
  const Bytes program = TinyProgram();
  const std::string bytes(program.begin(), program.end());
  for (const char* name : {"Setup.exe", "unpack.dll", "codec.dll", "music.dll", "Uninstall.exe"})
    WriteFile(std::string("runtime/") + name, bytes);
}

void ToolsFixture::Build(const fs::path& manifest, const fs::path& output, std::uint64_t volumeSize) const {
  BuildPlan plan = ReadManifest(manifest);
  // Zero keeps whatever volume size the manifest gave.
  if (volumeSize) plan.VolumeSize = volumeSize;
  WriteSetup(plan, Images(), output);
}

fs::path ToolsFixture::WriteRichProduct(int compression, const std::string& extra) const {
  std::string text;
  // 4000 lines of 34 bytes plus the digits of i make 150890 bytes, more than two of the 65536-byte
  // blocks set below.
  for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i) + " of a compressible text file\n";
  // The fixed seed gives the same noise on each run, and its 300000 bytes also exceed the block
  // size.
  std::mt19937 random(7);
  std::string noise(300000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  WriteFile("product/bin/app.exe", "MZ" + text.substr(0, 5000));
  WriteFile("product/bin/data/noise.bin", noise);
  WriteFile(Utf8(u8"product/docs/说明.txt"), text);
  WriteFile("product/docs/empty.txt", "");
  WriteFile("product/pics/welcome.jpg", "JPEG welcome");
  WriteFile("product/pics/license.htm", "<p>license</p>");
  WriteFile("product/redist/vc.bat", "@echo off\r\n");
  WriteFile("product/lang/languages.ini", "[English]\r\n001=Setup\r\n");
  // The text is cut in two so that the compression number can go between the halves. Sources are
  // relative to product/, where the manifest is written. As `extra` follows the last
  // [[components]] entry, bare keys at its start would belong to that component; other settings
  // need their own table header.
  std::string manifest = Utf8(u8R"(pages = ["welcome", "agreement", "install_folder", "progress", "finish"]

[product]
name = "演示产品"
version = "1.0"
author = "安装工作室"
website = "http://example.com"

[setup]
loading_progress = true
message_after_install = "完成"

[page.welcome]
picture = "pics/welcome.jpg"
company = "安装工作室"

[page.agreement]
picture = "pics/welcome.jpg"
document = "pics/license.htm"

[page.install_folder]
default = '%PROGRAMFILES%\%产品名称%'
editable = true
search = { registry_key = 'HKEY_LOCAL_MACHINE\Software\Demo', registry_value = "Path", scan_drives = true, marker_files = ["app.exe", "a b.exe"] }

[page.progress]
details = true

[page.finish]
launch = { caption = "运行 演示", file = "bin/app.exe" }
start_page = { caption = "主页", url = "http://example.com" }

[uninstaller]
enabled = true
name = '卸载 %产品名称%'
folder = '操作系统\默认安装文件夹'
shortcut = '开始菜单\演示'

[languages]
names = ["中文简体", "English"]
file = "lang/languages.ini"

[build]
compression = )") + std::to_string(compression) + Utf8(u8R"(
block_size = 65536

[[files]]
source = "bin/app.exe"
dest = '操作系统\默认安装文件夹'
flags = ["overwrite", "read_only"]
os = ["5.1", "6.1"]

[[files]]
folder = '操作系统\默认安装文件夹\logs'

[[folders]]
source = "docs"
dest = '操作系统\默认安装文件夹\docs'

[[folders]]
source = "bin/data"
dest = '操作系统\默认安装文件夹\data'
flags = ["overwrite", 32768]

[[registry]]
key = 'HKEY_LOCAL_MACHINE\Software\Demo'
name = "Path"
data = "[安装文件夹]"

[[registry]]
key = 'HKEY_CURRENT_USER\Software\Demo'
name = "Count"
type = "dword"
data = 10

[[registry]]
key = 'HKEY_CURRENT_USER\Software\Demo'
name = "Blob"
type = "binary"
data = "00ff10"

[[shortcuts]]
location = '开始菜单\演示'
name = "演示"
target = "bin/app.exe"
description = "启动"

[[shortcuts]]
location = "桌面"
name = "主页"
kind = "url"
target = "http://example.com"

[[components]]
name = "运行库"
source = "redist/vc.bat"
when = "before"
check_key = 'HKEY_LOCAL_MACHINE\Software\VC'
check_value = "Installed"
)") + extra;
  return WriteManifest(manifest);
}

std::string ReadBytes(const fs::path& file) { return ReadWholeFile(file); }

namespace {

// ASSERT_EQ needs a function returning void, so the callers that return options use this one. A
// failure ends only this function; the caller still goes on to its next step.
void Run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

}  // namespace

int RunShell(const std::string& command) { return std::system(command.c_str()); }

// The folder, subject and pin are placed inside single quotes in shell commands, so none of them
// may contain one.
SigningOptions MakeToken(const fs::path& folder, const std::string& subject, const std::string& pin) {
  const std::string d = folder.string();
  fs::create_directories(folder / "tokens");
  const std::string conf = "directories.tokendir = " + d + "/tokens\n";
  WriteWholeFile(folder / "softhsm2.conf", conf.data(), conf.size());
  // Must come before the softhsm2-util calls, which inherit it and find the token folder through
  // it. It stays set after the return, so a second call moves the process to the new token.
  setenv("SOFTHSM2_CONF", (d + "/softhsm2.conf").c_str(), 1);
  Run("openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + d + "/key.pem' -out '" + d + "/cert.pem' -days 2 -subj '/CN=" +
      subject + "' -addext extendedKeyUsage=codeSigning 2>/dev/null");
  // softhsm2-util imports keys in PKCS#8 form, hence this second, unencrypted copy.
  Run("openssl pkcs8 -topk8 -nocrypt -in '" + d + "/key.pem' -out '" + d + "/key8.pem'");
  Run("softhsm2-util --init-token --free --label anz --pin '" + pin + "' --so-pin 0000 >/dev/null");
  Run("softhsm2-util --import '" + d + "/key8.pem' --token anz --label signer --id 01 --pin '" + pin + "' >/dev/null");
  // Both key files go once the import has read them; cert.pem stays because the options name it.
  fs::remove(folder / "key.pem");
  fs::remove(folder / "key8.pem");
  SigningOptions options;
  options.Pkcs11Module = "/usr/lib/softhsm/libsofthsm2.so";
  // The token and object names must match the two labels given to softhsm2-util above.
  options.Key = "pkcs11:token=anz;object=signer;type=private";
  options.KeyCertificate = folder / "cert.pem";
  return options;
}

SigningOptions MakeCertificate(const fs::path& folder, const std::string& subject) {
  const std::string d = folder.string();
  fs::create_directories(folder);
  Run("openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + d + "/key.pem' -out '" + d + "/cert.pem' -days 2 -subj '/CN=" +
      subject + "' -addext extendedKeyUsage=codeSigning 2>/dev/null");
  // 10 is the text's length without its terminating zero, so the file holds the password alone.
  WriteWholeFile(folder / "password", "tools-test", 10);
  Run("openssl pkcs12 -export -inkey '" + d + "/key.pem' -in '" + d + "/cert.pem' -out '" + d +
      "/cert.p12' -passout 'file:" + d + "/password'");
  // Only after the export, which reads the key from this file.
  fs::remove(folder / "key.pem");
  SigningOptions options;
  options.Certificate = folder / "cert.p12";
  options.PasswordFile = folder / "password";
  return options;
}

}  // namespace anz::tools::test
