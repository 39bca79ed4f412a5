// The scene program: the scenes drawn through raylib's API, each frame's pixels and
// OpenGL state written out, so that the same scenes built against two builds of raylib
// can be compared file by file.
//   scenes all           every scene but those that need a key, one after another, in
//                        one window
//   scenes all --msaa    the same in a window with 4x multisampling
//   scenes NAME          that scene alone, in a window of its own
//   scenes --list        the scenes' names, one a line; "raw" after those that also call
//                        OpenGL directly, as a program outside raylib's API would, "key"
//                        after those that need keys tapped, "alone" after those that
//                        open windows of their own, which "all" leaves out too
//   scenes descriptors   only opens the window, logging nothing, and writes what each of
//                        its first descriptors is then into the file "descriptors"
//   scenes heavy-frames  120 frames at 60 a second, every tenth busy for 18 ms, more than a
//                        frame time; writes how long they took: "seconds S"
// Writes NAME-FRAME.rgba (the frame's pixels, bottom row first) and NAME-FRAME.state (one
// line per piece of state, the keys' states too) into the working directory. Exits 0 once
// all is written. A scene that needs keys writes "tap N KEYSYM..." on standard output,
// its Nth such request, and waits, without polling events, until a file named "tapped-N"
// is in the working directory: by then each key named (by its X keysym name) has been
// pressed and released, in order; one named KEYSYM/down only pressed, and held a while,
// one named KEYSYM/up only released.
#include "deps/tests/frame_state.h"
#include "deps/tests/scene_table.h"
#include "deps/tests/scenes.h"

#include <raylib.h>

#include <GL/gl.h>
#include <rlgl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

void fail(const char* what)
{
    fprintf(stderr, "scenes: %s\n", what);
    exit(1);
}

static void write_state(FILE* out)
{
    write_gl_state(out, scene_program());
    static const struct {
        const char* name;
        int key;
    } keys[] = {{"D", KEY_D}, {"A", KEY_A}, {"Caps Lock", KEY_CAPS_LOCK}};
    for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i) {
        fprintf(out, "key %s down %d pressed %d released %d\n", keys[i].name, IsKeyDown(keys[i].key),
                IsKeyPressed(keys[i].key), IsKeyReleased(keys[i].key));
    }
    // The keys pressed in the last poll, from GetKeyPressed()'s queue, which ends with 0.
    fputs("keys pressed", out);
    for (int key = GetKeyPressed(); key != 0; key = GetKeyPressed()) {
        fprintf(out, " %d", key);
    }
    fputc('\n', out);
    // The characters typed in the last poll, as the input method composed them.
    fputs("characters typed", out);
    for (int character = GetCharPressed(); character != 0; character = GetCharPressed()) {
        fprintf(out, " %d", character);
    }
    fputc('\n', out);
    write_scene_lines(out);
    while (glGetError() != GL_NO_ERROR) {
    }
}

static void write_file(const char* name, int frame, const char* suffix, const void* data, size_t size)
{
    char path[128];
    snprintf(path, sizeof path, "%s-%d.%s", name, frame, suffix);
    FILE* out = fopen(path, "wb");
    if (out == NULL || fwrite(data, 1, size, out) != size || fclose(out) != 0) {
        fail("could not write a frame");
    }
}

static void run(const struct scene* scene)
{
    if (scene->setup) {
        scene->setup();
    }
    for (int frame = 0; frame < scene->frames; ++frame) {
        BeginDrawing();
        scene->draw(frame);
        rlDrawRenderBatchActive();
        const int w = GetRenderWidth();
        const int h = GetRenderHeight();
        const size_t size = (size_t)4 * (size_t)w * (size_t)h;
        unsigned char* pixels = malloc(size);
        if (pixels == NULL) {
            fail("out of memory");
        }
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        EndDrawing();
        write_file(scene->name, frame, "rgba", pixels, size);
        free(pixels);

        char path[128];
        snprintf(path, sizeof path, "%s-%d.state", scene->name, frame);
        FILE* out = fopen(path, "w");
        if (out == NULL) {
            fail("could not write a frame's state");
        }
        fprintf(out, "size %d %d\n", w, h);
        write_state(out);
        if (fclose(out) != 0) {
            fail("could not write a frame's state");
        }
    }
    if (scene->teardown) {
        scene->teardown();
    }
}

