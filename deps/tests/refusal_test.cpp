// GLFW in our build says the X server's reason for refusing the connection in its error,
// and writes nothing of it to standard error, which stays the process's own: what other
// threads write there while the display opens goes there whole, and none of it is fatal.
#include "harness.hpp"
#include "scenes.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// An X server that refuses every connection with `reason`, on the abstract socket of a
// display number no server uses, answering on a thread of its own while it lives.
class RefusingServer {
  public:
    explicit RefusingServer(std::string reason) : reason_{std::move(reason)}
    {
        if (reason_.size() > 255) {
            throw std::invalid_argument{"an X server's reason is at most 255 bytes"};
        }
        for (int number = 700; number < 800 && listener_ < 0; ++number) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            // Abstract: a leading NUL, then the path libxcb looks for first.
            std::memcpy(&address.sun_path[1], path.data(), path.size());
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
        thread_ = std::thread{[this] { serve(); }};
    }
    ~RefusingServer()
    {
        close(stop_[1]);
        thread_.join();
        close(stop_[0]);
        close(listener_);
    }
    RefusingServer(const RefusingServer&) = delete;
    RefusingServer& operator=(const RefusingServer&) = delete;
    RefusingServer(RefusingServer&&) = delete;
    RefusingServer& operator=(RefusingServer&&) = delete;

    [[nodiscard]] const std::string& name() const { return name_; }

  private:
    void serve() const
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
    void refuse(int client) const
    {
        std::array<unsigned char, 12> request{};
        if (!read_all(client, request.data(), request.size())) {
            return;
        }
        const bool big = request[0] == 'B';
        const auto card16 = [big](const unsigned char* at) {
            return big ? (at[0] << 8U) | at[1] : (at[1] << 8U) | at[0];
        };
        const auto padded = [](unsigned n) { return (n + 3U) & ~3U; };
        std::vector<unsigned char> authorization(padded(card16(&request[6])) + padded(card16(&request[8])));
        if (!read_all(client, authorization.data(), authorization.size())) {
            return;
        }
        const auto length = static_cast<unsigned>(reason_.size());
        std::vector<unsigned char> reply(8 + padded(length));
        const auto put16 = [&](std::size_t at, unsigned value) {
            reply[at + (big ? 1 : 0)] = static_cast<unsigned char>(value & 0xFFU);
            reply[at + (big ? 0 : 1)] = static_cast<unsigned char>(value >> 8U);
        };
        reply[0] = 0;  // Failed
        reply[1] = static_cast<unsigned char>(length);
        put16(2, 11);
        put16(4, 0);
        put16(6, padded(length) / 4);
        std::memcpy(reply.data() + 8, reason_.data(), length);
        if (write(client, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) {
            return;  // the client went away: nothing to tell
        }
    }

    static bool read_all(int fd, unsigned char* data, std::size_t size)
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

    std::string reason_;
    int listener_ = -1;
    std::array<int, 2> stop_{-1, -1};
    std::string name_;
    std::thread thread_;
};

// What GLFW said of the display, as raylib logs it: the text after "Description: ".
std::string glfw_error(const std::string& out)
{
    std::istringstream lines{out};
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("Description: ");
        if (at != std::string::npos) {
            return line.substr(at + 13);
        }
    }
    return "";
}

// The lines "chatter 000000 xxx...", numbered from 0, of 1000 bytes each, that the scenes'
// other thread writes: `count` of them.
std::string chatter(int count)
{
    std::string all;
    for (int i = 0; i < count; ++i) {
        std::array<char, 24> head{};
        std::snprintf(head.data(), head.size(), "chatter %06d ", i);
        std::string line(1000, 'x');
        line.replace(0, std::strlen(head.data()), head.data());
        line.back() = '\n';
        all += line;
    }
    return all;
}

// The lines of `text` that begin as the other thread's do, each with its newline.
std::string lines_of_chatter(const std::string& text)
{
    std::istringstream lines{text};
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("chatter ")) {
            kept += line + "\n";
        }
    }
    return kept;
}

// How many lines the other thread said it wrote, or -1.
int chatter_lines(const std::string& out)
{
    const std::string said = SCENES_CHATTER_LINES;
    const auto at = out.find(said);
    return at == std::string::npos ? -1 : std::stoi(out.substr(at + said.size()));
}

