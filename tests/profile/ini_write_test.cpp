// Writing one value, against golden files: NAME.before.ini (absent for a new file)
// becomes exactly NAME.after.ini when SystemTime/Year is set to 2012.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "profile/profile.h"
#include "support/config_home.h"

namespace fs = std::filesystem;

namespace {

const fs::path kGolden = GOLDEN_DIR;

// Takes the names from the after files, because a case for a new file has no before file.
std::vector<std::string> goldenCases() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kGolden)) {
        const std::string file = entry.path().filename();
        // 10 is the length of .after.ini, so a-b.after.ini gives the case name a-b.
        if (file.ends_with(".after.ini")) names.push_back(file.substr(0, file.size() - 10));
    }
    return names;
}

class WriteValue : public ConfigHomeTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(WriteValue, ChangesOnlyTheValue) {
    const fs::path before = kGolden / (GetParam() + ".before.ini");
    // Without a before file nothing is copied, and the write has to create SysTime.ini itself.
    if (fs::exists(before)) fs::copy_file(before, path("SysTime.ini"));

    ASSERT_EQ(profile::writeValue("SysTime.ini", "SystemTime", "Year", "2012"), std::error_code());

    EXPECT_EQ(fileContent(path("SysTime.ini")), fileContent(kGolden / (GetParam() + ".after.ini")));
    EXPECT_EQ(profile::readValue("SysTime.ini", "SystemTime", "Year"), "2012");
    // The listing must be this one name, so anything else left in the directory fails too.
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini") << "a temporary file was left behind";
}

TEST_P(WriteValue, SecondWriteOfTheSameValueChangesNothing) {
    const fs::path before = kGolden / (GetParam() + ".before.ini");
    if (fs::exists(before)) fs::copy_file(before, path("SysTime.ini"));

    ASSERT_EQ(profile::writeValue("SysTime.ini", "SystemTime", "Year", "2012"), std::error_code());
    // The first write's own result is the reference here, whatever the after file says.
    const std::optional<std::string> once = fileContent(path("SysTime.ini"));
    ASSERT_EQ(profile::writeValue("SysTime.ini", "SystemTime", "Year", "2012"), std::error_code());
    EXPECT_EQ(fileContent(path("SysTime.ini")), once);
}

// GoogleTest allows only letters, digits and underscores in these names and wants them unique, so
// a-b becomes a_b, and a case already called a_b would clash with it.
INSTANTIATE_TEST_SUITE_P(Golden, WriteValue, ::testing::ValuesIn(goldenCases()), [](const auto& info) {
    std::string name = info.param;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
});

}  // namespace
