// A small program that runs stream actions named on its command line under the
// process entry, so tests can watch the failure rule from outside.
//
//   read PATH        read PATH and write its text to standard output; raise its failure
//   stdout N         write N bytes ("x", a line feed after every 63) to standard output
//   print TEXT       write TEXT to standard output
//   write PATH N     open PATH for writing, write N bytes as above, close it
//   stderr TEXT      write TEXT to the standard error stream
//   touch PATH       create PATH (tells a waiting test that the run has started)
//   spin             wait until an interrupt is recorded
//   exit N           raise an exit request with status N
//   message TEXT     raise a message failure
//   fail OP DESC     raise an input/output failure on path "p" with that operation and description
//   oom              raise std::bad_alloc
#include "inliner/ProcessEntry.h"
#include "inliner/RunEnding.h"
#include "stream/FileInput.h"

#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>

namespace {

std::string lines(std::size_t size) {
  std::string text(size, 'x');
  for (std::size_t i = 63; i < size; i += 64)
    text[i] = '\n';
  return text;
}

void probe(quib::Process &process) {
  using namespace quib;
  const auto &args = process.arguments;
  Streams &streams = process.streams;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &action = args[i];
    if (action == "read") {
      TextInput input = openTextFile(args.at(++i), streams.codec, streams.openFiles);
      // `written` counts in the whole text: the text may move on to new buffers.
      for (std::size_t written = 0; input.readMore(written - input.base(), 1);) {
        streams.standardOutput.write(input.text().substr(written - input.base()));
        written = input.base() + input.text().size();
      }
    } else if (action == "stdout") {
      streams.standardOutput.write(lines(std::stoul(args.at(++i))));
    } else if (action == "print") {
      streams.standardOutput.write(args.at(++i));
    } else if (action == "write") {
      const std::string &path = args.at(++i);
      const auto file = openFileForWriting(path, streams.codec, streams.openFiles);
      file->write(lines(std::stoul(args.at(++i))));
      file->close();
    } else if (action == "stderr") {
      streams.standardError.write(args.at(++i));
    } else if (action == "touch") {
      ::close(::open(args.at(++i).c_str(), O_WRONLY | O_CREAT, 0666));
    } else if (action == "spin") {
      while (true)
        throwIfInterrupted();
    } else if (action == "exit") {
      throw ExitRequest{std::stoi(args.at(++i))};
    } else if (action == "message") {
      throw MessageFailure{args.at(++i)};
    } else if (action == "fail") {
      const std::string operation = args.at(++i);
      throw IoFailure{FailedStream::File, IoFailureKind::OtherError,
                      operation,          args.at(++i),
                      std::nullopt,       "p"};
    } else if (action == "oom") {
      throw std::bad_alloc();
    } else {
      throw MessageFailure{"unknown action " + action};
    }
  }
}

} // namespace

int main(int argc, char **argv) { quib::runTopLevel(argc, argv, probe); }