// The scenes of our build only opening the window on `server`, with standard error
// "open", "closed" or "a full pipe", to their end.
std::unique_ptr<harness::Program> open_refused(const RefusingServer& server, const std::string& standard_error)
{
    std::vector<std::string> arguments{"open"};
    if (standard_error == "a full pipe") {
        arguments.emplace_back("stderr-full");
    }
    const std::vector<int> closed = standard_error == "closed" ? std::vector<int>{2} : std::vector<int>{};
    auto program = std::make_unique<harness::Program>(
        HELLO_SCENES_OURS, harness::ProgramOptions{.arguments = arguments, .display = server.name(), .closed = closed});
    program->wait(harness::time_limit(30s));
    return program;
}

// Our build, refused by `server`, exits 0 without a window, says `said` as the reason in
// GLFW's error, and writes nothing to standard error.
void expect_refusal_said(const RefusingServer& server, const std::string& standard_error, const std::string& said)
{
    const auto program = open_refused(server, standard_error);
    const auto ending = program->wait(harness::Clock::duration::zero());
    ASSERT_TRUE(ending && ending->exited && ending->code == 0) << program->report();
    EXPECT_NE(program->out().find(SCENES_NOT_OPENED), std::string::npos) << program->out();
    EXPECT_EQ(glfw_error(program->out()), "X11: Failed to open display " + server.name() + ": " + said);
    EXPECT_EQ(program->err(), "");
}

// The reason in GLFW's error is the first line of the server's, whatever it is, and
// whatever standard error is: a terminal's, closed, or a pipe that is full.
TEST(Refusal, ServersReasonIsTheFirstLineOfItInTheErrorAndNothingOnStandardError)
{
    struct Case {
        const char* what;
        std::string reason;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"no newline", "Go away", "Go away"},
        {"a newline", "Invalid MIT-MAGIC-COOKIE-1 key\n", "Invalid MIT-MAGIC-COOKIE-1 key"},
        {"two lines", "Authorization required\nbut no authorization protocol specified\n", "Authorization required"},
        {"a blank line first", "\nAfter a blank line\n", "After a blank line"},
        {"255 bytes", std::string(255, 'r'), std::string(255, 'r')},
    };
    for (const Case& c : cases) {
        const RefusingServer server{c.reason};
        for (const std::string standard_error : {"open", "closed", "a full pipe"}) {
            SCOPED_TRACE(std::string{c.what} + ", standard error " + standard_error);
            expect_refusal_said(server, standard_error, c.said);
        }
    }
}

// Runs `scenes` opening the window on `display` while another thread writes lines to
// standard error: it is not killed, every line arrives whole and in order, and where
// `only_chatter` nothing else is written there.
void expect_chatter_whole(const char* scenes, const std::string& display, bool only_chatter)
{
    harness::Program program{scenes, {.arguments = {"open", "chatter"}, .display = display}};
    const auto ending = program.wait(harness::time_limit(60s));
    const std::string how = ending ? harness::describe(*ending) : "still running";
    ASSERT_TRUE(ending && ending->exited && ending->code == 0) << how;
    const int lines = chatter_lines(program.out());
    ASSERT_GE(lines, 0) << program.out();
    const std::string err = only_chatter ? program.err() : lines_of_chatter(program.err());
    EXPECT_TRUE(err == chatter(lines)) << lines << " lines said, standard error of " << err.size()
                                       << " bytes: " << err.substr(0, 200);
}

// Another thread writes lines to standard error all the while the window opens, on a
// display that lets it in and on one that refuses: in both builds no line is lost, cut or
// fatal; in ours nothing else is written there (the stock build writes libxcb's own words,
// and a blank line, on a refusal).
TEST(Refusal, WhatAnotherThreadWritesWhileTheDisplayOpensIsAllWrittenAndNeverFatal)
{
    const harness::VirtualDisplay accepting;
    const RefusingServer refusing{"Not you\n"};
    for (const auto& [what, display] :
         {std::pair{"a display that lets it in", accepting.name()}, std::pair{"one that refuses", refusing.name()}}) {
        for (const auto& [build, scenes] :
             {std::pair{"ours", HELLO_SCENES_OURS}, std::pair{"stock", HELLO_SCENES_STOCK}}) {
            // Several times, as the moment another thread writes in is a matter of chance.
            for (int run = 0; run < 5; ++run) {
                SCOPED_TRACE(std::string{build} + " on " + what + ", run " + std::to_string(run));
                expect_chatter_whole(scenes, display, std::string{build} == "ours");
            }
        }
    }
}

}  // namespace
