// The scenes, drawn through raylib's API: shapes, text, textures, blending, shaders, render
// textures, 3D, resizes, keys, pacing, placement and focus, each a few frames long. The scene
// program (run_scenes.c) runs them and writes out what each frame left.
#include "deps/tests/scenes.h"

#include "deps/tests/scene_table.h"

#include <raylib.h>

#include <GL/gl.h>
#include <poll.h>
#include <pthread.h>
#include <rlgl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

// GLFW's connection to the X server, from which the library takes its events, and Xlib's
// round trip on it: declared here, as Xlib's header and raylib's both name a Font.
struct _XDisplay;  // NOLINT(bugprone-reserved-identifier)
struct _XDisplay* glfwGetX11Display(void);
extern int XSync(struct _XDisplay* display, int discard);
// Wakes a wait for events from any thread.
void glfwPostEmptyEvent(void);
// Another client's connection, and its request for a window's new size.
extern struct _XDisplay* XOpenDisplay(const char* name);
extern int XResizeWindow(struct _XDisplay* display, unsigned long window, unsigned int width, unsigned int height);
extern int XCloseDisplay(struct _XDisplay* display);
// Which window holds the keyboard focus, and the scenes' own window.
extern int XGetInputFocus(struct _XDisplay* display, unsigned long* focus, int* revert_to);
extern unsigned long XDefaultRootWindow(struct _XDisplay* display);
struct GLFWwindow;
unsigned long glfwGetX11Window(struct GLFWwindow* window);

// What a scene keeps between its frames.
static Texture2D checked;
static RenderTexture2D target;
static Shader coords;
static int paced_fps;      // the target the frames are paced to, when a scene sets one
static Vector2 placed[2];  // where a large window was put: framed, undecorated
static int placed_count;
static int report_focus;  // whether the window holds the focus, in the library's and the server's eyes

static const Color translucent = {30, 160, 250, 128};
static const Color nearly = {250, 120, 10, 254};
static const Color faint = {200, 0, 120, 1};

// Shapes of every kind, opaque and translucent.
static void draw_shapes(float dx)
{
    DrawRectangle((int)dx + 10, 10, 60, 40, RED);
    DrawRectangle((int)dx + 40, 30, 60, 40, translucent);
    DrawRectangleGradientEx((Rectangle){dx + 110, 10, 60, 40}, RED, translucent, nearly, BLUE);
    DrawRectanglePro((Rectangle){dx + 210, 40, 50, 30}, (Vector2){25, 15}, 30.0F, nearly);
    DrawRectangleRounded((Rectangle){dx + 250, 10, 60, 40}, 0.5F, 8, faint);
    DrawRectangleLines((int)dx + 10, 80, 60, 40, GREEN);
    DrawRectangleLinesEx((Rectangle){dx + 80, 80, 60, 40}, 3.0F, translucent);
    DrawCircle((int)dx + 180, 100, 20.0F, MAROON);
    DrawCircleGradient((Vector2){dx + 230, 100}, 20.0F, WHITE, translucent);
    DrawCircleSector((Vector2){dx + 280, 100}, 20.0F, 0.0F, 270.0F, 16, nearly);
    DrawCircleLines((int)dx + 30, 150, 18.0F, YELLOW);
    DrawRing((Vector2){dx + 80, 150}, 8.0F, 18.0F, 0.0F, 360.0F, 24, translucent);
    DrawEllipse((int)dx + 130, 150, 25.0F, 12.0F, DARKGREEN);
    DrawTriangle((Vector2){dx + 170, 130}, (Vector2){dx + 160, 170}, (Vector2){dx + 200, 170}, ORANGE);
    DrawPoly((Vector2){dx + 230, 150}, 6, 18.0F, 15.0F, translucent);
    DrawPolyLinesEx((Vector2){dx + 280, 150}, 5, 18.0F, 0.0F, 2.0F, PINK);
    DrawLine((int)dx + 10, 190, (int)dx + 100, 230, WHITE);
    DrawLineEx((Vector2){dx + 110, 190}, (Vector2){dx + 200, 230}, 4.0F, translucent);
    DrawLineBezier((Vector2){dx + 210, 190}, (Vector2){dx + 300, 230}, 2.0F, LIME);
    DrawPixel((int)dx + 5, 235, WHITE);
    const Vector2 strip[] = {{dx + 5, 180}, {dx + 5, 200}, {dx + 25, 180}, {dx + 25, 200}};
    DrawTriangleStrip(strip, 4, nearly);
}

