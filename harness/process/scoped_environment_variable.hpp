// An environment variable of this process, set or unset while this object lives and put
// back as it was after.
//   const ScopedEnvironmentVariable scale{"HELLO_TIME_SCALE", "3"};
//   const ScopedEnvironmentVariable unset{"DISPLAY", std::nullopt};
#pragma once

#include <optional>
#include <string>

namespace harness {

class ScopedEnvironmentVariable {
  public:
    // Sets `name` to `value`, or unsets it when `value` is nothing.
    ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable(ScopedEnvironmentVariable&&) = delete;
    ScopedEnvironmentVariable& operator=(ScopedEnvironmentVariable&&) = delete;

  private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace harness
