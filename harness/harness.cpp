// The end-to-end harness; see harness.hpp.
#include "harness.hpp"

#include "x_server.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <initializer_list>
#include <memory>
#include <png.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>
#include <vector>

using std::chrono::milliseconds;
using std::chrono::seconds;

namespace harness {
namespace {

namespace fs = std::filesystem;

// An X error (a window that went away, a grab of an unmapped window) must not end the
// test process, as Xlib's default handler would.
int ignore_x_error(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

// A connection that broke (the X server died) ends this process, as Xlib insists; the
// programs' temporary directories go first, and the output written so far is kept.
int connection_lost(Display* display)
{
    remove_temporary_directories();
    // _exit() runs no exit handlers and flushes no stdio buffers, so output still held for stdout
    // would be lost without this flush.
    std::fflush(stdout);
    std::fprintf(stderr, "error: the X server %s went away\n", DisplayString(display));
    _exit(1);
}

// The last `count` lines written to the file open as `fd`, on one line.
std::string last_lines(int fd, std::size_t count)
{
    std::string text;
    std::array<char, 4096> buffer{};
    for (off_t at = 0;;) {
        // pread() takes its own position, so the read starts at the top of the file wherever
        // writers have left the shared offset, and does not move it. A negative fd makes it fail
        // at once, which ends in the "(nothing" answer below.
        const ssize_t got = pread(fd, buffer.data(), buffer.size(), at);
        if (got <= 0) {
            break;
        }
        text.append(buffer.data(), static_cast<std::size_t>(got));
        at += got;
    }
    std::vector<std::string> lines;
    std::istringstream in{text};
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    if (lines.empty()) {
        return "(nothing; is the xvfb package installed?)";
    }
    std::string last;
    // With 8 lines and a count of 5 this starts at index 3; with 3 lines it starts at 0. The
    // comparison comes first because the unsigned subtraction would wrap round.
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
        last += (last.empty() ? "" : " | ") + lines[i];
    }
    return last;
}

// False makes the server create an atom it does not know yet, so a name nobody has used so far
// still gives a usable atom.
Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

// A property's value when it has this type and format (8 or 32), read whole: its items
// as Xlib hands them over (32-bit items as longs); nothing when it has not.
std::optional<std::vector<unsigned char>> read_property(Display* display, ::Window window, Atom property, Atom type,
                                                        int format)
{
    Atom actual = None;
    int actual_format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<std::vector<unsigned char>> value;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual, &actual_format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        // When the property exists with another type, the call still succeeds and reports the
        // actual type with no items, so success alone does not prove a match. The data is freed in
        // either case.
        if (actual == type && actual_format == format) {
            // Xlib stores each 32-bit item in a long, so where a long has 8 bytes a single window
            // id takes up 8 bytes here, not 4.
            const std::size_t item = format == 8 ? 1 : sizeof(long);
            value.emplace(data, data + (count * item));
        }
        XFree(data);
    }
    return value;
}

std::string text_property(Display* display, ::Window window, Atom property, Atom type)
{
    // A missing property, one of another type and an empty one all come out as the empty string;
    // callers cannot tell them apart.
    const auto text = read_property(display, window, property, type, 8);
    return text ? std::string{text->begin(), text->end()} : std::string{};
}

// A client message of 32-bit items about `about`, sent to `to` for those who listen with `mask`.
void send_message(Display* display, ::Window to, ::Window about, const char* type, long mask,
                  std::initializer_list<long> items)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = about;
    event.xclient.message_type = atom(display, type);
    event.xclient.format = 32;
    // A client message has room for five longs. Further items are dropped, and those not given
    // stay zero from the initialisation of `event`.
    std::copy_n(items.begin(), std::min(items.size(), std::size(event.xclient.data.l)),
                std::begin(event.xclient.data.l));
    // With an empty mask the server delivers the event to the client that created `to`; otherwise
    // it goes to the clients that selected one of the mask's events on `to`.
    XSendEvent(display, to, False, mask, &event);
    XSync(display, False);
}

