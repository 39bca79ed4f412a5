// An X server that refuses every connection with a reason of the test's choosing, as a
// server refuses a client without its authorization: for the program's own line on a
// refusal, whatever the reason holds (two lines, a blank line first, 255 bytes).
//   const harness::RefusingServer server{"Go away\n"};
//   harness::Program program{path, {.display = server.name()}};  // refused: "Go away"
// Setting up throws std::runtime_error, as harness.hpp says.
#pragma once

#include <array>
#include <string>
#include <thread>

namespace harness {

// Listens on the abstract socket of a display number no server uses, answering on a
// thread of its own while it lives.
class RefusingServer {
  public:
    // Throws std::invalid_argument for a reason longer than the protocol's 255 bytes.
    explicit RefusingServer(std::string reason);
    ~RefusingServer();
    RefusingServer(const RefusingServer&) = delete;
    RefusingServer& operator=(const RefusingServer&) = delete;
    RefusingServer(RefusingServer&&) = delete;
    RefusingServer& operator=(RefusingServer&&) = delete;

    // Such as ":700".
    [[nodiscard]] const std::string& name() const { return name_; }

  private:
    void serve() const;
    void refuse(int client) const;

    std::string reason_;
    int listener_ = -1;
    std::array<int, 2> stop_{-1, -1};
    std::string name_;
    std::thread thread_;
};

}  // namespace harness
