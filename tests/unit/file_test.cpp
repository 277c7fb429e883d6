// Files opened by their GBK path: every call that can fail is made to fail,
// and each failure must come back as FileError naming the file, never as
// success or as a short read.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "base/ByteSource.h"
#include "base/File.h"
#include "base/Inflate.h"
#include "text/SystemNames.h"

#ifdef _WIN32
#include <windows.h>

#include "text/Encoding.h"
#endif

namespace anz {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
void RemoveFile(const std::string& path) { DeleteFileW(GbkToWide(path).c_str()); }
#else
constexpr char kSeparator = '/';
void RemoveFile(const std::string& path) { std::remove(path.c_str()); }
#endif

// A file name of its own in the temporary folder, with Chinese in it.
class FileTest : public ::testing::Test {
 protected:
  std::string NewPath(const std::string& tail) {
    paths_.push_back(TempFolderPath() + "anz-" + NewGuidName() + "-文件" + tail);
    return paths_.back();
  }
  void TearDown() override {
    for (const std::string& path : paths_) RemoveFile(path);
  }
  std::vector<std::string> paths_;
};

std::string Pattern(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

TEST_F(FileTest, WrittenBytesReadBackWholeAndAtAnyOffset) {
  const std::string path = NewPath(".bin");
  const std::string bytes = Pattern(300000);
  WriteFileBytes(path, bytes.data(), bytes.size());
  EXPECT_EQ(ReadFileBytes(path), bytes);
  File file = File::OpenForReading(path);
  EXPECT_EQ(file.Size(), bytes.size());
  std::string middle(1000, '\0');
  file.ReadAt(123456, middle.data(), middle.size());
  EXPECT_EQ(middle, bytes.substr(123456, 1000));
  // Created anew: a shorter file replaces a longer one completely.
  WriteFileBytes(path, "ab", 2);
  EXPECT_EQ(ReadFileBytes(path), "ab");
}

TEST_F(FileTest, EachFailingCallThrowsFileErrorNamingTheFile) {
  const std::string missing = NewPath(".missing");
  const std::string inMissingFolder = NewPath(std::string(1, kSeparator) + "x.bin");
  const std::string shortFile = NewPath(".short");
  WriteFileBytes(shortFile, "0123456789", 10);
  struct Case {
    const char* what;
    std::string path;
    std::function<void()> call;
    bool systemError;  // false: the file ended early
  };
  const Case cases[] = {
      {"open a missing file", missing, [&] { File::OpenForReading(missing); }, true},
      {"read a missing file whole", missing, [&] { ReadFileBytes(missing); }, true},
      {"open a missing package", missing, [&] { FileSource source(missing); }, true},
      {"create in a missing folder", inMissingFolder,
       [&] { WriteFileBytes(inMissingFolder, "x", 1); }, true},
      {"read past the end", shortFile,
       [&] {
         char buffer[4];
         File::OpenForReading(shortFile).ReadAt(8, buffer, 4);
       },
       false},
      {"read a folder", TempFolderPath(), [&] { ReadFileBytes(TempFolderPath()); }, true},
#ifndef _WIN32
      // A device that is always full: the write itself fails.
      {"write to a full device", "/dev/full", [&] { WriteFileBytes("/dev/full", "abc", 3); }, true},
#endif
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const FileError& e) {
      EXPECT_EQ(e.Path(), c.path) << c.what;
      EXPECT_EQ(e.Code() != 0, c.systemError) << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

// Code that goes on after a failure (a busy product file, an optional
// picture) uses the Try calls: they must return the failure, never raise it
// (a program built without exceptions would end), and never report success.
TEST_F(FileTest, TheTryCallsReturnEachFailureInsteadOfRaisingIt) {
  const std::string missing = NewPath(".missing");
  const std::string inMissingFolder = NewPath(std::string(1, kSeparator) + "x.bin");
  struct Case {
    const char* what;
    // Returns the call's answer and sets `error` to the system's code.
    std::function<bool(unsigned long& error)> call;
  };
  const Case cases[] = {
      {"open a missing file",
       [&](unsigned long& error) {
         File file;
         return File::TryOpenForReading(missing, file, error);
       }},
      {"create in a missing folder",
       [&](unsigned long& error) {
         File file;
         return File::TryCreate(inMissingFolder, file, error);
       }},
#ifndef _WIN32
      {"write to a full device",
       [&](unsigned long& error) {
         File file;
         if (!File::TryCreate("/dev/full", file, error)) return true;  // the device must open
         return file.TryWrite("abc", 3, error);
       }},
#endif
  };
  for (const Case& c : cases) {
    unsigned long error = 0;
    bool succeeded = true;
    EXPECT_NO_THROW(succeeded = c.call(error)) << c.what;
    EXPECT_FALSE(succeeded) << c.what;
    EXPECT_NE(error, 0u) << c.what << ": no system error code";
  }
  bool written = true;
  EXPECT_NO_THROW(written = TryWriteFileBytes(inMissingFolder, "x", 1));
  EXPECT_FALSE(written) << "a whole file written in a missing folder";
  // A whole-file read that fails leaves no stale bytes behind.
  for (const std::string& path : {missing, TempFolderPath()}) {
    std::string bytes = "stale";
    bool read = true;
    EXPECT_NO_THROW(read = TryReadFileBytes(path, bytes)) << path;
    EXPECT_FALSE(read) << path;
    EXPECT_EQ(bytes, "") << path;
  }
}

TEST_F(FileTest, TheTryCallsWriteAndReadLikeTheRaisingOnes) {
  const std::string path = NewPath(".bin");
  const std::string bytes = Pattern(100000);
  ASSERT_TRUE(TryWriteFileBytes(path, bytes.data(), bytes.size()));
  std::string back;
  ASSERT_TRUE(TryReadFileBytes(path, back));
  EXPECT_EQ(back, bytes);

  File file;
  unsigned long error = 0;
  ASSERT_TRUE(File::TryCreate(path, file, error));
  ASSERT_TRUE(file.TryWrite("xyz", 3, error));
  file = File();  // closes it
  ASSERT_TRUE(File::TryOpenForReading(path, file, error));
  char buffer[8];
  std::size_t got = 0;
  ASSERT_TRUE(file.TryReadSome(buffer, sizeof buffer, got, error));
  EXPECT_EQ(std::string(buffer, got), "xyz");
  ASSERT_TRUE(file.TryReadSome(buffer, sizeof buffer, got, error));
  EXPECT_EQ(got, 0u) << "the end of the file reads as 0 bytes";
}

TEST(Errors, DamagedCompressedDataIsAFormatErrorAndEveryErrorIsAnError) {
  const std::uint8_t garbage[] = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_THROW(InflateBuffer(garbage, sizeof garbage), FormatError);
  EXPECT_THROW(InflateBuffer(garbage, sizeof garbage), Error);
  EXPECT_THROW(File::OpenForReading(TempFolderPath() + NewGuidName()), Error);
}

}  // namespace
}  // namespace anz
