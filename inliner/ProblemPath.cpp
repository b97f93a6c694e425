// Where the file of a referenced problem is found.
#include "inliner/ProblemPath.h"

namespace quib {

std::string problemFilePath(std::string_view database, const ProblemNumber &number) {
  std::string path(database);
  if (!path.empty() && path.back() != '/')
    path += '/';
  number.appendDecimal(path);
  path += ".trs";
  return path;
}

} // namespace quib
