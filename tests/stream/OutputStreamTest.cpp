// Buffered output: block writes, line buffering, encoding failures, opening and closing.
#include "stream/OutputStream.h"
#include "ChildProcess.h"
#include "ChildState.h"
#include "TempDir.h"
#include "stream/OpenFiles.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace quib {
namespace {

/// A pipe whose reading end never blocks, to see what has been written so far.
struct Pipe {
  int readEnd = -1;
  int writeEnd = -1;
  Pipe() {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_NONBLOCK), 0);
    readEnd = ends[0];
    writeEnd = ends[1];
  }
  ~Pipe() {
    ::close(readEnd);
    if (writeEnd >= 0)
      ::close(writeEnd);
  }
  /// The writing end, for a stream that owns it.
  FileDescriptor takeWriteEnd() { return FileDescriptor(std::exchange(writeEnd, -1)); }
  std::string drain() const {
    std::string out;
    char chunk[65536];
    ssize_t n;
    while ((n = ::read(readEnd, chunk, sizeof chunk)) > 0)
      out.append(chunk, static_cast<std::size_t>(n));
    return out;
  }
};

IoFailure writeFailure(const std::function<void()> &action) {
  try {
    action();
  } catch (const IoFailure &failure) {
    return failure;
  }
  ADD_FAILURE() << "no failure raised";
  return {};
}

class OutputStreamTest : public testing::Test {
protected:
  std::unique_ptr<Codec> utf8 = Codec::forCodesetName("UTF-8");
  std::unique_ptr<Codec> ascii = Codec::forCodesetName("ANSI_X3.4-1968");
  OpenFiles openFiles;
  test::TempDir dir;
};

TEST_F(OutputStreamTest, WritesWholeBlocksOnlyUntilFlushed) {
  Pipe pipe;
  OutputStream out(pipe.writeEnd, "<stdout>", FailedStream::StandardOutput, *utf8);
  out.write(std::string(OutputStream::kBlockSize - 1, 'a') + "\n");
  EXPECT_EQ(pipe.drain().size(), OutputStream::kBlockSize);
  out.write(std::string(3 * OutputStream::kBlockSize - 5, 'b'));
  EXPECT_EQ(pipe.drain().size(), 2 * OutputStream::kBlockSize);
  out.write("\n");
  EXPECT_EQ(pipe.drain(), "");
  out.flush();
  EXPECT_EQ(pipe.drain(), std::string(OutputStream::kBlockSize - 5, 'b') + "\n");
}

TEST_F(OutputStreamTest, OnATerminalEveryLineFeedWritesTheLine) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  termios mode{};
  ::tcgetattr(terminal, &mode);
  ::cfmakeraw(&mode);
  ::tcsetattr(terminal, TCSANOW, &mode);
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  const auto available = [master] {
    char chunk[256];
    const ssize_t n = ::read(master, chunk, sizeof chunk);
    return n > 0 ? std::string(chunk, static_cast<std::size_t>(n)) : std::string();
  };
  {
    OutputStream out(terminal, "<stdout>", FailedStream::StandardOutput, *utf8);
    out.write("(A a)\n(B");
    EXPECT_EQ(available(), "(A a)\n");
    out.write(" b)\n(C c)\n");
    EXPECT_EQ(available(), "(B b)\n(C c)\n");
  }
  ::close(terminal);
  ::close(master);
}

TEST_F(OutputStreamTest, UnencodableCharacterFailsAfterTheTextBeforeIt) {
  Pipe pipe;
  OutputStream out(pipe.takeWriteEnd(), "out.trs", *ascii);
  const IoFailure failure = writeFailure([&] { out.write("ab\xC3\xA9z"); });
  EXPECT_EQ(failure.message(*ascii), "out.trs: commitBuffer: invalid argument (invalid character)");
  EXPECT_EQ(failure.stream, FailedStream::File);
  out.flush();
  EXPECT_EQ(pipe.drain(), "ab");
  out.close();
}

TEST_F(OutputStreamTest, LongTextWritesItsWholeBlocksUpToAnUnencodableCharacter) {
  // Whole blocks of a long text may go out without being buffered, and text
  // known to be decoded need not be looked at for surrogates; what is written,
  // and when, must not depend on either.
  constexpr std::size_t block = OutputStream::kBlockSize;
  for (const bool decoded : {false, true})
    for (const std::size_t at : {std::size_t{0}, std::size_t{5}, block, block + 3, 2 * block}) {
      Pipe pipe;
      OutputStream out(pipe.takeWriteEnd(), "out.trs", *ascii);
      out.write("ab");
      std::string text(3 * block + 10, 'x');
      text.insert(at, "\xC3\xA9");
      (void)writeFailure([&] { decoded ? out.writeDecoded(text) : out.write(text); });
      const std::size_t before = 2 + at; // bytes in front of the character
      EXPECT_EQ(pipe.drain().size(), before / block * block) << at << " " << decoded;
      out.flush();
      EXPECT_EQ(pipe.drain().size(), before % block) << at << " " << decoded;
      out.close();
    }
}

