// An X server that refuses every connection; see refusing_server.hpp.
#include "harness/refusing_server.hpp"

#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace harness {

namespace {
// Answers X clients on an abstract Unix socket with a refusal and a fixed reason. The constructor
// binds a display number and then starts a thread, which polls the listener beside a stop pipe and
// handles one client at a time, reading its setup request before replying. The destructor ends the
// thread through the pipe.
bool read_all(int fd, unsigned char* data, std::size_t size)
{
    for (std::size_t got = 0; got < size;) {
        const ssize_t n = read(fd, data + got, size - got);
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}
}  // namespace

RefusingServer::RefusingServer(std::string reason) : reason_{std::move(reason)}
{
    // The reply carries this length in a single byte.
    if (reason_.size() > 255) {
        throw std::invalid_argument{"an X server's reason is at most 255 bytes"};
    }
    // Tries :700 to :799 and stops at the first number that both binds and listens.
    for (int number = 700; number < 800 && listener_ < 0; ++number) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        // Abstract: a leading NUL, then the path libxcb looks for first.
        std::memcpy(&address.sun_path[1], path.data(), path.size());
        // An abstract name is as long as the length says, so the count takes in the leading NUL
        // but none of the zeros after the path.
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own form
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 8) == 0) {
            listener_ = fd;
            name_ = ":" + std::to_string(number);
        } else if (fd >= 0) {
            close(fd);
        }
    }
    if (listener_ < 0 || pipe2(stop_.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error{"no display number was free for a refusing X server"};
    }
    // Started last, since serve() reads the listener and the pipe without a lock.
    thread_ = std::thread{[this] { serve(); }};
}

RefusingServer::~RefusingServer()
{
    // Closing the write end raises POLLHUP on the read end, which wakes the endless poll. The
    // descriptors that serve() uses are closed only after the join.
    close(stop_[1]);
    thread_.join();
    close(stop_[0]);
    close(listener_);
}

void RefusingServer::serve() const
{
    for (;;) {
        std::array<pollfd, 2> fds{{{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}}};
        if (poll(fds.data(), fds.size(), -1) < 0 || fds[1].revents != 0) {
            return;
        }
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            refuse(client);
            close(client);
        }
    }
}

// Reads the client's setup request and answers it with Failed and the reason, in the
// client's byte order.
void RefusingServer::refuse(int client) const
{
    std::array<unsigned char, 12> request{};
    if (!read_all(client, request.data(), request.size())) {
        return;
    }
    const bool big = request[0] == 'B';
    const auto card16 = [big](const unsigned char* at) { return big ? (at[0] << 8U) | at[1] : (at[1] << 8U) | at[0]; };
    // Rounds up to a multiple of four, as the protocol pads its strings: 5 becomes 8, and 8 stays
    // 8.
    const auto padded = [](unsigned n) { return (n + 3U) & ~3U; };
    std::vector<unsigned char> authorization(padded(card16(&request[6])) + padded(card16(&request[8])));
    if (!read_all(client, authorization.data(), authorization.size())) {
        return;
    }
    const auto length = static_cast<unsigned>(reason_.size());
    std::vector<unsigned char> reply(8 + padded(length));
    const auto put16 = [&](std::size_t at, unsigned value) {
        // The low byte goes second for a big-endian client: 11 is written as 0, 11 there and as
        // 11, 0 otherwise.
        reply[at + (big ? 1 : 0)] = static_cast<unsigned char>(value & 0xFFU);
        reply[at + (big ? 0 : 1)] = static_cast<unsigned char>(value >> 8U);
    };
    reply[0] = 0;  // Failed
    reply[1] = static_cast<unsigned char>(length);
    put16(2, 11);
    put16(4, 0);
    // Counted in four-byte units after the 8-byte header: a 255-byte reason is padded to 256 and
    // gives 64.
    put16(6, padded(length) / 4);
    std::memcpy(reply.data() + 8, reason_.data(), length);
    if (write(client, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) {
        return;  // the client went away: nothing to tell
    }
}

}  // namespace harness
