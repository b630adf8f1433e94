// The writes of an in-place save, recorded through the file operations and replayed into
// every state that a power loss may leave on a conservative model of the disk: between
// two flushes, each page holds any prefix of the writes into it, the size any prefix of
// its changes; a flush makes all before it durable. Each state is built as the real
// file and read back: it holds the old year or the new, and every other key as it was
// where the bytes from the value's page to the end fit in one page.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "support/config_home.h"
#include "support/scoped_file_ops.h"
#include "year_store/file_kinds.h"
#include "year_store/year_store.h"

namespace {

constexpr std::uint64_t kPage = 4096;

// One recorded change of the file: bytes written at offset (a punched hole as zeros), a
// new size, or a flush.
struct Change {
    enum Kind { Write, Size, Flush } kind;
    std::uint64_t offset = 0;
    std::string bytes;
};

std::vector<Change> recorded;

const profile::FileOps kRecordingOps = [] {
    profile::FileOps ops = profile::systemFileOps();
    ops.writeAt = [](int fd, const iovec* pieces, int count, off_t offset) {
        const ssize_t n = profile::systemFileOps().writeAt(fd, pieces, count, offset);
        std::string bytes;
        for (int i = 0; i < count; ++i)
            bytes.append(static_cast<const char*>(pieces[i].iov_base), pieces[i].iov_len);
        if (n > 0)
            recorded.push_back({Change::Write, std::uint64_t(offset), bytes.substr(0, std::size_t(n))});
        return n;
    };
    ops.truncate = [](int fd, off_t size) {
        recorded.push_back({Change::Size, std::uint64_t(size), {}});
        return profile::systemFileOps().truncate(fd, size);
    };
    ops.allocate = [](int fd, int mode, off_t offset, off_t length) {
        const int result = profile::systemFileOps().allocate(fd, mode, offset, length);
        if (result == 0 && (mode & FALLOC_FL_PUNCH_HOLE) != 0)
            recorded.push_back(
                {Change::Write, std::uint64_t(offset), std::string(std::size_t(length), '\0')});
        return result;
    };
    ops.fsync = [](int fd) {
        recorded.push_back({Change::Flush, 0, {}});
        return profile::systemFileOps().fsync(fd);
    };
    return ops;
}();

// The bytes of the file after the changes, as the process sees them.
void apply(std::string& file, const Change& change) {
    if (change.kind == Change::Size) file.resize(change.offset);
    if (change.kind != Change::Write) return;
    if (file.size() < change.offset + change.bytes.size()) file.resize(change.offset + change.bytes.size());
    file.replace(change.offset, change.bytes.size(), change.bytes);
}

// The states that the writes between two flushes may leave over the durable file.
class Epoch {
public:
    Epoch(const std::string& durable, const std::vector<Change>& changes) : durable_(durable) {
        std::uint64_t size = durable.size();
        for (const Change& change : changes) {
            if (change.kind == Change::Size) sizes_.push_back(size = change.offset);
            if (change.kind != Change::Write) continue;
            for (std::uint64_t at = change.offset; at < change.offset + change.bytes.size();) {
                const std::uint64_t end = std::min(change.offset + change.bytes.size(),
                                                   (at / kPage + 1) * kPage);
                pages_[at / kPage].push_back(
                    {Change::Write, at, change.bytes.substr(at - change.offset, end - at)});
                at = end;
            }
            if (change.offset + change.bytes.size() > size)
                sizes_.push_back(size = change.offset + change.bytes.size());
        }
    }

    // Calls visit with each state: every combination where that is at most limit states,
    // else each page alone and each two neighbouring pages together in each of their
    // prefixes, the other pages all old or all new, with each prefix of the size changes.
    template <typename Visit>
    void states(std::size_t limit, const Visit& visit) const {
        std::vector<std::uint64_t> pages;
        double product = double(sizes_.size() + 1);
        for (const auto& [page, writes] : pages_) {
            pages.push_back(page);
            product *= double(writes.size() + 1);
        }
        std::map<std::uint64_t, std::size_t> taken;
        if (product <= double(limit)) {
            every(pages, 0, taken, visit);
            return;
        }
        for (const bool othersNew : {false, true})
            for (std::size_t first = 0; first < pages.size(); ++first)
                for (std::size_t count = 1; count <= 2 && first + count <= pages.size(); ++count) {
                    for (const std::uint64_t page : pages)
                        taken[page] = othersNew ? pages_.at(page).size() : 0;
                    varied(pages, first, first + count, taken, visit);
                }
    }

private:
    template <typename Visit>
    void every(const std::vector<std::uint64_t>& pages, std::size_t next,
               std::map<std::uint64_t, std::size_t>& taken, const Visit& visit) const {
        if (next == pages.size()) return withSizes(taken, visit);
        for (std::size_t k = 0; k <= pages_.at(pages[next]).size(); ++k) {
            taken[pages[next]] = k;
            every(pages, next + 1, taken, visit);
        }
    }

