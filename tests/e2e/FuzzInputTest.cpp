// The fuzz harnesses' seed inputs and every input they found at fault, replayed
// through the same properties, so that a build without the fuzzer checks them.
#include "TempDir.h"
#include "fuzz/properties/CodecRoundTrip.h"
#include "fuzz/properties/CommandLine.h"
#include "fuzz/properties/RoundTrip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quib {
namespace {

namespace fs = std::filesystem;

using Property = std::function<std::optional<std::string>(std::string)>;

TEST(FuzzInput, SeedsAndFindingsKeepTheirProperty) {
  const struct {
    const char *harness;
    Property property;
  } harnesses[] = {
      {"roundtrip", [](std::string input) { return fuzz::checkRoundTrip(std::move(input)); }},
      {"codec", [](std::string input) { return fuzz::checkCodec(input); }},
      {"cli", [](std::string input) { return fuzz::checkCommandLine(input); }},
  };
  const fs::path root = fs::path(QUIB_SOURCE_DIR) / "fuzz";
  for (const auto &h : harnesses) {
    std::size_t replayed = 0;
    for (const char *kind : {"corpus", "regressions"}) {
      const fs::path folder = root / kind / h.harness;
      if (!fs::is_directory(folder))
        continue;
      for (const auto &entry : fs::directory_iterator(folder)) {
        const auto failure = h.property(test::readFile(entry.path()));
        EXPECT_FALSE(failure) << entry.path().lexically_relative(root) << ": " << *failure;
        ++replayed;
      }
    }
    EXPECT_GT(replayed, 0u) << "no inputs for " << h.harness;
  }
}

} // namespace
} // namespace quib
