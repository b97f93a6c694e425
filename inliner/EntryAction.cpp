// The entry action: one job from the command line to the written output.
#include "inliner/EntryAction.h"

#include "inliner/Inliner.h"
#include "inliner/Settings.h"
#include "problem/Parse.h"
#include "problem/Printer.h"
#include "stream/Interrupt.h"

#include <memory>

namespace quib {

namespace {
constexpr int kPageWidth = 400;
constexpr float kRibbonFraction = 1.0f;
} // namespace

void runMain(Process &process) {
  Streams &streams = process.streams;
  const Settings settings = getSettings(process);

  // Every problem file is read, parsed and closed before the output is touched,
  // so a failure leaves an existing output file as it was, and the output may
  // name a file that the run reads.
  DeclList input = parseFileIO(streams, settings.input);
  // Comment and other declarations stand for themselves: they move into the
  // result in stretches, as the input's list holds them, not one by one; only
  // references go through the inliner.
  DeclList result;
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
