# Every test is registered here, by hello_test, from what it declares:
#
#   hello_test(NAME name COMMAND command [argument...]    one test
#              | GTEST target [FILTER filter]             each GoogleTest test of the target
#                                                         (those the filter selects), one test each
#              LABEL label            what it tests; the presets select by label
#              [DISPLAY]              it starts X servers of its own: beside other tests it
#                                     counts as two processors (the server and the program)
#              [TIMING]               what it holds rests on time, so it runs alone
#                                     (RUN_SERIAL); the others run side by side (ctest -j)
#              [EACH_OPENGL [SUFFIX suffix]]  a COMMAND once on each OpenGL path this build's
#                                     raylib takes, as NAME-<path>SUFFIX (cmake/HelloOpenGLPaths.cmake)
#              [TIMEOUT seconds]      60 unless given
#              [ENVIRONMENT variable=value...])
#
# Every test may skip: it exits 77 (the tests' main does so for GTEST_SKIP), saying why on a
# line that begins "skipped: ".
include(GoogleTest)
include(HelloOpenGLPaths)

function(hello_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "DISPLAY;TIMING;EACH_OPENGL" "NAME;GTEST;FILTER;LABEL;TIMEOUT;SUFFIX"
                        "COMMAND;ENVIRONMENT")
  if(NOT arg_LABEL OR NOT ((arg_NAME AND arg_COMMAND) OR arg_GTEST) OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "hello_test: give NAME and COMMAND, or GTEST, and a LABEL (${ARGV})")
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 60)
  endif()
  set(properties LABELS ${arg_LABEL} SKIP_RETURN_CODE 77 TIMEOUT ${arg_TIMEOUT})
  if(arg_DISPLAY)
    list(APPEND properties PROCESSORS 2)
  endif()
  if(arg_TIMING)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()

  if(arg_GTEST)
    set(filter "")
    if(DEFINED arg_FILTER)
      set(filter TEST_FILTER "${arg_FILTER}")
    endif()
    if(arg_ENVIRONMENT)
      list(APPEND properties ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${arg_GTEST} ${filter} PROPERTIES ${properties})
    return()
  endif()

  if(NOT arg_EACH_OPENGL)
    add_test(NAME ${arg_NAME} COMMAND ${arg_COMMAND})
    set_tests_properties(${arg_NAME} PROPERTIES ${properties})
    if(arg_ENVIRONMENT)
      set_tests_properties(${arg_NAME} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
    return()
  endif()
  hello_opengl_paths(paths)
  foreach(path IN LISTS paths)
    string(REPLACE "|" ";" fields "${path}")
    list(POP_FRONT fields name)
    set(test ${arg_NAME}-${name}${arg_SUFFIX})
    add_test(NAME ${test} COMMAND ${arg_COMMAND})
    list(APPEND fields ${arg_ENVIRONMENT})
    set_tests_properties(${test} PROPERTIES ${properties} ENVIRONMENT "${fields}")
  endforeach()
endfunction()
