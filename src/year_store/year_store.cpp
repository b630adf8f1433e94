/*
 * Keeps the year as text in the profile store and turns a failed write into an exception.
 */
#include "year_store/year_store.h"

#include <string>

#include "profile/profile.h"
#include "year_store/integer_text.h"

std::int32_t LoadYear() {
    std::string text = profile::readValue(kYearFileName, kYearSection, kYearKey);
    // integerFromText takes only "$" for hexadecimal, so "0x7D0" becomes "$7D0", 2000; a bare "0x"
    // stays and gives the default.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.replace(0, 2, "$");
    return integerFromText(text).value_or(kDefaultYear);
}

void SaveYear(std::int32_t year, const std::function<void()>& whenWaiting) {
    const std::error_code error = profile::writeValue(kYearFileName, kYearSection, kYearKey,
                                                      std::to_string(year), whenWaiting);
    if (error) throw EIniFileException(std::string("Unable to write to ") + kYearFileName, error);
}
