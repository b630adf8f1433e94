// Store benchmark: LoadYear and SaveYear on settings files of 100 B, 1 MiB and 64 MiB,
// beside the floor of an atomic save of the same bytes: a temporary file written,
// flushed to disk and renamed over the old one, and the directory flushed.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "year_store/year_store.h"

namespace fs = std::filesystem;

namespace {

// A private profile directory for the whole run.
const fs::path& benchDirectory() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "store-bench-XXXXXX").string();
        const fs::path made = mkdtemp(pattern.data());
        setenv("XDG_CONFIG_HOME", made.c_str(), 1);
        std::atexit([] { fs::remove_all(benchDirectory()); });
        return made;
    }();
    return dir;
}

// Settings of about size bytes: other sections first, the year last.
std::string settingsOfSize(std::size_t size) {
    std::string text;
    for (int i = 0; text.size() + 40 < size; ++i) text += "[Section" + std::to_string(i) + "]\nKey=value\n";
    text += "[SystemTime]\nYear=2011\n";
    return text;
}

void writeSettings(std::size_t size) {
    std::ofstream(benchDirectory() / "SysTime.ini", std::ios::binary | std::ios::trunc)
        << settingsOfSize(size);
}

void BM_LoadYear(benchmark::State& state) {
    writeSettings(std::size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(LoadYear());
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void BM_SaveYear(benchmark::State& state) {
    writeSettings(std::size_t(state.range(0)));
    int year = 2012;
    for (auto _ : state) SaveYear(year++);
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void BM_AtomicSaveFloor(benchmark::State& state) {
    const std::string content = settingsOfSize(std::size_t(state.range(0)));
    const fs::path target = benchDirectory() / "floor.ini";
    const fs::path temporary = benchDirectory() / ".floor.ini.new";
    const int dir = open(benchDirectory().c_str(), O_RDONLY | O_DIRECTORY);
    for (auto _ : state) {
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (write(fd, content.data(), content.size()) != ssize_t(content.size()) || fsync(fd) != 0 ||
            close(fd) != 0 || rename(temporary.c_str(), target.c_str()) != 0 || fsync(dir) != 0)
            state.SkipWithError("the floor's save failed");
    }
    close(dir);
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

}  // namespace

// Each benchmark at the three sizes, with its fit to the size.
void atEachSize(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(100)
        ->Arg(1 << 20)
        ->Arg(64 << 20)
        ->Complexity(benchmark::oN)
        ->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_LoadYear)->Apply(atEachSize);
BENCHMARK(BM_SaveYear)->Apply(atEachSize);
BENCHMARK(BM_AtomicSaveFloor)->Apply(atEachSize);
BENCHMARK_MAIN();
