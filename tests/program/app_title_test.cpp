// The application title formed from the executable's name.
#include <gtest/gtest.h>

#include "program/app_title.h"

namespace {

struct TitleCase {
    const char* path;
    const char* title;
};

// The title is what follows the last slash or backslash, up to the first dot, with its first
// character kept and the rest in lower case: "YEAR.2.EXE" gives "Year", while "ab.exe" stays "ab".
TEST(ApplicationTitle, FollowsTheNameRule) {
    // The last literals are split because a hexadecimal escape would also take in the B or b after
    // it.
    for (const TitleCase& c : {
             TitleCase{"C:\\APPS\\PROGRAM.EXE", "Program"},
             TitleCase{"YEAR.2.EXE", "Year"},
             TitleCase{"ab.exe", "ab"},
             TitleCase{"/usr/bin/systime", "systime"},
             TitleCase{"/opt/My Tools/SysTime", "Systime"},
             TitleCase{"/mixed\\dir/SYS.x", "Sys"},
             TitleCase{"/usr/bin/.hidden", ""},
             TitleCase{"/usr/bin/", ""},
             TitleCase{"/usr/bin/ГОДИНА", "Година"},
             TitleCase{"/usr/bin/ÉTÉ.bin", "Été"},
             TitleCase{"/usr/bin/\xF0\x9D\x90\x80"
                       "BC",
                       "\xF0\x9D\x90\x80"
                       "bc"},
         }) {
        EXPECT_EQ(applicationTitle(QString::fromUtf8(c.path)), QString::fromUtf8(c.title)) << c.path;
    }
}

}  // namespace
