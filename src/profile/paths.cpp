// Names: the directory of bare file names, a file name resolved in it, the name in the
// case that exists, and the links at the end of a path.
#include "profile/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>

#include "profile/ini_text.h"
#include "profile/profile.h"

namespace fs = std::filesystem;

namespace profile {

fs::path directory() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && fs::path(configHome).is_absolute()) return configHome;
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd* user = getpwuid(getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || *home == '\0') return {};
    return fs::path(home) / ".config";
}

fs::path resolve(const std::string& fileName) {
    if (fileName.find('/') != std::string::npos) return fileName;
    const fs::path dir = directory();
    return dir.empty() ? fs::path() : dir / fileName;
}

fs::path withExistingCase(const fs::path& path) {
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string name = path.filename();
    DIR* entries = opendir(dir.c_str());
    if (entries == nullptr) return path;
    std::optional<std::string> first;
    while (const dirent* entry = readdir(entries)) {
        const std::string_view entryName = entry->d_name;
        if (equalsIgnoringCase(entryName, name) && (!first || entryName < *first)) first = entryName;
    }
    closedir(entries);
    return first ? dir / *first : path;
}

std::optional<fs::path> writeTarget(fs::path path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) {
            if (hop > 0 || errno != ENOENT) return path;
            const fs::path existing = withExistingCase(path);
            if (existing == path) return path;
            path = existing;
            continue;
        }
        if (!S_ISLNK(st.st_mode)) return path;
        std::string link(std::size_t(PATH_MAX), '\0');
        const ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return std::nullopt;
        link.resize(std::size_t(n));
        path = path.parent_path() / fs::path(link);  // an absolute link replaces the whole
    }
    errno = ELOOP;
    return std::nullopt;
}

int openForReading(const fs::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 || errno != ENOENT || lstat(path.c_str(), &st) == 0) return fd;
    const fs::path existing = withExistingCase(path);
    return existing == path ? -1 : open(existing.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace profile
