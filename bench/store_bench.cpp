// Store benchmark: SaveYear beside the floor of the same work done with nothing but the
// system calls it needs, on two layouts of settings files from 100 B to 64 MiB, the
// year's line last:
//   - many small sections, a header about every 21 bytes, the scanner's worst case
//     outside the section;
//   - the year's section alone, of long lines, its worst case inside the section.
// Two paths of the save, each against its floor:
//   - replace (the file has one link): a temporary file written with the whole new
//     content, flushed, renamed over the old one, and the directory flushed;
//   - in place (the file has a second hard link): one pwrite of the changed bytes and
//     one fsync.
// Each run makes one save of each side, in an order drawn from a fixed seed; the
// figure is the median of the runs' ratios with its 95 % interval. The scan of the old
// file, which a save makes and its floor does not, is timed on its own beside them.
//
// Usage: store_bench [RUNS]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "paired.h"
#include "profile/ini_text.h"
#include "year_store/year_store.h"

namespace fs = std::filesystem;

namespace {

// A private profile directory for the whole run, removed at exit.
const fs::path& benchDirectory() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "store-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory");
        const fs::path made = pattern;
        setenv("XDG_CONFIG_HOME", made.c_str(), 1);
        std::atexit([] { fs::remove_all(benchDirectory()); });
        return made;
    }();
    return dir;
}

// Many small sections, then the year's.
std::string manySections(std::size_t size) {
    std::string text;
    for (int i = 0; text.size() + 40 < size; ++i) text += "[Section" + std::to_string(i) + "]\nKey=value\n";
    return text + "[SystemTime]\nYear=2011\n";
}

// The year's section alone, lines of about 1000 bytes before the year's.
std::string longLines(std::size_t size) {
    std::string text = "[SystemTime]\n";
    for (int i = 0; text.size() + 30 < size; ++i) {
        const std::string key = "Note" + std::to_string(i) + "=";
        const std::size_t room = size - text.size() - 30;
        text += key +
                std::string(std::min<std::size_t>(1000, room > key.size() ? room - key.size() : 1), 'x') +
                "\n";
    }
    return text + "Year=2011\n";
}

void writeFile(const fs::path& path, std::string_view content) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, content.data(), content.size()) != ssize_t(content.size()) || fsync(fd) != 0 ||
        close(fd) != 0)
        throw std::runtime_error("cannot write " + path.string());
}

// The save's content with the year set, as SaveYear writes it.
std::string withYear(std::string content, std::size_t yearAt, int year) {
    return content.replace(yearAt, 4, std::to_string(year));
}

double timedSave(int year) {
    const auto start = paired::Clock::now();
    SaveYear(year);
    return paired::millisecondsSince(start);
}

// The replace path's floor: the new content to a temporary file, flushed, renamed over
// the old one, the directory flushed.
double timedReplaceFloor(const std::string& content, int dirFd) {
    const fs::path target = benchDirectory() / "floor.ini";
    const fs::path temporary = benchDirectory() / ".floor.ini.new";
    const auto start = paired::Clock::now();
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, content.data(), content.size()) != ssize_t(content.size()) || fsync(fd) != 0 ||
        close(fd) != 0 || rename(temporary.c_str(), target.c_str()) != 0 || fsync(dirFd) != 0)
        throw std::runtime_error("the replace floor's save failed");
    return paired::millisecondsSince(start);
}

// The in-place path's floor: the changed bytes written where they stand, and flushed.
double timedInPlaceFloor(int fd, std::size_t yearAt, int year) {
    const std::string text = std::to_string(year);
    const auto start = paired::Clock::now();
    if (pwrite(fd, text.data(), text.size(), off_t(yearAt)) != ssize_t(text.size()) || fsync(fd) != 0)
        throw std::runtime_error("the in-place floor's save failed");
    return paired::millisecondsSince(start);
}

