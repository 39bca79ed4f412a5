# The OpenGL versions a driver may offer, each made with Mesa's overrides on llvmpipe
# (api:version:GLSL), on which the end-to-end checks and the test of our patches run.
set(HELLO_OPENGL_PATHS gl:3.3:330 gl:3.1:140 gl:3.0:130 gl:2.1:120 es:2.0:100)
# What runs on each of them: in each test binary, the tests named OnEachOpenGL (a suite, or
# the instances of one), marked so in the tests' code.
set(HELLO_EACH_OPENGL "OnEachOpenGL*")

# The paths a raylib built for HELLO_OPENGL takes, into OUT, each as "name|VARIABLE=value|...",
# the path's name and the Mesa overrides that make it: a build for OpenGL ES ("ES 2.0") the es
# paths, where desktop OpenGL stops below 2.1, as on a driver that offers only OpenGL ES; a
# desktop build those from the version it was built for, and a raylib of the user's own
# (HELLO_OPENGL empty) those from 3.3, raylib's default.
function(hello_opengl_paths out)
  set(found "")
  foreach(path IN LISTS HELLO_OPENGL_PATHS)
    string(REPLACE ":" ";" fields "${path}")
    list(GET fields 0 api)
    list(GET fields 1 gl)
    list(GET fields 2 glsl)
    if(api STREQUAL "es")
      if(HELLO_OPENGL MATCHES "^ES ")
        list(APPEND found "es-${gl}|MESA_GL_VERSION_OVERRIDE=2.0|MESA_GLES_VERSION_OVERRIDE=${gl}|HELLO_E2E_OPENGL=ES ${gl}")
      endif()
    elseif(NOT HELLO_OPENGL MATCHES "^ES " AND NOT gl VERSION_LESS "${HELLO_OPENGL}"
           AND (HELLO_OPENGL OR NOT gl VERSION_LESS 3.3))
      list(APPEND found "${gl}|MESA_GL_VERSION_OVERRIDE=${gl}|MESA_GLSL_VERSION_OVERRIDE=${glsl}|HELLO_E2E_OPENGL=${gl}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
