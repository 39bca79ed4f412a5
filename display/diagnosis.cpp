// Why a window could not be opened; see diagnosis.hpp.
#include "display/diagnosis.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace diagnosis {

namespace {

// A connection to the X server, and what the server said if it refused it. libxcb writes
// a refusal's reason to standard error itself; here it is taken from there instead, so
// that the program's one line can say it.
struct Connection {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection{nullptr, &xcb_disconnect};
    int screen = 0;
    std::string refusal;
};

Connection connect_quietly(const char* name)
{
    Connection made;
    std::array<int, 2> pipe_fds{-1, -1};
    const int saved = dup(STDERR_FILENO);
    const bool capture = saved >= 0 && pipe2(pipe_fds.data(), O_CLOEXEC | O_NONBLOCK) == 0;
    if (capture) {
        std::fflush(stderr);
        dup2(pipe_fds[1], STDERR_FILENO);
    }
    made.connection.reset(xcb_connect(name, &made.screen));
    if (capture) {
        dup2(saved, STDERR_FILENO);
        close(pipe_fds[1]);
        std::array<char, 512> buffer{};
        for (ssize_t got = 0; (got = read(pipe_fds[0], buffer.data(), buffer.size())) > 0;) {
            made.refusal.append(buffer.data(), static_cast<std::size_t>(got));
        }
        close(pipe_fds[0]);
    }
    if (saved >= 0) {
        close(saved);
    }
    // Its first line, without the blank ones around it.
    const auto first = made.refusal.find_first_not_of(" \n");
    made.refusal = first == std::string::npos ? "" : made.refusal.substr(first);
    made.refusal = made.refusal.substr(0, made.refusal.find('\n'));
    return made;
}

// What the server answered the program's own connection, made before the library's: its
// error (0 when it let the program in), the screen asked for, and its refusal's reason.
struct Answer {
    int error = 0;
    int screen = 0;
    std::string refusal;
};
Answer first_answer;

// The library needs 5 descriptors beyond the three standard ones (the X connection, its
// own pipe, OpenGL's files): measured with Mesa's software OpenGL, where a limit of 8 runs
// and 7 does not. A driver may need more.
constexpr int descriptors_needed = 5;

// How many more descriptors the process can open now, up to descriptors_needed.
int free_descriptors()
{
    std::array<int, descriptors_needed> opened{};
    int count = 0;
    while (count < descriptors_needed) {
        const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            break;
        }
        opened.at(static_cast<std::size_t>(count++)) = fd;
    }
    for (int i = 0; i < count; ++i) {
        close(opened.at(static_cast<std::size_t>(i)));
    }
    return count;
}

}  // namespace

bool display_lets_in()
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        return true;
    }
    const Connection probe = connect_quietly(name);
    first_answer = {xcb_connection_has_error(probe.connection.get()), probe.screen, probe.refusal};
    return first_answer.error == 0;
}

// The library does not say why, so the process and the X server are asked what they offer.
std::string window_failure()
{
#ifdef HELLO_OPENGL
    const std::string needs = std::string{"the program needs OpenGL "} + HELLO_OPENGL + " or newer";
    // Built for OpenGL ES, the library reaches it through EGL, which needs no GLX.
    constexpr bool through_glx = !std::string_view{HELLO_OPENGL}.starts_with("ES ");
#else
    const std::string needs = "the program needs the OpenGL its raylib was built for";
    constexpr bool through_glx = true;
#endif
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        return "DISPLAY is unset or empty; run it on a graphical display";
    }
    // First, as asking the server below needs descriptors too.
    if (free_descriptors() < descriptors_needed) {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        return "the process may open only " + std::to_string(limit.rlim_cur) +
               " files at once (ulimit -n), too few for the X connection and OpenGL; raise the limit";
    }
    const std::string display = std::string{"\""} + name + "\"";
    if (first_answer.error == XCB_CONN_CLOSED_INVALID_SCREEN) {
        return "the X server of the display " + display + " has no screen " + std::to_string(first_answer.screen);
    }
    if (first_answer.error != 0) {
        if (!first_answer.refusal.empty()) {
            return "the X server of the display " + display + " refuses this user: " + first_answer.refusal +
                   "; check XAUTHORITY, or ask the display's owner to let you in (xhost)";
        }
        return "no X server answers on the display " + display;
    }
    // The server let the program in, and the library failed after: its OpenGL.
    const Connection server = connect_quietly(name);
    if (xcb_connection_has_error(server.connection.get()) != 0) {
        return "the X server of the display " + display + " went away while the window opened";
    }
    constexpr std::string_view glx_name = "GLX";
    const auto cookie =
        xcb_query_extension(server.connection.get(), static_cast<std::uint16_t>(glx_name.size()), glx_name.data());
    const std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> glx{
        xcb_query_extension_reply(server.connection.get(), cookie, nullptr), &std::free};
    if (through_glx && (glx == nullptr || glx->present == 0)) {
        return "the X display " + display + " offers no OpenGL (it has no GLX extension); " + needs;
    }
    return "the X display " + display + " gave no OpenGL context the library could use; " + needs;
}

}  // namespace diagnosis
