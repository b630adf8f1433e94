// Names: the directory of bare file names, a file name resolved in it, and the spelling
// under which a directory holds the file.
#include "profile/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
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

namespace {

// True when the entry of dirFd named name is a regular file or a link to one; with
// dangling, also when it is a link that leads nowhere.
bool isFileEntry(int dirFd, const char* name, bool dangling) {
    struct stat st {};
    if (fstatat(dirFd, name, &st, 0) == 0) return S_ISREG(st.st_mode);
    return dangling && errno == ENOENT && fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(st.st_mode);
}

}  // namespace

std::string existingSpelling(int dirFd, const std::string& name) {
    const int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return name;
    DIR* entries = fdopendir(listFd);
    if (entries == nullptr) {
        close(listFd);
        return name;
    }
    std::optional<std::string> first;
    while (const dirent* entry = readdir(entries)) {
        const std::string_view entryName = entry->d_name;
        if (!equalsIgnoringCase(entryName, name)) continue;
        if (entryName == name) {
            if (isFileEntry(dirFd, entry->d_name, true)) {
                first = name;
                break;
            }
        } else if ((!first || entryName < *first) && isFileEntry(dirFd, entry->d_name, false)) {
            first = entryName;
        }
    }
    closedir(entries);
    return first ? *first : name;
}

int openInItsOwnSpelling(const fs::path& path) {
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string name = path.filename();
    const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return -1;
    const std::string spelling = name.empty() ? name : existingSpelling(dirFd, name);
    const int fd = spelling == name ? -1 : openat(dirFd, spelling.c_str(), kReadFlags);
    close(dirFd);
    return fd;
}

}  // namespace profile
