// xcompmgr, a compositing manager that draws each window with its alpha channel over what
// lies beneath, on an Xvfb of its own.
//   Compositor compositor{16};  // a 16-bit screen
//   Program program{path, {.display = compositor.display().name()}}; compositor.screen();
#pragma once

#include "harness/image.hpp"
#include "harness/process/program.hpp"
#include "harness/virtual_display.hpp"

#include <memory>
#include <optional>
#include <string>

namespace harness {

class Compositor {
  public:
    // On a screen of `depth` bits; throws std::runtime_error when it does not start.
    explicit Compositor(int depth, int width = 1024, int height = 768);
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;
    Compositor(Compositor&&) = delete;
    Compositor& operator=(Compositor&&) = delete;

    [[nodiscard]] VirtualDisplay& display() { return display_; }
    // The screen as the compositor draws it: the root window's pixels.
    [[nodiscard]] std::optional<Image> screen() const;
    // "running" or how it ended, and its standard error.
    std::string report() { return manager_->report(); }

  private:
    VirtualDisplay display_;
    std::unique_ptr<Program> manager_;
};

}  // namespace harness
