# The OpenGL versions a driver may offer, each made with Mesa's overrides on llvmpipe
# (api:version:GLSL), on which the end-to-end checks and the test of our patches run.
set(HELLO_OPENGL_PATHS gl:3.3:330 gl:3.1:140 gl:3.0:130 gl:2.1:120 es:2.0:100)
# What runs on each of them: in each test binary, the tests named OnEachOpenGL (a suite, or
# the instances of one), marked so in the tests' code.
set(HELLO_EACH_OPENGL "OnEachOpenGL*")

# Adds the test NAME-<path>SUFFIX running COMMAND, with PROPERTIES and the path's Mesa
# overrides in its environment, for each path a raylib built for OPENGL takes: a build for
# OpenGL ES ("ES 2.0") the es paths, where desktop OpenGL stops below 2.1, as on a driver
# that offers only OpenGL ES; a desktop build those from the version it was built for, and
# a raylib of the user's own (OPENGL empty) those from 3.3, raylib's default.
#   hello_add_opengl_tests(NAME name [SUFFIX suffix] OPENGL version COMMAND ... PROPERTIES ...)
function(hello_add_opengl_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;SUFFIX;OPENGL" "COMMAND;PROPERTIES")
  foreach(path IN LISTS HELLO_OPENGL_PATHS)
    string(REPLACE ":" ";" fields "${path}")
    list(GET fields 0 api)
    list(GET fields 1 gl)
    list(GET fields 2 glsl)
    if(api STREQUAL "es")
      if(NOT arg_OPENGL MATCHES "^ES ")
        continue()
      endif()
      set(name es-${gl})
      set(environment "MESA_GL_VERSION_OVERRIDE=2.0;MESA_GLES_VERSION_OVERRIDE=${gl};HELLO_E2E_OPENGL=ES ${gl}")
    elseif(NOT arg_OPENGL MATCHES "^ES " AND NOT gl VERSION_LESS "${arg_OPENGL}"
           AND (arg_OPENGL OR NOT gl VERSION_LESS 3.3))
      set(name ${gl})
      set(environment "MESA_GL_VERSION_OVERRIDE=${gl};MESA_GLSL_VERSION_OVERRIDE=${glsl};HELLO_E2E_OPENGL=${gl}")
    else()
      continue()
    endif()
    add_test(NAME ${arg_NAME}-${name}${arg_SUFFIX} COMMAND ${arg_COMMAND})
    set_tests_properties(${arg_NAME}-${name}${arg_SUFFIX} PROPERTIES ${arg_PROPERTIES} ENVIRONMENT "${environment}")
  endforeach()
endfunction()
