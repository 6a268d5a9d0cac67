/*
 * Checks the YAML reader and writer, first apart and then against each other. Reading covers
 * scalar types, refused input and the key positions that a frontmatter merge works from. Writing
 * covers quoting and layout, and the written text is parsed again to show that values keep both
 * their content and their type.
 */
#include "core/format/yaml_reader.hpp"
#include "core/format/yaml_writer.hpp"

#include <gtest/gtest.h>

namespace tamble::format {
namespace {

using base::Json;

TEST(YamlReader, resolves_plain_scalars_by_the_core_schema) {
    struct Case {
        const char* text;
        Json expected;
    };
    // Under the core schema yes, clock times, dates and 1_000 are plain text, while an empty
    // scalar is null. 0x1F is 16 + 15 = 31 and 0o17 is 8 + 7 = 15.
    const Case cases[] = {
        {"yes", "yes"},     {"no", "no"},
        {"10:00", "10:00"}, {"2026-11-10", "2026-11-10"},
        {"12", 12},         {"-7", -7},
        {"0x1F", 31},       {"0o17", 15},
        {"1.5", 1.5},       {".5", 0.5},
        {"1e3", 1000.0},    {"true", true},
        {"False", false},   {"~", nullptr},
        {"null", nullptr},  {"", nullptr},
        {"1_000", "1_000"}, {"#c8a2c8", "#c8a2c8"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(resolvePlainScalar(testCase.text), testCase.expected) << testCase.text;
    }
}

TEST(YamlReader, keeps_quoted_and_tagged_scalars_as_text) {
    const auto parsed = parseYaml("a: \"12\"\nb: '10:00'\nc: !!str true\nd: |\n  x\n");
    ASSERT_TRUE(parsed) << parsed.error();
    // Quotes or a !!str tag switch off type resolution, so 12 and true stay strings. The literal
    // block keeps its final newline, hence "x\n".
    EXPECT_EQ(parsed.value().value, Json::parse(R"({"a":"12","b":"10:00","c":"true","d":"x\n"})"));
}

TEST(YamlReader, refuses_broken_documents) {
    // The last text fails because a plain value on the key's own line cannot start another
    // mapping.
    const char* broken[] = {
        "a: [1\n",           // unclosed flow sequence
        "a: 1\na: 2\n",      // repeated key
        "a: 1\n---\nb: 2\n", // second document
        "a: *nowhere\n",     // alias without anchor
        "a:\n\t- x\n",       // tab indentation
        "a: b: c\n",
    };
    for (const char* text : broken) {
        EXPECT_FALSE(parseYaml(text)) << text;
    }
}

// Each level lists the one before ten times, so a0 holds 10 items, a1 stands for 100 and a7 for
// 100,000,000, from a text of under 500 bytes. The reader has to refuse this before it expands,
// yet still accept an ordinary alias, as the last check shows.
TEST(YamlReader, refuses_aliases_that_multiply_the_document) {
    std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int level = 1; level < 8; ++level) {
        const std::string previous = "*a" + std::to_string(level - 1);
        text += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
        for (int copy = 0; copy < 10; ++copy) {
            text += (copy ? ", " : "") + previous;
        }
        text += "]\n";
    }
    EXPECT_FALSE(parseYaml(text));
    EXPECT_TRUE(parseYaml("a: &x [1, 2]\nb: *x\n"));
}

TEST(YamlReader, reports_the_layout_the_merge_needs) {
    const auto plain = parseYaml("# note\na: 1\nb:\n  c: 2\n");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain.value().explicitStart);
    EXPECT_TRUE(plain.value().blockMapping);
    ASSERT_EQ(plain.value().keys.size(), 2u);
    EXPECT_EQ(plain.value().keys[1].key, "b");
    // Offsets count from the start of the text, comments included: "# note" and its newline take 7
    // bytes, "a: 1" and its newline 5, so b starts at 12. The nested key c is not listed.
    EXPECT_EQ(plain.value().keys[1].keyStart, 12u);
    EXPECT_TRUE(plain.value().keys[1].startsLine);

