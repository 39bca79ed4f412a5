// The scenes, as the scene program runs them: each scene's name, its frames and what it
// draws in each, and what the scenes leave for the program to write with a frame's state.
//   for (int i = 0; i < scene_count; ++i) { run(&scenes[i]); }
#pragma once

#include <stdio.h>

// The window every scene starts in.
enum { window_width = 320, window_height = 240 };

struct scene {
    const char* name;
    int frames;
    int raw;    // also calls OpenGL directly
    int key;    // needs keys tapped
    int alone;  // opens windows of its own
    void (*setup)(void);
    void (*draw)(int frame);
    void (*teardown)(void);
};

extern const struct scene scenes[];
extern const int scene_count;

// The scene's own shader program, for the frame's OpenGL state; 0 where it has none.
unsigned scene_program(void);
// The lines a scene adds to a frame's state: whether its pacing held, where its windows
// were placed.
void write_scene_lines(FILE* out);

// Says what went wrong on standard error and ends the program with status 1.
void fail(const char* what);