// A property holding one window id, such as _NET_ACTIVE_WINDOW.
std::optional<::Window> window_property(Display* display, ::Window window, const char* name)
{
    const auto items = read_property(display, window, atom(display, name), XA_WINDOW, 32);
    // Exactly one id is accepted: an empty property or a list of windows counts as no answer, and
    // the copy below cannot read past the data.
    if (!items || items->size() != sizeof(long)) {
        return std::nullopt;
    }
    long id = 0;
    std::memcpy(&id, items->data(), sizeof id);
    return static_cast<::Window>(id);
}

// A window's place in the tree: its root, its parent and its children, bottom first.
struct TreeNode {
    ::Window root = 0;
    ::Window parent = 0;
    std::vector<::Window> children;
};

std::optional<TreeNode> query_tree(Display* display, ::Window window)
{
    TreeNode node;
    ::Window* children = nullptr;
    unsigned int count = 0;
    // A window that has gone away ends up here: the X error is ignored by the handler, and the
    // call returns 0.
    if (XQueryTree(display, window, &node.root, &node.parent, &children, &count) == 0) {
        return std::nullopt;
    }
    if (children != nullptr) {
        node.children.assign(children, children + count);
        XFree(children);
    }
    return node;
}

// Whether a window below `parent` has this title, mapped or not.
bool titled_below(Display* display, ::Window parent, std::string_view title)
{
    // Searches the whole subtree, depth first. A window that vanishes during the search counts as
    // having nothing below it.
    const auto node = query_tree(display, parent);
    if (!node) {
        return false;
    }
    return std::ranges::any_of(node->children, [&](::Window child) {
        const ClientWindow candidate{display, child};
        return candidate.net_wm_name() == title || candidate.wm_name() == title || titled_below(display, child, title);
    });
}

// Looks for the window below `parent`; asks for the events of each window it looks at
// (`watched`), so that a change after the look is heard of.
std::optional<::Window> find_titled(Display* display, ::Window parent, std::string_view title,
                                    std::vector<::Window>& watched)
{
    const auto node = query_tree(display, parent);
    if (!node) {
        return std::nullopt;
    }
    for (const ::Window child : node->children) {
        // The events are asked for before the window's children, title and state are read, so a
        // change falls either into this look or into an event that causes the next one. `watched`
        // lives across looks: it spares repeated requests and tells wait_for_window() where to
        // switch the events off again.
        if (std::ranges::find(watched, child) == watched.end()) {
            XSelectInput(display, child, StructureNotifyMask | SubstructureNotifyMask | PropertyChangeMask);
            watched.push_back(child);
        }
        // Inside first: a window manager's frame may carry its client's title too (mutter 48's),
        // and is never the one, even while the client in it is not yet shown.
        if (auto found = find_titled(display, child, title, watched)) {
            return found;
        }
        const ClientWindow candidate{display, child};
        XWindowAttributes attributes{};
        // Either title property will do. IsViewable means that the window and all its ancestors
        // are mapped, so a client mapped inside a frame that is still hidden does not count yet.
        if ((candidate.net_wm_name() == title || candidate.wm_name() == title) &&
            XGetWindowAttributes(display, child, &attributes) != 0 && attributes.map_state == IsViewable &&
            !titled_below(display, child, title)) {
            return child;
        }
    }
    return std::nullopt;
}

// The Damage extension's first event number, or -1 when the server has none.
int damage_event_base(Display* display)
{
    int event_base = 0;
    int error_base = 0;
    return XDamageQueryExtension(display, &event_base, &error_base) != 0 ? event_base : -1;
}

// Events for wait_until: all but Damage reports, which PresentedFrames counts.
// NOLINTNEXTLINE(readability-non-const-parameter): the signature XCheckIfEvent takes
Bool is_not_damage(Display* /*display*/, XEvent* event, XPointer damage_event)
{
    // XCheckIfEvent() takes only events this accepts out of the queue. Damage reports therefore
    // stay queued for PresentedFrames, even when a wait runs between two of its calls.
    return event->type != *reinterpret_cast<const int*>(damage_event) ? True : False;
}

