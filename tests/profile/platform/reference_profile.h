#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// GetPrivateProfileStringA and WritePrivateProfileStringA themselves, run under Wine by
// the reference program: queries are queued, then answered by one Win32 process.
class ReferenceProfile {
public:
    // Uses a Wine prefix of its own at prefix, made on first use, and one Wine server.
    explicit ReferenceProfile(std::filesystem::path prefix);
    ~ReferenceProfile();  // stops the Wine server
    ReferenceProfile(const ReferenceProfile&) = delete;
    ReferenceProfile& operator=(const ReferenceProfile&) = delete;

    // Queues a read of key in section of file with a 1024-byte buffer; returns the
    // index of its answer, the value text.
    std::size_t read(const std::filesystem::path& file, std::string_view section, std::string_view key);

    // Queues a write; its answer is "1" on success, else "0".
    std::size_t write(const std::filesystem::path& file, std::string_view section, std::string_view key,
                      std::string_view value);

    // Runs the queued queries in order and returns all answers so far, by index.
    const std::vector<std::string>& run();

    std::size_t queries() const { return answers_.size() + queued_; }

private:
    std::size_t queue(std::string line);
    int wineServer(const char* option) const;  // runs wineserver with the option on the prefix

    std::filesystem::path prefix_;
    std::string input_;
    std::size_t queued_ = 0;
    std::vector<std::string> answers_;
};
