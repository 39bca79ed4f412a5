// Files the harness reads, and the temporary directories it makes.
// Errors are said as harness.hpp says: setting up throws, reading gives what it could.
//   const TemporaryDirectory home{"hello-raylib-home"};
//   const std::string said = read_whole(home.path() / "log");
#pragma once

#include "harness/process/child_process.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace harness {

// A whole file's contents; empty when it cannot be read.
std::string read_whole(const std::filesystem::path& path);

// The directory for temporary files: TMPDIR, or /tmp when that is unset or empty. Throws
// std::runtime_error, saying what is wrong with TMPDIR, when it names no directory.
std::filesystem::path temporary_root();

// A new directory under the temporary directory, named NAME-XXXXXX, given to `user` when
// one is named; throws std::runtime_error when it cannot be made.
std::filesystem::path make_temporary_directory(const std::string& name, const std::optional<User>& user = std::nullopt);

// Such a directory, removed with all it holds with this object, or when the tests are
// stopped by a signal (removed_on_signal.hpp).
class TemporaryDirectory {
  public:
    explicit TemporaryDirectory(const std::string& name, const std::optional<User>& user = std::nullopt);
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    TemporaryDirectory(TemporaryDirectory&&) = delete;
    TemporaryDirectory& operator=(TemporaryDirectory&&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    int slot_ = -1;  // among the directories removed on a signal
};

}  // namespace harness
