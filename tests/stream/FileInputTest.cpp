// Reading texts piece by piece: opening failures, decoding, failures met only
// when reached, pipes, devices, buffers that grow, and lines.
#include "stream/FileInput.h"
#include "ChildProcess.h"
#include "ChildState.h"
#include "TempDir.h"
#include "stream/OpenFiles.h"
#include "stream/OutputStream.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quib {
namespace {

using namespace std::string_literals;

/// Reads the input to its end with nothing let go of, so the text stays in one
/// buffer; the failure that ended it, if any, is raised.
std::string_view readWhole(TextInput &input) {
  while (input.readMore(0, 1)) {
  }
  return input.text();
}

/// The text as it arrives when each piece is let go of once read, and the
/// message of the failure that ended it ("" for none).
std::pair<std::string, std::string> readInPieces(TextInput &input, const Codec &codec) {
  std::string text;
  try {
    std::size_t used = 0; // in the whole text
    while (input.readMore(used - input.base(), 1)) {
      text += input.text().substr(used - input.base());
      used = input.base() + input.text().size();
    }
  } catch (const IoFailure &failure) {
    return {text, failure.message(codec)};
  }
  return {text, ""};
}

std::vector<std::string> bytesOneByOne(std::string_view bytes) {
  std::vector<std::string> pieces;
  for (const char byte : bytes)
    pieces.emplace_back(1, byte);
  return pieces;
}

class FileInputTest : public testing::Test {
protected:
  IoFailure openFailure(const std::string &path) {
    try {
      (void)openTextFile(path, *utf8, openFiles);
    } catch (const IoFailure &failure) {
      return failure;
    }
    ADD_FAILURE() << "no failure raised for " << path;
    return {};
  }

  TextInput fromPieces(std::vector<std::string> pieces, const Codec &codec) {
    return TextInput(std::make_unique<PieceSource>(std::move(pieces)), codec, "in.trs");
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

TEST_F(FileInputTest, TextIsDecodedInPlaceAndTheFileReleasedAtItsEnd) {
  const std::string bytes = "(COMMENT caf\xC3\xA9)\r\n" + std::string(300000, 'x');
  const std::string path = dir.write("in.trs", bytes);
  TextInput input = openTextFile(path, *utf8, openFiles);
  ASSERT_TRUE(input.readMore(0, 1));
  EXPECT_LT(input.text().size(), bytes.size()) << "read in pieces";
  EXPECT_THROW(openFileForWriting(path, *utf8, openFiles), IoFailure) << "still open";
  const char *const start = input.text().data();
  EXPECT_EQ(readWhole(input), bytes);
  EXPECT_EQ(input.text().data(), start) << "a file of known size fits its first buffer";
  // Reading reached the end and closed the file: it may be written now.
  openFileForWriting(path, *utf8, openFiles)->close();
}

TEST_F(FileInputTest, AFileTruncatedOrGrownWhileItIsReadEndsWhereItsBytesEnd) {
  // The bytes are read into memory the run owns, so a file that changes under
  // the reader changes only what is read, never by a signal.
  const std::string bytes(3 << 20, 'a');
  const std::string path = dir.write("in.trs", bytes);
  TextInput shrinking = openTextFile(path, *utf8, openFiles);
  ASSERT_TRUE(shrinking.readMore(0, 1));
  const std::size_t first = shrinking.text().size();
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(first + 10)), 0);
  EXPECT_EQ(readWhole(shrinking), bytes.substr(0, first + 10));

