// A fresh directory for one test, removed with everything in it afterwards, and
// the reading of a file whole.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace quib::test {

/// The bytes of the file at `path`; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class TempDir {
public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quib-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot create a directory from " + pattern);
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  /// Lets every account enter the directory and list it (for a child run
  /// unprivileged); what it may do with the files there is up to their modes.
  void openToEveryone() const {
    using std::filesystem::perms;
    std::filesystem::permissions(path_, perms::owner_all | perms::group_read | perms::group_exec |
                                            perms::others_read | perms::others_exec);
  }

  [[nodiscard]] std::string path(const std::string &name) const { return (path_ / name).string(); }

  /// Writes `bytes` to the file `name`, creating the directories on its way.
  std::string write(const std::string &name, const std::string &bytes) const {
    const std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }

  [[nodiscard]] std::string read(const std::string &name) const { return readFile(path_ / name); }

private:
  std::filesystem::path path_;
};

} // namespace quib::test
