// Saves the year given as its argument in the profile directory, after one getppid(2)
// that marks, for a tracer counting system calls, where the save begins.
#include <unistd.h>

#include <cstdlib>

#include "year_store/year_store.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int year = std::atoi(argv[1]);
    getppid();
    try {
        SaveYear(year);
    } catch (const EIniFileException&) {
        return 1;
    }
    return 0;
}