    EXPECT_TRUE(parseYaml("--- \na: 1\n").value().explicitStart);
    EXPECT_FALSE(parseYaml("{a: 1}\n").value().blockMapping);
}

TEST(YamlWriter, quotes_exactly_where_the_text_would_not_read_back) {
    struct Case {
        const char* text;
        const char* written;
    };
    // Quoting goes further than this reader needs: yes, 10:00, 2026-11-10 and 1_000 would come
    // back as text unquoted, but YAML 1.1 readers may take them for a boolean, numbers or a date.
    // Quotes inside a text, or a leading digit as in the UUID, do not force quoting by themselves.
    const Case cases[] = {
        {"#c8a2c8", "\"#c8a2c8\""},
        {"10:00", "\"10:00\""},
        {"9:05", "\"9:05\""},
        {"2026-11-10", "\"2026-11-10\""},
        {"yes", "\"yes\""},
        {"123", "\"123\""},
        {"", "\"\""},
        {" lead", "\" lead\""},
        {"trail ", "\"trail \""},
        {"a: b", "\"a: b\""},
        {"a #b", "\"a #b\""},
        {"line\nbreak", "\"line\\nbreak\""},
        {"say \"hi\"", "say \"hi\""},
        {"- item", "\"- item\""},
        {"Trip", "Trip"},
        {"..Notes..", "..Notes.."},
        {"a/b: c?", "\"a/b: c?\""},
        {"caf\u00e9 \U0001F600", "caf\u00e9 \U0001F600"},
        {"2026-11-10T10:00", "2026-11-10T10:00"},
        {"1_000", "\"1_000\""},
        {"0x1F", "\"0x1F\""},
        {"1e3", "\"1e3\""},
        {"9af9d7b6-c650-4dcd-9f56-d2e1671a41ca", "9af9d7b6-c650-4dcd-9f56-d2e1671a41ca"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(writeYamlScalar(Json(testCase.text)), testCase.written) << testCase.text;
    }
}

TEST(YamlWriter, written_text_reads_back_as_the_same_text) {
    const char* texts[] = {"yes", "null", "~",     "0o17",  ".inf", "@x", "`x`",    "%x",    "a\tb",
                           "x:",  "[a]",  "{a}",   "a, b",  "'q'",  "\\", "\u2028", "\x7f",  "---",
                           "...", "? x",  "! x",   "| x",   "> x",  "*a", "&a",     "a # b", "1:30:00",
                           "+1",  "1e3",  "0b101", "1_000", "0x1F", ".5", "1.",     "-.inf"};
    for (const char* text : texts) {
        // Written behind a key because that is where frontmatter values stand. The spelling is
        // left open here; what counts is that a string comes back, not a number, null or a list.
        const auto parsed = parseYaml("k: " + writeYamlScalar(Json(text)) + "\n");
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(parsed.value().value["k"], Json(text)) << text;
    }
}

TEST(YamlWriter, writes_the_frontmatter_layout) {
    const Json mapping = Json::parse(R"({
        "id": "abc",
        "tags": ["trip", "work"],
        "recurrence": {"freq": "weekly", "days": [1, 3], "startDate": "2026-11-10", "timeStart": "10:00"},
        "bookmarkedAt": 1700000000000,
        "Mixed": ["a", 1],
        "Nested": [{"a": 1, "b": ["x"]}, [1, 2], ["p", "q"]]
    })");
    // Keys keep their given order. Lists of numbers go on one line, while a list holding text,
    // even mixed with numbers, gets one item per line; a list inside a list then starts with two
    // dashes. The bookmark time does not fit in 32 bits and must still be written as a plain
    // integer.
    EXPECT_EQ(writeYamlMapping(mapping), "id: abc\n"
                                         "tags:\n"
                                         "  - trip\n"
                                         "  - work\n"
                                         "recurrence:\n"
                                         "  freq: weekly\n"
                                         "  days: [1, 3]\n"
                                         "  startDate: \"2026-11-10\"\n"
                                         "  timeStart: \"10:00\"\n"
                                         "bookmarkedAt: 1700000000000\n"
                                         "Mixed:\n"
                                         "  - a\n"
                                         "  - 1\n"
                                         "Nested:\n"
                                         "  - a: 1\n"
                                         "    b:\n"
                                         "      - x\n"
                                         "  - [1, 2]\n"
                                         "  - - p\n"
                                         "    - q\n");
    const auto parsed = parseYaml(writeYamlMapping(mapping));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed.value().value, mapping);
}

} // namespace
} // namespace tamble::format
