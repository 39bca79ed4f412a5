// The program on the desktops people use: under an X11 window manager that frames and
// focuses it, and on a Wayland compositor through Xwayland; and known to the desktop by
// the window class its desktop entry names.
#include "tests/e2e/desktops.hpp"
#include "tests/e2e/window_test.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace e2e;  // the end-to-end tests' shared helpers

// The value of `key` in the installed desktop entry's main group.
std::string desktop_entry(const std::string& key)
{
    std::ifstream in{HELLO_DESKTOP_ENTRY};
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(key + "=")) {
            return line.substr(key.size() + 1);
        }
    }
    return "";
}

// Waits until the window manager has given the window the focus, as it does a new window
// by itself: nothing is set behind its back.
bool focused_by_the_manager(harness::Display* display, const harness::ClientWindow& window)
{
    return harness::wait_until(display, start_limit, [&] { return window.is_focused(); });
}

// The program under openbox on an Xvfb, its window framed, focused and showing its first frame.
class UnderOpenbox : public WindowTest {
  protected:
    void SetUp() override { start(1024, 768); }

    // On a screen that does not hold the whole window, its frames cannot be read.
    void start(int width, int height, bool frames = true)
    {
        openbox_ = std::make_unique<harness::WindowManager>("openbox", width, height);
        start_program(openbox_->display());
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(focused_by_the_manager(openbox_->display().connection(), *window_))
            << "openbox never gave the window the focus";
        if (frames) {
            wait_for_first_frame();
        }
    }

    std::string surroundings() override { return openbox_ ? "openbox: " + openbox_->report() : ""; }

    std::unique_ptr<harness::WindowManager> openbox_;
};

TEST_F(UnderOpenbox, FramesTheWindowWhoseClientAreaIsExactly800x600WithTheSquare)
{
    const auto frame = window_->frame();
    ASSERT_TRUE(frame) << "the window is not framed";
    const auto [frame_width, frame_height] =
        harness::ClientWindow{openbox_->display().connection(), *frame}.size().value_or(std::pair{0, 0});
    EXPECT_GT(frame_height, expected::height) << "no title bar";
    EXPECT_GE(frame_width, expected::width);
    EXPECT_EQ(window_->size(), std::make_pair(expected::width, expected::height));
    const Square first = look();
    EXPECT_EQ(first.fault, "");
    EXPECT_TRUE(first.visible && first.x == expected::start_x && first.y == expected::start_y) << describe(first);
}

TEST_F(UnderOpenbox, EachKeyMovesTheSquareOnceTheManagerHasFocusedTheWindow) { expect_each_key_moves_the_square(); }

TEST_F(UnderOpenbox, ClosingThroughTheManagerEndsTheProgramWithStatusZero)
{
    window_->close_through_manager();
    expect_clean_exit(5 * slow, "the window manager was asked to close it");
    EXPECT_EQ(program_->err(), "");
}

TEST_F(UnderOpenbox, EscapeEndsTheProgramWithStatusZero)
{
    window_->tap(XK_Escape);
    expect_clean_exit(5 * slow, "Escape");
}

struct Screen {
    int width;
    int height;
};

void PrintTo(const Screen& s, std::ostream* os) { *os << s.width << "x" << s.height; }

// On screens 600 pixels tall or less (netbooks' 1024x600, small panels' 800x480) as on a
// taller one, the window opens with its title bar, and so its close button, on the screen.
class UnderOpenboxOn : public UnderOpenbox, public testing::WithParamInterface<Screen> {
  protected:
    void SetUp() override
    {
        start(GetParam().width, GetParam().height, GetParam().height >= 600 + 40);  // a frame's height, and more
    }
};

