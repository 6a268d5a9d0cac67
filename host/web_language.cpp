/*
 * Turns the time locale from the environment into a --lang switch for the web engine.
 * followTimeLocale reads the variables, has timeLocaleTag choose and convert one, and appends the
 * result to the engine's flags.
 */
#include "host/web_language.hpp"

#include <cctype>
#include <cstdlib>

namespace tamble::host {

std::optional<std::string> timeLocaleTag(const char* lcAll, const char* lcTime, const char* lang) {
    const char* chosen = nullptr;
    for (const char* candidate : {lcAll, lcTime, lang}) {
        // An empty variable counts as unset. The first non-empty one decides alone: LC_ALL=C
        // yields no tag even when LANG names a language.
        if (candidate != nullptr && *candidate != '\0') {
            chosen = candidate;
            break;
        }
    }
    if (chosen == nullptr) {
        return std::nullopt;
    }
    // language[_territory][.codeset][@modifier]
    std::string name(chosen);
    // Without a "." or "@" the search gives npos and the whole name stays; "de_DE@euro" becomes
    // "de_DE".
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") {
        return std::nullopt;
    }
    std::string tag;
    for (const char c : name) {
        if (c == '_') {
            tag += '-';
        } else if (std::isalnum(static_cast<unsigned char>(c))) {
            tag += c;
        } else {
            // Not a locale name this can pass on safely.
            return std::nullopt;
        }
    }
    return tag;
}

void followTimeLocale() {
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const std::string current = flags != nullptr ? flags : "";
    if (current.find("--lang") != std::string::npos) {
        return;
    }
    const auto tag = timeLocaleTag(std::getenv("LC_ALL"), std::getenv("LC_TIME"), std::getenv("LANG"));
    if (!tag) {
        return;
    }
    // Flags already present are kept: "--foo" with de_DE becomes "--foo --lang=de-DE".
    const std::string updated = current + (current.empty() ? "" : " ") + "--lang=" + *tag;
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", updated.c_str(), 1);
}

} // namespace tamble::host