  dir.write("in.trs", bytes);
  TextInput growing = openTextFile(path, *utf8, openFiles);
  ASSERT_TRUE(growing.readMore(0, 1));
  std::ofstream(path, std::ios::binary | std::ios::app) << "bb";
  EXPECT_EQ(readWhole(growing), bytes + "bb");
}

TEST_F(FileInputTest, AFailureIsRaisedOnlyWhenTheTextInFrontOfItIsUsedUp) {
  const struct {
    const Codec *codec;
    std::string bytes;
    std::string text;
  } table[] = {
      {utf8.get(), "(A a)\xC0\x80(B b)", "(A a)"},
      {ascii.get(), "(A \xC3\xA9)", "(A "},
      {utf8.get(), "(A a)\xE2\x82", "(A a)"},
      {utf8.get(), "\xFF", ""},
  };
  for (const auto &row : table) {
    const std::string path = dir.write("bad.trs", row.bytes);
    for (const bool onePiece : {true, false}) {
      TextInput input = onePiece ? openTextFile(path, *row.codec, openFiles)
                                 : fromPieces(bytesOneByOne(row.bytes), *row.codec);
      const std::string name = onePiece ? path : "in.trs";
      const auto [text, failure] = readInPieces(input, *utf8);
      EXPECT_EQ(text, row.text);
      EXPECT_EQ(failure, name + ": hGetContents: invalid argument (invalid byte sequence)");
    }
  }
  // Before its text is used up, the failure stays unseen.
  TextInput input = fromPieces({"(A a)\xFF"}, *utf8);
  EXPECT_TRUE(input.readMore(0, 1));
  EXPECT_EQ(input.text(), "(A a)");
  try {
    (void)input.readMore(0, 1);
    ADD_FAILURE();
  } catch (const IoFailure &failure) {
    EXPECT_EQ(failure.stream, FailedStream::File);
  }
}

TEST_F(FileInputTest, EveryCodecReadInPiecesGivesTheTextOfItsWholeDecoding) {
  const std::pair<std::string_view, std::string> table[] = {
      {"UTF-8", "(A \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80)\r\n(B b)"},
      {"UTF-8", "\xEF\xBB\xBF(A a)"},
      {"ISO-8859-1", "(A \xE9\xFF)"},
      {"UTF-16", "\xFF\xFE(\x00"
                 "A\x00 \x00=\xD8\x00\xDE)\x00"s},
      {"UTF-16BE", "\x00(\x00"
                   "A\x00)\xD8"s},
      {"EUC-JP", "(A \xA4\xA2)"},
  };
  for (const auto &[codeset, bytes] : table) {
    const auto codec = Codec::forCodesetName(codeset);
    const Decoded whole = codec->decode(bytes);
    TextInput input = fromPieces(bytesOneByOne(bytes), *codec);
    const auto [text, failure] = readInPieces(input, *utf8);
    EXPECT_EQ(text, whole.text) << codeset;
    EXPECT_EQ(failure.empty(), whole.complete) << codeset << " " << failure;
  }
}

TEST_F(FileInputTest, TextHandedOutStaysWhereItIs) {
  // Each piece brings a line; the reader keeps only the last, unfinished one.
  std::vector<std::string> pieces;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    pieces.push_back("line " + std::to_string(i) + std::string(100, 'x') + "\nnext");
    expected += pieces.back();
  }
  TextInput input = fromPieces(pieces, *utf8);
  std::vector<std::string_view> handedOut;
  std::size_t keep = 0; // in the whole text
  while (input.readMore(keep - input.base(), 1)) {
    const std::size_t from = keep - input.base();
    const std::size_t feed = input.text().rfind('\n');
    if (feed != std::string_view::npos && feed >= from) {
      handedOut.push_back(input.text().substr(from, feed + 1 - from));
      keep = input.base() + feed + 1;
    }
  }
  EXPECT_GT(input.earlierParts().size(), 1u) << "the text moved on to new buffers";
  std::string joined;
  for (const std::string_view part : input.earlierParts())
    joined += part;
  EXPECT_EQ(joined.size(), input.base());
  EXPECT_TRUE(joined + std::string(input.text()) == expected);
  std::string fromViews;
  for (const std::string_view view : handedOut)
    fromViews += view;
  EXPECT_TRUE(fromViews == expected.substr(0, expected.size() - 4));
}

TEST_F(FileInputTest, ReadErrorIsRaisedWhereItStands) {
  // Reading this process's memory from address 0 fails with EIO.
  TextInput input = openTextFile("/proc/self/mem", *utf8, openFiles);
  const auto [text, failure] = readInPieces(input, *utf8);
  EXPECT_EQ(text, "");
  EXPECT_EQ(failure, "/proc/self/mem: hGetContents: hardware fault (Input/output error)");
}

