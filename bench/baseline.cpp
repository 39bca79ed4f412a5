// The program's frame written straight against raylib's C API, with no bindings: the
// yardstick for what the program's own code costs.
#include <raylib.h>

int main()
{
    unsigned x = 400;
    unsigned y = 300;
    InitWindow(800, 600, "Hello, raylib");
    SetTargetFPS(60);
    while (!WindowShouldClose()) {
        BeginDrawing();
        ClearBackground(Color{0, 0, 0, 0});
        if (IsKeyDown(KEY_W)) {
            y -= 10;
        } else if (IsKeyDown(KEY_S)) {
            y += 10;
        } else if (IsKeyDown(KEY_A)) {
            x -= 10;
        } else if (IsKeyDown(KEY_D)) {
            x += 10;
        }
        DrawRectangle(static_cast<int>(x), static_cast<int>(y), 100, 100, Color{255, 0, 0, 255});
        EndDrawing();
    }
}
