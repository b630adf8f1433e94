#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>

// The year settings file, shared with the start-up year corrector: its name, section,
// key and decimal value form are fixed.
inline constexpr char kYearFileName[] = "SysTime.ini";
inline constexpr char kYearSection[] = "SystemTime";
inline constexpr char kYearKey[] = "Year";
inline constexpr std::int32_t kDefaultYear = 2003;

// The error of a write that failed; its message names the file as passed.
class EIniFileException : public std::runtime_error {
public:
    explicit EIniFileException(const std::string& message, std::error_code cause = {})
        : std::runtime_error(message), cause_(cause) {}

    // Why the write failed, as the profile store reported it.
    const std::error_code& cause() const noexcept { return cause_; }

private:
    std::error_code cause_;
};

// The stored year, or kDefaultYear when nothing usable is stored.
std::int32_t LoadYear();

// Stores the year as decimal text; throws EIniFileException when it cannot be written.
// whenWaiting, when given, is called once if the save starts to wait for another saver.
void SaveYear(std::int32_t year, const std::function<void()>& whenWaiting = {});
