// The profile store against GetPrivateProfileStringA and WritePrivateProfileStringA
// themselves, run under Wine: the golden files and thousands of generated ones. For each
// file, every key that it suggests is read by both; after the store's write of
// SystemTime/Year, the platform reads the new value and every other key as before; and
// after the platform's own write, the store reads what the platform reads.
//
// PROFILE_DIFF_SEED and PROFILE_DIFF_FILES choose the generated files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "profile/golden_reads.h"
#include "profile/platform/ini_generator.h"
#include "profile/platform/reference_profile.h"
#include "profile/profile.h"
#include "support/config_home.h"

namespace fs = std::filesystem;

namespace {

struct Query {
    std::string section;
    std::string key;
};

// One settings file to compare, and the queries of it.
struct Sample {
    std::string label;
    std::string text;
    std::vector<Query> queries;
};

// The second parameter is there only to fit Departure::covers; the mark at the start of the file
// decides alone.
bool isUtf16File(const std::string& file, const std::string&) {
    return file.starts_with("\xFF\xFE") || file.starts_with("\xFE\xFF");
}

// Needs both the UTF-8 mark and a byte of 0x80 or more in the value, so an ASCII value such as
// 2011 in the same file is still compared.
bool isUtf8ValueOfUtf8File(const std::string& file, const std::string& ours) {
    return file.starts_with("\xEF\xBB\xBF") &&
           std::ranges::any_of(ours, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Where the store differs from the platform on purpose; a read of the store that one
// covers, by the file read and the value, is counted under it and not compared.
struct Departure {
    const char* what;
    const char* reason;
    // Gets the bytes of the file as it was at that read, which may be a written copy, and the
    // value that the store gave.
    bool (*covers)(const std::string& file, const std::string& oursReads);
};

// A read counts under the first entry that covers it. An entry takes reads out of the comparison,
// so one that covers too much would hide real differences.
const Departure kDepartures[] = {
    {"UTF-16 files",
     "refused: read as holding nothing and never edited, so that a save cannot mix two "
     "encodings in one file",
     isUtf16File},
    {"values of UTF-8 files",
     "given as their UTF-8 bytes, not converted to an ANSI code page, which this "
     "system does not have; a year is ASCII either way",
     isUtf8ValueOfUtf8File},
};

// bytes as a C string literal.
std::string cString(std::string_view bytes) {
    std::ostringstream out;
    out << '"';
    for (const char c : bytes) {
        // Goes through unsigned char, as a plain char may be negative and fail the range tests.
        // Other bytes are written as three octal digits, which end by themselves where a hex
        // escape would take in the digits after it: 0x1C before 2011 becomes \0342011.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') out << '\\' << c;
        else if (c == '\n') out << "\\n";
        else if (c == '\r') out << "\\r";
        else if (c == '\t') out << "\\t";
        else if (byte < 32 || byte >= 127)
            out << '\\' << char('0' + (byte >> 6)) << char('0' + ((byte >> 3) & 7)) << char('0' + (byte & 7));
        else out << c;
    }
    out << '"';
    return out.str();
}

bool sameName(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, {}, lower, lower);
}

bool isTheYear(const Query& query) {
    return sameName(query.section, "SystemTime") && sameName(query.key, "Year");
}

class PlatformProfile : public ConfigHomeTest {
protected:
    // Compares the store with the platform on every sample; prints the figures.
    void compare(const std::vector<Sample>& samples) {
        // read() and write() hand back an index into the answers that run() gives, so no answer
        // can be looked at before run().
        ReferenceProfile platform(dir() / "wine");
        struct Reads {
            std::vector<std::string> oursBefore, oursAfterOurs;
            std::vector<std::size_t> platformBefore, platformAfterOurs, platformAfterItsOwn;
            bool oursWrote = false;
            std::size_t platformWrote = 0;
        };
        // One entry per sample, at the same index, holds the store's values and the answer indexes
        // to look up once run() is done.
        std::vector<Reads> reads(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const Sample& sample = samples[i];
            Reads& r = reads[i];
            // Three copies keep the cases apart: one is never written, one gets the store's write
            // and one the platform's.
            for (const char* copy : {"", ".ours", ".platform"}) writeFile(file(i, copy), sample.text);
            r.oursWrote = !profile::writeValue(file(i, ".ours"), "SystemTime", "Year", "2012");
            for (const Query& q : sample.queries) {
                r.oursBefore.push_back(profile::readValue(file(i, ""), q.section, q.key));
                r.oursAfterOurs.push_back(profile::readValue(file(i, ".ours"), q.section, q.key));
                r.platformBefore.push_back(platform.read(file(i, ""), q.section, q.key));
                r.platformAfterOurs.push_back(platform.read(file(i, ".ours"), q.section, q.key));
            }
            // Asked for before the reads that follow, so that they find the new value; the order
            // of these requests is part of the test.
            r.platformWrote = platform.write(file(i, ".platform"), "SystemTime", "Year", "2012");
            for (const Query& q : sample.queries)
                r.platformAfterItsOwn.push_back(platform.read(file(i, ".platform"), q.section, q.key));
        }
        const std::vector<std::string>& answers = platform.run();

        std::size_t queries = 0, disagreements = 0;
        std::vector<std::size_t> departed(std::size(kDepartures));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const Sample& sample = samples[i];
            const Reads& r = reads[i];
            std::ostringstream faults;
            EXPECT_EQ(answers[r.platformWrote], "1") << sample.label;
            const std::string oursWritten = fileContent(file(i, ".ours")).value_or("");
            const std::string itsOwnWritten = fileContent(file(i, ".platform")).value_or("");
            for (std::size_t q = 0; q < sample.queries.size(); ++q) {
                const Query& query = sample.queries[q];
                ++queries;
                const std::string& before = answers[r.platformBefore[q]];
                const std::string& afterOurs = answers[r.platformAfterOurs[q]];
                const std::string& itsOwn = answers[r.platformAfterItsOwn[q]];
                // Read only after run(), when the platform's write to this copy is sure to be
                // done.
                const std::string oursOnItsOwn = profile::readValue(file(i, ".platform"), query.section,
                                                                    query.key);
                // Only the year may change. isTheYear ignores letter case, so systemtime/YEAR must
                // also read 2012, while Day keeps its old value.
                const std::string expectedAfter = isTheYear(query) ? "2012" : before;
                std::ostringstream fault;
                // Set by differs when a departure covers a read; up to three comparisons may set
                // it, yet the query is counted once below.
                const Departure* departure = nullptr;
                // A read of the store that a departure covers is not compared.
                const auto differs = [&](const std::string& fileRead, const std::string& ours,
                                         const std::string& platformReads) {
                    const auto covering = std::ranges::find_if(
                        kDepartures, [&](const Departure& d) { return d.covers(fileRead, ours); });
                    if (covering == std::end(kDepartures)) return ours != platformReads;
                    departure = &*covering;
                    return false;
                };
                if (differs(sample.text, r.oursBefore[q], before))
                    fault << " the store reads " << cString(r.oursBefore[q]) << ";";
                // No value read by the store is involved here, so differs and its departures are
                // passed by.
                if (r.oursWrote && afterOurs != expectedAfter)
                    fault << " after the store's write the platform reads " << cString(afterOurs) << ";";
                // Judged by the file as the store wrote it, and only if the write succeeded, as a
                // refused file still holds its old value.
                if (r.oursWrote && differs(oursWritten, r.oursAfterOurs[q], expectedAfter))
                    fault << " after its write the store reads " << cString(r.oursAfterOurs[q]) << ";";
                if (differs(itsOwnWritten, oursOnItsOwn, itsOwn))
                    fault << " after the platform's write (" << cString(itsOwn) << ") the store reads "
                          << cString(oursOnItsOwn) << ";";
                if (departure != nullptr) ++departed[std::size_t(departure - std::begin(kDepartures))];
                if (!fault.str().empty()) {
                    ++disagreements;
                    faults << "\n  [" << cString(query.section) << "] " << cString(query.key)
                           << ": platform reads " << cString(before) << ";" << fault.str();
                }
            }
            // A refused write must leave the file byte for byte as it was. For other files a
            // failed write is a fault, though it is not counted among the disagreements.
            if (isUtf16File(sample.text, "")) {
                EXPECT_FALSE(r.oursWrote) << sample.label;
                EXPECT_EQ(fileContent(file(i, ".ours")), sample.text) << sample.label;
            } else if (!r.oursWrote) {
                faults << "\n  the store's write failed";
            }
            // Spells out at most 20 files, as failures_ rises only for files with faults; later
            // differences are still counted in disagreements, which fail the test at the end.
            if (!faults.str().empty() && ++failures_ <= 20)
                ADD_FAILURE() << sample.label << ", the file " << cString(sample.text) << ":" << faults.str();
        }
        std::cout << samples.size() << " files, " << queries << " queries, " << disagreements
                  << " disagreements\n";
        for (std::size_t d = 0; d < std::size(kDepartures); ++d)
            std::cout << "departure, " << kDepartures[d].what << " (" << departed[d]
                      << " queries): " << kDepartures[d].reason << "\n";
        EXPECT_EQ(disagreements, 0u);
    }

    std::string file(std::size_t index, const char* copy) const {
        return path("f" + std::to_string(index) + copy + ".ini").string();
    }

private:
    // GoogleTest makes a new fixture object for each test, so the count starts at 0 in both.
    int failures_ = 0;
};

// Every pair of the names.
std::vector<Query> allPairs(const std::vector<std::string>& sections, const std::vector<std::string>& keys) {
    std::vector<Query> queries;
    for (const std::string& section : sections)
        for (const std::string& key : keys) queries.push_back({section, key});
    return queries;
}

TEST_F(PlatformProfile, AgreesOnTheGoldenFiles) {
    std::vector<Sample> samples;
    // The row's expected value is left out: here the platform's answer is the measure.
    for (const golden::ReadCase& read : golden::kReadCases)
        samples.push_back({std::string("read case ") + read.name, read.file, {{"SystemTime", "Year"}}});
    // The last two sections are names that headers with a further bracket give, such as
    // [SystemTime]], so that a read of them can find something.
    const std::vector<Query> queries = allPairs(
        {"SystemTime", "systemtime", "Other", "SystemTime]", "SystemTime] x"},
        {"Year", "Day", "A", "Key", "Month"});
    for (const auto& entry : fs::directory_iterator(GOLDEN_DIR)) {
        if (entry.path().extension() != ".ini") continue;
        samples.push_back(
            {"golden file " + entry.path().filename().string(), fileContent(entry.path()).value(), queries});
    }
    compare(samples);
}

std::uint64_t fromEnvironment(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    // An unset or empty variable gives the fallback; text that does not start with a number makes
    // std::stoull throw, which fails the test.
    return text != nullptr && *text != '\0' ? std::stoull(text) : fallback;
}

TEST_F(PlatformProfile, AgreesOnGeneratedFiles) {
    const std::uint64_t seed = fromEnvironment("PROFILE_DIFF_SEED", 13);
    const std::uint64_t count = fromEnvironment("PROFILE_DIFF_FILES", 3000);
    // Printed so that a failing run can be repeated by setting PROFILE_DIFF_SEED to it.
    std::cout << "seed " << seed << "\n";
    // One engine runs through all files, so file n depends on the seed and on the draws for the
    // files before it: a larger count keeps the earlier files and adds new ones.
    std::mt19937_64 random(seed);
    std::vector<Sample> samples;
    for (std::uint64_t n = 0; n < count; ++n) {
        GeneratedFile generated = generateFile(random);
        samples.push_back({"generated file " + std::to_string(n), generated.text,
                           allPairs(generated.sections, generated.keys)});
    }
    compare(samples);
}

}  // namespace
