// The window's font among the fonts that fontconfig offers: "MAC C Swiss" when it is
// there, else Liberation Sans, else Arimo, else the default sans-serif; the same face as
// Qt chooses from the whole list of families. Each case runs font_choice in a process of
// its own, whose fontconfig configuration lists only the case's fonts (with the system's
// rules, which make DejaVu Sans the default sans-serif, and DejaVu Serif the default serif).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/config_home.h"

namespace {

struct Choice {
    std::string family;        // that draws the window's font
    std::string listedFamily;  // that Qt draws the whole list of families in
    std::string draws;         // "draws Macedonian" or "draws Cyrillic"
};

class FontChoice : public ConfigHomeTest {
protected:
    // What font_choice prints with only fonts installed.
    Choice choiceAmong(const std::vector<std::string>& fonts) {
        const std::filesystem::path fontDir = path("fonts");
        std::filesystem::remove_all(fontDir);
        std::filesystem::remove_all(path("cache"));
        std::filesystem::create_directory(fontDir);
        for (const std::string& font : fonts)
            std::filesystem::copy_file(font, fontDir / std::filesystem::path(font).filename());
        std::string config = "<?xml version=\"1.0\"?>\n";
        config += "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n";
        config += "  <dir>" + fontDir.string() + "</dir>\n";
        config += "  <cachedir>" + path("cache").string() + "</cachedir>\n";
        config += "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n";
        writeFile(path("fonts.conf"), config);
        // The user's own fonts are looked for in the temporary directory, which has none.
        const std::string command = "env FONTCONFIG_FILE='" + path("fonts.conf").string() + "' HOME='" +
                                    dir().string() + "' XDG_DATA_HOME='" + dir().string() +
                                    "' QT_QPA_PLATFORM=offscreen '" FONT_CHOICE "'";
        FILE* output = popen(command.c_str(), "r");
        std::string printed;
        char buffer[256];
        while (output != nullptr && std::fgets(buffer, sizeof buffer, output) != nullptr) printed += buffer;
        EXPECT_EQ(output != nullptr ? pclose(output) : -1, 0) << printed;
        std::istringstream lines(printed);
        Choice choice;
        std::getline(lines, choice.family);
        std::getline(lines, choice.listedFamily);
        std::getline(lines, choice.draws);
        return choice;
    }
};

TEST_F(FontChoice, FirstInstalledOfTheFamiliesIsChosenAsFromTheWholeList) {
    struct Case {
        std::vector<std::string> fonts;
        std::string family;
        const char* draws;
    };
    for (const Case& c : {
             Case{{MAC_FONT_FILE, LIBERATION_SANS_FILE, ARIMO_FONT_FILE, DEJAVU_SANS_FILE},
                  "MAC C Swiss",
                  "draws Macedonian"},
             Case{{MAC_FONT_FILE, DEJAVU_SANS_FILE}, "MAC C Swiss", "draws Macedonian"},
             Case{{LIBERATION_SANS_FILE, ARIMO_FONT_FILE, DEJAVU_SANS_FILE},
                  "Liberation Sans",
                  "draws Cyrillic"},
             Case{{LIBERATION_SANS_FILE, DEJAVU_SANS_FILE}, "Liberation Sans", "draws Cyrillic"},
             Case{{ARIMO_FONT_FILE, DEJAVU_SANS_FILE}, "Arimo", "draws Cyrillic"},
             Case{{DEJAVU_SANS_FILE}, "DejaVu Sans", "draws Cyrillic"},
             Case{{DEJAVU_SERIF_FILE, DEJAVU_SANS_FILE}, "DejaVu Sans", "draws Cyrillic"},
             // A family from two foundries, which Qt names "Family [Foundry]" for each.
             Case{{MAC_FONT_FILE, OTHER_MAC_FONT_FILE, LIBERATION_SANS_FILE, DEJAVU_SANS_FILE},
                  "MAC C Swiss",
                  "draws Macedonian"},
             Case{{LIBERATION_SANS_FILE, OTHER_LIBERATION_SANS_FILE, ARIMO_FONT_FILE, DEJAVU_SANS_FILE},
                  "Liberation Sans",
                  "draws Cyrillic"},
         }) {
        const Choice choice = choiceAmong(c.fonts);
        EXPECT_EQ(choice.family, choice.listedFamily) << c.family;
        EXPECT_TRUE(choice.family == c.family || choice.family.starts_with(c.family + " ["))
            << choice.family << " for " << c.family;
        EXPECT_EQ(choice.draws, c.draws) << c.family;
    }
}

}  // namespace
