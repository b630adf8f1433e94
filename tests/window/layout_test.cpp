// The designed layout: the scaling rule, and the window kept inside the screen's area.
#include <gtest/gtest.h>

#include <ostream>

#include "support/case_name.h"
#include "window/layout.h"

namespace {

// Checks the window's geometry against tables of worked numbers. layout::scaled turns a designed
// length into one for the actual text height, and layout::keptInside shifts a rectangle into a
// given area. The second table feeds a parameterised suite, so each row runs as a test of its own.
TEST(Layout, ScalesByTheTextHeightOverTwelveRoundedHalfAwayFromZero) {
    struct Case {
        int designed, textHeight, scaled;
    };
    // The halves show the rounding: 6 at 13 is 6.5 and gives 7, -6 gives -7, while 280 at 13 is
    // 303.33 and gives 303.
    for (const Case& c : {Case{280, 12, 280}, Case{280, 13, 303}, Case{315, 13, 341}, Case{6, 13, 7},
                          Case{18, 13, 20}, Case{6, 11, 6}, Case{-6, 13, -7}, Case{-18, 13, -20},
                          Case{209, 24, 418}, Case{25, 10, 21}, Case{0, 13, 0}}) {
        EXPECT_EQ(layout::scaled(c.designed, c.textHeight), c.scaled) << c.designed << " at " << c.textHeight;
    }
    constexpr layout::Rect button = layout::scaled(layout::kCloseBitBtn, 13);
    static_assert(button.left == 35 && button.top == 277 && button.width == 226 && button.height == 27);
}

struct PlaceCase {
    const char* name;
    layout::Rect window, area, placed;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PlaceCase.
void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

// A right edge at 200 + 280 = 480 in an area ending at 400 moves the left to 400 - 280 = 120. In
// an area 200 wide that would give -80, so the area's own left edge, 0, wins.
const PlaceCase kPlaceCases[] = {
    {"fits_and_stays", {200, 45, 280, 315}, {0, 0, 1024, 768}, {200, 45, 280, 315}},
    {"fits_exactly", {200, 45, 280, 315}, {0, 0, 480, 360}, {200, 45, 280, 315}},
    {"right_edge_out", {200, 45, 280, 315}, {0, 0, 400, 600}, {120, 45, 280, 315}},
    {"bottom_edge_out", {200, 45, 280, 315}, {0, 0, 800, 300}, {200, 0, 280, 315}},
    {"both_out_by_a_little", {200, 45, 280, 315}, {0, 0, 470, 350}, {190, 35, 280, 315}},
    {"too_wide_keeps_the_left", {200, 45, 280, 315}, {0, 0, 200, 600}, {0, 45, 280, 315}},
    {"too_small_keeps_the_corner", {200, 45, 280, 315}, {10, 20, 100, 100}, {10, 20, 280, 315}},
    {"area_below_a_top_panel", {200, 45, 280, 315}, {0, 60, 1024, 708}, {200, 60, 280, 315}},
    {"area_right_of_a_side_panel", {200, 45, 280, 315}, {250, 0, 774, 768}, {250, 45, 280, 315}},
    {"area_of_a_second_screen", {200, 45, 280, 315}, {-1280, 0, 1280, 1024}, {-280, 45, 280, 315}},
};

class KeptInside : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(KeptInside, MovesJustEnoughToLieInsideTheArea) {
    const PlaceCase& c = GetParam();
    const layout::Rect placed = layout::keptInside(c.window, c.area);
    EXPECT_EQ(placed.left, c.placed.left);
    EXPECT_EQ(placed.top, c.placed.top);
    // The size is compared with the window before the move: even one larger than the area is not
    // shrunk.
    EXPECT_EQ(placed.width, c.window.width);
    EXPECT_EQ(placed.height, c.window.height);
}

INSTANTIATE_TEST_SUITE_P(Table, KeptInside, ::testing::ValuesIn(kPlaceCases), kByCaseName);

}  // namespace
