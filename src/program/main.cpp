#include "program/frame.h"
#include "program/out_of_memory.h"
#include "window/MainUnit.h"
#include "window/display_text.h"

int main(int, char* argv[]) {
    raiseOutOfMemoryOnFailedAllocation();
    const auto application = openApplication(argv[0]);
    // A line edit lays its text out in the application's font before it takes its
    // window's. Where the window's font also draws the Cyrillic of the boxes, the
    // application takes it, so that the default font is never loaded; "MAC C Swiss"
    // draws Latin letters as Cyrillic ones, so the boxes keep the default font then.
    const QFont font = windowFont();
    if (!drawsMacedonian(font)) QApplication::setFont(font);
    return runMainWindow([&font] { return new TForm1(font); });
}
