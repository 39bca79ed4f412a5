# Every test is registered here, by hello_test, from what it declares:
#
#   hello_test(NAME name COMMAND command [argument...]    one test
#              | GTEST target [FILTER filter]             each GoogleTest test of the target
#                                                         (those the filter selects), one test each
#              LABEL label            what it tests; the presets select by label
#              [DISPLAY]              it starts X servers of its own: beside other tests it
#                                     counts as two processors (the server and the program)
#              [EACH_OPENGL]          once on each OpenGL path this build's raylib takes
#                                     (cmake/HelloOpenGLPaths.cmake): a COMMAND as
#                                     NAME-<path>SUFFIX, each GoogleTest test as TEST-opengl-<path>SUFFIX
#              [SUFFIX suffix]        after each name, to tell apart runs of the same tests
#              [TIMEOUT seconds]      60 unless given
#              [ENVIRONMENT variable=value...]
#              [RUN_ALONE suite...])  GoogleTest suites that measure time, each test run alone
#
# Tests run side by side (ctest -j), but for those that measure time, which run alone
# (RUN_SERIAL): the GoogleTest suites the registration names after RUN_ALONE (by the
# project's habit, those whose name ends in "Timed"). A COMMAND measures no time.
#
# HELLO_TIME_SCALE, a whole number from 1 to 999 (1 unless set), is how many times longer every time
# limit is on a slow machine: read here, when the build is configured, it multiplies each
# test's timeout and is handed to each test, whose harness multiplies its own limits by it.
#
# Every test may skip: it exits 77 (the tests' main does so for GTEST_SKIP), saying why on a
# line that begins "skipped: ".
include(GoogleTest)
include(HelloOpenGLPaths)

set(HELLO_TIME_SCALE "$ENV{HELLO_TIME_SCALE}")
if(HELLO_TIME_SCALE STREQUAL "")
  set(HELLO_TIME_SCALE 1)
elseif(NOT HELLO_TIME_SCALE MATCHES "^[1-9][0-9]?[0-9]?$")
  message(FATAL_ERROR "HELLO_TIME_SCALE is \"${HELLO_TIME_SCALE}\": set it to a whole number from 1 to 999, "
                      "or unset it")
endif()

# Run by ctest once the tests of one GoogleTest registration are known (`tests`): each gets
# its environment (`environment`; GoogleTest's module keeps only the first of a list), and
# those of the suites in `alone` run alone.
set(HELLO_GTEST_RULE [=[
foreach(test IN LISTS tests)
  set_tests_properties("${test}" PROPERTIES ENVIRONMENT "${environment}")
  string(REGEX REPLACE "\\..*" "" suite "${test}")
  list(FIND alone "${suite}" at)  # not IN_LIST: ctest reads this with no policies set
  if(NOT at EQUAL -1)
    set_tests_properties("${test}" PROPERTIES RUN_SERIAL TRUE)
  endif()
endforeach()
]=])

function(hello_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "DISPLAY;EACH_OPENGL" "NAME;GTEST;FILTER;LABEL;TIMEOUT;SUFFIX"
                        "COMMAND;ENVIRONMENT;RUN_ALONE")
  if(NOT arg_LABEL OR NOT ((arg_NAME AND arg_COMMAND) OR arg_GTEST) OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "hello_test: give NAME and COMMAND, or GTEST, and a LABEL (${ARGV})")
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 60)
  endif()
  math(EXPR timeout "${arg_TIMEOUT} * ${HELLO_TIME_SCALE}")
  set(properties LABELS ${arg_LABEL} SKIP_RETURN_CODE 77 TIMEOUT ${timeout})
  if(arg_DISPLAY)
    list(APPEND properties PROCESSORS 2)
  endif()

  # The runs to register: each a name's suffix, then its environment.
  set(runs "${arg_SUFFIX}|HELLO_TIME_SCALE=${HELLO_TIME_SCALE}")
  if(arg_EACH_OPENGL)
    hello_opengl_paths(paths)
    set(runs "")
    foreach(path IN LISTS paths)
      string(REPLACE "|" ";" fields "${path}")
      list(POP_FRONT fields name)
      string(JOIN "|" run "-${name}${arg_SUFFIX}" ${fields} "HELLO_TIME_SCALE=${HELLO_TIME_SCALE}")
      list(APPEND runs "${run}")
    endforeach()
  endif()
  foreach(run IN LISTS runs)
    string(REPLACE "|" ";" environment "${run}")
    list(POP_FRONT environment suffix)
    list(APPEND environment ${arg_ENVIRONMENT})
    if(arg_GTEST)
      hello_gtest("${suffix}" "${environment}" ${properties})
    else()
      add_test(NAME ${arg_NAME}${suffix} COMMAND ${arg_COMMAND})
      set_tests_properties(${arg_NAME}${suffix} PROPERTIES ${properties} ENVIRONMENT "${environment}")
    endif()
  endforeach()
endfunction()

# One GoogleTest registration of hello_test's, the names ending in `suffix` ("-opengl" before
# an OpenGL path's), each test with `environment` and the properties after it.
macro(hello_gtest suffix environment)
  set(filter "")
  if(DEFINED arg_FILTER)
    set(filter TEST_FILTER "${arg_FILTER}")
  endif()
  # Given only when there is one: CMake 3.31 warns of an empty keyword's value.
  set(test_suffix "")
  if(arg_EACH_OPENGL)
    set(test_suffix TEST_SUFFIX "-opengl${suffix}")
  elseif(NOT "${suffix}" STREQUAL "")
    set(test_suffix TEST_SUFFIX "${suffix}")
  endif()
  get_property(count GLOBAL PROPERTY HELLO_GTEST_COUNT)
  math(EXPR count "${count} + 1")
  set_property(GLOBAL PROPERTY HELLO_GTEST_COUNT ${count})
  math(EXPR listing "5 * ${HELLO_TIME_SCALE}")
  gtest_discover_tests(${arg_GTEST} ${filter} ${test_suffix} TEST_LIST hello_gtest_${count} NO_PRETTY_VALUES
                       DISCOVERY_TIMEOUT ${listing} PROPERTIES ${ARGN})
  # After the tests' own file, which the call above has just added.
  set(rule "${CMAKE_CURRENT_BINARY_DIR}/hello_gtest_${count}_rule.cmake")
  file(WRITE "${rule}" "set(tests \"\${hello_gtest_${count}}\")\nset(environment [==[${environment}]==])\n"
                       "set(alone [==[${arg_RUN_ALONE}]==])\n${HELLO_GTEST_RULE}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${rule}")
endmacro()
