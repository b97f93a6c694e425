// The entry action: one job from the command line to the written output.
#include "inliner/EntryAction.h"

#include "inliner/Inliner.h"
#include "inliner/Settings.h"
#include "problem/Parse.h"
#include "problem/Printer.h"
#include "stream/Interrupt.h"

#include <memory>
#include <vector>

namespace quib {

namespace {
constexpr int kPageWidth = 400;
constexpr float kRibbonFraction = 1.0f;

/// The declaration lists of a job and the texts they point into. They are
/// never taken apart: the process ends right after the job (runTopLevel ends
/// by _exit, which returns all memory at once), while taking millions of
/// declarations apart one by one would add time at the end of the run, time
/// in which no interrupt is taken, on every way the job ends. Each RunLists
/// stays reachable from here, so that a leak checker does not count it lost.
struct RunLists {
  DeclList input;
  DeclList result;
};

RunLists &newRunLists() {
  static auto *const made = new std::vector<std::unique_ptr<RunLists>>();
  return *made->emplace_back(std::make_unique<RunLists>());
}
} // namespace

void runMain(Process &process) {
  Streams &streams = process.streams;
  const Settings settings = getSettings(process);

  // Every problem file is read, parsed and closed before the output is touched,
  // so a failure leaves an existing output file as it was, and the output may
  // name a file that the run reads.
  RunLists &lists = newRunLists();
  DeclList &input = lists.input;
  DeclList &result = lists.result;
  input = parseFileIO(streams, settings.input);
  // Comment and other declarations stand for themselves: they move into the
  // result in stretches, as the input's list holds them, not one by one; only
  // references go through the inliner.
  for (;;) {
    result.appendUntil<Quib>(input);
    if (input.empty())
      break;
    pollInterrupt();
    inlineDecl(streams, settings, input.front(), result);
    input.pop_front();
  }
  result.append(std::move(input)); // takes over the storage the texts point into

  std::unique_ptr<OutputStream> file;
  TextSink *destination = &streams.standardOutput;
  if (settings.output) {
    file = openFileForWriting(*settings.output, streams.codec, streams.openFiles);
    destination = file.get();
  }
  renderDocument(prettyDecls(result), kPageWidth, kRibbonFraction, *destination);
  destination->write("\n");
  if (file)
    file->close();
}

} // namespace quib
