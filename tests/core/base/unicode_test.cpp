/*
 * Checks the text helpers for case, normal forms, white space and encodings, then the vault path
 * functions that deal with spelling and separators. Accented letters appear both composed and
 * decomposed, since the two look alike but differ in bytes.
 */
#include "core/base/unicode.hpp"
#include "core/base/vault_path.hpp"

#include <gtest/gtest.h>

namespace tamble::base {
namespace {

TEST(Unicode, lower_cases_like_javascript) {
    struct Case {
        const char* text;
        const char* lower;
    };
    // Values as "…".toLowerCase() gives them in the page: full mappings, final sigma, no locale.
    const Case cases[] = {
        {"ABC", "abc"},
        {"\u00c9T\u00c9", "\u00e9t\u00e9"},
        {"\u0130", "i\u0307"},
        {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},
        {"\U00010400", "\U00010428"},
        {"I", "i"},
    };
    // Lower-casing can change the number of code points: U+0130 becomes "i" and a combining dot. A
    // capital sigma at the end of a word becomes the final form.
    for (const Case& c : cases) {
        EXPECT_EQ(toLower(c.text), c.lower) << c.text;
    }
}

TEST(Unicode, normalises_to_nfc_and_nfkc) {
    EXPECT_EQ(nfc("Cafe\u0301"), "Caf\u00e9");
    EXPECT_EQ(nfc("Caf\u00e9"), "Caf\u00e9");
    // NFKC also replaces compatibility characters: a fullwidth A and a circled 1 become plain
    // "A1".
    EXPECT_EQ(nfkc("\uff21\u2460"), "A1");
}

TEST(Unicode, trims_page_white_space) {
    EXPECT_EQ(trimJs("\u00a0 \t a b \u3000\n"), "a b");
    // The line separator and the byte order mark count as white space, but the zero-width space
    // does not.
    EXPECT_TRUE(isBlank(" \n\r\t\u2028\ufeff"));
    EXPECT_FALSE(isBlank(" \u200b "));
    EXPECT_EQ(collapseWhitespace("  Ann \t\n  Lee "), "Ann Lee");
}

// The end is found from the back while the text ends in ASCII; it must be where a walk from the
// start would put it, whatever comes before: other scripts, white space outside ASCII, bytes that
// are no UTF-8.
TEST(Unicode, trims_the_end_as_a_walk_from_the_start_would) {
    // Two rows differ by one byte: e2 80 is a sequence cut short and must stay, while e2 80 a8 is
    // the line separator and is trimmed.
    const std::pair<std::string, std::string> cases[] = {
        {"text \n\n", "text"},
        {"\u00e9t\u00e9\n", "\u00e9t\u00e9"},
        {"word\u3000 \n", "word"},
        {"word \u00a0", "word"},
        {"\u65e5\u672c \t", "\u65e5\u672c"},
        {"bad\xff \n", "bad\xff"},
        {"cut\xe2\x80 ", "cut\xe2\x80"},
        {"x\xe2\x80\xa8\n", "x"},
        {" \n \u2029 ", ""},
        {"a", "a"},
    };
    for (const auto& [text, trimmed] : cases) {
        EXPECT_EQ(trimJs(text), trimmed) << testing::PrintToString(text);
    }
}

TEST(Unicode, converts_between_encodings) {
    EXPECT_EQ(toUtf16("a\U0001F600"), u"a\U0001F600");
    EXPECT_EQ(toUtf8(u"a\U0001F600"), "a\U0001F600");
    // A byte that is not valid UTF-8 becomes the replacement character.
    EXPECT_EQ(toUtf16("\xff"), u"\ufffd");
    // The length counts UTF-16 units: 1 for "a", 2 for the emoji's surrogate pair and 1 for "é".
    EXPECT_EQ(utf16Length("a\U0001F600\u00e9"), 4u);
}

TEST(VaultPath, canonical_form) {
    struct Case {
        const char* raw;
        const char* canonical;
    };
    // Slashes at either end go, doubled ones merge, backslashes turn into slashes and accents are
    // composed. The root alone becomes the empty path.
    const Case cases[] = {
        {"/Notes/Today.md", "Notes/Today.md"},
        {"Notes//Today.md/", "Notes/Today.md"},
        {"Notes\\Sub\\A.md", "Notes/Sub/A.md"},
        {"Cafe\u0301.md", "Caf\u00e9.md"},
        {"/", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vaultPath(c.raw), c.canonical) << c.raw;
    }
    EXPECT_EQ(joinVaultPath("Notes/", "/Sub/A.md"), "Notes/Sub/A.md");
    // An empty folder stands for the vault root, so joining adds no leading slash, and the parent
    // of a top-level file is empty again.
    EXPECT_EQ(joinVaultPath("", "A.md"), "A.md");
    EXPECT_EQ(parentOfVaultPath("Notes/Sub/A.md"), "Notes/Sub");
    EXPECT_EQ(parentOfVaultPath("A.md"), "");
    EXPECT_EQ(lastSegment("Notes/Sub/A.md"), "A.md");
}

TEST(VaultPath, names_match_after_normalising_and_lower_casing) {
    EXPECT_TRUE(namesMatch("Notes", "Notes"));
    // This pair differs in both case and composition, so either step alone would not make it
    // match.
    EXPECT_TRUE(namesMatch("Caf\u00e9", "CAFE\u0301"));
    EXPECT_TRUE(namesMatch("\u00c9t\u00e9", "e\u0301te\u0301"));
    EXPECT_FALSE(namesMatch("Notes", "Note"));
    // Accents still count: "e" and "é" remain different names.
    EXPECT_FALSE(namesMatch("Cafe", "Caf\u00e9"));
}

} // namespace
} // namespace tamble::base
