#include "program/frame.h"
#include "program/out_of_memory.h"
#include "window/MainUnit.h"

int main(int, char* argv[]) {
    raiseOutOfMemoryOnFailedAllocation();
    const auto application = openApplication(argv[0]);
    return runMainWindow([] { return new TForm1; });
}
