// An environment variable set for a while; see scoped_environment_variable.hpp.
#include "harness/process/scoped_environment_variable.hpp"

#include <cstdlib>
#include <utility>

namespace harness {
namespace {

// Changes an environment variable and later puts it back, both through put(), where no value means
// unset; a variable that was absent before is therefore removed again.
void put(const std::string& name, const std::optional<std::string>& value)
{
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

}  // namespace

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value)
    : name_{std::move(name)}
{
    if (const char* old = std::getenv(name_.c_str())) {
        // Copied before put() runs, as setenv() may invalidate the text getenv() points to.
        saved_ = old;
    }
    put(name_, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() { put(name_, saved_); }

}  // namespace harness
