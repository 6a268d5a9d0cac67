/*
 * Covers the YAML block at the top of a note: finding it, reading it into FrontmatterData and
 * writing it again. findFrontmatter fixes the borders, and readFrontmatter then returns the data
 * and the text behind the block. Values of the wrong type are dropped or converted key by key,
 * while YAML that fails to parse gives no data and leaves the full text as body. Property names
 * decide which other keys are taken, so the round trip has to read with all names allowed.
 */
#include "core/format/frontmatter.hpp"

#include <gtest/gtest.h>

namespace tamble::format {
namespace {

using base::Json;

// The YAML passed in must be empty or end with a line break, or the closing fence would join its
// last line. The checks are EXPECT because ASSERT cannot be used in a function that returns a
// value; on failure an empty record is returned.
FrontmatterData readData(const std::string& yaml, const PropertyNames& names = {}) {
    const auto read = readFrontmatter("---\n" + yaml + "---\nbody\n", names);
    EXPECT_TRUE(read.data.has_value()) << yaml;
    EXPECT_EQ(read.body, "body\n");
    return read.data.value_or(FrontmatterData{});
}

TEST(Frontmatter, finds_the_block_only_at_the_top_with_a_line_between_fences) {
    struct Case {
        const char* text;
        bool found;
        const char* yaml;
    };
    // The line right after the opening fence cannot close the block. Two fences in a row are
    // therefore no block, and with a third one further down the second becomes part of the YAML. A
    // closing fence must be exactly three hyphens, without a trailing blank.
    const Case cases[] = {
        {"---\na: 1\n---\nbody", true, "a: 1"},
        {"---\na: 1\n---", true, "a: 1"},
        {"---\n\n---\n", true, ""},
        {"---\n---\n", false, ""},
        {"---\n---\nx: 1\n---\n", true, "---\nx: 1"},
        {"\n---\na: 1\n---\n", false, ""},
        {"---\na: 1\n--- \n", false, ""},
        {"---\na: 1\n----\n", false, ""},
    };
    for (const auto& testCase : cases) {
        const auto block = findFrontmatter(testCase.text);
        ASSERT_EQ(block.has_value(), testCase.found) << testCase.text;
        if (block) {
            EXPECT_EQ(block->yaml(testCase.text), testCase.yaml);
        }
    }
    const std::string withBlanks = "---\na: 1\n---\n  \n\t\n\nbody";
    // The block's end also covers the blank lines behind it, including those made of spaces or
    // tabs.
    EXPECT_EQ(withBlanks.substr(findFrontmatter(withBlanks)->blockEnd), "body");
}

TEST(Frontmatter, reads_tags_from_lists_and_text) {
    struct Case {
        const char* yaml;
        std::vector<std::string> tags;
    };
    // Text is split at commas and white space, loses its # and is lowercased, and repeats are
    // dropped, so "Trip, #Work  work" gives trip and work. In a list, numbers become text while
    // null and blank items are skipped. tag counts only when tags is absent.
    const Case cases[] = {
        {"tags: \"Trip, #Work  work\"\n", {"trip", "work"}},
        {"tags: [\"#A\", b, 12, null, \" \"]\n", {"a", "b", "12"}},
        {"tag: Solo\n", {"solo"}},
        {"tags: x\ntag: y\n", {"x"}},
        {"tags: 2025\n", {"2025"}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(readData(testCase.yaml).tags, testCase.tags) << testCase.yaml;
    }
    // Text that holds no tag gives no value at all, not an empty list.
    EXPECT_FALSE(readData("tags: \", ,\"\n").tags);
}

TEST(Frontmatter, drops_values_of_the_wrong_type_key_by_key) {
    const auto data = readData(
        "id: n1\ntitle: \"\"\nshowOnCal: yes\nbookmarkedAt: soon\nemoji: \"\"\ncolor: \"#c8a2c8\"\n");
    EXPECT_EQ(data.id, "n1");
    // An empty title is kept as a value, while an empty emoji below counts as missing.
    EXPECT_EQ(data.title, "");
    // This checks for a missing value, not for false: an unquoted yes is text here and not a
    // boolean.
    EXPECT_FALSE(data.showOnCal);
    // The outer optional says that the key was present and the inner one holds the time. An
    // unreadable time therefore still leaves the note bookmarked.
    ASSERT_TRUE(data.bookmarkedAt);
    EXPECT_FALSE(*data.bookmarkedAt);
    EXPECT_FALSE(data.emoji);
    EXPECT_EQ(data.color, "#c8a2c8");

    // Quoted values are converted when their text fits the type, and a numeric id becomes text.
    EXPECT_EQ(readData("showOnCal: \"false\"\n").showOnCal, false);
    EXPECT_EQ(readData("bookmarkedAt: \"1700\"\n").bookmarkedAt,
              std::optional<std::optional<double>>(1700.0));
    EXPECT_EQ(readData("id: 42\n").id, "42");
}

TEST(Frontmatter, reads_recurrence_only_with_a_known_rule) {
    // An unknown frequency voids the whole rule, and so does a missing start date.
    EXPECT_FALSE(readData("recurrence:\n  freq: yearly\n  startDate: 2026-01-01\n").recurrence);
    EXPECT_FALSE(readData("recurrence:\n  freq: weekly\n").recurrence);
    const auto rule = readData("recurrence:\n  freq: weekly\n  days: [1, \"3\", 2.5, x]\n  monthDays: []\n"
                               "  startDate: 2026-01-01\n  until: \"\"\n  isTask: \"true\"\n")
                          .recurrence;
    ASSERT_TRUE(rule);
    // Inside a valid rule, bad parts are dropped singly: "3" is converted, while 2.5 and x are
    // skipped. The empty list and the empty end date count as not set.
    EXPECT_EQ(rule->days, std::vector<int>({1, 3}));
    EXPECT_FALSE(rule->monthDays);
    EXPECT_EQ(rule->startDate, "2026-01-01");
    EXPECT_FALSE(rule->until);
    EXPECT_EQ(rule->isTask, true);
}

TEST(Frontmatter, reads_a_hand_written_view_and_links) {
    const auto data = readData("view:\n  layout: board\n  group: {by: status}\n  sort: nope\nlinks:\n  - "
                               "\"[[A]]\"\n  - \" \"\n  - 3\n");
    // A view without a version gets v 1, and the unusable sort is left out. An unknown layout, as
    // in the last check, discards the view.
    EXPECT_EQ(data.view, Json::parse(R"({"v":1,"layout":"board","group":{"by":"status"}})"));
    // Numbers are skipped here, whereas the tag list turns them into text.
    EXPECT_EQ(data.links, std::vector<std::string>({"[[A]]"}));
    EXPECT_FALSE(readData("view:\n  layout: grid\n").view);
}

TEST(Frontmatter, takes_declared_keys_as_properties_and_never_reserved_ones) {
    const std::string yaml =
        "Status: Doing\n\"Due  date\": 2026-01-02\nRating: 5\nTitle: x\nsource: gcal\nSource: web\nEmpty:\n";
    // Declared names match without regard to case or repeated blanks, so "due date" finds "Due
    // date", and the key is stored as written in the file. Lowercase source fills the built-in
    // member while Source is a property. A key without a value adds nothing.
    const auto declared = readData(yaml, PropertyNames({"status", "due date", "Source", "empty"}));
    EXPECT_EQ(declared.properties,
              Json::parse(R"({"Status":"Doing","Due  date":"2026-01-02","Source":"web"})"));
    EXPECT_EQ(declared.source, "gcal");
    // Allowing any name adds Rating, but Title is still held back as a reserved name.
    const auto any = readData(yaml, PropertyNames::any());
    EXPECT_EQ(any.properties,
              Json::parse(R"({"Status":"Doing","Due  date":"2026-01-02","Rating":5,"Source":"web"})"));
}

TEST(Frontmatter, invalid_yaml_leaves_the_whole_text_as_body) {
    const std::string text = "---\ntitle: [broken\n---\nbody\n";
    const auto read = readFrontmatter(text, {});
    EXPECT_FALSE(read.data);
    EXPECT_EQ(read.body, text);
    // A list is valid YAML without keys, so the data is present but empty and the block is cut
    // from the body.
    const auto list = readFrontmatter("---\n- a\n---\nbody", {});
    ASSERT_TRUE(list.data);
    EXPECT_EQ(*list.data, FrontmatterData{});
    EXPECT_EQ(list.body, "body");
}

TEST(Frontmatter, writes_keys_in_order_with_the_quoting_rules) {
    FrontmatterData data;
    data.properties = Json::parse(R"({"Rating": 5, "Empty": [], "Gone": null})");
    data.calendarId = "cal";
    data.color = "#c8a2c8";
    data.id = "n1";
    data.title = "a/b: c?";
    data.tags = std::vector<std::string>{"trip"};
    // This sets the outer optional and leaves the inner one empty. Such a bookmark has no time to
    // write, so the key is missing from the expected text.
    data.bookmarkedAt = std::optional<double>();
    model::Recurrence rule;
    rule.freq = model::RecurrenceFreq::Weekly;
    rule.startDate = "2026-11-10";
    rule.days = std::vector<int>{1, 3};
    rule.timeStart = "10:00";
    data.recurrence = rule;
    // The order is fixed and does not follow the assignments above, with properties last. Quotes
    // go around values that YAML could read differently, such as the color, where # would start a
    // comment. Null and empty properties are left out.
    EXPECT_EQ(writeFrontmatter(data), "---\n"
                                      "id: n1\n"
                                      "title: \"a/b: c?\"\n"
                                      "color: \"#c8a2c8\"\n"
                                      "tags:\n"
                                      "  - trip\n"
                                      "recurrence:\n"
                                      "  freq: weekly\n"
                                      "  days: [1, 3]\n"
                                      "  startDate: \"2026-11-10\"\n"
                                      "  timeStart: \"10:00\"\n"
                                      "calendarId: cal\n"
                                      "Rating: 5\n"
                                      "---\n\n");
    // Without any key there are no fences either, so a plain note stays plain.
    EXPECT_EQ(writeFrontmatter(FrontmatterData{}), "");
}

TEST(Frontmatter, written_frontmatter_reads_back_the_same) {
    FrontmatterData data;
    data.id = "n1";
    // These values tempt a YAML reader to change their type: yes could become a boolean, and the
    // date under When could lose its text form. The half millisecond shows that times keep their
    // fraction.
    data.title = "yes";
    data.emoji = "\U0001F600";
    data.showOnCal = false;
    data.bookmarkedAt = std::optional<double>(1700000000000.5);
    data.tags = std::vector<std::string>{"road-trip", "2024-goals"};
    data.links = std::vector<std::string>{"[[Projects/Roadmap#^e-1]]"};
    data.source = "gcal";
    data.properties =
        Json::parse(R"({"When": "2026-11-10", "Tags list": ["a", "b"], "Done": true, "Note": "x: y"})");
    const auto read = readFrontmatter(writeFrontmatter(data), PropertyNames::any());
    ASSERT_TRUE(read.data);
    EXPECT_EQ(*read.data, data);
    // The blank line written after the block belongs to the block, so nothing of it leaks into the
    // body.
    EXPECT_EQ(read.body, "");
}

} // namespace
} // namespace tamble::format
