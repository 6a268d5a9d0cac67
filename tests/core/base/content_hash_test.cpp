#include "core/base/content_hash.hpp"

#include "core/base/unicode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamble::base {
namespace {

// Expected values were printed by an independent JavaScript implementation over the same strings
// (charCodeAt units, Math.imul), so they pin agreement with the page.
TEST(ContentHash, matches_page_hash_for_utf8_text) {
    struct Case {
        std::string text;
        const char* hash;
    };
    const Case cases[] = {
        {"", "811c9dc57f4a7c15"},
        {"a", "e40c292cd641ea9c"},
        {"hello", "4f9f2cabb30e6731"},
        {"Hello, world!", "ed90f094e9fbee90"},
        {"caf\u00e9", "3308be7c7d5ec41c"},
        // The decomposed form hashes differently: callers must normalise first where it matters.
        {"cafe\u0301", "6d0969ebe3ec5acf"},
        {"\u65e5\u672c\u8a9e", "5406374e85f452a5"},
        // Non-BMP characters hash as two surrogate units each.
        {"\U0001F600", "cb31c4b8019ce3fb"},
        {"a\U0001F600b", "8fca8501eea5958b"},
        {"\U0001F469\u200d\U0001F469\u200d\U0001F467", "d9e8289ffda20ca7"},
        {"\uffff", "79aea14e4c4da95e"},
        // (c + i) wraps to 0 here, which only the 16-bit mask gets right.
        {"a\uffff", "d3362e29e5c45394"},
        {"ab", "4d2505ca48c4ef6d"},
        {"ba", "3c2ba6cc39cb9395"},
        {std::string(70000, 'x'), "dda5cb856cee6d85"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(contentHash(std::string_view(c.text)), c.hash) << c.text.substr(0, 20);
    }
}

TEST(ContentHash, utf16_and_utf8_overloads_agree) {
    EXPECT_EQ(contentHash(std::u16string_view(u"a\U0001F600b")), "8fca8501eea5958b");
    EXPECT_EQ(contentHash(std::u16string_view(u"")), "811c9dc57f4a7c15");
}

// Text is hashed as the page would decode it, broken sequences included: each becomes the
// replacement character, and an ASCII byte after one is still itself.
TEST(ContentHash, utf8_text_hashes_as_its_decoded_units) {
    const std::string texts[] = {
        "plain ASCII only",
        "caf\u00e9 \u65e5\u672c \U0001F600!",
        "cut \xE6\x97 short",
        "lone \x80\x80 continuation",
        "\xF0\x9F\x98",
        "ends in \xE2\x82",
        "overlong \xC0\xAF and surrogate \xED\xA0\x80 bytes",
        "\xFF\xFEx\xC3\xA9\xC3",
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(contentHash(std::string_view(text)), contentHash(std::u16string_view(toUtf16(text))))
            << text;
    }
}

} // namespace
} // namespace tamble::base