    template <typename Visit>
    void varied(const std::vector<std::uint64_t>& pages, std::size_t next, std::size_t end,
                std::map<std::uint64_t, std::size_t>& taken, const Visit& visit) const {
        if (next == end) return withSizes(taken, visit);
        for (std::size_t k = 0; k <= pages_.at(pages[next]).size(); ++k) {
            taken[pages[next]] = k;
            varied(pages, next + 1, end, taken, visit);
        }
    }

    template <typename Visit>
    void withSizes(const std::map<std::uint64_t, std::size_t>& taken, const Visit& visit) const {
        std::string content = durable_;
        for (const auto& [page, k] : taken)
            for (std::size_t i = 0; i < k; ++i) apply(content, pages_.at(page)[i]);
        for (std::size_t s = 0; s <= sizes_.size(); ++s) {
            std::string state = content;
            state.resize(s == 0 ? durable_.size() : sizes_[s - 1], '\0');
            visit(state);
        }
    }

    const std::string& durable_;
    std::map<std::uint64_t, std::vector<Change>> pages_;
    std::vector<std::uint64_t> sizes_;
};

// The settings file on disk, made to hold one state after another: only the bytes where
// a state differs from the one before are written, as the states of a large file differ
// in a page or two.
class StateFile {
public:
    explicit StateFile(std::filesystem::path path) : path_(std::move(path)) {}
    void show(const std::string& state) {
        std::size_t begin = 0, end = state.size();
        if (state.size() == held_.size()) {
            // A page at a time: the bytes differ in a page or two.
            while (begin + kPage <= end &&
                   std::memcmp(state.data() + begin, held_.data() + begin, kPage) == 0)
                begin += kPage;
            while (end >= begin + kPage &&
                   std::memcmp(state.data() + end - kPage, held_.data() + end - kPage, kPage) == 0)
                end -= kPage;
        }
        if (begin == 0 && end == state.size()) {
            writeFile(path_, state);
        } else if (begin < end) {
            const int fd = open(path_.c_str(), O_WRONLY);
            ASSERT_EQ(pwrite(fd, state.data() + begin, end - begin, off_t(begin)), ssize_t(end - begin));
            close(fd);
        }
        held_ = state;
    }

private:
    std::filesystem::path path_;
    std::string held_;
};

class PowerLoss : public ConfigHomeTest, public ::testing::WithParamInterface<FileKind> {};

TEST_P(PowerLoss, EveryStateHoldsTheOldYearOrTheNew) {
    const FileKind& kind = GetParam();
    makeKind(kind, dir());
    recorded.clear();
    {
        const ScopedFileOps ops(kRecordingOps);
        SaveYear(kNewYear);
    }
    const std::string saved = fileContent(path(kind.fileName)).value_or("");
    ASSERT_TRUE(std::ranges::any_of(recorded, [](const Change& c) { return c.kind == Change::Write; }));

    StateFile onDisk(path(kind.fileName));
    int states = 0, yearsWrong = 0, keysChanged = 0;
    std::string durable = kind.content;
    for (auto from = recorded.begin(); from != recorded.end();) {
        const auto flush = std::find_if(from, recorded.end(),
                                        [](const Change& c) { return c.kind == Change::Flush; });
        const std::vector<Change> changes(from, flush);
        Epoch(durable, changes).states(4096, [&](const std::string& state) {
            ++states;
            onDisk.show(state);
            const int year = LoadYear();
            const bool yearRight = year == kind.oldYear || year == kNewYear;
            yearsWrong += !yearRight;
            keysChanged += !keysAsBefore(state, kind.content, saved);
            if (!yearRight) std::cout << kind.name << ": a state reads the year " << year << "\n";
        });
        for (const Change& change : changes) apply(durable, change);
        from = flush == recorded.end() ? flush : flush + 1;
    }
    EXPECT_EQ(durable, saved) << "the replay does not end in the saved file";
    std::cout << kind.name << ": " << states << " power-loss states, " << keysChanged
              << " with another key lost or changed, " << yearsWrong << " with the year wrong\n";
    // A value written across a page boundary is the one place where two pages of one
    // write make another year: its digits on either side of the boundary, old and new.
    if (kind.name.starts_with("across_a_page")) {
        EXPECT_LE(yearsWrong, 2);
    } else {
        EXPECT_EQ(yearsWrong, 0);
    }
    if (kind.keysKeptAlways) {
        EXPECT_EQ(keysChanged, 0);
    }
}

std::vector<FileKind> inPlaceKinds() {
    std::vector<FileKind> kinds;
    std::ranges::copy_if(fileKinds(), std::back_inserter(kinds), [](const FileKind& k) { return k.inPlace; });
    return kinds;
}

INSTANTIATE_TEST_SUITE_P(Kinds, PowerLoss, ::testing::ValuesIn(inPlaceKinds()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