static void draw_3d(float angle)
{
    const Camera3D camera = {{6.0F, 5.0F, 6.0F}, {0.0F, 0.0F, 0.0F}, {0.0F, 1.0F, 0.0F}, 45.0F, CAMERA_PERSPECTIVE};
    BeginMode3D(camera);
    DrawPlane((Vector3){0, -1, 0}, (Vector2){6, 6}, DARKGRAY);
    DrawCube((Vector3){0, 0, 0}, 2.0F, 2.0F, 2.0F, RED);
    DrawCubeWires((Vector3){0, 0, 0}, 2.0F, 2.0F, 2.0F, WHITE);
    DrawSphere((Vector3){1.5F * angle, 0.5F, 1.0F}, 0.8F, translucent);
    DrawGrid(8, 1.0F);
    EndMode3D();
}

// Waits until the framebuffer has the window's new size, for at most two seconds: raylib
// offers nothing to wait on for it, so its events are polled every 2 ms.
static void resize(int w, int h)
{
    SetWindowSize(w, h);
    for (int i = 0; i < 1000 && (GetRenderWidth() != w || GetRenderHeight() != h); ++i) {
        PollInputEvents();
        nanosleep(&(struct timespec){0, 2000000}, NULL);
    }
    if (GetRenderWidth() != w || GetRenderHeight() != h) {
        fail("the window did not take its new size");
    }
}

static void clear(int frame) { ClearBackground(frame == 0 ? RAYWHITE : (Color){10, 20, 30, 255}); }

static void shapes(int frame)
{
    ClearBackground(BLACK);
    draw_shapes((float)frame * 3.0F);
}

static void text(int frame)
{
    ClearBackground(DARKBLUE);
    for (int i = 0; i < 4; ++i) {
        DrawRectangle(10 + (i * 70), 20, 60, 30, i % 2 ? translucent : RED);
        DrawText("Text", 15 + (i * 70), 25 + frame, 20, i % 2 ? WHITE : (Color){255, 255, 0, 140});
        DrawCircle(40 + (i * 70), 90, 15.0F, nearly);
    }
    DrawText("Between shapes", 10, 140, 30, RAYWHITE);
    DrawRectangle(10, 180, 300, 10, faint);
}

static void textures_setup(void)
{
    Image image = GenImageChecked(32, 32, 4, 4, (Color){255, 255, 255, 255}, (Color){0, 0, 0, 120});
    checked = LoadTextureFromImage(image);
    UnloadImage(image);
}

static void textures_teardown(void) { UnloadTexture(checked); }

static void textures(int frame)
{
    ClearBackground(GRAY);
    DrawRectangle(0, 0, 100, 100, RED);
    DrawTexture(checked, 10 + frame, 10, WHITE);
    DrawRectangle(40, 40, 60, 60, translucent);
    DrawTexturePro(checked, (Rectangle){0, 0, 32, 32}, (Rectangle){120, 20, 96, 64}, (Vector2){0, 0}, 10.0F,
                   (Color){255, 200, 200, 160});
    DrawCircle(200, 150, 30.0F, RED);
    DrawTextureEx(checked, (Vector2){220, 120}, 0.0F, 2.0F, nearly);
}

// Every blend mode, each with opaque and translucent shapes, text and a texture.
static void blend_modes(int frame)
{
    ClearBackground((Color){40, 80, 120, 255});
    DrawRectangle(0, 0, window_width, window_height / 2, (Color){200, 200, 60, 255});
    for (int mode = BLEND_ALPHA; mode <= BLEND_CUSTOM_SEPARATE; ++mode) {
        if (mode == BLEND_CUSTOM) {
            rlSetBlendFactors(RL_ONE, RL_ONE, RL_FUNC_ADD);
        }
        if (mode == BLEND_CUSTOM_SEPARATE) {
            rlSetBlendFactorsSeparate(RL_SRC_ALPHA, RL_ONE_MINUS_SRC_ALPHA, RL_ONE, RL_ZERO, RL_FUNC_ADD, RL_FUNC_ADD);
        }
        BeginBlendMode(mode);
        const int x = 5 + (mode * 38);
        DrawRectangle(x, 20 + frame, 30, 60, RED);
        DrawRectangle(x, 90, 30, 60, translucent);
        DrawText("B", x + 5, 160, 20, WHITE);
        DrawCircle(x + 15, 200, 12.0F, nearly);
        DrawTexture(checked, x, 110, WHITE);
        EndBlendMode();
    }
}