// One PresentedFrames' own Damage reports.
struct DamageOf {
    int type;
    XID damage;
};
// NOLINTNEXTLINE(readability-non-const-parameter): the signature XCheckIfEvent takes
Bool is_damage_of(Display* /*display*/, XEvent* event, XPointer of)
{
    const auto* wanted = reinterpret_cast<const DamageOf*>(of);
    // The type is compared first because only an event of that type may be read as a Damage
    // report. Comparing the id keeps two watches on one connection from taking each other's
    // reports.
    return event->type == wanted->type && reinterpret_cast<const XDamageNotifyEvent*>(event)->damage == wanted->damage
               ? True
               : False;
}

// Waits up to `timeout` for the X server to send this client something.
void wait_for_input(Display* display, Clock::duration timeout)
{
    if (timeout <= Clock::duration::zero()) {
        return;
    }
    // poll() sees only what is waiting on the socket, not events Xlib has already read into its
    // queue. Callers must empty the queue first, or they may sleep while an event is at hand.
    pollfd fd{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
    // Rounding up matters at the end of a wait: 0.4 ms cut down to 0 would make the caller's loop
    // spin, while 1 lets it sleep. The result is not needed, as callers look at the queue and the
    // clock again.
    poll(&fd, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(timeout).count()));
}

// One colour channel of a visual's pixels, read as 8 bits whatever its own width (5 or 6
// bits at depth 16, 8 at 24, 10 at 30): the full value is 255.
class Channel {
  public:
    // Finds where the channel's bits begin and its largest value. The depth 16 green mask 0x07E0
    // gives a shift of 5 and a maximum of 63.
    explicit Channel(unsigned long mask) : mask_{mask}
    {
        while (mask != 0 && (mask & 1U) == 0) {
            mask >>= 1U;
            ++shift_;
        }
        // A visual without colour masks gives 0 here; a maximum of 1 keeps of() from dividing by
        // zero, and the channel then reads as 0.
        max_ = mask == 0 ? 1 : mask;
    }
    [[nodiscard]] std::uint8_t of(unsigned long pixel) const
    {
        // Adding half the maximum rounds to the nearest value. For a 6-bit channel, 63 gives (63 *
        // 255 + 31) / 63 = 255, and 31 gives 7936 / 63 = 125.
        return static_cast<std::uint8_t>((((pixel & mask_) >> shift_) * 255 + (max_ / 2)) / max_);
    }

  private:
    unsigned long mask_;
    int shift_ = 0;
    unsigned long max_ = 1;
};

}  // namespace