TEST_P(UnderOpenboxOn, TitleBarIsOnTheScreenAndItsCloseButtonEndsTheProgram)
{
    harness::Display* connection = openbox_->display().connection();
    const auto frame = window_->frame();
    ASSERT_TRUE(frame) << "the window is not framed";
    // Where the frame lies once the program has placed it: openbox maps it at a place of
    // its own first. The client area centred, as raylib does, where its frame then lies on
    // the screen; else, on that axis, the frame centred where it fits, else at the edge.
    const Screen screen = GetParam();
    std::pair<int, int> at{-1, -1};
    std::pair<int, int> client{-1, -1};
    std::pair<int, int> size{0, 0};
    std::pair<int, int> want{0, 0};
    const auto placed = [&] {
        at = position_on_screen(connection, *frame).value_or(at);
        client = position_on_screen(connection, window_->id()).value_or(client);
        size = harness::ClientWindow{connection, *frame}.size().value_or(size);
        const auto place = [](int screen_size, int client_size, int frame_size, int before_client) {
            const int centred = ((screen_size - client_size) / 2) - before_client;
            if (centred >= 0) {
                return centred;
            }
            return frame_size <= screen_size ? (screen_size - frame_size) / 2 : 0;
        };
        want = {place(screen.width, expected::width, size.first, client.first - at.first),
                place(screen.height, expected::height, size.second, client.second - at.second)};
        return std::abs(at.first - want.first) <= 1 && std::abs(at.second - want.second) <= 1;
    };
    EXPECT_TRUE(harness::wait_until(connection, start_limit, placed))
        << "the frame's top-left corner is at (" << at.first << ", " << at.second << "), not at (" << want.first << ", "
        << want.second << ") or one pixel from it";
    const int title = client.second - at.second;
    ASSERT_GT(title, 0) << "no title bar above the client area";
    // The close button, at the title bar's right end in openbox's default theme.
    const int close_x = at.first + size.first - 9;
    ASSERT_LT(close_x, screen.width) << "the close button is off the screen";
    click(connection, close_x, at.second + (title / 2));
    expect_clean_exit(5 * slow, "a click on the close button");
    EXPECT_EQ(program_->err(), "");
}

