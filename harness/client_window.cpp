// Another client's window; see client_window.hpp.
#include "harness/client_window.hpp"

#include "harness/x_properties.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cstddef>
#include <cstdint>

namespace harness {

namespace {

// One colour channel of a visual's pixels, read as 8 bits whatever its own width (5 or 6
// bits at depth 16, 8 at 24, 10 at 30): the full value is 255.
class Channel {
  public:
    // Counts the zero bits below the mask into shift_ and keeps the mask moved down by as many as
    // max_, the channel's full value. A mask of 0xF800 gives shift_ 11 and max_ 31. The set bits
    // must be adjacent for max_ to be that full value.
    explicit Channel(unsigned long mask) : mask_{mask}
    {
        while (mask != 0 && (mask & 1U) == 0) {
            mask >>= 1U;
            ++shift_;
        }
        // An empty mask would make max_ zero and of() divide by it; with 1 the channel simply
        // reads as 0.
        max_ = mask == 0 ? 1 : mask;
    }
    [[nodiscard]] std::uint8_t of(unsigned long pixel) const
    {
        // Adding half of max_ rounds to the nearest value instead of down: 16 out of 31 gives
        // (4080 + 15) / 31 = 132, where plain division would give 131.
        return static_cast<std::uint8_t>((((pixel & mask_) >> shift_) * 255 + (max_ / 2)) / max_);
    }

  private:
    unsigned long mask_;
    int shift_ = 0;
    unsigned long max_ = 1;
};

}  // namespace

std::string ClientWindow::net_wm_name() const
{
    return text_property(display_, window_, atom(display_, "_NET_WM_NAME"), atom(display_, "UTF8_STRING"));
}

std::string ClientWindow::wm_name() const { return text_property(display_, window_, XA_WM_NAME, XA_STRING); }

std::optional<std::pair<int, int>> ClientWindow::size() const
{
    XWindowAttributes attributes{};
    // Xlib returns 0 when the request fails, as for a window already destroyed. The error handler
    // that connect() installs keeps such a failure from ending the process.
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
    // The server refuses this for a window that is unmapped or partly off the screen, and a window
    // can also shrink or go away after size() has answered. Such a refusal comes back as a null
    // image.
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
    // Whole 32-bit pixels, least significant byte first, can be read as words straight from the
    // row. Other layouts, such as 16-bit pixels, go through XGetPixel, which costs a call for each
    // pixel.
    const bool direct = x_image->bits_per_pixel == 32 && x_image->byte_order == LSBFirst;
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by bytes_per_line, not by the width, because the server may pad the end
        // of each row.
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            x_image->data + (static_cast<std::ptrdiff_t>(y) * x_image->bytes_per_line));
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = direct ? row[x] : XGetPixel(x_image, x, y);
            image.pixels[image.index(x, y)] = {reds.of(pixel), greens.of(pixel), blues.of(pixel)};
        }
    }
    // Frees the pixel data along with the structure, so it must come after the last read through
    // row.
    XDestroyImage(x_image);
    return image;
}

void ClientWindow::focus() const
{
    // Without a readable size the pointer target falls back to the window's top-left corner.
    const auto [width, height] = size().value_or(std::pair{0, 0});
    XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
    // With None as the source window the pointer moves wherever it was; the target counts from
    // this window's own corner, so an 800 by 600 window gets it at (400, 300).
    XWarpPointer(display_, None, window_, 0, 0, 0, 0, width / 2, height / 2);
    XSync(display_, False);
}

void ClientWindow::key(unsigned long keysym, bool down) const { press({keysym}, down); }

void ClientWindow::tap(unsigned long keysym) const
{
    // Each key() call ends in a round trip, so the server has handled the press before the release
    // is sent.
    key(keysym, true);
    key(keysym, false);
}

void ClientWindow::tap_in_turn(const std::vector<unsigned long>& keysyms, unsigned long apart) const
{
    for (const unsigned long keysym : keysyms) {
        // This lookup uses the keymap Xlib holds for the connection, whereas keycode_now() asks
        // the server for it.
        const unsigned int keycode = XKeysymToKeycode(display_, keysym);
        XTestFakeKeyEvent(display_, keycode, True, apart);  // the server waits `apart` before each
        XTestFakeKeyEvent(display_, keycode, False, apart);
    }
    // Two keys with `apart` at 10 give events at about 10, 20, 30 and 40 ms. The server holds back
    // this connection's requests during those delays, so the round trip ends only after the last
    // event.
    XSync(display_, False);
}

void ClientWindow::press(const std::vector<unsigned long>& keysyms, bool down) const
{
    for (const unsigned long keysym : keysyms) {
        // The last argument is a delay in milliseconds, and CurrentTime is 0, so the server does
        // not wait between keys. Releases go out in the order of the list too, not reversed.
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down ? True : False, CurrentTime);
    }
    XSync(display_, False);
}

void ClientWindow::request_close() const
{
    // By X's rules an event sent with an empty mask goes to the client that created the window,
    // whatever events it has selected.
    send_message(display_, window_, window_, "WM_PROTOCOLS", NoEventMask,
                 {static_cast<long>(atom(display_, "WM_DELETE_WINDOW")), CurrentTime});
}

void ClientWindow::destroy() const
{
    // The server lets any client destroy a window, so the owning program is not asked first,
    // unlike with request_close().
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
    // A window without the property gives 0, and both names stay empty.
    if (XGetClassHint(display_, window_, &hint) != 0) {
        names = {hint.res_name != nullptr ? hint.res_name : "", hint.res_class != nullptr ? hint.res_class : ""};
        // Xlib allocated both strings for the caller; they are released only once names holds
        // copies.
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return names;
}

std::optional<XWindow> ClientWindow::frame() const
{
    const auto node = query_tree(display_, window_);
    // A parent equal to the root means that no manager has wrapped the window. A window that can't
    // be queried gives nothing as well, so the two cases look alike to the caller.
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
    // The server's focus and the manager's property change separately, so one can name this window
    // before the other does; both must agree.
    return holder == window_ && window_property(display_, DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW") == window_;
}

void click(Display* display, int x, int y)
{
    // Screen -1 means the one the pointer is already on. The motion comes first because the button
    // events take place wherever the pointer is.
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

unsigned int keycode_now(Display* display, unsigned long keysym)
{
    XSync(display, False);  // and so takes in a keymap changed meanwhile, for the key events sent
    int first = 0;
    int last = 0;
    XDisplayKeycodes(display, &first, &last);
    int per_key = 0;
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &per_key);
    unsigned int found = 0;
    // X key codes start at 8 or above, so 0 can stand for not found and also keeps the loop going.
    // The lowest matching code wins.
    for (int code = first; map != nullptr && found == 0 && code <= last; ++code) {
        for (int level = 0; level < per_key; ++level) {
            // The map holds per_key entries for each code in turn: with first 8 and per_key 7,
            // level 1 of code 10 is entry 2 * 7 + 1 = 15.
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

}  // namespace harness
