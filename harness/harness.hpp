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

#include "child_process.hpp"
#include "client_window.hpp"
#include "connection.hpp"
#include "descriptor.hpp"
#include "file_wait.hpp"
#include "files.hpp"
#include "image.hpp"
#include "monitors.hpp"
#include "presented_frames.hpp"
#include "program.hpp"
#include "refusing_server.hpp"
#include "scoped_variable.hpp"
#include "server_grab.hpp"
#include "time_limit.hpp"
#include "virtual_display.hpp"
#include "waits.hpp"
#include "x_server.hpp"
