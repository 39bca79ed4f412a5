// An X server of the harness's own, started for a test or a run.
//   VirtualDisplay display{800, 480};  // Xvfb, or the server HELLO_X_SERVER names
//   Program program{path, {.display = display.name()}};
#pragma once

#include "harness/connection.hpp"
#include "harness/process/files.hpp"
#include "harness/x_server.hpp"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harness {

// An X server of its own on a free display, of `depth` bits, ended with this object (or
// with the process that made it): `server`, by default Xvfb or the one HELLO_X_SERVER names
// (x_server.hpp); `options` are added to its command line. Throws std::runtime_error when it
// cannot start. A server that resets when its last client leaves is left with no
// connection of the harness's own, which would keep it from resetting.
class VirtualDisplay {
  public:
    explicit VirtualDisplay(int width = 1024, int height = 768, const std::vector<std::string>& options = {},
                            int depth = 24, XServer server = x_server_from_environment(),
                            Resets resets = Resets::never);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    VirtualDisplay(VirtualDisplay&&) = delete;
    VirtualDisplay& operator=(VirtualDisplay&&) = delete;

    [[nodiscard]] const std::string& name() const { return name_; }  // such as ":3"
    [[nodiscard]] Display* connection() const { return display_; }   // none where it resets
    // What the server has written to its standard error so far, such as its -audit lines.
    [[nodiscard]] std::string messages() const;
    // Ends the X server now, as if the display went away.
    void kill_server();

  private:
    XServer kind_;
    std::unique_ptr<TemporaryDirectory> files_;  // what Xorg or Xvnc needs on disk
    pid_t server_ = -1;
    int log_fd_ = -1;  // the server's standard error
    std::string name_;
    Display* display_ = nullptr;
};

}  // namespace harness
