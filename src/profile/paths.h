// Names: the file name in the case that exists, and the file that a write through a
// path changes once the links at its end are followed.
#pragma once

#include <filesystem>
#include <optional>

namespace profile {

// The path as it is when it exists; else, when its directory holds entries whose names
// equal its file name without regard to ASCII case, the first of them in byte order.
std::filesystem::path withExistingCase(const std::filesystem::path& path);

// The file that a write through path changes: path in the case that exists, with the
// symbolic links at its end followed; nothing when they loop (errno ELOOP) or cannot be
// read.
std::optional<std::filesystem::path> writeTarget(std::filesystem::path path);

// Opens path, or the entry that it stands for in another case, for reading. A link of
// that name that leads nowhere stands for its missing target, as in a write.
int openForReading(const std::filesystem::path& path);

}  // namespace profile
