// Every built-in codec decodes and encodes as a plain reference does.
//
// The first byte chooses the codec; the rest is the byte string.
#include "fuzz/properties/CodecRoundTrip.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const auto failure =
      quib::fuzz::checkCodec(std::string_view(reinterpret_cast<const char *>(data), size));
  if (failure) {
    std::fprintf(stderr, "%s\n", failure->c_str());
    std::abort();
  }
  return 0;
}
