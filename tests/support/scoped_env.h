#pragma once

#include <optional>
#include <string>

// Sets an environment variable, or with no value removes it, until destroyed; then the
// variable has again the value it had before, or is again absent.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> before_;
};