INSTANTIATE_TEST_SUITE_P(Screens, UnderOpenboxOn,
                         testing::Values(Screen{1024, 600}, Screen{800, 480}, Screen{1024, 768}), [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// Under each X11 window manager people run, on screens 600 pixels tall or less as on a
// taller one: the window framed where its frame lies on the screen (centred as raylib
// centres it, else with its frame centred where it fits, else at the screen's edge; or with
// its frame's corner there, where the manager puts the frame where the window was asked to
// be), so its title bar is there to take, or, where the manager makes a window larger than
// the screen fullscreen (jwm), as it chose; and the window manager's close ends the program
// with 0.
struct ManagedScreen {
    std::string manager;
    Screen screen;
    int run = 0;           // which run, where one runs ten times (KWin and icewm on the short screens)
    bool stalled = false;  // the manager stopped for a second as the program starts, as a starved one is
};

void PrintTo(const ManagedScreen& s, std::ostream* os)
{
    *os << s.manager << (s.stalled ? " stalled" : "") << " on " << s.screen.width << "x" << s.screen.height
        << (s.run > 0 ? ", again" : "");
}

class UnderEachWindowManager : public WindowTest, public testing::WithParamInterface<ManagedScreen> {
  protected:
    void SetUp() override
    {
        try {
            manager_ = std::make_unique<harness::WindowManager>(GetParam().manager, GetParam().screen.width,
                                                                GetParam().screen.height);
        } catch (const harness::WindowManagerUnavailable& error) {
            GTEST_SKIP() << error.what();
        }
        if (!GetParam().stalled) {
            start_program(manager_->display());
            return;
        }
        // The program maps its window and waits for the frame while the manager cannot answer.
        // Whether that wait is over when it runs again or not, the verdict is the same.
        manager_->stall();
        launch_program(manager_->display());
        std::this_thread::sleep_for(slow);
        manager_->resume();
        find_window(manager_->display().connection());
    }

    std::string surroundings() override { return manager_ ? manager_->name() + ": " + manager_->report() : ""; }

    // The manager's close ends the program with 0. enlightenment takes no click on a frame
    // until its own start is over (3.6 s after it started, here), nor on one it is still
    // bringing in (a quarter of a second after framing it), and says neither: its close
    // button is clicked again, each half of `slow`, until the program ends. Where that
    // button lies off the screen, the window is asked to close as the button asks it.
    void expect_the_managers_close_to_end_it()
    {
        const bool again = manager_->closing() == harness::WindowManager::Closing::on_close_button;
        for (const auto deadline = Clock::now() + start_limit;;) {
            if (!manager_->close(*window_)) {
                window_->request_close();
                break;
            }
            if (!again || program_->wait(slow / 2) || Clock::now() >= deadline) {
                break;
            }
        }
        expect_clean_exit(5 * slow, "the window manager closed it");
    }

    std::unique_ptr<harness::WindowManager> manager_;
};

TEST_P(UnderEachWindowManager, FrameLiesOnTheScreenAndTheManagersCloseEndsTheProgram)
{
    harness::Display* connection = manager_->display().connection();
    const harness::Area area = harness::work_area(connection);
    const auto place = [](int start, int size, int client_size, int before, int after) {
        const int centred = start + ((size - client_size) / 2);
        if (centred - before >= start) {
            return centred;
        }
        const int outer = before + client_size + after;
        return start + before + (outer <= size ? (size - outer) / 2 : 0);
    };
    std::pair<int, int> client{-1, -1};
    std::pair<int, int> want{0, 0};
    harness::FrameExtents sides;
    const auto placed = [&] {
        const auto extents = harness::frame_extents(connection, window_->id());
        const auto at = position_on_screen(connection, window_->id());
        if (!extents || !at) {
            return false;
        }
        sides = *extents;
        client = *at;
        // A frame still said as none is not there yet (enlightenment says none, then its own).
        if (sides.top == 0) {
            return false;
        }
        // One that puts the frame where the window was asked to be, and says the frame only
        // once it is shown, has it where the window alone was placed (enlightenment).
        if (manager_->frames_where_asked()) {
            want = {place(area.x, area.width, expected::width, 0, 0) + sides.left,
                    place(area.y, area.height, expected::height, 0, 0) + sides.top};
        } else {
            want = {place(area.x, area.width, expected::width, sides.left, sides.right),
                    place(area.y, area.height, expected::height, sides.top, sides.bottom)};
        }
        return std::abs(client.first - want.first) <= 1 && std::abs(client.second - want.second) <= 1;
    };
    // A window larger than the screen that the manager makes fullscreen (jwm) is left as it
    // chose: the whole screen, unframed, from its corner.
    const Screen screen = GetParam().screen;
    if (manager_->fills_screen_with_large_windows() &&
        (expected::width > screen.width || expected::height > screen.height)) {
        const auto filled = [&] {
            client = position_on_screen(connection, window_->id()).value_or(std::pair{-1, -1});
            return client == std::pair{0, 0} && window_->size() == std::pair{screen.width, screen.height};
        };
        EXPECT_TRUE(harness::wait_until(connection, start_limit, filled))
            << "the client area is at (" << client.first << ", " << client.second << "), not filling the "
            << screen.width << "x" << screen.height << " screen from its corner as " << manager_->name() << " chose";
        expect_the_managers_close_to_end_it();
        return;
    }
    EXPECT_TRUE(harness::wait_until(connection, start_limit, placed))
        << "the client area is at (" << client.first << ", " << client.second << ") in a frame of " << sides.left
        << " left, " << sides.top << " top, " << sides.right << " right, " << sides.bottom << " bottom; not at ("
        << want.first << ", " << want.second << ") or one pixel from it, in a work area of " << area.width << "x"
        << area.height << " at (" << area.x << ", " << area.y << ")";
    EXPECT_GT(sides.top, 0) << "no title bar above the client area";
    EXPECT_GE(client.second - sides.top, 0) << "the title bar lies above the screen";
    EXPECT_GE(client.first - sides.left, 0) << "the frame lies left of the screen";
    EXPECT_EQ(window_->size(), std::make_pair(expected::width, expected::height));
    expect_the_managers_close_to_end_it();
    EXPECT_EQ(program_->err(), "");
}

// Each manager on each screen, a narrow one among them; KWin and icewm on the short screens
// ten times, as where they put the frame there once varied from run to run (KWin's, read
// too early).
std::vector<ManagedScreen> managed_screens()
{
    std::vector<ManagedScreen> all;
    for (const std::string& manager : harness::window_managers()) {
        for (const Screen screen : {Screen{1024, 768}, Screen{1024, 600}, Screen{800, 480}}) {
            const bool again = (manager == "kwin_x11" || manager == "icewm") && screen.height <= 600;
            for (int run = 0; run < (again ? 10 : 1); ++run) {
                all.push_back({manager, screen, run});
            }
        }
        // Narrower than the window too (Breeze's frame has no side borders to keep on the
        // screen). And KWin starved, which it once took as leave to place the window.
        all.push_back({manager, Screen{640, 480}});
        if (manager == "kwin_x11") {
            for (const Screen screen : {Screen{1024, 600}, Screen{800, 480}}) {
                for (int run = 0; run < 3; ++run) {
                    all.push_back({.manager = manager, .screen = screen, .run = run, .stalled = true});
                }
            }
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Managers, UnderEachWindowManager, testing::ValuesIn(managed_screens()), [](const auto& info) {
    return info.param.manager + (info.param.stalled ? "_stalled_" : "_") + std::to_string(info.param.screen.width) +
           "x" + std::to_string(info.param.screen.height) +
           (info.param.run > 0 ? "_run_" + std::to_string(info.param.run) : "");
});

// On two monitors side by side, the right one primary, and no window manager: the window
// opens centred on the primary monitor, not on the one at the screen's origin. Xorg's dummy
// driver gives the second monitor whatever server the other tests run on.
class OnTwoMonitors : public WindowTest {
  protected:
    void SetUp() override
    {
        display_ = std::make_unique<harness::VirtualDisplay>(1024, 768, std::vector<std::string>{}, 24,
                                                             harness::XServer::xorg);
        primary_ = harness::add_primary_monitor_on_the_right(display_->connection());
        start_program(*display_);
    }

    std::unique_ptr<harness::VirtualDisplay> display_;
    harness::Area primary_;
};

TEST_F(OnTwoMonitors, WindowOpensCentredOnThePrimaryOne)
{
    const std::pair<int, int> want{primary_.x + ((primary_.width - expected::width) / 2),
                                   primary_.y + ((primary_.height - expected::height) / 2)};
    std::optional<std::pair<int, int>> at;
    EXPECT_TRUE(harness::wait_until(display_->connection(), start_limit,
                                    [&] {
                                        at = position_on_screen(display_->connection(), window_->id());
                                        return at == want;
                                    }))
        << "the window is at (" << (at ? at->first : -1) << ", " << (at ? at->second : -1) << "), not at ("
        << want.first << ", " << want.second << "), centred on the primary monitor at (" << primary_.x << ", "
        << primary_.y << ")";
    wait_for_first_frame();
}

// Under icewm, the right monitor made primary while icewm runs: the window opens on the
// primary monitor with its whole frame there, where icewm put a window it took as placed by
// itself across the two.
class UnderIcewmOnTwoMonitors : public WindowTest {
  protected:
    void SetUp() override
    {
        try {
            icewm_ = std::make_unique<harness::WindowManager>("icewm", 1024, 768, harness::XServer::xorg);
        } catch (const harness::WindowManagerUnavailable& error) {
            GTEST_SKIP() << error.what();
        }
        primary_ = harness::add_primary_monitor_on_the_right(icewm_->display().connection());
        start_program(icewm_->display());
    }

    std::string surroundings() override { return icewm_ ? "icewm: " + icewm_->report() : ""; }

    std::unique_ptr<harness::WindowManager> icewm_;
    harness::Area primary_;
};

TEST_F(UnderIcewmOnTwoMonitors, WindowOpensWithItsFrameOnThePrimaryMonitor)
{
    harness::Display* connection = icewm_->display().connection();
    std::pair<int, int> client{-1, -1};
    harness::FrameExtents sides;
    const auto on_primary = [&] {
        const auto extents = harness::frame_extents(connection, window_->id());
        const auto at = position_on_screen(connection, window_->id());
        if (!extents || !at || extents->top == 0) {
            return false;
        }
        sides = *extents;
        client = *at;
        return client.first - sides.left >= primary_.x &&
               client.first + expected::width + sides.right <= primary_.x + primary_.width &&
               client.second - sides.top >= primary_.y;
    };
    EXPECT_TRUE(harness::wait_until(connection, start_limit, on_primary))
        << "the client area is at (" << client.first << ", " << client.second << ") in a frame of " << sides.left
        << " left, " << sides.top << " top, " << sides.right << " right; the primary monitor is " << primary_.width
        << "x" << primary_.height << " at (" << primary_.x << ", " << primary_.y << ")";
    wait_for_first_frame();
}

// A taskbar ties a window to its launcher, and so to its name and icon, by this class.
TEST_F(UnderOpenbox, WindowClassIsTheOneTheDesktopEntryNames)
{
    const std::string named = desktop_entry("StartupWMClass");
    EXPECT_NE(named, "") << "the desktop entry names no StartupWMClass";
    EXPECT_EQ(window_->wm_class().second, named);
}

// With a compositing manager on a screen of 30 bits (deep colour), 16 or 24, the window is
// opaque: the screen shows exactly the square on black where the window lies, though the
// compositor's desktop beneath is grey.
class UnderACompositor : public WindowTest, public testing::WithParamInterface<int> {
  protected:
    void SetUp() override
    {
        compositor_ = std::make_unique<Compositor>(GetParam());
        start_program(compositor_->display());
        if (HasFatalFailure()) {
            return;
        }
        window_->focus();
        wait_for_first_frame();
    }

    std::string surroundings() override { return compositor_ ? "xcompmgr: " + compositor_->report() : ""; }

    std::unique_ptr<Compositor> compositor_;
};

TEST_P(UnderACompositor, ScreenShowsTheWindowOpaqueWithTheSquareOnBlack)
{
    harness::Display* connection = compositor_->display().connection();
    const auto at = position_on_screen(connection, window_->id());
    ASSERT_TRUE(at) << "the window went away";
    expected_frame_ = expected::picture_with_square(expected::width, expected::height, expected::start_x,
                                                    expected::start_y, expected::square);
    // The window's area of the screen, once the compositor has drawn it as it should be.
    std::optional<harness::Image> screen;
    const auto shown = [&] {
        screen = compositor_->screen();
        if (!screen) {
            return false;
        }
        last_frame_ = {.width = expected::width, .height = expected::height, .pixels = {}};
        for (int row = 0; row < expected::height; ++row) {
            for (int column = 0; column < expected::width; ++column) {
                last_frame_.pixels.push_back(screen->at(at->first + column, at->second + row));
            }
        }
        return !harness::difference(last_frame_, expected_frame_);
    };
    EXPECT_TRUE(harness::wait_until(connection, start_limit, shown))
        << harness::difference(last_frame_, expected_frame_, "the square at the centre on black").value_or("");
    ASSERT_TRUE(screen) << "the screen could not be read";
    EXPECT_NE(screen->at(0, 0), harness::black) << "the desktop beneath is black: a see-through window would not show";
}

// Named OnEachOpenGL, as the window's visual is chosen by GLX or EGL: run on each OpenGL path.
INSTANTIATE_TEST_SUITE_P(OnEachOpenGL, UnderACompositor, testing::Values(30, 16, 24),
                         [](const auto& info) { return std::to_string(info.param) + "_bits"; });

// The program on sway through Xwayland, as its own user would run it there, its window
// focused by the compositor and showing its first frame.
class OnSway : public WindowTest {
  protected:
    void SetUp() override { start(Sway::Output{}); }

    void start(Sway::Output output)
    {
        sway_ = std::make_unique<Sway>(output);
        harness::ProgramOptions options = sway_->client_options();
        options.wrapper = wrapper();
        program_ = std::make_unique<harness::Program>(sway_->reachable(program_path()), options);
        find_window(sway_->connection());
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(focused_by_the_manager(sway_->connection(), *window_)) << "sway never gave the window the focus";
        wait_for_first_frame();
        if (HasFatalFailure()) {
            return;
        }
        // Each change of the window is an X event; sway's tree may follow it a moment later.
        harness::wait_until(sway_->connection(), start_limit,
                            [&] { return (tree_ = sway_->find(std::string{expected::title})).has_value(); });
        ASSERT_TRUE(tree_) << "no window titled \"" << expected::title << "\" in sway's tree";
    }

    std::string surroundings() override { return sway_ ? "sway: " + sway_->report() : ""; }

    // The window's area on the screen, through the compositor, where its tree has it now: sway
    // lays a new window out over its first frames (its title bar, under sway 1.10).
    harness::Image screenshot()
    {
        if (auto now = sway_->find(std::string{expected::title})) {
            tree_ = std::move(now);
        }
        return sway_->screenshot(tree_->x, tree_->y, tree_->width, tree_->height);
    }

    // Where the compositor shows the square once it shows it where it rests in the window
    // (`resting`), or at the time limit: sway draws a frame a moment after the window
    // presents it, later under load.
    Square shown_at_rest(Square& resting)
    {
        resting = settle();
        const auto deadline = Clock::now() + frame_limit;
        for (;;) {
            last_frame_ = screenshot();
            Square shown = expected::find_square(last_frame_);
            if ((shown.visible && shown.x == resting.x && shown.y == resting.y) || Clock::now() >= deadline) {
                return shown;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds{20});
        }
    }

    std::unique_ptr<Sway> sway_;
    std::optional<TreeWindow> tree_;
};

TEST_F(OnSway, WindowIsAnXwaylandWindowOf800x600InTheCompositorsTree)
{
    EXPECT_EQ(tree_->shell, "xwayland");
    EXPECT_EQ(tree_->width, expected::width);
    EXPECT_EQ(tree_->height, expected::height);
    EXPECT_EQ(tree_->x_class, desktop_entry("StartupWMClass"));
}

TEST_F(OnSway, ScreenshotsThroughTheCompositorShowTheSquareWhereItIs)
{
    Square resting{};
    const Square first = shown_at_rest(resting);
    EXPECT_EQ(first.fault, "");
    EXPECT_TRUE(first.visible && first.x == expected::start_x && first.y == expected::start_y) << describe(first);

    const Square moved = hold_until_moved({XK_d});
    const Square shown = shown_at_rest(resting);
    EXPECT_GE(resting.x, moved.x) << "the square went back: " << describe(resting);
    EXPECT_EQ(shown.fault, "");
    EXPECT_TRUE(shown.visible && shown.x == resting.x && shown.y == resting.y)
        << "the compositor shows " << describe(shown) << ", the window holds " << describe(resting);
}

// Keys held through XTest on the program's Xwayland: a real keyboard's key codes, which
// a compositor's virtual keyboard does not keep.
TEST_F(OnSway, EachKeyMovesTheSquare) { expect_each_key_moves_the_square(); }

TEST_F(OnSway, ClosingThroughTheCompositorEndsTheProgramWithStatusZero)
{
    sway_->message({"[title=\"" + std::string{expected::title} + "\"] kill"});
    expect_clean_exit(5 * slow, "sway was asked to close it");
    EXPECT_EQ(program_->err(), "");
}

// On an output scaled by 2: the window keeps its size in logical pixels, and the screen
// shows each of them as 2 by 2.
class OnScaledSway : public OnSway {
  protected:
    void SetUp() override { start(Sway::Output{.width = 2560, .height = 1600, .scale = 2}); }
};

TEST_F(OnScaledSway, WindowKeeps800x600LogicalPixelsAndTheSquareIsDrawnAt200x200)
{
    EXPECT_EQ(tree_->width, expected::width);
    EXPECT_EQ(tree_->height, expected::height);
    // Once the compositor shows the window's first frames, at the time limit at the latest:
    // sway draws a frame a moment after the window presents it, later under load.
    const auto at_the_start = [](const Square& s) {
        return s.fault.empty() && s.visible && s.x == 2 * expected::start_x && s.y == 2 * expected::start_y;
    };
    Square shown{};
    for (const auto deadline = Clock::now() + frame_limit;;) {
        last_frame_ = screenshot();
        shown = expected::find_square(last_frame_, 2 * expected::square);
        if (at_the_start(shown) || Clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{20});
    }
    EXPECT_EQ(last_frame_.width, 2 * expected::width);
    EXPECT_EQ(last_frame_.height, 2 * expected::height);
    EXPECT_EQ(shown.fault, "");
    EXPECT_TRUE(shown.visible && shown.x == 2 * expected::start_x && shown.y == 2 * expected::start_y)
        << describe(shown);
}

}  // namespace
