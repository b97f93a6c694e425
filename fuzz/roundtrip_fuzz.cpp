// A text yields declarations or one report; declarations survive printing and parsing again.
#include "fuzz/properties/RoundTrip.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const auto failure =
      quib::fuzz::checkRoundTrip(std::string(reinterpret_cast<const char *>(data), size));
  if (failure) {
    std::fprintf(stderr, "%s\n", failure->c_str());
    std::abort();
  }
  return 0;
}