TEST_F(OutputStreamTest, WriteFailuresNameTheOperationAndStream) {
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  OutputStream out(full, "<stdout>", FailedStream::StandardOutput, *utf8);
  out.write(std::string(100, 'a'));
  const IoFailure failure = writeFailure([&] { out.write(std::string(9000, 'a')); });
  EXPECT_EQ(failure.message(*utf8),
            "<stdout>: commitBuffer: resource exhausted (No space left on device)");
  EXPECT_EQ(failure.stream, FailedStream::StandardOutput);
  EXPECT_EQ(failure.errorNumber, ENOSPC);
  ::close(full);
}

TEST_F(OutputStreamTest, BrokenPipeIsResourceVanished) {
  Pipe pipe;
  ::close(pipe.readEnd);
  pipe.readEnd = ::open("/dev/null", O_RDONLY);
  ::signal(SIGPIPE, SIG_IGN);
  OutputStream out(pipe.writeEnd, "<stdout>", FailedStream::StandardOutput, *utf8);
  out.write("x");
  const IoFailure failure = writeFailure([&] { out.flush(); });
  EXPECT_EQ(failure.kind, IoFailureKind::ResourceVanished);
  EXPECT_EQ(failure.errorNumber, EPIPE);
  ::signal(SIGPIPE, SIG_DFL);
}

TEST_F(OutputStreamTest, OpeningTruncatesARegularFileAndCloseWritesTheRest) {
  const std::string path = dir.write("out.trs", std::string(20000, 'o'));
  ::chmod(path.c_str(), 0640);
  auto out = openFileForWriting(path, *utf8, openFiles);
  EXPECT_EQ(dir.read("out.trs"), "");
  out->write("(FOO x)\n");
  EXPECT_EQ(dir.read("out.trs"), "");
  out->close();
  EXPECT_EQ(dir.read("out.trs"), "(FOO x)\n");
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u) << "an existing file keeps its permissions";
  // Closing removed its entry: the file can be opened again.
  openFileForWriting(path, *utf8, openFiles)->close();
}

