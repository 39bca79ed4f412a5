// sway and its Xwayland; see sway.hpp.
#include "desktops/sway.hpp"

#include <X11/Xlib.h>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace harness {
namespace {

namespace fs = std::filesystem;

// The first entry of `dir` whose name starts with `prefix` and does not end in ".lock".
std::optional<fs::path> entry_starting(const fs::path& dir, const std::string& prefix)
{
    // A directory that cannot be opened sets the error code and yields an end iterator, so the
    // loop is skipped and the caller gets nullopt. If several entries match, the directory's own
    // unspecified order decides which one wins.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator{dir, error}) {
        const std::string name = entry.path().filename().string();
        // A Wayland socket such as wayland-1 has a wayland-1.lock beside it, which shares the
        // prefix but cannot be connected to.
        if (name.starts_with(prefix) && !name.ends_with(".lock")) {
            return entry.path();
        }
    }
    return std::nullopt;
}

// Runs a tool to its end: its standard output; throws when it fails.
std::string run(const std::string& tool, const ProgramOptions& options)
{
    Program program{tool, options};
    const auto ending = program.wait(start_limit());
    // Running past the limit, dying by a signal and a nonzero exit code all count as failure, so
    // callers never parse partial output.
    if (!ending || !ending->exited || ending->code != 0) {
        throw std::runtime_error{tool + " failed: " + program.report()};
    }
    return program.out();
}

// A binary PPM (P6, 8 bits a channel), as grim writes it.
Image read_ppm(const std::string& data)
{
    std::istringstream in{data};
    std::string magic;
    int max = 0;
    Image image;
    in >> magic >> image.width >> image.height >> max;
    in.get();  // the one whitespace before the pixels
    const auto start = static_cast<std::size_t>(in.tellg());
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    // The stream is tested first: after a failed read tellg gives -1, and `start` is then
    // meaningless. A 2x2 image with the header "P6\n2 2\n255\n" starts at byte 11 and needs 11 + 3
    // * 4 = 23 bytes; extra bytes at the end are ignored.
    if (!in || magic != "P6" || max != 255 || image.width <= 0 || image.height <= 0 ||
        data.size() < start + (3 * count)) {
        throw std::runtime_error{"not a whole 8-bit binary PPM"};
    }
    image.pixels.reserve(count);
    for (std::size_t at = start; at < start + (3 * count); at += 3) {
        image.pixels.push_back({static_cast<std::uint8_t>(data[at]), static_cast<std::uint8_t>(data[at + 1]),
                                static_cast<std::uint8_t>(data[at + 2])});
    }
    return image;
}

// A user's name and ids from the user database, looked up by name or, with no name, as
// this process's own.
std::optional<std::pair<std::string, User>> look_up_user(const char* name)
{
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    const int error = name != nullptr ? getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found)
                                      : getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
    // A user that does not exist is not an error to these calls: they return 0 and leave `found`
    // null, so both are tested.
    if (error != 0 || found == nullptr) {
        return std::nullopt;
    }
    // The entry's strings point into `buffer`, so the name has to be copied out before this
    // function returns.
    return std::pair{std::string{entry.pw_name}, User{.uid = entry.pw_uid, .gid = entry.pw_gid}};
}