// Opens the window, logging nothing (standard output may be closed, and a descriptor the
// library took in its place), and writes into "descriptors" what each of descriptors 0 to
// 15 is once it has opened: "closed", "socket", "pipe", "file" or "anon_inode:...".
static int descriptors(void)
{
    SetTraceLogLevel(LOG_NONE);
    InitWindow(window_width, window_height, "scenes");
    if (!IsWindowReady()) {
        fail("could not open the window");
    }
    char kinds[16][64];
    for (int fd = 0; fd < 16; ++fd) {
        char link[32];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, kinds[fd], sizeof kinds[fd] - 1);
        kinds[fd][n < 0 ? 0 : n] = '\0';
        // "socket:[1234]": the kind, not the inode.
        char* inode = strstr(kinds[fd], ":[");
        if (inode != NULL) {
            *inode = '\0';
        }
        if (n < 0) {
            strcpy(kinds[fd], "closed");
        } else if (kinds[fd][0] == '/') {
            strcpy(kinds[fd], "file");
        }
    }
    CloseWindow();
    FILE* written = fopen("descriptors", "w");
    for (int fd = 0; written != NULL && fd < 16; ++fd) {
        fprintf(written, "%d %s\n", fd, kinds[fd]);
    }
    if (written == NULL || fclose(written) != 0) {
        fail("could not write the descriptors");
    }
    return 0;
}

static double now(void)
{
    struct timespec at;
    clock_gettime(CLOCK_MONOTONIC, &at);
    return (double)at.tv_sec + ((double)at.tv_nsec / 1e9);
}

// Frames paced at 60 a second, every tenth late by its own work.
static int heavy_frames(void)
{
    SetTraceLogLevel(LOG_WARNING);
    InitWindow(window_width, window_height, "scenes");
    if (!IsWindowReady()) {
        fail("could not open the window");
    }
    SetTargetFPS(60);
    const double start = now();
    for (int frame = 0; frame < 120; ++frame) {
        const double began = now();
        BeginDrawing();
        ClearBackground(BLACK);
        DrawRectangle(10 + frame, 10, 40, 40, RED);
        while (frame % 10 == 9 && now() - began < 0.018) {
        }
        EndDrawing();
    }
    printf("seconds %.4f\n", now() - start);
    CloseWindow();
    return 0;
}

// The scene named `name`, or NULL.
static const struct scene* scene_named(const char* name)
{
    for (int i = 0; i < scene_count; ++i) {
        if (strcmp(name, scenes[i].name) == 0) {
            return &scenes[i];
        }
    }
    return NULL;
}

static void list(void)
{
    for (int i = 0; i < scene_count; ++i) {
        printf("%s%s%s%s\n", scenes[i].name, scenes[i].raw ? SCENES_RAW : "", scenes[i].key ? SCENES_KEY : "",
               scenes[i].alone ? SCENES_ALONE : "");
    }
}

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--list") == 0) {
        list();
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "descriptors") == 0) {
        return descriptors();
    }
    if (argc == 2 && strcmp(argv[1], "heavy-frames") == 0) {
        return heavy_frames();
    }
    const int all = argc >= 2 && strcmp(argv[1], "all") == 0;
    const int msaa = argc == 3 && strcmp(argv[2], "--msaa") == 0;
    const struct scene* alone = argc == 2 ? scene_named(argv[1]) : NULL;
    if (!(all && (argc == 2 || msaa)) && alone == NULL) {
        fputs("usage: scenes all [--msaa] | scenes NAME | scenes --list | scenes descriptors | scenes heavy-frames\n",
              stderr);
        return 2;
    }
    SetTraceLogLevel(LOG_WARNING);
    if (msaa) {
        SetConfigFlags(FLAG_MSAA_4X_HINT);
    }
    InitWindow(window_width, window_height, "scenes");
    if (!IsWindowReady()) {
        fail("could not open the window");
    }
    for (int i = 0; i < scene_count; ++i) {
        if ((all && !scenes[i].key && !scenes[i].alone) || alone == &scenes[i]) {
            run(&scenes[i]);
        }
    }
    CloseWindow();
    return 0;
}
