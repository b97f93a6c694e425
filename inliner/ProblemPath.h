// Where the file of a referenced problem is found.
#pragma once

#include "problem/ProblemNumber.h"

#include <string>
#include <string_view>

namespace quib {

/// `database` joined with "<number>.trs": the name alone when `database` is
/// empty, appended directly when it ends in "/", else with one "/" between.
[[nodiscard]] std::string problemFilePath(std::string_view database, const ProblemNumber &number);

} // namespace quib