// Custom factors under which a source alpha of 1.0 does not keep the source.
static void blend_custom(int frame)
{
    ClearBackground((Color){100, 50, 200, 255});
    rlSetBlendFactors(RL_DST_COLOR, RL_ONE, RL_FUNC_ADD);
    BeginBlendMode(BLEND_CUSTOM);
    draw_shapes((float)frame);
    EndBlendMode();
    rlSetBlendFactorsSeparate(RL_ONE, RL_ONE, RL_ZERO, RL_ONE, RL_FUNC_REVERSE_SUBTRACT, RL_FUNC_ADD);
    BeginBlendMode(BLEND_CUSTOM_SEPARATE);
    DrawRectangle(100, 100, 120, 80, RED);
    EndBlendMode();
}

static void shader_setup(void)
{
    const char* es = "#version 100\nprecision mediump float;\n";
    const char* desktop = "#version 120\n";
    char source[512];
    snprintf(source, sizeof source,
             "%svarying vec2 fragTexCoord;\nvarying vec4 fragColor;\nuniform sampler2D texture0;\n"
             "void main() { vec4 t = texture2D(texture0, fragTexCoord);\n"
             "  gl_FragColor = vec4(fract(fragTexCoord * 7.0), t.a, 1.0) * fragColor; }\n",
             // Known only once the library is built, for OpenGL ES or desktop OpenGL.
             // cppcheck-suppress knownConditionTrueFalse
             rlGetVersion() == RL_OPENGL_ES_20 ? es : desktop);
    coords = LoadShaderFromMemory(NULL, source);
    if (!IsShaderValid(coords)) {
        fail("the scene's shader did not load");
    }
    textures_setup();
}

static void shader_teardown(void)
{
    UnloadShader(coords);
    textures_teardown();
}

// A shader of the program's own that shows the texture coordinates it is given.
static void user_shader(int frame)
{
    ClearBackground(BLACK);
    BeginShaderMode(coords);
    draw_shapes((float)frame);
    DrawText("Coords", 10, 60, 20, WHITE);
    DrawTexture(checked, 250, 180, WHITE);
    EndShaderMode();
    DrawRectangle(280, 200, 30, 30, RED);
}

static void target_setup(void)
{
    target = LoadRenderTexture(160, 120);
    textures_setup();
}

static void target_teardown(void)
{
    UnloadRenderTexture(target);
    textures_teardown();
}

static void render_texture(int frame)
{
    BeginTextureMode(target);
    ClearBackground((Color){0, 0, 0, 0});
    DrawRectangle(10, 10, 80, 60, RED);
    DrawRectangle(40, 40, 80, 60, translucent);
    DrawText("RT", 100, 10, 20, nearly);
    if (frame == 1) {
        draw_3d(0.5F);
    }
    EndTextureMode();
    ClearBackground(DARKGREEN);
    DrawTexture(checked, 0, 0, WHITE);
    DrawTextureRec(target.texture, (Rectangle){0, 0, 160, -120}, (Vector2){20, 20}, WHITE);
    DrawTextureRec(target.texture, (Rectangle){0, 0, 160, -120}, (Vector2){140, 100}, (Color){255, 255, 255, 128});
}

static void scissor(int frame)
{
    ClearBackground(BLACK);
    BeginScissorMode(40 + frame, 30, 200, 150);
    draw_shapes(0.0F);
    EndScissorMode();
    DrawRectangle(0, 200, 50, 40, RED);
}

static void smooth_lines(int frame)
{
    ClearBackground(BLACK);
    rlEnableSmoothLines();
    for (int i = 0; i < 8; ++i) {
        DrawLine(10, 10 + (i * 25), 300, 30 + (i * 25) + frame, i % 2 ? (Color){200, 0, 0, 255} : translucent);
    }
    DrawRectangleLines(20, 20, 100, 80, WHITE);
    DrawCircleLines(200, 120, 50.0F, YELLOW);
    rlDisableSmoothLines();
    DrawLine(10, 230, 300, 200, GREEN);
}

