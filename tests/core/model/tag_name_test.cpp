/*
 * Checks the rules for tag names on plain UTF-8 strings, without a store. normalizeTagName turns
 * typed text into the stored spelling, isValidTagName judges a spelling as it stands, and
 * hashtagAt finds a tag inside running text. Normalizing doesn't reject anything itself, so its
 * result still has to be validated.
 */
#include "core/model/tag_name.hpp"

#include <gtest/gtest.h>

using namespace tamble::model;

TEST(TagName, normalizes_typed_names) {
    struct Case {
        const char* typed;
        const char* normalized;
        bool valid;
    } cases[] = {
        {"  #Road Trip!! ", "road-trip", true},
        {"#2025", "2025", false},
        {"##Plans!!", "plans", true},
        {"Caf\u0065\u0301", "caf\u00e9", true}, // decomposed accent composes
        {"ÉTÉ", "été", true},
        {"a -- b", "a----b", true}, // dashes are tag characters, so only the blanks become dashes
        {"work/deep_dive", "work/deep_dive", true},
        {"🚀 launch", "🚀-launch", true},
        {"👍🏽", "👍🏽", true},
        {"!!!", "", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizeTagName(c.typed), c.normalized) << c.typed;
        // Validity is judged on the normalized text: "#2025" becomes "2025", which is refused for
        // having only digits.
        EXPECT_EQ(isValidTagName(normalizeTagName(c.typed)), c.valid) << c.typed;
    }
}

TEST(TagName, rejects_names_with_other_characters_or_only_numbers) {
    EXPECT_TRUE(isValidTagName("2024-goals"));
    EXPECT_TRUE(isValidTagName("x"));
    EXPECT_FALSE(isValidTagName("42"));
    EXPECT_FALSE(isValidTagName("٣٤")); // Arabic-Indic digits are numbers too
    EXPECT_FALSE(isValidTagName("road trip"));
    EXPECT_FALSE(isValidTagName("a.b"));
}

TEST(TagName, recognizes_hashtags_only_after_boundaries) {
    struct Case {
        const char* text;
        // Counts bytes, not characters: the no-break space takes two, so the '#' after "nbsp" is
        // at 4 + 2 = 6.
        std::size_t offset;
        const char* name; // nullptr: no hashtag
    } cases[] = {
        {"#idea", 0, "idea"},
        {"see #ideas today", 4, "ideas"},
        {"(#idea)", 1, "idea"},
        {"[#a] {#b}", 1, "a"},
        {"[#a] {#b}", 6, "b"},
        {"a#b", 1, nullptr},
        {"#42", 0, nullptr},
        {"#2024", 0, nullptr},
        {"#2024-goals.", 0, "2024-goals"},
        {"tab\t#x", 4, "x"},
        {"nbsp\u00a0#x", 6, "x"},
        {"# heading", 0, nullptr},
        {"#", 0, nullptr},
        {"#été!", 0, "été"},
    };
    for (const Case& c : cases) {
        auto match = hashtagAt(c.text, c.offset);
        if (c.name == nullptr) {
            EXPECT_FALSE(match) << c.text;
        } else {
            ASSERT_TRUE(match) << c.text;
            EXPECT_EQ(match->name, c.name) << c.text;
            EXPECT_EQ(match->start, c.offset);
            // The end lies just past the name, with one byte for the '#': in "(#idea)" it is 1 + 1
            // + 4 = 6.
            EXPECT_EQ(match->end, c.offset + 1 + match->name.size());
        }
    }
}
