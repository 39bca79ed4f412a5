// The OpenGL state a frame leaves, one line a piece, for two builds of the library to be
// compared by: the error it left, capabilities and values, the program in use (named, as
// the builds number theirs differently), the colour bits and the GLX framebuffer config.
//   write_gl_state(out, scene_program());  // then the keys' and the scene's own lines
#pragma once

#include <stdio.h>

// `scene_program` is the scene's own shader program, named "scene's"; 0 where it has none.
void write_gl_state(FILE* out, unsigned scene_program);