// 3D with 2D on top, then 2D alone, then 3D again: depth must be clear when 3D comes.
static void after_3d(int frame)
{
    ClearBackground(RAYWHITE);
    if (frame != 1) {
        draw_3d((float)frame);
    }
    DrawRectangle(10, 10, 80, 40, translucent);
    DrawText("3D", 20, 60, 20, BLACK);
}

// 2D frames first, then the first 3D of all.
static void before_3d(int frame)
{
    ClearBackground(BLACK);
    draw_shapes(0.0F);
    if (frame >= 2) {
        draw_3d((float)frame);
    }
}

// A new size between 2D and the first 3D, asked for by `grow` in the frame that draws
// that 3D, then back, waited for, with 3D after each.
static void resized_by(int frame, void (*grow)(int w, int h))
{
    if (frame == 1) {
        grow(400, 300);
    }
    if (frame == 3) {
        resize(window_width, window_height);
    }
    ClearBackground(BLACK);
    if (frame == 0) {
        draw_shapes(0.0F);
    } else {
        draw_3d((float)frame);
    }
}

// The new size waited for before the frame's clear.
static void resized(int frame) { resized_by(frame, resize); }

// A larger size asked for before the frame's clear, and taken by the X server before it,
// while the library sees it only at its next poll of events: the frame is drawn into a
// framebuffer of the new size that the library has not seen (smaller, the frame read back
// would lie partly outside the framebuffer). The round trip on the library's own
// connection also brings the server's news of the size in ahead of that poll, so that what
// each build has seen after the frame never depends on when the server answers.
static void resize_unseen(int w, int h)
{
    SetWindowSize(w, h);
    XSync(glfwGetX11Display(), 0);
}

static void resized_unseen(int frame) { resized_by(frame, resize_unseen); }

// A larger size given by another X client, as a window manager or a tiling layout gives
// one, and taken by the X server before the frame's clear; the library sees it only at its
// next poll of events. As with resize_unseen, a round trip on the library's own connection
// then brings the server's news of the size in ahead of that poll, whenever the server
// sends it.
static void resize_by_another(int w, int h)
{
    struct _XDisplay* other = XOpenDisplay(NULL);
    if (other == NULL) {
        fail("could not connect to the X server as another client");
    }
    // On X11 the library's handle points at the window's X identifier.
    const unsigned long* window = GetWindowHandle();
    XResizeWindow(other, *window, (unsigned)w, (unsigned)h);
    XSync(other, 0);
    XCloseDisplay(other);
    XSync(glfwGetX11Display(), 0);
}

static void resized_by_another(int frame) { resized_by(frame, resize_by_another); }

// Asks for the keys to be tapped, its request number `request`, and waits for them
// without polling events, so that the next poll sees every press and release at once.
static void tap_keys(int request, const char* keysyms)
{
    char done[32];
    snprintf(done, sizeof done, SCENES_TAPPED "%d", request);
    // The answer is a file made in the working directory; watched before the request is made.
    const int changes = inotify_init1(IN_CLOEXEC);
    if (changes < 0 || inotify_add_watch(changes, ".", IN_CREATE | IN_MOVED_TO) < 0) {
        fail("cannot watch the working directory for the keys' answer");
    }
    printf(SCENES_TAP " %d %s\n", request, keysyms);
    fflush(stdout);
    while (access(done, F_OK) != 0) {
        struct pollfd answer = {.fd = changes, .events = POLLIN, .revents = 0};
        char events[4096];
        if (poll(&answer, 1, 10000) <= 0 || read(changes, events, sizeof events) <= 0) {
            fail("no key was tapped");
        }
    }
    close(changes);
    // The server made the key events before the file was made: a round trip on the library's
    // own connection brings them all in ahead of its answer.
    XSync(glfwGetX11Display(), 0);
}

// Red while D is down, green while A is.
static void draw_keys(void)
{
    ClearBackground(BLACK);
    if (IsKeyDown(KEY_D)) {
        DrawRectangle(10, 10, 100, 100, RED);
    }
    if (IsKeyDown(KEY_A)) {
        DrawRectangle(120, 10, 100, 100, GREEN);
    }
}

// D tapped while frame 1 is drawn, pressed and released before the next poll of events,
// which then sees both.
static void tap(int frame)
{
    if (frame == 1) {
        tap_keys(1, "d");
    }
    draw_keys();
}

