// Prints the year entry window's designed layout as shell assignments, scaled for a text
// height, for the end-to-end scripts: the outer size, the least client size, each
// control's rectangle, and the outer corner where the window lies on a screen area of the
// given size.
//
// Usage: layout_values TEXT_HEIGHT AREA_WIDTH AREA_HEIGHT
#include <cstdio>
#include <cstdlib>

#include "window/layout.h"

namespace {

void print(const char* name, const layout::Rect& r) {
    std::printf("%s_left=%d\n%s_top=%d\n", name, r.left, name, r.top);
    std::printf("%s_width=%d\n%s_height=%d\n", name, r.width, name, r.height);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s TEXT_HEIGHT AREA_WIDTH AREA_HEIGHT\n", argv[0]);
        return 2;
    }
    const int h = std::atoi(argv[1]);
    const layout::Rect outer{layout::kWindowLeft, layout::kWindowTop, layout::scaled(layout::kOuterWidth, h),
                             layout::scaled(layout::kOuterHeight, h)};
    print("outer", layout::keptInside(outer, {0, 0, std::atoi(argv[2]), std::atoi(argv[3])}));
    std::printf("client_width=%d\nclient_height=%d\n", layout::scaled(layout::kClientWidth, h),
                layout::scaled(layout::kClientHeight, h));
    print("Label1", layout::scaled(layout::kLabel1, h));
    print("Label2", layout::scaled(layout::kLabel2, h));
    print("SpinEdit1", layout::scaled(layout::kSpinEdit1, h));
    print("Memo1", layout::scaled(layout::kMemo1, h));
    print("CloseBitBtn", layout::scaled(layout::kCloseBitBtn, h));
    return 0;
}
