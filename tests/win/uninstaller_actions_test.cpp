// The uninstaller's steps on real files, folders and registry keys under
// Wine, its protected folders as this Windows names them, and its progress
// window.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <tuple>

#include "base/File.h"
#include "platform/Files.h"
#include "win/RegistryProbe.h"
#include "win/TestSupport.h"
#include "text/SystemNames.h"
#include "uninstall/RemovalPlan.h"
#include "uninstaller/ProgressWindow.h"
#include "uninstaller/SystemFolders.h"
#include "uninstaller/WinActions.h"

namespace anz {
namespace {

// Covers the outcomes of RemoveFileNow: Done for a plain and a read-only file, Missing when the
// file or its whole folder is gone, Scheduled when another handle keeps the file from being
// deleted.
TEST(UninstallerFiles, RemovedReadOnlyMissingAndInUse) {
  TempFolder folder;
  ScopedPendingRenames pending;
  const std::string plain = folder.Path() + "\\普通.txt";
  const std::string readOnly = folder.Path() + "\\只读.txt";
  const std::string busy = folder.Path() + "\\使用中.txt";
  for (const std::string& path : {plain, readOnly, busy}) ASSERT_TRUE(TryWriteFileBytes(path, "x"));
  // Windows refuses to delete a file with this attribute, so RemoveFileNow has to get past it
  // before the file can go.
  SetFileAttributesW(GbkToWide(readOnly).c_str(), FILE_ATTRIBUTE_READONLY);
  // The handle shares reading but not deleting, which makes a delete fail with a sharing
  // violation. It must stay open until the Scheduled outcome has been checked.
  HANDLE held = CreateFileW(GbkToWide(busy).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  EXPECT_EQ(RemoveFileNow(plain), StepOutcome::Done);
  EXPECT_FALSE(FileExists(plain));
  EXPECT_EQ(RemoveFileNow(readOnly), StepOutcome::Done);
  EXPECT_FALSE(FileExists(readOnly));
  EXPECT_EQ(RemoveFileNow(plain), StepOutcome::Missing);
  EXPECT_EQ(RemoveFileNow(folder.Path() + "\\无此文件夹\\a.txt"), StepOutcome::Missing);

  EXPECT_EQ(RemoveFileNow(busy), StepOutcome::Scheduled);
  EXPECT_TRUE(FileExists(busy)) << "a file in use stays until the restart";
  EXPECT_NE(ScopedPendingRenames::Listed().find(FileNameOf(busy)), std::string::npos)
      << ScopedPendingRenames::Listed();
  CloseHandle(held);
}

TEST(UninstallerFiles, FoldersGoOnlyWhenEmpty) {
  TempFolder folder;
  const std::string empty = folder.Path() + "\\空";
  const std::string full = folder.Path() + "\\有文件";
  ASSERT_TRUE(CreateFolderChain(empty));
  ASSERT_TRUE(CreateFolderChain(full));
  ASSERT_TRUE(TryWriteFileBytes(full + "\\我的文档.txt", "mine"));

  EXPECT_EQ(RemoveEmptyFolder(empty), StepOutcome::Done);
  EXPECT_FALSE(FolderExists(empty));
  EXPECT_EQ(RemoveEmptyFolder(empty), StepOutcome::Missing);
  // A folder that holds anything is reported and left alone, so the user's document inside must
  // still read back unchanged.
  EXPECT_EQ(RemoveEmptyFolder(full), StepOutcome::NotEmpty);
  EXPECT_EQ(FileContent(full + "\\我的文档.txt"), "mine");
}

TEST(UninstallerRegistry, ValuesThenEmptyKeysThenTheUninstallKey) {
  const std::string product = "Software\\AnzUninstallTest" + NewGuidName();
  ScopedTestKey cleanup(HKEY_CURRENT_USER, product);
  const std::string guid = "{" + NewGuidName() + "}";
  const std::string uninstallKey = UninstallSubkeyFor(guid);
  ScopedTestKey cleanupUninstall(HKEY_LOCAL_MACHINE, uninstallKey);
  // Writes three values into the product's key and two into the Uninstall key. The empty name
  // means the key's default value.
  for (auto [root, key, name] : {std::tuple{HKEY_CURRENT_USER, product + "\\设置", "路径"},
                                 std::tuple{HKEY_CURRENT_USER, product + "\\设置", ""},
                                 std::tuple{HKEY_CURRENT_USER, product + "\\设置", "用户的"},
                                 std::tuple{HKEY_LOCAL_MACHINE, uninstallKey, "DisplayName"},
                                 std::tuple{HKEY_LOCAL_MACHINE, uninstallKey, "UninstallString"}}) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, GbkToWide(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    std::wstring wideName = GbkToWide(name);
    // A null name writes the default value. The size of 4 bytes is one two-byte character and its
    // terminating zero.
    RegSetValueExW(handle, wideName.empty() ? nullptr : wideName.c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(L"v"), 4);
    RegCloseKey(handle);
  }

  // The setup recorded two values; the user added the third.
  UninstallData data;
  // The Uninstall key is not listed among the entries; the plan finds it through this GUID.
  data.Header.ProductGuid = guid;
  // "@" stands for the default value in a recorded entry, while QueryValue below asks for the same
  // value with an empty name.
  data.RegistryEntries = {{"我的电脑\\HKEY_CURRENT_USER\\" + product + "\\设置", "路径"},
                          {"我的电脑\\HKEY_CURRENT_USER\\" + product + "\\设置", "@"}};
  RemovalPlan plan = BuildRemovalPlan(data, {});
  WinRemovalActions actions(nullptr, nullptr, nullptr);
  RemovalReport report = RunRemovalPlan(plan, actions);
  EXPECT_TRUE(report.Failed.empty());
  EXPECT_FALSE(QueryValue(HKEY_CURRENT_USER, product + "\\设置", "路径"));
  EXPECT_FALSE(QueryValue(HKEY_CURRENT_USER, product + "\\设置", ""));
  EXPECT_TRUE(QueryValue(HKEY_CURRENT_USER, product + "\\设置", "用户的")) << "a value of the user's stays";
  // The key stays because the user's value is still in it: only a key left empty may go.
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, product + "\\设置"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, uninstallKey)) << "the Uninstall key goes with its values";

