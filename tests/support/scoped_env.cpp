/*
 * Changes an environment variable and later restores it, keeping empty apart from absent.
 */
#include "support/scoped_env.h"

#include <cstdlib>
#include <utility>

namespace {

void setOrRemove(const std::string& name, const std::optional<std::string>& value) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    // Copied before the change, which may invalidate the pointer from getenv.
    if (const char* before = std::getenv(name_.c_str())) before_ = before;
    setOrRemove(name_, value);
}

ScopedEnv::~ScopedEnv() { setOrRemove(name_, before_); }
