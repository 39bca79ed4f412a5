// The harness: drives a program on a real X server of its own, the program as a child
// process, its window found by title, its pixels read back, real key events sent. Used by
// the end-to-end tests, the headless run and the benchmarks. This header holds all of it but
// x_properties.hpp, which only its own sources and the desktops' (desktops/) include.
//
// How each part says that something went wrong (every header of it keeps these rules):
// - Setting up (the X server, a connection, a child process, a temporary directory, a
//   Damage watch) throws std::runtime_error saying what failed: nothing can go on without it.
// - Reading (a window's size or pixels, a property, a window or a window manager looked
//   for) gives std::optional: nothing when it is not there, or not there in time.
// - Waiting for something, or writing a file, gives bool: whether it happened.
// - Two ways out that others impose: a child that cannot be started writes why and exits
//   126 or 127 (it runs after fork()), and a broken X connection ends this process with
//   one line, as Xlib allows nothing else.
#pragma once

#include "harness/client_window.hpp"
#include "harness/connection.hpp"
#include "harness/image.hpp"
#include "harness/monitors.hpp"
#include "harness/presented_frames.hpp"
#include "harness/process/child_process.hpp"
#include "harness/process/descriptor.hpp"
#include "harness/process/file_wait.hpp"
#include "harness/process/files.hpp"
#include "harness/process/program.hpp"
#include "harness/process/scoped_environment_variable.hpp"
#include "harness/process/time_limit.hpp"
#include "harness/refusing_server.hpp"
#include "harness/server_grab.hpp"
#include "harness/virtual_display.hpp"
#include "harness/waits.hpp"
#include "harness/x_server.hpp"
