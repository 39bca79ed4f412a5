// The X servers the tests run on, and the command line that starts each: Xvfb, the
// virtual framebuffer (the default); Xorg itself with its dummy video driver, as desktops
// run it; and TigerVNC's Xvnc. HELLO_X_SERVER (xvfb, xorg or xvnc) picks one for a run.
//   const XServer server = x_server_from_environment();
//   start_child({.argv = x_server_command(server, 800, 480, 24, dir)});
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace harness {

enum class XServer : std::uint8_t { xvfb, xorg, xvnc };

// Whether the server resets, ending every client's windows and starting afresh, when its
// last client leaves: as it does unless told -noreset, and as users often start it.
enum class Resets : std::uint8_t { never, when_the_last_client_leaves };

// The server HELLO_X_SERVER names, Xvfb when it is unset or empty; throws
// std::runtime_error naming the value when it names none.
XServer x_server_from_environment();

// "Xvfb", "Xorg", "Xvnc".
std::string x_server_name(XServer server);

// The command line that starts `server` with one screen of this size and depth, listening
// on no TCP port, telling its display number on descriptor 3, resetting as `resets` says.
// What Xorg and Xvnc need on disk (a configuration and log, a socket) is made in `dir`;
// Xvfb needs none. Throws std::runtime_error when that server is not installed, saying so.
std::vector<std::string> x_server_command(XServer server, int width, int height, int depth,
                                          const std::filesystem::path& dir, Resets resets = Resets::never);

}  // namespace harness
