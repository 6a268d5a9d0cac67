/*
 * Checks how timeLocaleTag picks a language tag from LC_ALL, LC_TIME and LANG, using one table of
 * settings and expected tags. The settings go in as arguments, so no row changes the environment.
 */
#include "host/web_language.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tamble::host {
namespace {

TEST(WebLanguage, the_time_locale_is_taken_as_the_c_library_chooses_it) {
    struct Case {
        const char* lcAll;
        const char* lcTime;
        const char* lang;
        std::optional<std::string> tag;
    };
    // The first setting that is neither null nor empty decides alone: C.UTF-8 in LC_TIME gives no
    // tag, although LANG names en_US.
    const Case cases[] = {
        {nullptr, nullptr, "en_US.UTF-8", "en-US"},
        {nullptr, "en_GB.UTF-8", "en_US.UTF-8", "en-GB"},
        {"de_DE.UTF-8", "en_GB.UTF-8", "en_US.UTF-8", "de-DE"},
        {"", "", "fr_FR@euro", "fr-FR"},
        {nullptr, "C.UTF-8", "en_US.UTF-8", std::nullopt},
        {nullptr, nullptr, "POSIX", std::nullopt},
        {nullptr, nullptr, nullptr, std::nullopt},
        {nullptr, nullptr, "en_US --no-sandbox", std::nullopt},
        {nullptr, nullptr, "sr_RS.UTF-8@latin", "sr-RS"},
    };
    for (const Case& one : cases) {
        // A null char pointer must not be streamed, so an unset setting prints as a dash.
        EXPECT_EQ(timeLocaleTag(one.lcAll, one.lcTime, one.lang), one.tag)
            << (one.lcAll ? one.lcAll : "-") << " " << (one.lcTime ? one.lcTime : "-") << " "
            << (one.lang ? one.lang : "-");
    }
}

} // namespace
} // namespace tamble::host
