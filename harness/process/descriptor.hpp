// A file descriptor closed with the object that holds it, or sooner with reset(): for
// the pipes and files the harness opens around a child process.
//   const Descriptor out{open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600)};
//   if (out.get() < 0) { /* not opened */ }
#pragma once

#include <unistd.h>

namespace harness {

// -1 when there is none.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_{fd} {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;

    [[nodiscard]] int get() const { return fd_; }
    // Closes it now.
    void reset()
    {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_;
};

}  // namespace harness
