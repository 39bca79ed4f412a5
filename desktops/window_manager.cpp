// The window managers the tests run the program under; see window_manager.hpp.
#include "desktops/window_manager.hpp"

#include "harness/harness.hpp"
#include "harness/x_properties.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace harness {
namespace {

using std::chrono::milliseconds;

// A window manager the tests know, and how it behaves where they must allow for it.
struct KnownManager {
    std::string name;
    // Given, if empty, so that GCC's -Wmissing-field-initializers takes the table's entries.
    std::string command = {};                 // NOLINT(readability-redundant-member-init): when not its name
    std::vector<std::string> arguments = {};  // NOLINT(readability-redundant-member-init)
    bool needs_bus = false;                   // a session bus, for its settings
    bool has_panel = false;                   // shows a panel of its own, which the work area leaves out
    WindowManager::Closing closing = WindowManager::Closing::on_request;
    bool names_itself = true;  // on the root, as EWMH asks; twm knows no EWMH
    // Makes a window larger than the screen fullscreen, with no frame (jwm)
    bool fills_screen_with_large_windows = false;
    // Puts the frame's corner, not the client area, where the window was asked to be (enlightenment)
    bool frames_where_asked = false;
    // A service on that bus it starts, run here instead so that it ends with the test: one
    // the bus started would write its settings into the home as that is removed.
    std::string service = {};  // NOLINT(readability-redundant-member-init)
};

const std::vector<KnownManager>& known()
{
    static const std::vector<KnownManager> all{
        {.name = "openbox"},
        {.name = "twm", .closing = WindowManager::Closing::on_key, .names_itself = false},
        {.name = "fluxbox", .has_panel = true},
        {.name = "xfwm4", .needs_bus = true, .service = "org.xfce.Xfconf"},
        {.name = "metacity", .needs_bus = true},
        {.name = "marco", .needs_bus = true},
        {.name = "mutter", .arguments = {"--x11"}, .needs_bus = true},
        {.name = "icewm", .has_panel = true},
        {.name = "kwin_x11", .needs_bus = true},
        {.name = "jwm", .has_panel = true, .fills_screen_with_large_windows = true},
        // Its standard settings, which skip the questions of its first start.
        {.name = "enlightenment",
         .command = "enlightenment_start",
         .arguments = {"-profile", "standard"},
         .needs_bus = true,
         .closing = WindowManager::Closing::on_close_button,
         .frames_where_asked = true},
    };
    return all;
}

// The program a D-Bus session service's file says starts it.
std::string service_program(const std::string& service)
{
    std::ifstream in{"/usr/share/dbus-1/services/" + service + ".service"};
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("Exec=")) {
            const std::string command = line.substr(5);
            return command.substr(0, command.find(' '));
        }
    }
    throw WindowManagerUnavailable{"no program for the D-Bus service " + service + " (./test.sh installs it)"};
}

// The session bus's address, once the bus has said it.
std::string bus_address(Program& bus)
{
    if (!bus.wait_for_output(start_limit(),
                             [](const std::string& out) { return out.find('\n') != std::string::npos; })) {
        throw std::runtime_error{"the session bus did not start: " + bus.report()};
    }
    const std::string out = bus.out();
    return out.substr(0, out.find('\n'));
}

// The window's top-level ancestor: the root's child it lies in.
::Window top_level(Display* display, ::Window window, ::Window& root)
{
    for (;;) {
        const auto node = query_tree(display, window);
        if (!node) {
            return 0;
        }
        root = node->root;
        if (node->parent == node->root || node->parent == 0) {
            return window;
        }
        window = node->parent;
    }
}

// A property of 32-bit items, at most `count` of them; empty when it is not there.
std::vector<long> cardinals(Display* display, XWindow window, const char* name, std::size_t count)
{
    const auto said = read_property(display, window, atom(display, name), XA_CARDINAL, 32);
    std::vector<long> items;
    if (said) {
        items.resize(std::min(said->size() / sizeof(long), count));
        std::memcpy(items.data(), said->data(), items.size() * sizeof(long));
    }
    return items;
}

}  // namespace

const std::vector<std::string>& window_managers()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const KnownManager& manager : known()) {
            all.push_back(manager.name);
        }
        return all;
    }();
    return names;
}

bool WindowManager::close(const ClientWindow& window) const
{
    switch (closing_) {
    case Closing::on_request:
        window.close_through_manager();
        return true;
    case Closing::on_key:  // as .twmrc below says
        window.focus();
        window.tap(XK_F4);
        return true;
    case Closing::on_close_button:
        break;
    }
    // At the title bar's right end, its middle 12 pixels in from the frame's right edge in
    // enlightenment's default theme.
    Display* connection = display_.connection();
    const auto sides = frame_extents(connection, window.id());
    const auto size = window.size();
    int x = 0;
    int y = 0;
    ::Window child = 0;
    if (!sides || !size ||
        XTranslateCoordinates(connection, window.id(), DefaultRootWindow(connection), 0, 0, &x, &y, &child) == 0) {
        return false;
    }
    const int button_x = x + size->first + sides->right - 12;
    const int button_y = y - (sides->top / 2);
    if (button_x < 0 || button_x >= DisplayWidth(connection, DefaultScreen(connection)) || button_y < 0) {
        return false;
    }
    click(connection, button_x, button_y);
    return true;
}

