// An X server of the harness's own; see virtual_display.hpp.
#include "harness/virtual_display.hpp"

#include "harness/process/descriptor.hpp"
#include "harness/process/time_limit.hpp"

#include <X11/Xlib.h>
#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

using std::chrono::seconds;

namespace harness {

namespace {

// All that was written to the file open as `fd`.
std::string written(int fd)
{
    std::string text;
    std::array<char, 4096> buffer{};
    for (off_t at = 0; fd >= 0;) {
        const ssize_t got = pread(fd, buffer.data(), buffer.size(), at);
        if (got <= 0) {
            break;
        }
        text.append(buffer.data(), static_cast<std::size_t>(got));
        at += got;
    }
    return text;
}

// The last `count` lines written to the file open as `fd`, on one line.
std::string last_lines(int fd, std::size_t count)
{
    std::vector<std::string> lines;
    std::istringstream in{written(fd)};
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    if (lines.empty()) {
        return "(nothing; is the xvfb package installed?)";
    }
    std::string last;
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
        last += (last.empty() ? "" : " | ") + lines[i];
    }
    return last;
}

}  // namespace

VirtualDisplay::VirtualDisplay(int width, int height, const std::vector<std::string>& options, int depth,
                               XServer server, Resets resets)
    : kind_{server}
{
    const std::string server_name = x_server_name(kind_);
    if (kind_ != XServer::xvfb) {
        files_ = std::make_unique<TemporaryDirectory>("hello-raylib-x-server");
    }
    ChildOptions command;
    command.argv =
        x_server_command(kind_, width, height, depth, files_ ? files_->path() : std::filesystem::path{}, resets);
    command.argv.insert(command.argv.end(), options.begin(), options.end());
    std::array<int, 2> ready_fds{-1, -1};
    if (pipe2(ready_fds.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error{"cannot make a pipe for " + server_name};
    }
    // Where the server writes its display's number once it is ready.
    Descriptor ready{ready_fds[0]};
    Descriptor ready_write{ready_fds[1]};
    // The server's own messages, kept for when it does not start; the file has no name.
    std::string log_name = (temporary_root() / "hello-raylib-x-server-XXXXXX").string();
    log_fd_ = mkostemp(log_name.data(), O_CLOEXEC);
    if (log_fd_ >= 0) {
        unlink(log_name.c_str());
    }
    for (char** e = environ; *e != nullptr; ++e) {
        command.environment.emplace_back(*e);
    }
    command.stderr_fd = log_fd_;
    command.keep_fd = ready_write.get();
    command.death_signal = SIGTERM;  // so that it removes its lock file
    server_ = start_child(command);
    ready_write.reset();
    std::string number;
    pollfd wait_for{.fd = ready.get(), .events = POLLIN, .revents = 0};
    const auto deadline = Clock::now() + time_limit(seconds{20});
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        if (poll(&wait_for, 1, 100) > 0) {
            std::array<char, 16> buffer{};
            const ssize_t got = read(ready.get(), buffer.data(), buffer.size());
            if (got <= 0) {
                break;
            }
            number.append(buffer.data(), static_cast<std::size_t>(got));
        }
    }
    ready.reset();
    if (number.find('\n') == std::string::npos) {
        end_child(server_);
        throw std::runtime_error{server_name + " did not start; its last words: " + last_lines(log_fd_, 5)};
    }
    name_ = ":" + number.substr(0, number.find('\n'));
    if (resets == Resets::when_the_last_client_leaves) {
        return;
    }
    try {
        display_ = connect(name_);
    } catch (...) {
        end_child(server_);
        throw;
    }
}

VirtualDisplay::~VirtualDisplay()
{
    // Before the log is closed, as the server may write to it until it ends.
    kill_server();
    if (log_fd_ >= 0) {
        close(log_fd_);
    }
}

std::string VirtualDisplay::messages() const { return written(log_fd_); }

void VirtualDisplay::kill_server()
{
    // Our own connection goes first: Xlib ends the process when a connection breaks.
    if (display_ != nullptr) {
        XCloseDisplay(display_);
        display_ = nullptr;
    }
    end_child(server_);
    // The destructor comes here again after a test's own call, and then finds no connection and no
    // process id left from the first.
    server_ = -1;
}

}  // namespace harness