// D tapped three times within one poll, as when the process was stopped meanwhile.
static void taps(int frame)
{
    if (frame == 1) {
        tap_keys(1, "d d d");
    }
    draw_keys();
}

// D tapped twice within one poll while the window waits for events instead of polling
// them: the taps still waiting are seen without waiting for new events. Waiting stops
// before the poll that would wait for an event that never comes.
static void taps_while_waiting(int frame)
{
    if (frame == 1) {
        EnableEventWaiting();
        tap_keys(1, "d d");
    }
    if (frame == 5) {
        DisableEventWaiting();
    }
    draw_keys();
}

// D then A tapped within one poll.
static void taps_in_order(int frame)
{
    if (frame == 1) {
        tap_keys(1, "d a");
    }
    draw_keys();
}

// A tapped twice and then D held, the X server repeating it, all within one poll (a stall
// of 1.5 s); D is released at frame 9.
static void taps_then_held(int frame)
{
    if (frame == 1) {
        tap_keys(1, "a a d/down");
    }
    if (frame == 9) {
        tap_keys(2, "d/up");
    }
    draw_keys();
}

// Caps Lock tapped within one poll, turning its lock on, and some frames later again,
// turning it off: its key reads down while the lock is on.
static void caps_lock(int frame)
{
    if (frame == 1) {
        tap_keys(1, "Caps_Lock");
    }
    if (frame == 4) {
        tap_keys(2, "Caps_Lock");
    }
    draw_keys();
}

// A dead acute and then E tapped, which the input method composes into one character, é;
// then E alone.
static void composed(int frame)
{
    if (frame == 1) {
        tap_keys(1, "dead_acute e");
    }
    if (frame == 4) {
        tap_keys(2, "e");
    }
    draw_keys();
}

// A window of raylib's own, opened again, paced at 30 frames a second: some frames, then
// a new window. Its first frame waits a whole frame time, as any first frame does.
static void pacing_setup(void)
{
    SetTargetFPS(30);
    for (int i = 0; i < 3; ++i) {
        BeginDrawing();
        ClearBackground(BLACK);
        EndDrawing();
    }
    CloseWindow();
    InitWindow(window_width, window_height, "scenes");
    if (!IsWindowReady()) {
        fail("could not open the window again");
    }
    paced_fps = 30;
}

static void pacing_teardown(void)
{
    SetTargetFPS(0);
    paced_fps = 0;
}

// Frames 0 and 1 at 30 a second, 2 to 11 unpaced, then 30 again from frame 12 on: its
// first frame waits a whole frame time too.
static void pacing(int frame)
{
    if (frame == 2) {
        SetTargetFPS(0);
    }
    if (frame == 12) {
        SetTargetFPS(30);
    }
    // Only the first frame of each start is held to a whole frame time: in our build a later
    // one is shorter by as much as the sleep before it overshot, on purpose (as under load).
    paced_fps = (frame == 0 || frame == 12) ? 30 : 0;
    ClearBackground(BLACK);
    DrawRectangle(10 + frame, 10, 40, 40, RED);
}

// Frames at 30 a second while the window waits for events between them (EnableEventWaiting),
// woken by another thread every 100 ms: each frame after a wait waits a whole frame time,
// as a first frame does.
static atomic_int waking_stop;
static pthread_t waking;

static void* wake_now_and_then(void* unused)
{
    (void)unused;
    while (!atomic_load(&waking_stop)) {
        nanosleep(&(struct timespec){0, 100000000}, NULL);
        glfwPostEmptyEvent();
    }
    return NULL;
}

static void paced_waiting_setup(void)
{
    SetTargetFPS(30);
    EnableEventWaiting();
    atomic_store(&waking_stop, 0);
    if (pthread_create(&waking, NULL, wake_now_and_then, NULL) != 0) {
        fail("could not start a thread");
    }
    paced_fps = 30;
}

static void paced_waiting_teardown(void)
{
    atomic_store(&waking_stop, 1);
    pthread_join(waking, NULL);
    DisableEventWaiting();
    SetTargetFPS(0);
    paced_fps = 0;
}

static void paced_waiting(int frame)
{
    ClearBackground(BLACK);
    DrawRectangle(10 + (frame * 5), 10, 40, 40, RED);
}

