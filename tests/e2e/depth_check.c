// Checks, on a real X server, that the raylib the program is built with clears depth
// wherever a 3D frame needs it: a frame drawn with depth testing starts from cleared
// depth, and so does the frame after it, on the screen and in a render texture.
//   DEPTH_CHECK_ORDER=screen-first depth_check    3D on the screen first, then into a
//                                                 render texture
//   DEPTH_CHECK_ORDER=texture-first depth_check   a 2D frame, then the first 3D of all into
//                                                 a render texture
// Prints each reading; exits 0 when every one is as it must be, 1 otherwise.
#include <raylib.h>

#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { size = 200 };

static int failures = 0;

// The depth at the centre of what is being drawn into now.
static float centre_depth(void)
{
    float depth = -1.0f;
    glReadPixels(size / 2, size / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}

static void expect(const char* what, float depth, int cleared)
{
    const int ok = cleared ? depth == 1.0f : depth < 1.0f;
    printf("%s: depth %.3f, %s (%s)\n", what, depth, cleared ? "cleared" : "written", ok ? "as it must be" : "WRONG");
    failures += ok ? 0 : 1;
}

// A cube in front of the camera, drawn with depth testing, and the depth it left.
static float draw_cube(void)
{
    const Camera3D camera = {
        .position = {0.0f, 0.0f, 5.0f}, .target = {0.0f, 0.0f, 0.0f}, .up = {0.0f, 1.0f, 0.0f}, .fovy = 45.0f};
    BeginMode3D(camera);
    DrawCube((Vector3){0.0f, 0.0f, 0.0f}, 2.0f, 2.0f, 2.0f, RED);
    EndMode3D();
    return centre_depth();
}

static void on_screen(void)
{
    BeginDrawing();
    ClearBackground(BLACK);
    expect("screen, first clear", centre_depth(), 1);
    expect("screen, 3D frame", draw_cube(), 0);
    EndDrawing();
    for (int frame = 1; frame <= 2; ++frame) {
        BeginDrawing();
        ClearBackground(BLACK);
        expect(frame == 1 ? "screen, the frame after it" : "screen, a later 2D frame", centre_depth(), 1);
        DrawRectangle(10, 10, 20, 20, RED);
        EndDrawing();
    }
}

// A render texture has a depth buffer of its own, which must be cleared when it is.
static void into_texture(void)
{
    const RenderTexture2D target = LoadRenderTexture(size, size);
    for (int frame = 1; frame <= 2; ++frame) {
        BeginTextureMode(target);
        ClearBackground(BLACK);
        expect(frame == 1 ? "render texture, first clear" : "render texture, the frame after its 3D frame",
               centre_depth(), 1);
        if (frame == 1) {
            expect("render texture, 3D frame", draw_cube(), 0);
        }
        EndTextureMode();
        BeginDrawing();
        ClearBackground(BLACK);
        EndDrawing();
    }
    UnloadRenderTexture(target);
}

int main(void)
{
    const char* order = getenv("DEPTH_CHECK_ORDER");
    const int texture_first = order != NULL && strcmp(order, "texture-first") == 0;
    if (order == NULL || (!texture_first && strcmp(order, "screen-first") != 0)) {
        fputs("depth check: set DEPTH_CHECK_ORDER to screen-first or texture-first\n", stderr);
        return 2;
    }
    SetTraceLogLevel(LOG_WARNING);
    InitWindow(size, size, "depth check");
    if (!IsWindowReady()) {
        fputs("depth check: could not open the window\n", stderr);
        return 1;
    }
    if (texture_first) {
        // A plain 2D frame first, as a program's first frames usually are.
        BeginDrawing();
        ClearBackground(BLACK);
        EndDrawing();
        into_texture();
        on_screen();
    } else {
        on_screen();
        into_texture();
    }
    CloseWindow();
    return failures == 0 ? 0 : 1;
}
