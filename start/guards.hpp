// What the program guards against before it opens its window, each called once, at its
// start (main.cpp).
//   start::keep_standard_descriptors(); start::outlive_the_log_reader(); start::end_on_x_errors();
#pragma once

namespace start {

// Started with standard input, output or error closed, the X connection would take that
// descriptor and the library's log would be written into it, hanging the window: each
// closed one is opened on /dev/null, for the process's life.
void keep_standard_descriptors();

// Standard output carries only the library's log: a reader that goes away (a closed pipe)
// must not end the program (SIGPIPE ignored).
void outlive_the_log_reader();

// An error the X server reports ends the program with one line naming it (last_words), as
// Xlib's own handler would end it, but in words: the library's window is the program's
// only one, and the program never destroys it, so a request on a window that is no more
// means another program destroyed it.
void end_on_x_errors();

}  // namespace start
