// An environment variable of this process, set or unset while this object lives and put
// back as it was after.
//   const ScopedVariable scale{"HELLO_TIME_SCALE", "3"};
//   const ScopedVariable unset{"DISPLAY", std::nullopt};
#pragma once

#include <optional>
#include <string>

namespace harness {

class ScopedVariable {
  public:
    // Sets `name` to `value`, or unsets it when `value` is nothing.
    ScopedVariable(std::string name, const std::optional<std::string>& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ScopedVariable(ScopedVariable&&) = delete;
    ScopedVariable& operator=(ScopedVariable&&) = delete;

  private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace harness
