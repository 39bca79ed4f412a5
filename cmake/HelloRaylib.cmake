# Finds raylib for the program: one given with CMAKE_PREFIX_PATH wins; else the one
# deps/build-raylib.sh builds. Its installed CMake and pkg-config files are not used: some
# versions report a wrong version and none lists all that a static raylib needs at link
# time.
#
# Reads:
#   CMAKE_PREFIX_PATH           a raylib of the user's own, when given
#   HELLO_RAYLIB_PREFIX         (cache) where deps/build-raylib.sh installs raylib and GLFW
#   HELLO_RAYLIB_STOCK_PREFIX   (cache) where deps/build-raylib.sh --stock installs them as
#                               they ship
# Gives:
#   raylib_library         imported target: raylib with all that it links with
#   raylib_stock_library   imported target: raylib with its default options and GLFW, both
#                          without our patches, for the same OpenGL; only when --stock has
#                          built them (for the benchmarks and the test of our patches)
#   RAYLIB_INCLUDE_DIR     the folder that holds raylib.h
#   HELLO_RAYLIB_STAMP     our own build's stamp, or empty for a raylib of the user's own
#   HELLO_OPENGL           the OpenGL our build is for ("3.3", "ES 2.0"), or empty
include(HelloStamp)

set(HELLO_RAYLIB_PREFIX "${PROJECT_SOURCE_DIR}/build/deps/prefix"
    CACHE PATH "Where deps/build-raylib.sh installs raylib and GLFW")
set(HELLO_RAYLIB_STOCK_PREFIX "${PROJECT_SOURCE_DIR}/build/deps/stock-prefix"
    CACHE PATH "Where deps/build-raylib.sh --stock installs raylib with its default options")

# Looked up afresh at each configure, so a changed CMAKE_PREFIX_PATH takes effect.
unset(RAYLIB_INCLUDE_DIR CACHE)
unset(RAYLIB_LIBRARY CACHE)
unset(GLFW_LIBRARY CACHE)
find_path(RAYLIB_INCLUDE_DIR raylib.h HINTS "${HELLO_RAYLIB_PREFIX}/include")
find_library(RAYLIB_LIBRARY raylib HINTS "${HELLO_RAYLIB_PREFIX}/lib")
if(NOT RAYLIB_INCLUDE_DIR OR NOT RAYLIB_LIBRARY)
  message(FATAL_ERROR "raylib not found: run deps/build-raylib.sh, or point CMAKE_PREFIX_PATH at raylib 5.0 or newer")
endif()

# Is it our own library build, and for which OpenGL? Asked once, here, of the prefix where
# raylib.h was found, by real paths, so that the answer holds however the checkout is
# reached (through a link, or moved): our build's prefix holds the stamp that
# deps/build-raylib.sh writes last, naming the OpenGL it asks for (the stock build's names
# none).
get_filename_component(raylib_found_in "${RAYLIB_INCLUDE_DIR}" DIRECTORY)
file(REAL_PATH "${raylib_found_in}" raylib_found_in)
file(REAL_PATH "${HELLO_RAYLIB_PREFIX}" raylib_own_prefix)
set(HELLO_RAYLIB_STAMP "")
set(HELLO_OPENGL "")
if(EXISTS "${raylib_found_in}/built-from.txt")
  hello_stamp_values("${raylib_found_in}/built-from.txt" opengl HELLO_OPENGL)
endif()
if(HELLO_OPENGL)
  set(HELLO_RAYLIB_STAMP "${raylib_found_in}/built-from.txt")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${HELLO_RAYLIB_STAMP}")
elseif(raylib_found_in STREQUAL raylib_own_prefix)
  message(FATAL_ERROR "the raylib build in ${HELLO_RAYLIB_PREFIX} is unfinished: run deps/build-raylib.sh")
endif()

# Needed when raylib was built against an external GLFW; unused when it bundles one.
find_library(GLFW_LIBRARY NAMES glfw3 glfw HINTS "${HELLO_RAYLIB_PREFIX}/lib")
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED)
find_package(X11 REQUIRED)
find_package(Threads REQUIRED)
set(raylib_links_with OpenGL::GL X11::X11 Threads::Threads ${CMAKE_DL_LIBS} m)

add_library(raylib_library UNKNOWN IMPORTED)
set_target_properties(raylib_library PROPERTIES IMPORTED_LOCATION "${RAYLIB_LIBRARY}")
target_include_directories(raylib_library SYSTEM INTERFACE "${RAYLIB_INCLUDE_DIR}")
target_link_libraries(raylib_library INTERFACE $<$<BOOL:${GLFW_LIBRARY}>:${GLFW_LIBRARY}> ${raylib_links_with})
message(STATUS "raylib: ${RAYLIB_LIBRARY}")

unset(RAYLIB_STOCK_LIBRARY CACHE)
unset(GLFW_STOCK_LIBRARY CACHE)
find_library(RAYLIB_STOCK_LIBRARY raylib PATHS "${HELLO_RAYLIB_STOCK_PREFIX}/lib" NO_DEFAULT_PATH)
find_library(GLFW_STOCK_LIBRARY glfw3 PATHS "${HELLO_RAYLIB_STOCK_PREFIX}/lib" NO_DEFAULT_PATH)
if(RAYLIB_STOCK_LIBRARY AND GLFW_STOCK_LIBRARY)
  add_library(raylib_stock_library UNKNOWN IMPORTED)
  set_target_properties(raylib_stock_library PROPERTIES IMPORTED_LOCATION "${RAYLIB_STOCK_LIBRARY}")
  target_include_directories(raylib_stock_library SYSTEM INTERFACE "${HELLO_RAYLIB_STOCK_PREFIX}/include")
  target_link_libraries(raylib_stock_library INTERFACE "${GLFW_STOCK_LIBRARY}" ${raylib_links_with})
endif()
