#include <gtest/gtest.h>

#include "base/File.h"
#include "engine/RegistryItems.h"
#include "platform/Files.h"
#include "text/SystemNames.h"
#include "win/RegistryProbe.h"
#include "win/TestSupport.h"

namespace anz {
namespace {

TEST(HexDecoders, EveryCharacterIsOnePosition) {
  struct Case {
    const char* text;
    std::uint32_t low32;
  };
  const Case cases[] = {
      {"FF", 0xFF},         {"ffffffff", 0xFFFFFFFF}, {"1FFFFFFFF", 0xFFFFFFFF},
      {"", 0},              {"1 0", 0x100},           {"0x10", 0x10},
      {"-5", 0x5},          {"123456789ABCDEF0", 0x9ABCDEF0},
      {"FFFFFFFFFFFFFFFFFFFF12345678", 0x12345678},  // longer than 64 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<std::uint32_t>(HexToInt(c.text)), c.low32) << c.text;
  }
  EXPECT_EQ(HexToInt("7FFFFFFFFFFFFFFF"), INT64_MAX);
}

TEST(HexDecoders, BytesArePairsFromTheLeft) {
  using B = std::vector<std::uint8_t>;
  EXPECT_EQ(HexToBytes("ABC"), (B{0xAB, 0xC0}));
  EXPECT_EQ(HexToBytes("0A0B"), (B{0x0A, 0x0B}));
  EXPECT_EQ(HexToBytes(""), B{});
  EXPECT_EQ(HexToBytes("0A 0B"), (B{0x0A, 0x00, 0xB0})) << "a blank is a digit and shifts the pairs";
  EXPECT_EQ(HexToBytes("zz1"), (B{0x00, 0x10}));
}

TEST(RegistryKeyPath, RootAndSubkey) {
  EXPECT_EQ(RegistryRootOf("标签\\HKEY_LOCAL_MACHINE\\SOFTWARE\\P"), HKEY_LOCAL_MACHINE);
  EXPECT_EQ(RegistryRootOf("x\\hkey_local_machine\\SOFTWARE"), HKEY_LOCAL_MACHINE);
  EXPECT_EQ(RegistryRootOf("x\\HKEY_CLASSES_ROOT"), HKEY_CLASSES_ROOT);
  EXPECT_EQ(RegistryRootOf("x\\HKEY_USERS\\.DEFAULT"), HKEY_USERS);
  EXPECT_EQ(RegistryRootOf("x\\HKEY_CURRENT_CONFIG\\Software"), HKEY_CURRENT_CONFIG);
  EXPECT_EQ(RegistryRootOf("x\\HKLM\\SOFTWARE"), HKEY_CURRENT_USER);
  EXPECT_EQ(RegistryRootOf("HKEY_LOCAL_MACHINE"), HKEY_CURRENT_USER) << "no backslash: no root name";
  EXPECT_EQ(RegistrySubkeyOf("标签\\HKEY_LOCAL_MACHINE\\SOFTWARE\\产品 A"), "SOFTWARE\\产品 A");
  EXPECT_EQ(RegistrySubkeyOf("x\\HKLM\\SOFTWARE\\P"), "SOFTWARE\\P");
  EXPECT_EQ(RegistrySubkeyOf("x\\HKEY_CURRENT_USER"), "HKEY_CURRENT_USER")
      << "without a second backslash the second cut does nothing";
}

// A registry item below a fresh test key; `root` is the name in KeyPath.
TCOMPILE_REG_DATA Item(const std::string& rootName, const std::string& subkey, const std::string& name,
                       const std::string& data, std::uint8_t type) {
  return {"标签\\" + rootName + "\\" + subkey, name, data, "", type};
}

class RegistryItems : public ::testing::Test {
 protected:
  const std::string subkey = "Software\\AnzRecordsTest\\" + NewGuidName();
  ScopedTestKey userKey{HKEY_CURRENT_USER, subkey};
  ScopedTestKey machineKey{HKEY_LOCAL_MACHINE, subkey};
  MapEnvironment environment{{{"SYSTEMROOT", "C:\\windows\\"}}};
  const std::string installFolder = "C:\\Program Files\\演示 产品";
};

TEST_F(RegistryItems, StringValuesWithMacrosAndTheDefaultValue) {
  TCompileInfo config;
  config.RegistryItems() = {
      Item("HKEY_LOCAL_MACHINE", subkey, "路径", "[安装文件夹]\\bin", 0),
      Item("hkey_local_machine", subkey, "[Windwos]名", "[Windwos]\\system32", 0),
      Item("HKEY_CURRENT_USER", subkey, "@", "默认 值", 0),
      Item("HKEY_CURRENT_USER", subkey, "plain", "[安装文件夹] and [安装文件夹]", 0),
  };
  TINSTALL_PROCESS_PARMS parms;
  parms.InstallFolder = installFolder;
  TUnsLib uns;
  WriteRegistryItems(config, parms, uns, environment);

  auto path = QueryValue(HKEY_LOCAL_MACHINE, subkey, "路径");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->Type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(path->Text(), installFolder + "\\bin");
  auto windows = QueryValue(HKEY_LOCAL_MACHINE, subkey, "C:\\windows名");
  ASSERT_TRUE(windows) << "the value name is expanded too";
  EXPECT_EQ(windows->Text(), "C:\\windows\\system32");
  auto byDefault = QueryValue(HKEY_CURRENT_USER, subkey, "");
  ASSERT_TRUE(byDefault);
  EXPECT_EQ(byDefault->Text(), "默认 值");
  EXPECT_FALSE(QueryValue(HKEY_CURRENT_USER, subkey, "@"));
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, subkey, "plain")->Text(), installFolder + " and [安装文件夹]")
      << "only the first macro is replaced";