// Where a window larger than the screen is put with no window manager, framed by none
// and undecorated; then the scenes' own window again.
static void placement_setup(void)
{
    static const unsigned int flags[] = {0, FLAG_WINDOW_UNDECORATED};
    for (int i = 0; i < 2; ++i) {
        CloseWindow();
        SetConfigFlags(flags[i]);
        InitWindow(1200, 900, "scenes");
        if (!IsWindowReady()) {
            fail("could not open the large window");
        }
        placed[i] = GetWindowPosition();
    }
    placed_count = 2;
    CloseWindow();
    ClearWindowState(FLAG_WINDOW_UNDECORATED);
    InitWindow(window_width, window_height, "scenes");
    if (!IsWindowReady()) {
        fail("could not open the window again");
    }
}

static void placement_teardown(void) { placed_count = 0; }

static void placement(int frame)
{
    ClearBackground(BLACK);
    DrawRectangle(10 + frame, 10, 40, 40, RED);
}

// A window opened with FLAG_WINDOW_UNFOCUSED, with no window manager: it does not take the
// keyboard focus, which stays where it was.
static void unfocused_setup(void)
{
    CloseWindow();
    SetConfigFlags(FLAG_WINDOW_UNFOCUSED);
    InitWindow(window_width, window_height, "scenes");
    if (!IsWindowReady()) {
        fail("could not open the unfocused window");
    }
    report_focus = 1;
}

static void unfocused_teardown(void) { report_focus = 0; }

static void unfocused(int frame)
{
    ClearBackground(BLACK);
    DrawRectangle(10 + frame, 10, 40, 40, RED);
}

// The shapes through a texture of the program's own.
static void shapes_texture(int frame)
{
    const Texture2D before = GetShapesTexture();
    const Rectangle rect = GetShapesTextureRectangle();
    ClearBackground(BLACK);
    SetShapesTexture(checked, (Rectangle){0, 0, 4, 4});
    draw_shapes((float)frame);
    SetShapesTexture(before, rect);
    DrawRectangle(0, 0, 20, 20, RED);
}

// Immediate-mode quads, triangles and lines, some with one translucent vertex.
static void immediate(int frame)
{
    ClearBackground(BLACK);
    rlBegin(RL_QUADS);
    for (int i = 0; i < 6; ++i) {
        const float x = 10.0F + ((float)i * 50.0F);
        const unsigned char a = i == 3 ? 200 : 255;
        rlColor4ub(255, (unsigned char)(40 * i), 0, 255);
        rlVertex2f(x, 10);
        rlVertex2f(x, 60);
        rlColor4ub(0, 0, 255, a);
        rlVertex2f(x + 40, 60);
        rlVertex2f(x + 40, 10);
    }
    rlEnd();
    rlBegin(RL_TRIANGLES);
    rlColor4ub(0, 255, 0, 255);
    rlVertex2f(10, 100 + (float)frame);
    rlVertex2f(10, 200);
    rlVertex2f(150, 200);
    rlEnd();
    rlBegin(RL_LINES);
    rlColor4ub(255, 255, 255, 128);
    rlVertex2f(160, 100);
    rlVertex2f(310, 230);
    rlEnd();
}

// More shapes than one batch holds, opaque and translucent in turn.
static void many(int frame)
{
    ClearBackground(BLACK);
    for (int i = 0; i < 12000; ++i) {
        DrawRectangle((i * 7 + frame) % window_width, (i * 13) % window_height, 3, 3, i % 3 ? RED : translucent);
    }
}

// Depth testing switched on by OpenGL itself, bypassing the library.
static void raw_depth(int frame)
{
    ClearBackground(BLACK);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    rlSetClipPlanes(0.01, 1000.0);
    draw_shapes((float)frame);
    rlDrawRenderBatchActive();
    glDisable(GL_DEPTH_TEST);
}

