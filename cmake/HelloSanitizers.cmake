# The sanitizers' build (preset "sanitize"): everything compiled and linked with
# AddressSanitizer and UndefinedBehaviorSanitizer. It runs the unit tests and the short
# end-to-end run; the runs that need a plain build (the OpenGL paths, memcheck, the
# package, the set-up) are left out of it.
#
# Gives:
#   HELLO_SANITIZE             (option) whether this is the sanitizers' build
#   HELLO_THREAD_PROBE         the source of a small threaded program, which a tool that
#                              runs programs (the sanitizers, valgrind) must be able to end
#   hello_sanitizers_fail(OUT) sets OUT to why the sanitizers cannot run here, or empty
option(HELLO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
set(HELLO_THREAD_PROBE "${CMAKE_CURRENT_LIST_DIR}/thread_probe.cpp")
set(hello_sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
if(HELLO_SANITIZE)
  add_compile_options(${hello_sanitizer_flags})
  add_link_options(-fsanitize=address,undefined)
endif()

# Builds and runs the probe sanitized, leak check and all; under user-mode emulation, say,
# it fails, and OUT says why in one line.
function(hello_sanitizers_fail out)
  try_run(HELLO_SANITIZER_PROBE_RUN HELLO_SANITIZER_PROBE_BUILT "${CMAKE_BINARY_DIR}/sanitizer-probe"
          "${HELLO_THREAD_PROBE}" COMPILE_DEFINITIONS ${hello_sanitizer_flags}
          LINK_OPTIONS -pthread -fsanitize=address,undefined RUN_OUTPUT_VARIABLE probe_said)
  set(why "")
  if(NOT HELLO_SANITIZER_PROBE_BUILT OR NOT HELLO_SANITIZER_PROBE_RUN EQUAL 0)
    string(REGEX MATCH "[^\n]*(ERROR|error|FATAL|Sanitizer)[^\n]*" why "${probe_said}")
    if(NOT why)
      set(why "a small sanitized program ended with ${HELLO_SANITIZER_PROBE_RUN}")
    endif()
    string(REGEX REPLACE "^==[0-9]+== *" "" why "${why}")
    string(STRIP "${why}" why)
  endif()
  set(${out} "${why}" PARENT_SCOPE)
endfunction()