bool save_png(const Image& image, const fs::path& path)
{
    if (image.empty()) {
        return false;
    }
    // A failure here is not reported by itself: if the directory is really missing, fopen() below
    // fails and the result is false.
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    // Declared before the setjmp() below, so the file is closed on each way out, also when libpng
    // jumps back.
    const std::unique_ptr<std::FILE, Closer> file{std::fopen(path.c_str(), "wb")};
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    // A null `info` also covers a null `png`, so png_jmpbuf() is never given null. A later libpng
    // error returns to this line with a non-zero value; `png` and `info` are not changed after
    // setjmp(), so they still hold what has to be destroyed.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {  // NOLINT(cert-err52-cpp): libpng reports errors so
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        // Rgb is three packed bytes, as libpng reads a row.
        static_assert(sizeof(Rgb) == 3);
        png_write_row(png, reinterpret_cast<png_const_bytep>(&image.pixels[image.index(0, y)]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::string channels(Rgb pixel)
{
    // to_string() turns each channel into a decimal number, so pure red reads "255,0,0".
    return std::to_string(pixel.r) + "," + std::to_string(pixel.g) + "," + std::to_string(pixel.b);
}

std::optional<std::string> difference(const Image& got, const Image& want, std::string_view want_is)
{
    // Sizes are compared first because the pixel comparison is given only one width. With
    // `want_is` "black" the message reads "the frame is 640x480 where black is 800x600".
    if (got.width != want.width || got.height != want.height) {
        std::string said = "the frame is " + std::to_string(got.width) + "x" + std::to_string(got.height);
        said += " where ";
        said += want_is;
        return said + " is " + std::to_string(want.width) + "x" + std::to_string(want.height);
    }
    return difference(got.pixels, want.pixels, got.width, want_is);
}

Image picture_with_square(int width, int height, int x, int y, int size, Rgb colour, Rgb background)
{
    Image picture{.width = width,
                  .height = height,
                  .pixels =
                      std::vector<Rgb>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background)};
    // Both loops are clipped to the picture, so the square may lie partly or wholly outside it: x
    // = -3 with size 10 paints columns 0 to 6. A size of 0 paints nothing.
    for (int row = std::max(y, 0); row < std::min(y + size, height); ++row) {
        for (int column = std::max(x, 0); column < std::min(x + size, width); ++column) {
            picture.pixels[picture.index(column, row)] = colour;
        }
    }
    return picture;
}

Square find_square(const Image& frame, int size)
{
    Square square;
    // The bounds start inside out, so the first red pixel sets all four. `right` stays -1 when
    // there is none, which is how an absent square is recognised below.
    int left = frame.width;
    int top = frame.height;
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            if (frame.at(x, y) == red) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    square.visible = right >= 0;
    if (square.visible) {
        // A square cut by the left or top edge shows only its right or bottom part.
        square.x = left == 0 && right + 1 < size ? right + 1 - size : left;
        // With size 100 and red rows 0 to 69, y becomes 69 + 1 - 100 = -30. A square cut by the
        // right or bottom edge needs no such step, as its left and top sides are still in view.
        square.y = top == 0 && bottom + 1 < size ? bottom + 1 - size : top;
    }
    const std::string picture =
        square.visible ? "the square at (" + std::to_string(square.x) + ", " + std::to_string(square.y) + ") on black"
                       : "black";
    // The bounding box alone would accept a torn or hollow square. So the ideal picture is drawn
    // from the position found and the whole frame is compared with it; `fault` stays empty when
    // there is no difference.
    square.fault = difference(frame, square_picture(frame.width, frame.height, square, size), picture).value_or("");
    return square;
}

Image square_picture(int width, int height, const Square& square, int size)
{
    // An invisible square is drawn with size 0, which leaves the plain background whatever its
    // position says.
    return picture_with_square(width, height, square.x, square.y, square.visible ? size : 0);
}

Display* connect(const std::string& name)
{
    // Both handlers belong to the whole process, not to one connection, and are set before the
    // connection opens so that they already cover it.
    XSetErrorHandler(ignore_x_error);
    XSetIOErrorHandler(connection_lost);
    Display* display = XOpenDisplay(name.c_str());
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (display == nullptr) {
        throw std::runtime_error{"cannot connect to the X server " + name};
    }
    if (XTestQueryExtension(display, &event_base, &error_base, &major, &minor) == 0) {
        // The caller gets no pointer when this throws, so the connection has to be closed here.
        XCloseDisplay(display);
        throw std::runtime_error{"the X server " + name + " has no XTest extension"};
    }
    return display;
}

// Starts the server as a child, learns its display number through a pipe and then connects to it.
// The destructor does not run for a constructor that throws, so the failures after start_child()
// end the server themselves.
VirtualDisplay::VirtualDisplay(int width, int height, const std::vector<std::string>& options, int depth)
    : kind_{x_server_from_environment()}
{
    const std::string server_name = x_server_name(kind_);
    if (kind_ != XServer::xvfb) {
        files_ = std::make_unique<TemporaryDirectory>("hello-raylib-x-server");
    }
    ChildOptions command;
    command.argv = x_server_command(kind_, width, height, depth, files_ ? files_->path() : std::filesystem::path{});
    command.argv.insert(command.argv.end(), options.begin(), options.end());
    std::array<int, 2> ready{};
    // O_CLOEXEC on both ends keeps them out of other programs started meanwhile; `keep_fd` below
    // names the one end meant for the server.
    if (pipe2(ready.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error{"cannot make a pipe for " + server_name};
    }
    // The server's own messages, kept for when it does not start; the file has no name.
    std::string log_name = (temporary_root() / "hello-raylib-x-server-XXXXXX").string();
    // mkostemp() writes the name it chose over the X's in `log_name`, and unlink() then uses that
    // name. The file lives on as long as a descriptor is open. Without a log the start goes on;
    // only the last words are then missing.
    log_fd_ = mkostemp(log_name.data(), O_CLOEXEC);
    if (log_fd_ >= 0) {
        unlink(log_name.c_str());
    }
    for (char** e = environ; *e != nullptr; ++e) {
        command.environment.emplace_back(*e);
    }
    command.stderr_fd = log_fd_;
    command.keep_fd = ready[1];
    command.death_signal = SIGTERM;  // so that it removes its lock file
    try {
        server_ = start_child(command);
    } catch (...) {
        close(ready[0]);
        close(ready[1]);
        throw;
    }
    // Once our copy of the write end is closed, a server that dies early shows as end of file in
    // the loop below, rather than as a wait for the full 20 seconds.
    close(ready[1]);
    std::string number;
    pollfd wait_for{.fd = ready[0], .events = POLLIN, .revents = 0};
    const auto deadline = Clock::now() + seconds{20};
    // The number may arrive in pieces, so only the newline marks it as complete. The short poll
    // lets the deadline be checked about ten times a second.
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        if (poll(&wait_for, 1, 100) > 0) {
            std::array<char, 16> buffer{};
            const ssize_t got = read(ready[0], buffer.data(), buffer.size());
            if (got <= 0) {
                break;
            }
            number.append(buffer.data(), static_cast<std::size_t>(got));
        }
    }
    close(ready[0]);
    // No newline means a timeout, an end of file or a read error. The child is ended before its
    // log is read for the message.
    if (number.find('\n') == std::string::npos) {
        end_child(server_);
        throw std::runtime_error{server_name + " did not start; its last words: " + last_lines(log_fd_, 5)};
    }
    // The server writes only the number: "99" and a newline become the display name ":99".
    name_ = ":" + number.substr(0, number.find('\n'));
    try {
        display_ = connect(name_);
    } catch (...) {
        end_child(server_);
        throw;
    }
}

VirtualDisplay::~VirtualDisplay()
{
    kill_server();
    if (log_fd_ >= 0) {
        close(log_fd_);
    }
}

void VirtualDisplay::kill_server()
{
    // Our own connection goes first: Xlib ends the process when a connection breaks.
    if (display_ != nullptr) {
        XCloseDisplay(display_);
        display_ = nullptr;
    }
    // The destructor comes through here too, also after an explicit kill_server(). Setting
    // `server_` to -1 makes that second call pass no old process id, which the system may have
    // given to another process by then.
    end_child(server_);
    server_ = -1;
}

std::string ClientWindow::net_wm_name() const
{
    // The type must be UTF8_STRING: a title stored under any other type reads as empty.
    return text_property(display_, window_, atom(display_, "_NET_WM_NAME"), atom(display_, "UTF8_STRING"));
}

std::string ClientWindow::wm_name() const { return text_property(display_, window_, XA_WM_NAME, XA_STRING); }

std::optional<std::pair<int, int>> ClientWindow::size() const
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window_, &attributes) == 0) {
        return std::nullopt;
    }
    return std::pair{attributes.width, attributes.height};
}