// The scan of the old file that a save makes, fed in the store's pieces of 1 MiB.
double timedScan(std::string_view content) {
    const auto start = paired::Clock::now();
    profile::ValueScanner scanner(kYearSection, kYearKey, 0);
    for (std::size_t at = 0; at < content.size(); at += 1 << 20)
        if (!scanner.feed(content.substr(at, 1 << 20))) break;
    const profile::ValuePlace place = scanner.finish();
    const double ms = paired::millisecondsSince(start);
    if (!place.keyFound) throw std::runtime_error("the scan found no year");
    return ms;
}

std::string sizeName(std::size_t size) {
    if (size >= 1 << 20) return std::to_string(size >> 20) + " MiB";
    if (size >= 1 << 10) return std::to_string(size >> 10) + " KiB";
    return std::to_string(size) + " B";
}

void printRow(const char* layout, const std::string& size, const char* path, const paired::Alternation& runs,
              double scanMs) {
    std::printf("  %-13s %7s  %-8s %10.3f %10.3f %9.3f   ", layout, size.c_str(), path,
                paired::median(runs.first), paired::median(runs.second), scanMs);
    paired::print(paired::medianInterval(runs.ratios));
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 101;
    if (runs < 1) {
        std::fprintf(stderr, "usage: %s [RUNS]\n", argv[0]);
        return 2;
    }
    const struct {
        const char* name;
        std::string (*make)(std::size_t);
    } layouts[] = {{"many sections", manySections}, {"long lines", longLines}};
    const std::size_t sizes[] = {100, 64 << 10, 1 << 20, 64 << 20};
    try {
        const fs::path& dir = benchDirectory();
        const fs::path settings = dir / kYearFileName;
        const fs::path secondLink = dir / "second-link.ini";
        const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::printf(
            "store: %d runs of each pair, each run one save of each side in an order drawn from seed 1;\n"
            "times are medians, the ratio the median of the runs' ratios with its distribution-free\n"
            "95 %% interval (order statistics of the binomial(n, 1/2))\n",
            runs);
        std::printf("  %-13s %7s  %-8s %10s %10s %9s   %s\n", "layout", "size", "path", "SaveYear ms",
                    "floor ms", "scan ms", "SaveYear / floor [95 %]");
        paired::Alternation warmUp;
        for (const auto& layout : layouts) {
            for (const std::size_t size : sizes) {
                const std::string content = layout.make(size);
                const std::size_t yearAt = content.rfind("Year=") + 5;
                std::vector<double> scans;
                for (int i = 0; i < std::max(5, runs / 4); ++i) scans.push_back(timedScan(content));
                const double scanMs = paired::median(scans);
                int year = 2012;

                // Replace: the settings file has one link.
                writeFile(settings, content);
                paired::Alternation replace;
                const std::string floorContent = withYear(content, yearAt, year);
                const auto replaceFloor = [&] { return timedReplaceFloor(floorContent, dirFd); };
                const auto save = [&] { return timedSave(year); };
                warmUp.run(save, replaceFloor);
                for (int i = 0; i < runs; ++i, ++year) replace.run(save, replaceFloor);
                printRow(layout.name, sizeName(size), "replace", replace, scanMs);
                fs::remove(dir / "floor.ini");

                // In place: a second hard link keeps the file from being replaced.
                writeFile(settings, content);
                fs::create_hard_link(settings, secondLink);
                const int fd = open(settings.c_str(), O_WRONLY | O_CLOEXEC);
                paired::Alternation inPlace;
                const auto inPlaceFloor = [&] { return timedInPlaceFloor(fd, yearAt, year); };
                warmUp.run(save, inPlaceFloor);
                for (int i = 0; i < runs; ++i, ++year) inPlace.run(save, inPlaceFloor);
                close(fd);
                if (fs::hard_link_count(settings) != 2) throw std::runtime_error("the file was replaced");
                printRow(layout.name, sizeName(size), "in place", inPlace, scanMs);
                fs::remove(secondLink);
                fs::remove(settings);
            }
        }
        close(dirFd);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "store_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