TEST_F(OutputStreamTest, AFileStreamClosesItsDescriptorOnceHoweverItEnds) {
  // Once the stream has closed its descriptor, the next file opened takes the
  // number: closing it a second time would close that file. The file leaves
  // the table of open files as well, so it can be opened again.
  const std::string path = dir.path("out.trs");
  const struct {
    const char *name;
    std::string path;
    std::function<void(OutputStream &)> use; // may fail; the stream is destroyed after it
    bool closes;                             // the descriptor is closed by `use`
  } cases[] = {
      {"closed", path, [](OutputStream &out) { out.close(); }, true},
      {"closed twice", path,
       [](OutputStream &out) {
         out.write("(A a)");
         out.close();
         out.close();
       },
       true},
      {"closed after a failed write", path,
       [](OutputStream &out) {
         (void)writeFailure([&] { out.write("\xED\xB3\xA9"); });
         out.close();
       },
       true},
      {"closed, its last write failing", "/dev/full",
       [](OutputStream &out) {
         out.write("(A a)");
         out.close();
       },
       true},
      {"destroyed without being closed", path, [](OutputStream &out) { out.write("(A a)"); },
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // open(2) gives the lowest free number.
    const int fd = ::dup(STDIN_FILENO);
    ::close(fd);
    int next = -1;
    {
      const auto out = openFileForWriting(c.path, *utf8, openFiles);
      ASSERT_EQ(::fcntl(fd, F_GETFD), 0) << "the stream has the lowest free number";
      try {
        c.use(*out);
      } catch (const IoFailure &) {
      }
      if (c.closes) {
        EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
        next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(next, fd);
      }
    }
    if (c.closes) {
      EXPECT_NE(::fcntl(next, F_GETFD), -1) << "closed a second time";
      ::close(next);
    } else {
      EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    }
    EXPECT_NO_THROW(openFileForWriting(c.path, *utf8, openFiles)->close());
  }
  // A stream on a descriptor that it does not own, standard output, leaves it open.
  Pipe pipe;
  {
    OutputStream out(pipe.writeEnd, "<stdout>", FailedStream::StandardOutput, *utf8);
    out.write("(A a)");
    out.close();
  }
  EXPECT_NE(::fcntl(pipe.writeEnd, F_GETFD), -1);
  EXPECT_EQ(pipe.drain(), "(A a)");
}

TEST_F(OutputStreamTest, NewFileGetsMode0666LessTheMask) {
  const mode_t old = ::umask(022);
  openFileForWriting(dir.path("new.trs"), *utf8, openFiles)->close();
  ::umask(old);
  struct stat status {};
  ASSERT_EQ(::stat(dir.path("new.trs").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST_F(OutputStreamTest, OpenFailures) {
  ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0666), 0);
  const auto held = openFileForWriting(dir.path("held"), *utf8, openFiles);
  const struct {
    std::string path;
    std::string message;
  } table[] = {
      {dir.path("missing/x.trs"),
       dir.path("missing/x.trs") + ": openFile: does not exist (No such file or directory)"},
      {dir.path(""), dir.path("") + ": openFile: inappropriate type (Is a directory)"},
      {dir.path("fifo"),
       dir.path("fifo") + ": openFile: does not exist (No such device or address)"},
      {dir.path("held"), dir.path("held") + ": openFile: resource busy (file is locked)"},
      {"", ": openFile: does not exist (No such file or directory)"},
  };
  for (const auto &row : table) {
    const IoFailure failure =
        writeFailure([&] { (void)openFileForWriting(row.path, *utf8, openFiles); });
    EXPECT_EQ(failure.message(*utf8), row.message);
    EXPECT_EQ(failure.stream, FailedStream::None);
  }
}

TEST_F(OutputStreamTest, PermissionDeniedOnOpen) {
  // Root writes any file, so the probe writes in a child run unprivileged; the
  // writable case shows that the child gets as far as the file.
  dir.openToEveryone();
  const std::string path = dir.path("out.trs");
  const struct {
    mode_t mode;
    std::string report;
    int status;
    std::string content;
  } table[] = {
      {0666, "", 0, "xxx"},
      {0444, "stream_probe: " + path + ": openFile: permission denied (Permission denied)\n", 1,
       "old"},
  };
  for (const auto &row : table) {
    dir.write("out.trs", "old");
    ::chmod(path.c_str(), row.mode);
    test::ChildOptions options;
    options.program = std::string(QUIB_FIXTURE_DIR) + "/stream_probe";
    options.arguments = {"write", path, "3"};
    options.environment = {{"LC_ALL", "C.UTF-8"}};
    options.runAsUnprivileged = true;
    const test::ChildResult result = test::runChild(options);
    EXPECT_EQ(result.standardError, row.report) << row.mode;
    EXPECT_EQ(result.exitStatus(), row.status) << row.mode;
    EXPECT_EQ(dir.read("out.trs"), row.content) << row.mode;
  }
}

TEST_F(OutputStreamTest, FullDiskAtABlockOrAtClose) {
  const struct {
    std::size_t size;
    std::string message;
  } table[] = {
      {OutputStream::kBlockSize,
       "/dev/full: commitBuffer: resource exhausted (No space left on device)"},
      {100, "/dev/full: hClose: resource exhausted (No space left on device)"},
  };
  for (const auto &row : table) {
    const IoFailure failure = writeFailure([&] {
      const auto out = openFileForWriting("/dev/full", *utf8, openFiles);
      out->write(std::string(row.size, 'a'));
      out->close();
    });
    EXPECT_EQ(failure.message(*utf8), row.message);
  }
}

TEST_F(OutputStreamTest, ANamedPipeIsWrittenToItsSlowReader) {
  const std::string path = dir.path("fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // More than a pipe holds: the non-blocking writer has to wait for room.
  const std::string text(300000, 'p');
  // The writer opens first: a reader that starts before any writer exists
  // would see the end of the pipe at once and leave the writer waiting.
  const auto out = openFileForWriting(path, *utf8, openFiles);
  std::string received;
  const pid_t writer = ::gettid();
  std::thread drain([&] {
    ::fcntl(reader, F_SETFL, 0);
    char chunk[4096];
    ssize_t n;
    // Room is made only while the writer waits for it.
    while (test::eventually([&] { return test::sleeping(writer); }) &&
           (n = ::read(reader, chunk, sizeof chunk)) > 0)
      received.append(chunk, static_cast<std::size_t>(n));
  });
  out->write(text);
  out->close();
  drain.join();
  ::close(reader);
  EXPECT_EQ(received, text);
}

TEST_F(OutputStreamTest, OneConversionAcrossBlocksFinishedByFlushAndClose) {
  // Under BIG5-HKSCS U+00CA U+0304 is the one code 88 62, and U+00CA alone
  // (88 66) waits for what follows: a text cut between the two, by a block
  // or by two writes, must come out whole.
  const auto big5 = Codec::forCodesetName("BIG5-HKSCS");
  constexpr std::size_t block = OutputStream::kBlockSize;
  const std::string pair = "\xC3\x8A\xCC\x84";
  for (const std::size_t prefix : {block - 2, block - 3, block - 1}) {
    Pipe pipe;
    OutputStream out(pipe.writeEnd, "<stdout>", FailedStream::StandardOutput, *big5);
    out.write(std::string(prefix, 'a') + pair + pair + "\xC3\x8A");
    out.write("\xCC\x84\xC3\x8A");
    out.flush();
    EXPECT_EQ(pipe.drain(), std::string(prefix, 'a') + "\x88\x62\x88\x62\x88\x62\x88\x66")
        << prefix;
  }
  const std::string path = dir.path("out.trs");
  const auto file = openFileForWriting(path, *big5, openFiles);
  file->write(std::string(block - 2, 'a') + "\xC3\x8A");
  file->close();
  EXPECT_EQ(dir.read("out.trs"), std::string(block - 2, 'a') + "\x88\x66");
}

} // namespace
} // namespace quib
