// Reading whole text files: opening failures, decoding, pipes and the table of open files.
#include "stream/FileInput.h"
#include "ChildProcess.h"
#include "TempDir.h"
#include "stream/OpenFiles.h"
#include "stream/OutputStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quib {
namespace {

class FileInputTest : public testing::Test {
protected:
  IoFailure openFailure(const std::string &path) {
    try {
      (void)readTextFile(path, *utf8, openFiles);
    } catch (const IoFailure &failure) {
      return failure;
    }
    ADD_FAILURE() << "no failure raised for " << path;
    return {};
  }

  std::unique_ptr<Codec> utf8 = Codec::forCodesetName("UTF-8");
  std::unique_ptr<Codec> ascii = Codec::forCodesetName("ANSI_X3.4-1968");
  OpenFiles openFiles;
  test::TempDir dir;
};

TEST_F(FileInputTest, OpenFailures) {
  const auto held = openFileForWriting(dir.path("held"), *utf8, openFiles);
  const struct {
    std::string path;
    std::string message;
  } table[] = {
      {dir.path("in.trs"),
       dir.path("in.trs") + ": openFile: does not exist (No such file or directory)"},
      {dir.path(""), dir.path("") + ": openFile: inappropriate type (is a directory)"},
      {dir.path("held"), dir.path("held") + ": openFile: resource busy (file is locked)"},
      {"", ": openFile: does not exist (No such file or directory)"},
  };
  for (const auto &row : table) {
    const IoFailure failure = openFailure(row.path);
    EXPECT_EQ(failure.message(*utf8), row.message);
    EXPECT_EQ(failure.stream, FailedStream::None);
  }
  EXPECT_FALSE(openFailure(dir.path("")).errorNumber) << "the stream layer's own failure";
}

TEST_F(FileInputTest, PermissionDenied) {
  // Root reads any file, so the probe reads in a child run unprivileged; the
  // readable case shows that the child gets as far as the file.
  dir.openToEveryone();
  const std::string path = dir.write("in.trs", "(A a)");
  const struct {
    mode_t mode;
    std::string output;
    std::string report;
    int status;
  } table[] = {
      {0644, "(A a)", "", 0},
      {0, "", "stream_probe: " + path + ": openFile: permission denied (Permission denied)\n", 1},
  };
  for (const auto &row : table) {
    ::chmod(path.c_str(), row.mode);
    test::ChildOptions options;
    options.program = std::string(QUIB_FIXTURE_DIR) + "/stream_probe";
    options.arguments = {"read", path};
    options.environment = {{"LC_ALL", "C.UTF-8"}};
    options.runAsUnprivileged = true;
    const test::ChildResult result = test::runChild(options);
    EXPECT_EQ(result.standardOutput, row.output) << row.mode;
    EXPECT_EQ(result.standardError, row.report) << row.mode;
    EXPECT_EQ(result.exitStatus(), row.status) << row.mode;
  }
}

TEST_F(FileInputTest, TextIsDecodedInPlaceAndTheFileReleased) {
  const std::string bytes = "(COMMENT caf\xC3\xA9)\r\n" + std::string(100000, 'x');
  const std::string path = dir.write("in.trs", bytes);
  const FileText file = readTextFile(path, *utf8, openFiles);
  EXPECT_EQ(file.text, bytes);
  EXPECT_FALSE(file.failure);
  EXPECT_NE(file.storage, nullptr);
  // Reading is done and the file closed: it may be written now.
  openFileForWriting(path, *utf8, openFiles)->close();
}

TEST_F(FileInputTest, UndecodableBytesEndTheTextWithAFailure) {
  const struct {
    const Codec *codec;
    std::string bytes;
    std::string text;
  } table[] = {
      {utf8.get(), "(A a)\xC0\x80(B b)", "(A a)"},
      {ascii.get(), "(A \xC3\xA9)", "(A "},
      {utf8.get(), "(A a)\xE2\x82", "(A a)"},
  };
  for (const auto &row : table) {
    const FileText file = readTextFile(dir.write("bad.trs", row.bytes), *row.codec, openFiles);
    EXPECT_EQ(file.text, row.text);
    ASSERT_TRUE(file.failure);
    EXPECT_EQ(file.failure->message(*utf8),
              dir.path("bad.trs") + ": hGetContents: invalid argument (invalid byte sequence)");
    EXPECT_EQ(file.failure->stream, FailedStream::File);
  }
}

TEST_F(FileInputTest, ReadErrorIsReturnedNotRaised) {
  // Reading this process's memory from address 0 fails with EIO.
  const FileText file = readTextFile("/proc/self/mem", *utf8, openFiles);
  EXPECT_EQ(file.text, "");
  ASSERT_TRUE(file.failure);
  EXPECT_EQ(file.failure->message(*utf8),
            "/proc/self/mem: hGetContents: hardware fault (Input/output error)");
}

TEST_F(FileInputTest, FileWithoutASizeIsReadToItsEnd) {
  // /proc files report size 0 and still have content.
  const FileText file = readTextFile("/proc/self/status", *utf8, openFiles);
  EXPECT_NE(file.text.find("Name:"), std::string_view::npos);
  EXPECT_FALSE(file.failure);
  // One that arrives in parts of a page each: every part is read.
  const FileText maps = readTextFile("/proc/self/smaps", *utf8, openFiles);
  EXPECT_GT(maps.text.size(), 8192u);
  EXPECT_EQ(maps.text.back(), '\n');
}

TEST_F(FileInputTest, ASlowlyWrittenNamedPipeIsReadToItsEnd) {
  const std::string path = dir.path("fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
  // Hold a writing end open before the read starts, so the reader sees data, not an end.
  const int keep = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(keep, 0);
  std::thread writer([keep] {
    for (const char *part : {"(A ", "a)", "\n(B b)"}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      EXPECT_GT(::write(keep, part, std::strlen(part)), 0);
    }
    ::close(keep);
  });
  const FileText file = readTextFile(path, *utf8, openFiles);
  writer.join();
  EXPECT_EQ(file.text, "(A a)\n(B b)");
  EXPECT_FALSE(file.failure);
}

TEST_F(FileInputTest, ALargeTextOfUnknownSizeKeepsEveryByteAsItsBufferGrows) {
  // From a pipe the size is unknown: the buffer grows from heap memory into a
  // mapping of its own and keeps growing there.
  const std::string path = dir.path("large-fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
  std::string expected(9 << 20, ' ');
  for (std::size_t i = 0; i < expected.size(); ++i)
    expected[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
  // The writing end is open before the read starts, so the reader sees data, not an end.
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  std::thread writer([&] {
    std::string_view rest = expected;
    while (!rest.empty()) {
      const auto n = ::write(fd, rest.data(), std::min<std::size_t>(rest.size(), 100000));
      if (n <= 0)
        break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
  });
  const FileText file = readTextFile(path, *utf8, openFiles);
  writer.join();
  EXPECT_TRUE(file.text == expected) << "read " << file.text.size() << " bytes";
  EXPECT_FALSE(file.failure);
}

TEST_F(FileInputTest, AFileLargerThanOneReadCallIsReadWhole) {
  // One read(2) delivers at most 2 GiB less a page; a regular file beyond that
  // comes in several parts. A sparse memory file costs no disk and reads its
  // holes fast, but the text still needs its 2 GiB.
  constexpr std::size_t size = (std::size_t{1} << 31) + 16;
  const auto available = static_cast<std::size_t>(::sysconf(_SC_AVPHYS_PAGES)) *
                         static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  if (available < size + (std::size_t{1} << 30))
    GTEST_SKIP() << "needs more than 3 GiB of free memory";
  const int fd = ::memfd_create("huge.trs", 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ASSERT_EQ(::pwrite(fd, "(A ", 3, 0), 3);
  ASSERT_EQ(::pwrite(fd, ")", 1, static_cast<off_t>(size - 1)), 1);
  const FileText file = readTextFile("/proc/self/fd/" + std::to_string(fd), *utf8, openFiles);
  ::close(fd);
  EXPECT_EQ(file.text.size(), size);
  EXPECT_EQ(file.text.back(), ')');
  EXPECT_FALSE(file.failure);
}

TEST_F(FileInputTest, Latin1TextIsConverted) {
  const auto latin1 = Codec::forCodesetName("ISO-8859-1");
  const FileText file = readTextFile(dir.write("in.trs", "(A \xE9)"), *latin1, openFiles);
  EXPECT_EQ(file.text, "(A \xC3\xA9)");
}

} // namespace
} // namespace quib