WindowManager::WindowManager(const std::string& name, int width, int height, XServer server)
    : name_{name}, display_{width, height, {}, 24, server}, home_{"hello-raylib-" + name}
{
    const KnownManager* found = nullptr;
    for (const KnownManager& manager : known()) {
        found = manager.name == name ? &manager : found;
    }
    if (found == nullptr) {
        throw std::runtime_error{"no window manager \"" + name + "\" is known to the tests"};
    }
    closing_ = found->closing;
    fills_screen_with_large_windows_ = found->fills_screen_with_large_windows;
    frames_where_asked_ = found->frames_where_asked;
    const std::string command = found->command.empty() ? name : found->command;
    if (!on_path(command)) {
        throw WindowManagerUnavailable{name + " is not installed (./test.sh installs it)"};
    }
    // twm places a new window where the user clicks, holding the whole server meanwhile:
    // here it places it by itself, and closes the window under the pointer on F4.
    std::ofstream{home_.path() / ".twmrc"} << "RandomPlacement\n\"F4\" = : window : f.delete\n";
    // Its settings are the defaults, kept in memory, and no accessibility bus is started.
    ProgramOptions options{
        .display = display_.name(),
        .environment = {"HOME=" + home_.path().string(), "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1", "GTK_A11Y=none"},
        .unset = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"}};
    if (found->needs_bus) {
        ProgramOptions bus = options;
        bus.arguments = {"--session", "--nofork", "--print-address=1"};
        bus_ = std::make_unique<Program>("dbus-daemon", bus);
        options.environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_address(*bus_));
    }
    if (!found->service.empty()) {
        service_ = std::make_unique<Program>(service_program(found->service), options);
    }
    options.arguments = found->arguments;
    manager_ = std::make_unique<Program>(command, options);
    // Ready once it names itself on the root (a program's GLFW reads what it supports once,
    // at start) and a window of ours, mapped afresh, is framed: some name themselves before
    // they manage windows.
    Display* connection = display_.connection();
    if (found->names_itself && !wait_for_window_manager(connection, start_limit())) {
        throw WindowManagerUnavailable{name + " did not name itself on the root within " + in_seconds(start_limit()) +
                                       " on " + display_.name() + ": " + manager_->report()};
    }
    bool framed = false;
    for (const auto deadline = Clock::now() + start_limit();
         !framed && !manager_->ended() && Clock::now() < deadline;) {
        const ::Window probe = XCreateSimpleWindow(connection, DefaultRootWindow(connection), 0, 0, 10, 10, 0, 0, 0);
        XSelectInput(connection, probe, StructureNotifyMask);  // told when it is reparented
        XMapWindow(connection, probe);
        XSync(connection, False);
        const auto reparented = [&] { return ClientWindow{connection, probe}.frame().has_value(); };
        framed = wait_until(connection, milliseconds{500}, reparented);
        XDestroyWindow(connection, probe);
        XSync(connection, False);
    }
    if (!framed) {
        throw WindowManagerUnavailable{name + " framed no window within " + in_seconds(start_limit()) + " on " +
                                       display_.name() + ": " + manager_->report()};
    }
    // A window placed in the work area before the panel is in it, or before the current
    // desktop (whose work area counts) is named, would be placed as if there were no panel.
    const auto panel_in_place = [&] {
        return work_area(connection).height < DisplayHeight(connection, DefaultScreen(connection)) &&
               !cardinals(connection, DefaultRootWindow(connection), "_NET_CURRENT_DESKTOP", 1).empty();
    };
    if (found->has_panel && !wait_until(connection, start_limit(), panel_in_place)) {
        throw WindowManagerUnavailable{name + "'s panel took no room within " + in_seconds(start_limit()) + " on " +
                                       display_.name() + ": " + manager_->report()};
    }
}

WindowManager::~WindowManager()
{
    resume();  // a stopped process would wait out its SIGTERM
    // Those that write into the home end first, each waited for.
    manager_.reset();
    service_.reset();
    bus_.reset();
}

std::string WindowManager::report() { return manager_->report(); }

void WindowManager::stall()
{
    kill(manager_->pid(), SIGSTOP);
    stalled_ = true;
}

void WindowManager::resume()
{
    if (stalled_) {
        kill(manager_->pid(), SIGCONT);
        stalled_ = false;
    }
}

Area work_area(Display* display)
{
    const auto area = cardinals(display, DefaultRootWindow(display), "_NET_WORKAREA", 4);
    if (area.size() == 4) {
        return {.x = static_cast<int>(area[0]),
                .y = static_cast<int>(area[1]),
                .width = static_cast<int>(area[2]),
                .height = static_cast<int>(area[3])};
    }
    return {.x = 0, .y = 0, .width = DisplayWidth(display, 0), .height = DisplayHeight(display, 0)};
}

std::optional<FrameExtents> frame_extents(Display* display, XWindow window)
{
    if (!ClientWindow{display, window}.frame()) {
        return std::nullopt;
    }
    if (const auto said = cardinals(display, window, "_NET_FRAME_EXTENTS", 4); said.size() == 4) {
        return FrameExtents{.left = static_cast<int>(said[0]),
                            .right = static_cast<int>(said[1]),
                            .top = static_cast<int>(said[2]),
                            .bottom = static_cast<int>(said[3])};
    }
    ::Window root = 0;
    const ::Window frame = top_level(display, window, root);
    XWindowAttributes outer{};
    XWindowAttributes inner{};
    int x = 0;
    int y = 0;
    ::Window child = 0;
    if (frame == 0 || XGetWindowAttributes(display, frame, &outer) == 0 ||
        XGetWindowAttributes(display, window, &inner) == 0 ||
        XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child) == 0) {
        return std::nullopt;
    }
    const int outer_right = outer.x + outer.width + (2 * outer.border_width);
    const int outer_bottom = outer.y + outer.height + (2 * outer.border_width);
    return FrameExtents{.left = x - outer.x,
                        .right = outer_right - (x + inner.width),
                        .top = y - outer.y,
                        .bottom = outer_bottom - (y + inner.height)};
}

}  // namespace harness
