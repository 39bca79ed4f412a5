// The display asked, and why a window could not be opened; see display.hpp.
#include "start/display.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <xcb/xcb.h>

namespace start {

namespace {

// Made with standard error caught: libxcb writes a refusal's reason there.
Connection connect_quietly(const char* name)
{
    Connection made;
    made.connection = {nullptr, &xcb_disconnect};
    std::array<int, 2> pipe_fds{-1, -1};
    const int saved = dup(STDERR_FILENO);
    const bool capture = saved >= 0 && pipe2(pipe_fds.data(), O_CLOEXEC | O_NONBLOCK) == 0;
    if (capture) {
        std::fflush(stderr);
        dup2(pipe_fds[1], STDERR_FILENO);
    }
    made.connection.reset(xcb_connect(name, &made.screen));
    made.error = xcb_connection_has_error(made.connection.get());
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

// The library needs 5 descriptors beyond the three standard ones and the program's own
// connection (its X connection, its own pipe, OpenGL's files): measured with Mesa's
// software OpenGL, where a limit of 9 runs and 8 does not. A driver may need more.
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

// Whether the server still answers on this connection: one round trip.
bool answers(const Connection& made)
{
    if (made.error != 0) {
        return false;
    }
    const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply{
        xcb_get_input_focus_reply(made.connection.get(), xcb_get_input_focus(made.connection.get()), nullptr),
        &std::free};
    return reply != nullptr;
}

// The OpenGL driver is loaded only as the window opens: Mesa's software one maps 140 MB of
// code (itself and LLVM). Where the process cannot map this much now, the driver could not
// load. Measured with it: under a limit of up to 210 MB the library fails and says so;
// above that, up to about 2 GB, the driver itself crashes, in a bare GLX program too.
constexpr std::size_t memory_needed = std::size_t{256} << 20U;

bool memory_to_spare()
{
    // An anonymous mapping takes no file: its descriptor is -1, as mmap(2) asks; and munmap()
    // takes the mapping as it was given, not a pointer to const.
    constexpr int anonymous = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    // cppcheck-suppress[invalidFunctionArg,constVariablePointer]
    void* const mapped = mmap(nullptr, memory_needed, PROT_READ | PROT_WRITE, anonymous, -1, 0);
    if (mapped == MAP_FAILED || mapped == nullptr) {
        return false;
    }
    munmap(mapped, memory_needed);
    return true;
}

std::string memory_shortage()
{
    const auto limited = [](int resource, const char* option) -> std::string {
        rlimit limit{};
        if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
            return "";
        }
        return "the process may use only " + std::to_string(limit.rlim_cur >> 20U) + " MB of memory (ulimit " + option +
               "), too little for the library and its OpenGL driver; raise the limit";
    };
    for (const std::string& said : {limited(RLIMIT_AS, "-v"), limited(RLIMIT_DATA, "-d")}) {
        if (!said.empty()) {
            return said;
        }
    }
    return "the system could not give the process the memory the library and its OpenGL driver need";
}

}  // namespace

std::string display_named()
{
    const char* name = std::getenv("DISPLAY");
    return name == nullptr ? "" : name;
}

DisplayAnswer::DisplayAnswer(std::string name) : name_{std::move(name)}
{
    if (name_.empty()) {
        return;
    }
    held_ = connect_quietly(name_.c_str());
    // A connection made just as another program left the server last is closed, without a
    // word, by the reset that follows; one made again lands after it.
    if (held_.error == XCB_CONN_ERROR && held_.refusal.empty()) {
        held_ = connect_quietly(name_.c_str());
    }
}

// The library does not say why, so the process and the X server are asked what they offer.
std::string DisplayAnswer::why_no_window() const
{
#ifdef HELLO_OPENGL
    const std::string needs = std::string{"the program needs OpenGL "} + HELLO_OPENGL + " or newer";
    // Built for OpenGL ES, the library reaches it through EGL, which needs no GLX.
    constexpr bool through_glx = !std::string_view{HELLO_OPENGL}.starts_with("ES ");
#else
    const std::string needs = "the program needs the OpenGL its raylib was built for";
    constexpr bool through_glx = true;
#endif
    if (name_.empty()) {
        return "DISPLAY is unset or empty; run it on a graphical display";
    }
    // First, as asking the server below needs descriptors too.
    if (free_descriptors() < descriptors_needed) {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        return "the process may open only " + std::to_string(limit.rlim_cur) +
               " files at once (ulimit -n), too few for the X connection and OpenGL; raise the limit";
    }
    const std::string display = "\"" + name_ + "\"";
    if (held_.error == XCB_CONN_CLOSED_MEM_INSUFFICIENT) {
        return memory_shortage();
    }
    if (held_.error == XCB_CONN_CLOSED_INVALID_SCREEN) {
        return "the X server of the display " + display + " has no screen " + std::to_string(held_.screen);
    }
    if (held_.error != 0) {
        if (!held_.refusal.empty()) {
            return "the X server of the display " + display + " refuses this user: " + held_.refusal +
                   "; check XAUTHORITY, or ask the display's owner to let you in (xhost)";
        }
        return "no X server answers on the display " + display;
    }
    // The server let the program in, and the library failed after. Asked again while the
    // first connection is held, so that the server cannot reset in between.
    if (!answers(held_)) {
        return "the X server of the display " + display + " went away or reset while the window opened";
    }
    if (!memory_to_spare()) {
        return memory_shortage();
    }
    const Connection server = connect_quietly(name_.c_str());
    if (server.error != 0 && !server.refusal.empty()) {
        return "the X server of the display " + display +
               " let the program in once, then refused the library: " + server.refusal;
    }
    if (!answers(server)) {
        return "the X server of the display " + display + " went away or reset while the window opened";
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

}  // namespace start