// A stencil mask written in the first frame by OpenGL itself and kept for the others.
static void raw_stencil(int frame)
{
    ClearBackground(BLACK);
    glEnable(GL_STENCIL_TEST);
    if (frame == 0) {
        glStencilFunc(GL_ALWAYS, 1, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        DrawCircle(160, 120, 80.0F, RED);
    } else {
        glStencilFunc(GL_EQUAL, 1, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        DrawRectangle(0, 0, window_width, window_height, GREEN);
    }
    rlDrawRenderBatchActive();
    glDisable(GL_STENCIL_TEST);
}

const struct scene scenes[] = {
    {"clear", 2, 0, 0, 0, NULL, clear, NULL},
    {"shapes", 2, 0, 0, 0, NULL, shapes, NULL},
    {"text", 2, 0, 0, 0, NULL, text, NULL},
    {"textures", 2, 0, 0, 0, textures_setup, textures, textures_teardown},
    {"blend-modes", 2, 0, 0, 0, textures_setup, blend_modes, textures_teardown},
    {"blend-custom", 2, 0, 0, 0, NULL, blend_custom, NULL},
    {"user-shader", 2, 0, 0, 0, shader_setup, user_shader, shader_teardown},
    {"render-texture", 3, 0, 0, 0, target_setup, render_texture, target_teardown},
    {"scissor", 2, 0, 0, 0, NULL, scissor, NULL},
    {"smooth-lines", 2, 0, 0, 0, NULL, smooth_lines, NULL},
    {"after-3d", 3, 0, 0, 0, NULL, after_3d, NULL},
    {"before-3d", 4, 0, 0, 0, NULL, before_3d, NULL},
    {"resized", 5, 0, 0, 0, NULL, resized, NULL},
    {"resized-unseen", 4, 0, 0, 0, NULL, resized_unseen, NULL},
    {"resized-by-another", 4, 0, 0, 0, NULL, resized_by_another, NULL},
    {"shapes-texture", 2, 0, 0, 0, textures_setup, shapes_texture, textures_teardown},
    {"immediate", 2, 0, 0, 0, NULL, immediate, NULL},
    {"many", 2, 0, 0, 0, NULL, many, NULL},
    {"raw-depth", 3, 1, 0, 0, NULL, raw_depth, NULL},
    {"raw-stencil", 3, 1, 0, 0, NULL, raw_stencil, NULL},
    {"tap", 6, 0, 1, 0, NULL, tap, NULL},
    {"taps", 9, 0, 1, 0, NULL, taps, NULL},
    {"taps-in-order", 6, 0, 1, 0, NULL, taps_in_order, NULL},
    {"taps-while-waiting", 7, 0, 1, 0, NULL, taps_while_waiting, NULL},
    {"taps-then-held", 12, 0, 1, 0, NULL, taps_then_held, NULL},
    {"caps-lock", 8, 0, 1, 0, NULL, caps_lock, NULL},
    {"composed", 8, 0, 1, 0, NULL, composed, NULL},
    {"paced-waiting", 6, 0, 0, 0, paced_waiting_setup, paced_waiting, paced_waiting_teardown},
    {"pacing", 14, 0, 0, 1, pacing_setup, pacing, pacing_teardown},
    {"placement", 2, 0, 0, 1, placement_setup, placement, placement_teardown},
    {"unfocused", 4, 0, 0, 1, unfocused_setup, unfocused, unfocused_teardown},
};
const int scene_count = sizeof scenes / sizeof scenes[0];

unsigned scene_program(void) { return IsShaderValid(coords) ? coords.id : 0; }

void write_scene_lines(FILE* out)
{
    if (paced_fps > 0) {
        // A sleep never ends early, so a wait that held the target ends within rounding of it.
        const int reached = GetFrameTime() >= (1.0F / (float)paced_fps) - 0.0005F;
        fprintf(out, "frame time %s the target\n", reached ? "reached" : "short of");
    }
    if (report_focus) {
        unsigned long focus = 0;
        int revert_to = 0;
        XGetInputFocus(glfwGetX11Display(), &focus, &revert_to);
        const unsigned long window = glfwGetX11Window((struct GLFWwindow*)GetWindowHandle());
        const char* where = "on another window";
        if (focus == window) {
            where = "on the window";
        } else if (focus == XDefaultRootWindow(glfwGetX11Display())) {
            where = "on the root window";
        } else if (focus == 1) {
            where = "PointerRoot";
        } else if (focus == 0) {
            where = "None";
        }
        fprintf(out, "focused %d, the server's focus %s\n", IsWindowFocused(), where);
    }
    for (int i = 0; i < placed_count; ++i) {
        fprintf(out, "%s window placed at %.0f %.0f\n", i == 0 ? "framed" : "undecorated", placed[i].x, placed[i].y);
    }
}
