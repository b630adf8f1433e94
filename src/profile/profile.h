#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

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
std::string readValue(const std::string& fileName, std::string_view section,
                      std::string_view key);

// Sets key in section to value, changing no other byte of the file, all or nothing.
// Returns false when the file could not be written; it is then as it was.
bool writeValue(const std::string& fileName, std::string_view section,
                std::string_view key, std::string_view value);

}  // namespace profile
