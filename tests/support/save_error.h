#pragma once

#include <cstdint>

#include "year_store/year_store.h"

// Saves the year: 0 when it is saved, else the errno of the write error's cause.
inline int saveError(std::int32_t year) {
    try {
        SaveYear(year);
        return 0;
    } catch (const EIniFileException& error) {
        return error.cause().value();
    }
}