std::optional<Image> ClientWindow::grab() const
{
    const auto area = size();
    if (!area || area->first <= 0 || area->second <= 0) {
        return std::nullopt;
    }
    const auto [width, height] = *area;
    // The server refuses this for a window that is not viewable, or not wholly on the screen when
    // it lies directly in the root. The X error is ignored and null comes back, so the caller
    // simply gets no image.
    XImage* x_image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                AllPlanes, ZPixmap);
    if (x_image == nullptr) {
        return std::nullopt;
    }
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const Channel reds{x_image->red_mask};
    const Channel greens{x_image->green_mask};
    const Channel blues{x_image->blue_mask};
    // In this layout each pixel is one word in the order of a little-endian host and can be read
    // straight from memory. Other layouts go through XGetPixel(), one call per pixel, which is
    // much slower.
    const bool direct = x_image->bits_per_pixel == 32 && x_image->byte_order == LSBFirst;
    for (int y = 0; y < height; ++y) {
        // Rows are found by bytes_per_line, since they may be padded. The pointer is read only
        // when `direct` holds.
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            x_image->data + (static_cast<std::ptrdiff_t>(y) * x_image->bytes_per_line));
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = direct ? row[x] : XGetPixel(x_image, x, y);
            image.pixels[image.index(x, y)] = {reds.of(pixel), greens.of(pixel), blues.of(pixel)};
        }
    }
    // This frees the pixel data as well as the XImage.
    XDestroyImage(x_image);
    return image;
}