TEST_F(FileInputTest, FileWithoutASizeIsReadToItsEnd) {
  // /proc files report size 0 and still have content.
  TextInput status = openTextFile("/proc/self/status", *utf8, openFiles);
  EXPECT_NE(readWhole(status).find("Name:"), std::string_view::npos);
  // One that arrives in parts of a page each: every part is read.
  TextInput maps = openTextFile("/proc/self/smaps", *utf8, openFiles);
  const std::string_view text = readWhole(maps);
  EXPECT_GT(text.size(), 8192u);
  EXPECT_EQ(text.back(), '\n');
}

TEST_F(FileInputTest, AnEndlessDeviceIsReadOnlyAsFarAsAsked) {
  TextInput input = openTextFile("/dev/zero", *utf8, openFiles);
  ASSERT_TRUE(input.readMore(0, 1));
  EXPECT_GT(input.text().size(), 0u);
  EXPECT_LE(input.text().size(), 1u << 20);
  EXPECT_EQ(input.text().find_first_not_of('\0'), std::string_view::npos);
}

TEST_F(FileInputTest, ASlowlyWrittenNamedPipeIsReadToItsEnd) {
  const std::string path = dir.path("fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
  // Hold a writing end open before the read starts, so the reader sees data, not an end.
  const int keep = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(keep, 0);
  const pid_t reader = ::gettid();
  // Each part, and the end, comes once the reader has taken what came before
  // and waits for more.
  const auto readerWaits = [&] {
    return test::eventually(
        [&] { return test::bytesWaiting(keep) == 0 && test::sleeping(reader); });
  };
  std::thread writer([&] {
    for (const char *part : {"(A ", "a)", "\n(B b)"}) {
      EXPECT_TRUE(readerWaits());
      EXPECT_GT(::write(keep, part, std::strlen(part)), 0);
    }
    EXPECT_TRUE(readerWaits());
    ::close(keep);
  });
  TextInput input = openTextFile(path, *utf8, openFiles);
  EXPECT_EQ(readWhole(input), "(A a)\n(B b)");
  writer.join();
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
  TextInput input = openTextFile(path, *utf8, openFiles);
  const std::string_view text = readWhole(input);
  writer.join();
  EXPECT_TRUE(text == expected) << "read " << text.size() << " bytes";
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
  TextInput input = openTextFile("/proc/self/fd/" + std::to_string(fd), *utf8, openFiles);
  const std::string_view text = readWhole(input);
  ::close(fd);
  EXPECT_EQ(text.size(), size);
  EXPECT_EQ(text.back(), ')');
}

TEST_F(FileInputTest, Latin1TextIsConverted) {
  const auto latin1 = Codec::forCodesetName("ISO-8859-1");
  TextInput input = openTextFile(dir.write("in.trs", "(A \xE9)"), *latin1, openFiles);
  EXPECT_EQ(readWhole(input), "(A \xC3\xA9)");
}

TEST_F(FileInputTest, LinesEndAtLineFeedsWhereverThePiecesAreCut) {
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } table[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"a\r\nb", {"a\r", "b"}},
      {"\n\nx", {"", "", "x"}},
      {"caf\xC3\xA9\n\xE2\x82\xAC", {"caf\xC3\xA9", "\xE2\x82\xAC"}},
  };
  for (const auto &row : table) {
    for (const bool onePiece : {true, false}) {
      TextInput input =
          fromPieces(onePiece ? std::vector{row.text} : bytesOneByOne(row.text), *utf8);
      LineReader lines(input);
      std::vector<std::string> read;
      while (const auto line = lines.next())
        read.emplace_back(*line);
      EXPECT_EQ(read, row.lines) << testing::PrintToString(row.text);
    }
  }
}

TEST_F(FileInputTest, ALineWithABadByteIsNeverTaken) {
  for (const bool onePiece : {true, false}) {
    const std::string text = "first\nsec\xFFond\n";
    TextInput input = fromPieces(onePiece ? std::vector{text} : bytesOneByOne(text), *utf8);
    LineReader lines(input);
    EXPECT_EQ(lines.next(), "first");
    EXPECT_THROW((void)lines.next(), IoFailure);
  }
}

} // namespace
} // namespace quib
