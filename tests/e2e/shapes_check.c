// Checks, on a real X server, that the raylib the program is built with draws shapes with
// exactly the pixels the same shapes get through a white texture of our own: opaque and
// translucent, flat and shaded, under each blend mode, and that the draws after them in the
// same batch are still blended.
// Prints what differs; exits 0 when nothing does, 1 otherwise.
#include <raylib.h>

#include <GL/gl.h>
#include <rlgl.h>
#include <stdio.h>
#include <stdlib.h>

enum { cell = 20, columns = 12, rows = 6, width = cell * columns, height = cell * rows };

// The colours shapes are drawn in: opaque, nearly so, half, barely and not at all.
static const Color shades[columns] = {
    {200, 30, 60, 255}, {255, 255, 255, 255}, {0, 0, 0, 255},   {17, 140, 250, 254},
    {90, 200, 10, 128}, {255, 0, 0, 1},       {40, 80, 120, 0}, {1, 2, 3, 255},
    {250, 250, 5, 200}, {128, 128, 128, 255}, {60, 0, 200, 64}, {0, 255, 128, 255},
};

static const int modes[rows] = {
    BLEND_ALPHA, BLEND_ALPHA, BLEND_ADDITIVE, BLEND_MULTIPLIED, BLEND_ALPHA_PREMULTIPLY, BLEND_SUBTRACT_COLORS};

// A quad with a colour per corner, drawn with the given texture.
static void quad(unsigned texture, float x, float y, float w, float h, const Color corners[4])
{
    rlSetTexture(texture);
    rlBegin(RL_QUADS);
    const float points[4][2] = {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}};
    for (int i = 0; i < 4; ++i) {
        rlColor4ub(corners[i].r, corners[i].g, corners[i].b, corners[i].a);
        rlTexCoord2f(0.0f, 0.0f);
        rlVertex2f(points[i][0], points[i][1]);
    }
    rlEnd();
    rlSetTexture(0);
}

static void flat_quad(unsigned texture, float x, float y, float w, float h, Color colour)
{
    const Color corners[4] = {colour, colour, colour, colour};
    quad(texture, x, y, w, h, corners);
}

// One frame: per cell an opaque ground and a translucent bar through our own texture, and
// between them a shape, as raylib draws shapes or through our own texture too. The first
// row's shapes are shaded corner to corner; the second row's are raylib's own rectangles.
static unsigned char* draw(int as_shapes, unsigned own)
{
    const unsigned shapes = as_shapes ? GetShapesTexture().id : own;
    BeginDrawing();
    ClearBackground((Color){30, 60, 90, 255});
    for (int row = 0; row < rows; ++row) {
        BeginBlendMode(modes[row]);
        for (int column = 0; column < columns; ++column) {
            const float x = (float)(column * cell);
            const float y = (float)(row * cell);
            const Color ground = {(unsigned char)(20 * column), (unsigned char)(40 * row), 150, 255};
            flat_quad(own, x, y, cell, cell, ground);
            if (row == 0) {
                const Color corners[4] = {shades[column], shades[(column + 1) % columns],
                                          shades[(column + 5) % columns], shades[(column + 7) % columns]};
                quad(shapes, x + 2, y + 2, cell - 4, cell - 4, corners);
            } else if (row == 1 && as_shapes) {
                DrawRectangle((int)x + 2, (int)y + 2, cell - 4, cell - 4, shades[column]);
            } else {
                flat_quad(shapes, x + 2, y + 2, cell - 4, cell - 4, shades[column]);
            }
            flat_quad(own, x, y + 8, cell, 4, (Color){255, 255, 0, 100});
        }
        EndBlendMode();
    }
    rlDrawRenderBatchActive();
    unsigned char* pixels = malloc((size_t)4 * width * height);
    if (pixels == NULL) {
        fputs("shapes check: out of memory\n", stderr);
        exit(1);
    }
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    EndDrawing();
    return pixels;
}

int main(void)
{
    SetTraceLogLevel(LOG_WARNING);
    InitWindow(width, height, "shapes check");
    if (!IsWindowReady()) {
        fputs("shapes check: could not open the window\n", stderr);
        return 1;
    }
    const unsigned char white[4] = {255, 255, 255, 255};
    const unsigned own = rlLoadTexture(white, 1, 1, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1);
    unsigned char* through_shapes = draw(1, own);
    unsigned char* through_own = draw(0, own);

    int differing = 0;
    for (int i = 0; i < width * height; ++i) {
        const unsigned char* a = through_shapes + (4 * i);
        const unsigned char* b = through_own + (4 * i);
        if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || a[3] != b[3]) {
            if (differing++ < 10) {
                printf("pixel (%d, %d) from the top left: %u %u %u %u as a shape, %u %u %u %u through a texture\n",
                       i % width, height - 1 - (i / width), a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]);
            }
        }
    }
    // An opaque shape keeps its colour exactly: (200, 30, 60) in the second row's first
    // cell, away from the bar (rows read bottom first).
    const unsigned char* opaque = through_shapes + (4 * (((height - 1 - (cell + 4)) * width) + 4));
    const int kept = opaque[0] == 200 && opaque[1] == 30 && opaque[2] == 60;
    printf("%d of %d pixels differ; an opaque shape reads %u %u %u (%s)\n", differing, width * height, opaque[0],
           opaque[1], opaque[2], kept ? "its own colour" : "WRONG");
    const int blending = glIsEnabled(GL_BLEND) == GL_TRUE;
    printf("blending after the frame: %s\n", blending ? "on, as it was" : "off: WRONG");

    free(through_shapes);
    free(through_own);
    rlUnloadTexture(own);
    CloseWindow();
    return differing == 0 && kept && blending ? 0 : 1;
}
