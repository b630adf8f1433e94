#include "profile/platform/reference_profile.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// text with a backslash as \\, a tab as \t and the bytes below 32 and from 127 as \xHH.
std::string escaped(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') out += "\\\\";
        else if (byte < 32 || byte >= 127) out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        else out += c;
    }
    return out;
}

// The bytes of an answer line.
std::string unescaped(std::string_view line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'x' && i + 3 < line.size()) {
            out += char(std::stoi(std::string(line.substr(i + 2, 2)), nullptr, 16));
            i += 3;
        } else if (line[i] == '\\' && i + 1 < line.size()) {
            out += line[++i];
        } else {
            out += line[i];
        }
    }
    return out;
}

// The name of file on Wine's drive Z:, which is the root directory.
std::string windowsPath(const fs::path& file) {
    std::string path = "Z:" + fs::absolute(file).string();
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// Runs program with arguments, the environment extended by settings, standard input
// from input and standard output and error to output and log; returns its exit status.
int runProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& settings,
               const fs::path& input, const fs::path& output, const fs::path& log) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& setting : settings) envp.push_back(const_cast<char*>(setting.c_str()));
    for (char** variable = environ; *variable != nullptr; ++variable) envp.push_back(*variable);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + arguments[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The last lines of a text file, at most count, each after a line end: what Wine said
// last.
std::string lastLines(const fs::path& file, std::size_t count) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
    std::string out;
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        out += "\n" + lines[i];
    return out;
}

}  // namespace

// One Wine server serves all the runs until the destructor stops it: a server that ends a
// few seconds after its last client can end as the next run connects, and that run fails.
ReferenceProfile::ReferenceProfile(fs::path prefix) : prefix_(std::move(prefix)) {
    fs::create_directories(prefix_);
    if (wineServer("-p") != 0) throw std::runtime_error("the Wine server did not start");
}

ReferenceProfile::~ReferenceProfile() { wineServer("-k"); }

int ReferenceProfile::wineServer(const char* option) const {
    const fs::path none = "/dev/null";
    return runProgram({WINESERVER, option}, {"WINEPREFIX=" + prefix_.string()}, none, none, none);
}

std::size_t ReferenceProfile::queue(std::string line) {
    input_ += line + "\n";
    return answers_.size() + queued_++;
}

std::size_t ReferenceProfile::read(const fs::path& file, std::string_view section, std::string_view key) {
    return queue("R\t" + escaped(windowsPath(file)) + "\t" + escaped(section) + "\t" + escaped(key));
}

std::size_t ReferenceProfile::write(const fs::path& file, std::string_view section, std::string_view key,
                                    std::string_view value) {
    return queue("W\t" + escaped(windowsPath(file)) + "\t" + escaped(section) + "\t" + escaped(key) + "\t" +
                 escaped(value));
}

const std::vector<std::string>& ReferenceProfile::run() {
    if (queued_ == 0) return answers_;
    const std::size_t expected = answers_.size() + queued_;
    const fs::path input = prefix_.parent_path() / "queries.txt";
    const fs::path output = prefix_.parent_path() / "answers.txt";
    std::ofstream(input, std::ios::binary) << input_;
    const fs::path log = prefix_.parent_path() / "wine.log";
    const int status = runProgram({WINE64, PROFILE_REFERENCE},
                                  {"WINEPREFIX=" + prefix_.string(), "WINEDEBUG=-all", "LC_ALL=C", "LANG=C"},
                                  input, output, log);
    if (status != 0)
        throw std::runtime_error("the reference program ended with status " + std::to_string(status) +
                                 ", Wine's last words:" + lastLines(log, 10));
    std::ifstream answers(output, std::ios::binary);
    for (std::string line; std::getline(answers, line);) answers_.push_back(unescaped(line));
    if (answers_.size() != expected)
        throw std::runtime_error("the reference program answered too few queries");
    input_.clear();
    queued_ = 0;
    return answers_;
}
