#pragma once

// The year entry window's designed layout, in the one place that the window, its tests,
// the end-to-end script and the start-up benchmark take it from. Plain C++, no Qt.
//
// The window was laid out for a text height of 12 pixels; every size and every control's
// place is scaled by the measured text height over 12. The window's own place on the
// screen is not scaled by the text: it is in device-independent pixels.
namespace layout {

struct Rect {
    int left, top, width, height;
};

inline constexpr int kDesignedTextHeight = 12;

// The outer corner of the window's frame on the screen, and its outer size.
inline constexpr int kWindowLeft = 200;
inline constexpr int kWindowTop = 45;
inline constexpr int kOuterWidth = 280;
inline constexpr int kOuterHeight = 315;

// The client area within that outer size under the designed frame, a sizeable tool
// window's: 4 pixels of border at the sides and the bottom, and 22 at the top with its
// narrow caption. A window manager's frame that is wider or taller adds to the outer size,
// so that the client area never gets smaller than this.
inline constexpr int kClientWidth = kOuterWidth - 2 * 4;
inline constexpr int kClientHeight = kOuterHeight - 22 - 4;

// The controls, in client-area pixels.
inline constexpr Rect kLabel1{16, 230, 148, 12};
inline constexpr Rect kLabel2{8, 8, 49, 12};
inline constexpr Rect kSpinEdit1{192, 224, 65, 21};
inline constexpr Rect kMemo1{8, 24, 257, 193};
inline constexpr Rect kCloseBitBtn{32, 256, 209, 25};

// A designed length at the text height: designed * textHeight / 12, rounded half away
// from zero.
constexpr int scaled(int designed, int textHeight) {
    const long long product = static_cast<long long>(designed) * textHeight;
    const long long half = kDesignedTextHeight / 2;
    return static_cast<int>(product >= 0 ? (product + half) / kDesignedTextHeight
                                         : (product - half) / kDesignedTextHeight);
}

constexpr Rect scaled(const Rect& designed, int textHeight) {
    return {scaled(designed.left, textHeight), scaled(designed.top, textHeight),
            scaled(designed.width, textHeight), scaled(designed.height, textHeight)};
}

// The window's outer rectangle moved just enough to lie inside the area; where it cannot
// fit, its top-left corner is kept inside.
constexpr Rect keptInside(const Rect& window, const Rect& area) {
    auto within = [](int start, int length, int areaStart, int areaLength) {
        const int last = areaStart + areaLength - length;  // the last start that still fits
        if (start > last) start = last;
        return start < areaStart ? areaStart : start;
    };
    return {within(window.left, window.width, area.left, area.width),
            within(window.top, window.height, area.top, area.height), window.width, window.height};
}

}  // namespace layout