// Searches depth first, a node before its children, and returns the first exact title match; later
// windows with the same title are not seen.
std::optional<TreeWindow> find_in(const nlohmann::json& node, const std::string& title)
{
    // Nodes without a title can carry a null name, hence the type test before the comparison.
    if (node.value("name", nlohmann::json{}).is_string() && node["name"] == title && node.contains("window_rect")) {
        const auto& rect = node["rect"];
        const auto& inner = node["window_rect"];
        // Only X11 windows have these properties; for a native Wayland window the class and
        // instance come out empty.
        const auto properties = node.value("window_properties", nlohmann::json::object());
        // window_rect is relative to the node's rect, so the two are added: a rect at x 100 with
        // an inner x of 2 puts the content at 102. The size is the content's alone, without
        // borders.
        return TreeWindow{.shell = node.value("shell", ""),
                          .title = title,
                          .x_class = properties.value("class", ""),
                          .x_instance = properties.value("instance", ""),
                          .x = rect["x"].get<int>() + inner["x"].get<int>(),
                          .y = rect["y"].get<int>() + inner["y"].get<int>(),
                          .width = inner["width"].get<int>(),
                          .height = inner["height"].get<int>()};
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const auto& child : node.value(children, nlohmann::json::array())) {
            if (auto found = find_in(child, title)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// Settles the user first, since the directory, its ownership and the process all depend on it,
// then writes the configuration, starts sway, waits for the file naming the X display and connects
// to it.
Sway::Sway(Output output)
{
    const auto me = look_up_user(nullptr);
    if (!me) {
        throw std::runtime_error{"this process's user has no name"};
    }
    const std::string& my_name = me->first;
    if (geteuid() == 0) {
        const auto nobody = look_up_user("nobody");
        if (!nobody) {
            throw std::runtime_error{"sway will not run as root, and there is no user \"nobody\" to run it as"};
        }
        // From here on, a set user_ means that this process is root and the compositor is not; an
        // empty one means that both run as the same user.
        user_ = nobody->second;
    }
    dir_ = std::make_unique<TemporaryDirectory>("hello-raylib-sway", user_);
    const fs::path runtime = dir_->path() / "run";  // XDG_RUNTIME_DIR: the user's own, mode 0700
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    if (user_ && chown(runtime.c_str(), user_->uid, user_->gid) != 0) {
        throw std::runtime_error{"cannot give " + runtime.string() + " to the compositor's user"};
    }
    // Once Xwayland is up: let this process in (it may be another user), then say where.
    const fs::path config = dir_->path() / "config";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // sway reads it. The display name is written under another name and then renamed, so the file
    // waited for below is never seen half written; if xhost fails, it never appears.
    std::ofstream{config} << "xwayland enable\n"
                          << "output * resolution " << output.width << "x" << output.height << " scale " << output.scale
                          << "\n"
                          << "exec sh -c 'xhost +si:localuser:" << my_name
                          << " >/dev/null && echo \"$DISPLAY\" >\"$XDG_RUNTIME_DIR/x-display.new\" && "
                             "mv \"$XDG_RUNTIME_DIR/x-display.new\" \"$XDG_RUNTIME_DIR/x-display\"'\n";
    // The headless backend and the pixman renderer need neither a screen nor a GPU.
    compositor_ = std::make_unique<Program>(
        "sway",
        ProgramOptions{.arguments = {"-c", config.string()},
                       .environment = {"XDG_RUNTIME_DIR=" + runtime.string(), "HOME=" + dir_->path().string(),
                                       "WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"},
                       .unset = {"WAYLAND_DISPLAY", "SWAYSOCK", "XDG_CONFIG_HOME"},
                       .user = user_});
    const fs::path ready = runtime / "x-display";
    const auto started = [&] { return fs::exists(ready); };
    if (!wait_for_files(runtime, start_limit(), started, compositor_->pid())) {
        throw std::runtime_error{"sway with Xwayland did not start: " + compositor_->report()};
    }
    // Extraction stops at whitespace, which drops the newline that echo wrote.
    std::istringstream{read_whole(ready)} >> x_display_;
    connection_ = connect(x_display_);
}

Sway::~Sway()
{
    // Our connection first: Xlib ends the process when a connection breaks.
    if (connection_ != nullptr) {
        XCloseDisplay(connection_);
    }
}

ProgramOptions Sway::client_options() const
{
    // With the XDG variables unset, programs fall back to directories under HOME, which is the
    // temporary one, so the real user's settings are neither read nor changed.
    return {.display = x_display_,
            .environment = {"XDG_RUNTIME_DIR=" + (dir_->path() / "run").string(), "HOME=" + dir_->path().string()},
            .unset = {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"},
            .user = user_};
}

// The compositor's user may be unable to enter the directory of the original, so it gets a copy
// that all may read and run. The copy keeps only the file name: a second path with the same name
// overwrites the first.
fs::path Sway::reachable(const fs::path& path)
{
    if (!user_) {
        return path;
    }
    fs::path copy = dir_->path() / path.filename();
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return copy;
}

std::string Sway::message(const std::vector<std::string>& arguments)
{
    const auto socket = entry_starting(dir_->path() / "run", "sway-ipc.");
    if (!socket) {
        throw std::runtime_error{"sway has no IPC socket: " + compositor_->report()};
    }
    // No user is given, so swaymsg runs as this process's user, who is either the socket's owner
    // or root.
    return run("swaymsg", {.arguments = arguments, .environment = {"SWAYSOCK=" + socket->string()}});
}

std::optional<TreeWindow> Sway::find(const std::string& title)
{
    // The tree is fetched anew on each call, so a window that is not open yet gives nullopt now
    // and may be found later.
    return find_in(nlohmann::json::parse(message({"-t", "get_tree"})), title);
}

Image Sway::screenshot(int x, int y, int width, int height)
{
    const fs::path runtime = dir_->path() / "run";
    const auto socket = entry_starting(runtime, "wayland-");
    if (!socket) {
        throw std::runtime_error{"sway has no Wayland socket: " + compositor_->report()};
    }
    // grim takes the region as "x,y WxH", for example "10,20 300x200".
    const std::string geometry =
        std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" + std::to_string(height);
    // The final "-" sends the image to standard output, which run returns. The display is given as
    // a bare socket name, which clients resolve against XDG_RUNTIME_DIR, so both variables are
    // needed.
    return read_ppm(run("grim", {.arguments = {"-t", "ppm", "-g", geometry, "-"},
                                 .environment = {"XDG_RUNTIME_DIR=" + runtime.string(),
                                                 "WAYLAND_DISPLAY=" + socket->filename().string()}}));
}

std::string Sway::report() { return compositor_->report(); }

}  // namespace harness