void ClientWindow::focus() const
{
    const auto [width, height] = size().value_or(std::pair{0, 0});
    XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
    // The coordinates are relative to the window, so 640x480 puts the pointer at (320, 240). The
    // pointer is moved as well because some window managers let the focus follow it.
    XWarpPointer(display_, None, window_, 0, 0, 0, 0, width / 2, height / 2);
    XSync(display_, False);
}

void ClientWindow::key(unsigned long keysym, bool down) const { press({keysym}, down); }

void ClientWindow::tap(unsigned long keysym) const
{
    key(keysym, true);
    key(keysym, false);
}

void ClientWindow::tap_in_turn(const std::vector<unsigned long>& keysyms, unsigned long apart) const
{
    // The server holds back each event by `apart` milliseconds and this client's later requests
    // with it. Three keys at 20 ms make six events, so XSync() below returns after about 120 ms,
    // when all have been played.
    for (const unsigned long keysym : keysyms) {
        const unsigned int keycode = XKeysymToKeycode(display_, keysym);
        XTestFakeKeyEvent(display_, keycode, True, apart);  // the server waits `apart` before each
        XTestFakeKeyEvent(display_, keycode, False, apart);
    }
    XSync(display_, False);
}

void ClientWindow::press(const std::vector<unsigned long>& keysyms, bool down) const
{
    for (const unsigned long keysym : keysyms) {
        // The last argument is a delay in milliseconds, and CurrentTime is 0: the events follow
        // each other at once, in the order given. Keys sent down stay down until a second call
        // releases them.
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down ? True : False, CurrentTime);
    }
    XSync(display_, False);
}

void ClientWindow::request_close() const
{
    // Only asks: the program receives the message and decides itself whether to close. destroy()
    // takes the window away without asking.
    send_message(display_, window_, window_, "WM_PROTOCOLS", NoEventMask,
                 {static_cast<long>(atom(display_, "WM_DELETE_WINDOW")), CurrentTime});
}

void ClientWindow::destroy() const
{
    XDestroyWindow(display_, window_);
    XSync(display_, False);
}

void ClientWindow::close_through_manager() const
{
    // Source 2: from a pager or taskbar, the user's own request.
    send_message(display_, DefaultRootWindow(display_), window_, "_NET_CLOSE_WINDOW",
                 SubstructureRedirectMask | SubstructureNotifyMask, {CurrentTime, 2});
}

