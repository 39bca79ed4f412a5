// Files the harness reads, and its temporary directories; see files.hpp.
#include "harness/process/files.hpp"

#include "harness/process/removed_on_signal.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace harness {

namespace fs = std::filesystem;

// Reads whole files and makes temporary directories that are removed again. A TemporaryDirectory
// makes a uniquely named directory under the temporary root, then registers its path for removal
// on a signal.
std::string read_whole(const fs::path& path)
{
    std::ifstream in{path, std::ios::binary};
    return {std::istreambuf_iterator<char>{in}, {}};
}

fs::path temporary_root()
{
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir == nullptr || *tmpdir == '\0') {
        return "/tmp";
    }
    std::error_code error;
    // With an error_code this does not throw, so the message below can name TMPDIR; a plain file
    // sets no error and is reported as "not a directory".
    if (!fs::is_directory(tmpdir, error)) {
        const std::string why = error ? error.message() : "not a directory";
        throw std::runtime_error{"TMPDIR is \"" + std::string{tmpdir} + "\", which cannot hold temporary files (" +
                                 why + "); set TMPDIR to a writable directory, or unset it"};
    }
    return tmpdir;
}

fs::path make_temporary_directory(const std::string& name, const std::optional<User>& user)
{
    const fs::path root = temporary_root();
    std::string pattern = (root / (name + "-XXXXXX")).string();
    // mkdtemp() replaces the X's in place, so from here on `pattern` is the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::string what = "cannot make a temporary directory in " + root.string() + " (" + std::strerror(errno) + ")";
        if (std::getenv("TMPDIR") != nullptr) {
            what += "; set TMPDIR to a writable directory, or unset it";
        }
        throw std::runtime_error{what};
    }
    if (user && chown(pattern.c_str(), user->uid, user->gid) != 0) {
        fs::remove(pattern);
        throw std::runtime_error{"cannot give " + pattern + " to user " + std::to_string(user->uid)};
    }
    return pattern;
}

// path_ is declared before slot_, so the directory exists before it is registered.
TemporaryDirectory::TemporaryDirectory(const std::string& name, const std::optional<User>& user)
    : path_{make_temporary_directory(name, user)}, slot_{remove_on_signal(path_)}
{
}

TemporaryDirectory::~TemporaryDirectory()
{
    std::error_code ignored;
    // Removed before the slot is given up, so that a signal arriving midway still finds the
    // directory registered.
    fs::remove_all(path_, ignored);
    forget_on_signal(slot_);
}

}  // namespace harness
