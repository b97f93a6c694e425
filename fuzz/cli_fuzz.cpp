// Any argument list gives Settings, a help text or one message, and never crashes.
//
// The input is split at NUL bytes: the first piece is the program name, the
// others are the arguments.
#include "inliner/CommandLineSettings.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find('\0', start);
    pieces.push_back(input.substr(start, end - start));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  const std::string programName = pieces.front();
  pieces.erase(pieces.begin());

  const quib::SettingsOutcome outcome = quib::parseSettings(programName, pieces);
  if (const auto *help = std::get_if<quib::HelpRequest>(&outcome)) {
    if (help->text.empty() || help->text.back() != '\n')
      std::abort();
  } else if (const auto *error = std::get_if<quib::CommandLineError>(&outcome)) {
    if (error->message.empty())
      std::abort();
  }
  return 0;
}
