// sway, the Wayland compositor, with its Xwayland, on a headless output of its own: the
// one desktop the tests run that is not X11's.
//   Sway sway{Sway::Output{.width = 2560, .height = 1600, .scale = 2}};
//   Program program{sway.reachable(path), sway.client_options()}; sway.find("Hello, raylib");
#pragma once

#include "harness/harness.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harness {

// What the compositor's tree says of a window.
struct TreeWindow {
    std::string shell;  // "xwayland" for an X11 window
    std::string title;
    std::string x_class;
    std::string x_instance;
    int x = 0;  // the window's own area, in the compositor's logical pixels
    int y = 0;
    int width = 0;
    int height = 0;
};

// sway on a headless output of its own, software rendering, no input devices, Xwayland on.
// sway refuses to run as root, so as root it runs as the user "nobody"; the X server it
// starts then lets this process in too.
class Sway {
  public:
    struct Output {
        int width = 1280;
        int height = 1024;
        int scale = 1;
    };
    explicit Sway(Output output);
    ~Sway();
    Sway(const Sway&) = delete;
    Sway& operator=(const Sway&) = delete;
    Sway(Sway&&) = delete;
    Sway& operator=(Sway&&) = delete;

    [[nodiscard]] const std::string& x_display() const { return x_display_; }  // Xwayland's, such as ":1"
    [[nodiscard]] Display* connection() const { return connection_; }
    // Who the session's own programs run as: nothing when that is this process's user.
    [[nodiscard]] const std::optional<User>& user() const { return user_; }
    // How the session's own programs run: as its user, on its X display, with its runtime
    // directory and a home of that user's own.
    [[nodiscard]] ProgramOptions client_options() const;
    // The program at `path`, where the session's user can run it: when that user is another
    // one, a copy in the session's own directory (a checkout may lie where only its owner
    // can reach, such as /root).
    std::filesystem::path reachable(const std::filesystem::path& path);
    // What `swaymsg` prints for these arguments; throws when it fails.
    std::string message(const std::vector<std::string>& arguments);
    // The window with this title in the compositor's tree, if it is there.
    std::optional<TreeWindow> find(const std::string& title);
    // The screen's pixels in that rectangle of logical pixels (grim), at the output's scale.
    Image screenshot(int x, int y, int width, int height);
    // "running" or how it ended, and its standard error.
    std::string report();

  private:
    std::optional<User> user_;
    std::unique_ptr<TemporaryDirectory> dir_;
    std::unique_ptr<Program> compositor_;
    std::string x_display_;
    Display* connection_ = nullptr;
};

}  // namespace harness