  ASSERT_EQ(uns.RegistryEntries().size(), 4u);
  EXPECT_EQ(uns.RegistryEntries()[1].ValueName, "C:\\windows名") << "recorded as expanded";
  EXPECT_EQ(uns.RegistryEntries()[2].ValueName, "@");
  EXPECT_EQ(uns.RegistryEntries()[0].KeyPath, "标签\\HKEY_LOCAL_MACHINE\\" + subkey);
  EXPECT_EQ(config.RegistryItems()[0].ValueData, installFolder + "\\bin") << "stored back into the item";
}

TEST_F(RegistryItems, DwordValues) {
  struct Case {
    const char* name;
    const char* data;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"ff", "FF", 255},         {"all", "ffffffff", 0xFFFFFFFF}, {"nine", "1FFFFFFFF", 0xFFFFFFFF},
      {"empty", "", 0},          {"@", "10", 16},
  };
  for (const Case& c : cases) {
    TCOMPILE_REG_DATA item = Item("HKEY_CURRENT_USER", subkey, c.name, c.data, 1);
    WriteRegistryItem(item, installFolder, environment);
    auto value = QueryValue(HKEY_CURRENT_USER, subkey, c.name);
    ASSERT_TRUE(value) << c.name;
    EXPECT_EQ(value->Type, static_cast<DWORD>(REG_DWORD)) << c.name;
    EXPECT_EQ(value->Dword(), c.expected) << c.name;
  }
  EXPECT_FALSE(QueryValue(HKEY_CURRENT_USER, subkey, "")) << "@ of a DWORD item is a value named @, not the default";
}

