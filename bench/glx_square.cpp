// The program's frame drawn straight on Xlib and GLX, with no library between: one
// window, one OpenGL context, a clear and a scissored clear for the square, frames paced
// on absolute deadlines. The floor of what the picture costs on this X server and driver.
#include "bench/frame_deadline.hpp"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <array>
#include <cstdio>

namespace {

// Whether the key at this keysym's place is down in the keymap XQueryKeymap gave.
bool down(const std::array<char, 32>& keymap, KeyCode code)
{
    // The keymap has one bit for each keycode, eight to a byte, lowest bit first: keycode 25 is
    // bit 1 of byte 3. XKeysymToKeycode gives 0 for a keysym the keyboard lacks, so code 0 counts
    // as up.
    return code != 0 && (static_cast<unsigned char>(keymap.at(code / 8)) & (1U << (code % 8))) != 0;
}

}  // namespace

int main(int /*argc*/, char** /*argv*/)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "glx-square: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const std::array<int, 13> wanted{GLX_X_RENDERABLE,
                                     True,
                                     GLX_DRAWABLE_TYPE,
                                     GLX_WINDOW_BIT,
                                     GLX_DOUBLEBUFFER,
                                     True,
                                     GLX_RED_SIZE,
                                     8,
                                     GLX_GREEN_SIZE,
                                     8,
                                     GLX_BLUE_SIZE,
                                     8,
                                     None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, wanted.data(), &count);
    // The configurations come best match first, so the first is taken. With none found the visual
    // stays null, and one check below covers both failures.
    XVisualInfo* visual = count > 0 ? glXGetVisualFromFBConfig(display, configs[0]) : nullptr;
    if (visual == nullptr) {
        std::fprintf(stderr, "glx-square: no OpenGL framebuffer configuration\n");
        return 1;
    }
    const Window root = RootWindow(display, screen);
    XSetWindowAttributes attributes{};
    // The chosen visual may differ from the root's. X then refuses the window with BadMatch unless
    // it brings a colormap made for that visual and a border pixel of its own, here the 0 left by
    // the zeroed attributes.
    attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    attributes.event_mask = KeyPressMask | StructureNotifyMask;
    const Window window = XCreateWindow(display, root, 0, 0, 800, 600, 0, visual->depth, InputOutput, visual->visual,
                                        CWColormap | CWEventMask | CWBorderPixel, &attributes);
    XStoreName(display, window, "Hello, raylib");
    XSizeHints* size = XAllocSizeHints();
    // Equal least and greatest sizes ask the window manager for a window that cannot be resized,
    // as the scissor boxes below assume 800 by 600.
    size->flags = PMinSize | PMaxSize;
    size->min_width = size->max_width = 800;
    size->min_height = size->max_height = 600;
    XSetWMNormalHints(display, window, size);
    XFree(size);
    // With this protocol set, a window manager's close request arrives as a ClientMessage, which
    // the loop can answer by ending normally, rather than as a cut connection.
    Atom close = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &close, 1);
    GLXContext context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
    // The context was the last to need configs[0]. The visual is an allocation of its own and is
    // freed at the end.
    XFree(static_cast<void*>(configs));
    XMapWindow(display, window);
    glXMakeCurrent(display, window, context);

    const KeyCode w = XKeysymToKeycode(display, XK_w);
    const KeyCode a = XKeysymToKeycode(display, XK_a);
    const KeyCode s = XKeysymToKeycode(display, XK_s);
    const KeyCode d = XKeysymToKeycode(display, XK_d);
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    int x = 400;
    int y = 300;
    long long deadline = 0;
    // glClear keeps to the scissor box, so a second clear can paint the square without any
    // geometry or shader.
    glEnable(GL_SCISSOR_TEST);
    for (bool running = true; running;) {
        std::array<char, 32> keymap{};
        // Asks the server which keys are down now, so a held key moves the square 10 pixels every
        // frame whatever the key repeat. Of several held, the first in the order W, S, A, D wins.
        XQueryKeymap(display, keymap.data());
        if (down(keymap, w)) {
            y -= 10;
        } else if (down(keymap, s)) {
            y += 10;
        } else if (down(keymap, a)) {
            x -= 10;
        } else if (down(keymap, d)) {
            x += 10;
        }
        // The box still has the last frame's square, so it is opened to the whole window first, or
        // the background clear would leave the old picture around it.
        glScissor(0, 0, 800, 600);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // With y at 300 the box starts at row 200 from the bottom and ends 300 rows below the top
        // edge.
        glScissor(x, 600 - y - 100, 100, 100);  // OpenGL counts rows from the bottom
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glXSwapBuffers(display, window);
        bench::wait_for_next_frame(deadline);
        // XNextEvent blocks on an empty queue, so it is called only while events are pending, and
        // frame pacing stays with the deadline.
        while (XPending(display) > 0) {
            XEvent event{};
            XNextEvent(display, &event);
            // Xlib's events are a union, told apart by their type.
            const bool closed = event.type == ClientMessage &&
                                static_cast<Atom>(event.xclient.data.l[0]) == close;      // NOLINT(*-union-access)
            const bool escaped = event.type == KeyPress && event.xkey.keycode == escape;  // NOLINT(*-union-access)
            running = running && !closed && !escaped;
        }
    }
    // A context still current is not destroyed until it is released, so it is released first. The
    // display closes last, as the calls before it need the connection.
    glXMakeCurrent(display, None, nullptr);
    glXDestroyContext(display, context);
    XDestroyWindow(display, window);
    XFree(visual);
    XCloseDisplay(display);
    return 0;
}