std::pair<std::string, std::string> ClientWindow::wm_class() const
{
    XClassHint hint{};
    std::pair<std::string, std::string> names;
    // Without a WM_CLASS property both names stay empty. The two strings belong to the caller and
    // are freed once copied.
    if (XGetClassHint(display_, window_, &hint) != 0) {
        names = {hint.res_name != nullptr ? hint.res_name : "", hint.res_class != nullptr ? hint.res_class : ""};
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return names;
}

std::optional<XWindow> ClientWindow::frame() const
{
    const auto node = query_tree(display_, window_);
    // A parent other than the root means that a window manager has put the window into a frame.
    // The immediate parent is returned, even if there are more layers above it.
    if (!node || node->parent == node->root) {
        return std::nullopt;
    }
    return node->parent;
}

bool ClientWindow::is_focused() const
{
    ::Window holder = 0;
    int revert = 0;
    XGetInputFocus(display_, &holder, &revert);
    // The server's input focus and the window manager's own idea of the active window must agree.
    // Without a manager that sets the property the optional is empty, never equals the window, and
    // the answer is false.
    return holder == window_ && window_property(display_, DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW") == window_;
}

unsigned int keycode_now(Display* display, unsigned long keysym)
{
    XSync(display, False);  // and so takes in a keymap changed meanwhile, for the key events sent
    int first = 0;
    int last = 0;
    XDisplayKeycodes(display, &first, &last);
    int per_key = 0;
    // Asks the server for the mapping as it is now, whereas XKeysymToKeycode() answers from the
    // copy Xlib keeps.
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &per_key);
    unsigned int found = 0;
    for (int code = first; map != nullptr && found == 0 && code <= last; ++code) {
        for (int level = 0; level < per_key; ++level) {
            // The map is one flat array with `per_key` entries for each keycode: with `first` 8
            // and 7 per key, level 1 of keycode 10 is entry 2 * 7 + 1 = 15. The lowest matching
            // keycode wins, and 0, which is no valid keycode, means none.
            if (map[((code - first) * per_key) + level] == keysym) {  // NOLINT(*-pointer-arithmetic)
                found = static_cast<unsigned int>(code);
                break;
            }
        }
    }
    if (map != nullptr) {
        XFree(map);
    }
    return found;
}

bool wait_until(Display* display, Clock::duration timeout, const std::function<bool()>& ready)
{
    const auto deadline = Clock::now() + timeout;
    // New windows, and property changes on the root (_NET_ACTIVE_WINDOW, _NET_SUPPORTING_WM_CHECK).
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask | PropertyChangeMask);
    // Without the extension the base is -1 and XDamageNotify is 0, so the number matches no event
    // type and all events are taken.
    int damage_event = damage_event_base(display) + XDamageNotify;
    const auto take = [&] {
        XEvent event{};
        return XCheckIfEvent(display, &event, is_not_damage, reinterpret_cast<XPointer>(&damage_event)) != False;
    };
    bool done = false;
    for (;;) {
        // Old events are thrown away before `ready` looks, so any that turn up afterwards mean
        // something changed since. The condition is tested at least once, even with a zero
        // timeout.
        while (take()) {
        }
        if (ready()) {
            done = true;
            break;
        }
        if (take()) {
            continue;  // it came while `ready` asked the server: look again at once
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            break;
        }
        // The cap of 50 ms is for conditions that send no X event, such as a child process ending:
        // they are looked at again at least that often.
        wait_for_input(display, std::min<Clock::duration>(left, milliseconds{50}));
    }
    // This clears the connection's whole mask on the root, so a wait_until() called from within
    // `ready` would leave the outer one with only its 50 ms looks.
    XSelectInput(display, DefaultRootWindow(display), NoEventMask);
    return done;
}