// A string "@" and a DWORD "@" in one key are two values: the DWORD must not
// overwrite the string default.
TEST_F(RegistryItems, AtIsTheDefaultValueOnlyForAString) {
  TCompileInfo config;
  config.RegistryItems() = {
      Item("HKEY_CURRENT_USER", subkey, "@", "默认", 0),
      Item("HKEY_CURRENT_USER", subkey, "@", "2A", 1),
      Item("HKEY_CURRENT_USER", subkey + "\\b", "@", "0102", 2),
  };
  TINSTALL_PROCESS_PARMS parms;
  TUnsLib uns;
  WriteRegistryItems(config, parms, uns, environment);
  auto byDefault = QueryValue(HKEY_CURRENT_USER, subkey, "");
  ASSERT_TRUE(byDefault);
  EXPECT_EQ(byDefault->Type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(byDefault->Text(), "默认");
  auto dword = QueryValue(HKEY_CURRENT_USER, subkey, "@");
  ASSERT_TRUE(dword);
  EXPECT_EQ(dword->Type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(dword->Dword(), 0x2Au);
  auto binary = QueryValue(HKEY_CURRENT_USER, subkey + "\\b", "@");
  ASSERT_TRUE(binary);
  EXPECT_EQ(binary->Data, (std::vector<std::uint8_t>{0x01, 0x02}));
  EXPECT_FALSE(QueryValue(HKEY_CURRENT_USER, subkey + "\\b", ""));
  ASSERT_EQ(uns.RegistryEntries().size(), 3u);
  for (const auto& entry : uns.RegistryEntries()) EXPECT_EQ(entry.ValueName, "@");
}

TEST_F(RegistryItems, BinaryValues) {
  struct Case {
    const char* name;
    const char* data;
    std::vector<std::uint8_t> expected;
  };
  const Case cases[] = {
      {"odd", "ABC", {0xAB, 0xC0}}, {"pairs", "0A0B", {0x0A, 0x0B}}, {"empty", "", {}},
      {"[安装文件夹]", "01", {0x01}}, {"@", "02", {0x02}},
  };
  for (const Case& c : cases) {
    TCOMPILE_REG_DATA item = Item("HKEY_CURRENT_USER", subkey, c.name, c.data, 2);
    WriteRegistryItem(item, installFolder, environment);
    auto value = QueryValue(HKEY_CURRENT_USER, subkey, c.name);
    ASSERT_TRUE(value) << c.name << ": no macro is expanded in binary items";
    EXPECT_EQ(value->Type, static_cast<DWORD>(REG_BINARY)) << c.name;
    EXPECT_EQ(value->Data, c.expected) << c.name;
  }
}

TEST_F(RegistryItems, KeyOnlyUnknownTypeAndUnknownRoot) {
  TCompileInfo config;
  config.RegistryItems() = {
      Item("HKEY_LOCAL_MACHINE", subkey + "\\仅键", "", "ignored", 0),
      Item("HKEY_LOCAL_MACHINE", subkey + "\\类型", "v", "1", 7),
      Item("HKLM", subkey + "\\根", "v", "x", 0),
      // A key name longer than the registry allows: the key cannot be made.
      Item("HKEY_CURRENT_USER", subkey + "\\" + std::string(300, 'k'), "v", "x", 0),
  };
  TINSTALL_PROCESS_PARMS parms;
  TUnsLib uns;
  WriteRegistryItems(config, parms, uns, environment);

  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, subkey + "\\仅键"));
  EXPECT_EQ(ValueCount(HKEY_LOCAL_MACHINE, subkey + "\\仅键"), 0u);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, subkey + "\\类型"));
  EXPECT_EQ(ValueCount(HKEY_LOCAL_MACHINE, subkey + "\\类型"), 0u);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, subkey + "\\根"));
  auto moved = QueryValue(HKEY_CURRENT_USER, subkey + "\\根", "v");
  ASSERT_TRUE(moved) << "an unknown root name writes below HKEY_CURRENT_USER";
  EXPECT_EQ(moved->Text(), "x");
  ASSERT_EQ(uns.RegistryEntries().size(), 3u) << "every item written is recorded, and only those";
  EXPECT_EQ(uns.RegistryEntries()[2].KeyPath, "标签\\HKLM\\" + subkey + "\\根");
}

TEST_F(RegistryItems, ImportRegFileWaitsForTheEditor) {
  TempFolder temp;
  const std::string script = temp.Path() + "\\import me.reg";
  ASSERT_TRUE(TryWriteFileBytes(script, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\" + subkey +
                                         "]\r\n\"Imported\"=\"yes\"\r\n"));
  EXPECT_TRUE(ImportRegFile(script));
  // The caller deletes the script right away: the editor has read it by now.
  DeleteFileIfExists(script);
  auto value = QueryValue(HKEY_CURRENT_USER, subkey, "Imported");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->Text(), "yes");
}

}  // namespace
}  // namespace anz