  // Once the user's value is gone too, the keys the product made go, up to
  // the shared Software key.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, GbkToWide(product + "\\设置").c_str(), GbkToWide("用户的").c_str());
  // The same plan runs again, though its recorded values and the Uninstall key are already gone.
  // Such missing items must not count as failures, and the now empty settings key and its parent
  // are removed in turn.
  report = RunRemovalPlan(plan, actions);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, product));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software"));
  EXPECT_TRUE(report.Failed.empty());
}

TEST(UninstallerFolders, TheSystemsOwnFoldersAreProtected) {
  TextList folders = ProtectedSystemFolders();
  wchar_t buffer[MAX_PATH];
  GetWindowsDirectoryW(buffer, MAX_PATH);
  const std::string windows = WideToGbk(buffer);
  struct Case {
    std::string Path;
    bool Protected;
  };
  // Both environment variables must be set, since _wgetenv returns null for one that is not.
  const std::string profile = WideToGbk(_wgetenv(L"USERPROFILE"));
  const std::string programs = WideToGbk(_wgetenv(L"ProgramFiles"));
  // Protection covers the listed folder itself, not everything below it: Program Files is
  // protected, a product's folder in it is not. The desktop is refused as a system folder of its
  // own, while another folder in the same profile may be removed.
  const Case cases[] = {
      {windows, true},
      {windows + "\\system32", true},
      {programs, true},
      {programs + "\\演示", false},
      {profile, true},
      {FolderOf(profile), true},  // the profiles' root
      {profile + "\\Desktop", true},
      {profile + "\\我的产品", false},
      {"C:\\", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsProtectedFolder(c.Path, folders), c.Protected) << c.Path;
}

// Reads the window back through its child controls, as ProgressWindow is asked only for its
// handle.
TEST(UninstallerWindow, ShowsTheItemAndTheShareDoneWithAChineseFont) {
  ProgressWindow window;
  ASSERT_TRUE(window.Create("正在卸载“演示”"));
  window.Show(1, 4, "C:\\Program Files\\演示\\说明.txt");
  wchar_t caption[64] = {};
  GetWindowTextW(window.Handle(), caption, 64);
  EXPECT_EQ(WideToGbk(caption), "正在卸载“演示”");
  HWND label = FindWindowExW(window.Handle(), nullptr, L"STATIC", nullptr);
  HWND bar = FindWindowExW(window.Handle(), nullptr, PROGRESS_CLASSW, nullptr);
  ASSERT_TRUE(label && bar);
  wchar_t text[MAX_PATH] = {};
  GetWindowTextW(label, text, MAX_PATH);
  EXPECT_EQ(WideToGbk(text), "C:\\Program Files\\演示\\说明.txt");
  // The bar runs to 1000, so item 1 of 4 stands at 1000 * 1 / 4 = 250, and 4 of 4 below fills it.
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 250);
  LOGFONTW font{};
  // WM_GETFONT returns null for a control that was given no font, and GetObjectW then fails, so
  // this also shows that a font was set.
  ASSERT_TRUE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)), sizeof font, &font));
  EXPECT_EQ(font.lfCharSet, GB2312_CHARSET);
  window.Show(4, 4, "");
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 1000);
  // Default handling of WM_CLOSE would destroy the window, so its procedure has to swallow the
  // message. SendMessageW returns only after it was handled, which lets the next line check at
  // once.
  SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(window.Handle())) << "the window stays until the removal ends";
}

}  // namespace
}  // namespace anz
