// The edit that sets a key's value where the scan of the text found it, or adds its
// line, and its section's header where there is none.
#include <string>

#include "profile/ini_text.h"

namespace profile {

TextEdit valueEdit(const ValuePlace& place, std::string_view section, std::string_view key,
                   std::string_view value) {
    if (place.keyFound) {
        std::string insert = place.keyless ? "=" : "";
        return {place.valueBegin, place.valueEnd, insert.append(value)};
    }
    const std::string keyLine = std::string(key) + "=" + std::string(value) + place.lineEnd;
    if (place.sectionFound) {
        const std::string lineEnd = place.sectionEndsUnended ? place.lineEnd : "";
        return {place.sectionEnd, place.sectionEnd, lineEnd + keyLine};
    }
    return {place.size, place.size,
            (place.ended ? "" : place.lineEnd) + "[" + std::string(section) + "]" + place.lineEnd + keyLine};
}

}  // namespace profile
