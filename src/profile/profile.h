#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// The profile store: reads and writes one value of one section of an INI file.
namespace profile {

// The longest value text a read returns, in bytes.
inline constexpr std::size_t kMaxValueLength = 1023;

// The directory of bare file names: $XDG_CONFIG_HOME when absolute, else ~/.config;
// empty when no home directory is known.
std::filesystem::path directory();

// A bare file name resolved in directory(); a name with a directory part as it is.
std::filesystem::path resolve(const std::string& fileName);

// The value of key in section, or "" when the file, section or key is absent.
// Never creates or changes anything.
std::string readValue(const std::string& fileName, std::string_view section, std::string_view key);

// The longest a write waits for another writer to release the directory's lock.
inline constexpr std::chrono::seconds kLockWait{3};

// The outcome of a write: true when it succeeded, else false with its cause.
struct WriteResult {
    std::error_code cause;
    explicit operator bool() const { return !cause; }
};

// Sets key in section to value, changing no other byte of the file, all or nothing.
// The replaced file keeps its owner, group and mode. Fails, and the file is then as it
// was, when it cannot be written: when the user may not write it or its mode has no
// write bit (which binds root too), when its owner or group cannot be kept, on any error
// of the file system, and when another writer holds the lock for longer than kLockWait.
// A new file's missing directories are created (0700). The signals that end the program
// wait until the write is done, and a file-size limit fails it (EFBIG).
WriteResult writeValue(const std::string& fileName, std::string_view section, std::string_view key,
                       std::string_view value);

}  // namespace profile
