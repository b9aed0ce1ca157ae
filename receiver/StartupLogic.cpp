/*
 * Decides the receiver's settings file from its command line. Only a single parameter whose first
 * 16 code points read "minivortleConfig" is taken whole as the file name. Any other single
 * parameter keeps the default name and yields a message quoting those 16 characters. No
 * parameters, or several, keep the default silently.
 */
#include "receiver/StartupLogic.h"

#include <algorithm>

namespace receiver {

namespace {

// The first n characters of a UTF-8 text (a character is a code point).
std::string firstCharacters(const std::string& text, std::size_t n) {
    std::size_t pos = 0;
    std::size_t count = 0;
    while (pos < text.size() && count < n) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        std::size_t len = 1;
        if (c >= 0xF0) len = 4;
        else if (c >= 0xE0) len = 3;
        else if (c >= 0xC0) len = 2;
        pos += len;
        ++count;
    }
    // The length read from a lead byte may pass the end. For example, "ab\xE2" gives pos 5 on size
    // 3, so the cut is clamped.
    return text.substr(0, std::min(pos, text.size()));
}

}  // namespace

CommandLineResult ParseCommandLine(const std::vector<std::string>& params) {
    CommandLineResult r{kDefaultSettingsFileName, std::nullopt};
    if (params.size() != 1) return r;
    const std::string head = firstCharacters(params[0], 16);
    if (head == "minivortleConfig") {
        r.SettingsFileName = params[0];
    } else {
        r.Message = "parameter no conform: (" + head + ")";
    }
    return r;
}

}  // namespace receiver