std::optional<std::string> wait_for_window_manager(Display* display, Clock::duration timeout)
{
    std::optional<std::string> name;
    wait_until(display, timeout, [&] {
        // The root property names a small window of the manager's own, which carries the manager's
        // name. The name may be set later than the property, so the wait goes on until it is not
        // empty.
        if (const auto check = window_property(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK")) {
            name = ClientWindow{display, *check}.net_wm_name();
        }
        return name && !name->empty();
    });
    return name && !name->empty() ? name : std::nullopt;
}

std::optional<ClientWindow> wait_for_window(Display* display, std::string_view title, Clock::duration timeout,
                                            Program* program)
{
    std::optional<::Window> found;
    std::vector<::Window> watched;
    wait_until(display, timeout, [&] {
        found = find_titled(display, DefaultRootWindow(display), title, watched);
        // A program that has ended will show no window any more, so the wait stops early; `found`
        // is then empty and the caller gets nothing. A null `program` means waiting for the window
        // alone.
        return found || (program != nullptr && program->ended());
    });
    // Later waits on this connection should not be woken by these windows. For one that is already
    // gone this causes an X error, which is ignored.
    for (const ::Window window : watched) {
        XSelectInput(display, window, NoEventMask);
    }
    if (!found) {
        return std::nullopt;
    }
    return ClientWindow{display, *found};
}

PresentedFrames::PresentedFrames(Display* display, XWindow window)
    : display_{display}, event_base_{damage_event_base(display)}
{
    if (event_base_ < 0) {
        throw std::runtime_error{"the X server has no Damage extension"};
    }
    // Raw rectangles report each drawing operation as it happens, with no need to clear the damage
    // in between. The XSync() makes sure the watch is in place when the constructor returns.
    damage_ = XDamageCreate(display, window, XDamageReportRawRectangles);
    XSync(display, False);
}

PresentedFrames::~PresentedFrames() { XDamageDestroy(display_, damage_); }

// Moves this watch's reports from the queue into `count_` and `seen_`. If `before` is given, it
// receives the count reached before the first report numbered `before_request` or later. From a
// count of 7, single-rectangle reports numbered 40, 41 and 45 with `before_request` 44 give 9,
// while the count ends at 10.
void PresentedFrames::take_events(unsigned long before_request, std::size_t* before)
{
    DamageOf ours{.type = event_base_ + XDamageNotify, .damage = damage_};
    XEvent event{};
    while (XCheckIfEvent(display_, &event, is_damage_of, reinterpret_cast<XPointer>(&ours)) != False) {
        // An event carries the number of this client's last request the server had done.
        if (before != nullptr && event.xany.serial >= before_request) {
            *before = count_;
            // Clearing the pointer keeps later reports from overwriting the answer, and tells the
            // end of the method that it has been given.
            before = nullptr;
        }
        // One present may come as several rectangles; the last says no more follow.
        if (reinterpret_cast<const XDamageNotifyEvent*>(&event)->more == False) {
            // `count_` only grows here, while `seen_` is emptied by next(), drain() and grab().
            // The time noted is when the report was taken from the queue, not when the server sent
            // it.
            ++count_;
            seen_.push_back(Clock::now());
        }
    }
    // No report came at or after the request, so all frames counted so far lie before it.
    if (before != nullptr) {
        *before = count_;
    }
}

std::optional<Clock::time_point> PresentedFrames::next(Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // The queue is looked at before the clock, so a frame already reported is handed out even
        // with a zero timeout. Frames come out oldest first, each one once.
        take_events();
        if (!seen_.empty()) {
            const auto at = seen_.front();
            seen_.pop_front();
            return at;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return std::nullopt;
        }
        wait_for_input(display_, left);
    }
}

std::size_t PresentedFrames::drain()
{
    // After the round trip all reports the server has sent so far are in the queue, so none of
    // them can show up later as a new frame.
    XSync(display_, False);
    take_events();
    const std::size_t frames = seen_.size();
    seen_.clear();
    return frames;
}

std::vector<Clock::time_point> PresentedFrames::during(Clock::time_point until)
{
    std::vector<Clock::time_point> seen;
    while (Clock::now() < until) {
        // Frames not yet handed out before the call are included, so call drain() first to get
        // only new ones. An empty answer means the time is up, and the loop ends.
        if (const auto at = next(until - Clock::now())) {
            seen.push_back(*at);
        }
    }
    return seen;
}

bool PresentedFrames::wait_past(std::size_t frames, Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        take_events();
        // Compares running totals and leaves `seen_` alone. Given the `presented` of an earlier
        // grab(), it waits for a frame newer than that image, and returns at once if one has
        // already come.
        if (count_ > frames) {
            return true;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return false;
        }
        wait_for_input(display_, left);
    }
}

std::optional<Frame> PresentedFrames::grab(const ClientWindow& window)
{
    // The window must use the same connection as this watch, and reading the image must be its
    // last request, because the frames are sorted by request numbers of `display_`.
    auto image = window.grab();
    // The image was read by the last request made: frames presented before it carry an
    // earlier request's number.
    const unsigned long read_by = NextRequest(display_) - 1;
    std::size_t presented = 0;
    // Done even when the image could not be read, so that the count stays up to date and old
    // frames are still dropped.
    take_events(read_by, &presented);
    seen_.clear();  // what next() hands out comes after this image
    if (!image) {
        return std::nullopt;
    }
    return Frame{.image = std::move(*image), .presented = presented};
}

}  // namespace harness
