// The OpenGL state a frame leaves; see frame_state.h.
#include "deps/tests/frame_state.h"

#include <GL/gl.h>
#include <dlfcn.h>
#include <rlgl.h>
#include <stddef.h>
#include <string.h>

// The program in use, named as what it is, since the two builds number their own
// programs differently.
static const char* program_name(GLint program, unsigned scene_program)
{
    if (program == 0) {
        return "none";
    }
    if ((unsigned)program == rlGetShaderIdDefault()) {
        return "default";
    }
    if (scene_program != 0 && (unsigned)program == scene_program) {
        return "scene's";
    }
    return "another";
}

// The ID of the GLX framebuffer config the current context was made on; 0 where it is
// not a GLX context (through EGL). Looked up in the GLX library the window's library
// loaded, where it did: the build for EGL links no GLX.
static int glx_framebuffer_config(void)
{
    void* glx = dlopen("libGLX.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (glx == NULL) {
        glx = dlopen("libGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
    }
    if (glx == NULL) {
        return 0;
    }
    typedef void* (*current_fn)(void);
    typedef int (*query_fn)(void*, void*, int, int*);
    current_fn display = NULL;
    current_fn context = NULL;
    query_fn query = NULL;
    // Copied, as ISO C converts no object pointer to a function pointer.
    const void* const found[3] = {dlsym(glx, "glXGetCurrentDisplay"), dlsym(glx, "glXGetCurrentContext"),
                                  dlsym(glx, "glXQueryContext")};
    memcpy((void*)&display, (const void*)&found[0], sizeof display);
    memcpy((void*)&context, (const void*)&found[1], sizeof context);
    memcpy((void*)&query, (const void*)&found[2], sizeof query);
    int id = 0;
    if (display && context && query && context()) {
        query(display(), context(), 0x8013, &id);  // GLX_FBCONFIG_ID
    }
    dlclose(glx);
    return id;
}

void write_gl_state(FILE* out, unsigned scene_program)
{
    // An error the frame left behind is state too; the queries' own are cleared after.
    fprintf(out, "error %#x\n", glGetError());
    static const struct {
        const char* name;
        GLenum cap;
    } caps[] = {
        {"blend", GL_BLEND},
        {"depth test", GL_DEPTH_TEST},
        {"cull face", GL_CULL_FACE},
        {"scissor test", GL_SCISSOR_TEST},
        {"stencil test", GL_STENCIL_TEST},
        {"line smooth", GL_LINE_SMOOTH},
        {"multisample", 0x809D},
        {"alpha to coverage", 0x809E},
        {"polygon offset fill", GL_POLYGON_OFFSET_FILL},
        {"dither", GL_DITHER},
    };
    for (size_t i = 0; i < sizeof caps / sizeof caps[0]; ++i) {
        fprintf(out, "%s %d\n", caps[i].name, glIsEnabled(caps[i].cap));
    }
    // Integers, or floating point where `real`.
    static const struct {
        const char* name;
        GLenum pname;
        int count;
        int real;
    } values[] = {
        {"blend src rgb", 0x80C9, 1, 0},
        {"blend dst rgb", 0x80C8, 1, 0},
        {"blend src alpha", 0x80CB, 1, 0},
        {"blend dst alpha", 0x80CA, 1, 0},
        {"blend equation rgb", 0x8009, 1, 0},
        {"blend equation alpha", 0x883D, 1, 0},
        {"depth func", GL_DEPTH_FUNC, 1, 0},
        {"depth writemask", GL_DEPTH_WRITEMASK, 1, 0},
        {"cull face mode", GL_CULL_FACE_MODE, 1, 0},
        {"front face", GL_FRONT_FACE, 1, 0},
        {"scissor box", GL_SCISSOR_BOX, 4, 0},
        {"viewport", GL_VIEWPORT, 4, 0},
        {"stencil func", GL_STENCIL_FUNC, 1, 0},
        {"stencil ref", GL_STENCIL_REF, 1, 0},
        {"stencil value mask", GL_STENCIL_VALUE_MASK, 1, 0},
        {"stencil writemask", GL_STENCIL_WRITEMASK, 1, 0},
        {"stencil fail", GL_STENCIL_FAIL, 1, 0},
        {"stencil pass depth fail", GL_STENCIL_PASS_DEPTH_FAIL, 1, 0},
        {"stencil pass depth pass", GL_STENCIL_PASS_DEPTH_PASS, 1, 0},
        {"stencil clear value", GL_STENCIL_CLEAR_VALUE, 1, 0},
        {"color writemask", GL_COLOR_WRITEMASK, 4, 0},
        {"active texture", 0x84E0, 1, 0},
        {"texture binding 2d", GL_TEXTURE_BINDING_2D, 1, 0},
        {"array buffer binding", 0x8894, 1, 0},
        {"element array buffer binding", 0x8895, 1, 0},
        {"framebuffer binding", 0x8CA6, 1, 0},
        {"vertex array binding", 0x85B5, 1, 0},
        {"pack alignment", GL_PACK_ALIGNMENT, 1, 0},
        {"unpack alignment", GL_UNPACK_ALIGNMENT, 1, 0},
        {"polygon mode", GL_POLYGON_MODE, 2, 0},
        {"color clear value", GL_COLOR_CLEAR_VALUE, 4, 1},
        {"depth clear value", GL_DEPTH_CLEAR_VALUE, 1, 1},
        {"blend color", 0x8005, 4, 1},
        {"line width", GL_LINE_WIDTH, 1, 1},
        {"depth range", GL_DEPTH_RANGE, 2, 1},
    };
    for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i) {
        GLint integers[4] = {0, 0, 0, 0};
        GLfloat reals[4] = {0, 0, 0, 0};
        if (values[i].real) {
            glGetFloatv(values[i].pname, reals);
        } else {
            glGetIntegerv(values[i].pname, integers);
        }
        fprintf(out, "%s", values[i].name);
        for (int k = 0; k < values[i].count; ++k) {
            if (values[i].real) {
                fprintf(out, " %g", reals[k]);
            } else {
                fprintf(out, " %d", integers[k]);
            }
        }
        fputc('\n', out);
    }
    GLint program = 0;
    glGetIntegerv(0x8B8D, &program);  // GL_CURRENT_PROGRAM
    fprintf(out, "current program %s\n", program_name(program, scene_program));
    GLint bits[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits[2]);
    glGetIntegerv(GL_ALPHA_BITS, &bits[3]);
    fprintf(out, "color bits %d %d %d %d\n", bits[0], bits[1], bits[2], bits[3]);
    fprintf(out, "framebuffer config %d\n", glx_framebuffer_config());
}
