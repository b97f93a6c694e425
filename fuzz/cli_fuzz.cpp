// Any argument list gives Settings, a help text or one message, and never crashes.
#include "fuzz/properties/CommandLine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const auto failure =
      quib::fuzz::checkCommandLine(std::string_view(reinterpret_cast<const char *>(data), size));
  if (failure) {
    std::fprintf(stderr, "%s\n", failure->c_str());
    std::abort();
  }
  return 0;
}
