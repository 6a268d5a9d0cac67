/*
 * Runs literal note texts through the code that separates a note's own body from its dated
 * entries. splitNoteBody returns parts.body plus the entries in file order, with each header
 * parsed, its fields paragraph lifted out and the remaining text as the entry body. Fence
 * detection underlies this, because a divider, header or marker inside fenced code must stay text.
 * readFields and writeFields handle the "name:: value" lines, and entryOrder gives the default
 * order that decides whether split entries carry a sortOrder.
 */
#include "core/format/entry_blocks.hpp"
#include "core/format/markdown/fenced_code.hpp"

#include <gtest/gtest.h>

namespace tamble::format {
namespace {

// Flattens the entries to their labels in file order, so one comparison checks the count, the
// order and the cut points together.
std::vector<std::string> labels(const NoteBodyParts& parts) {
    std::vector<std::string> out;
    for (const auto& entry : parts.entries) {
        out.push_back(entry.header.label);
    }
    return out;
}

TEST(FencedCode, closes_only_on_a_bare_fence_at_least_as_long) {
    // The opener has four backticks, so the three-backtick line and the tilde line are content.
    // The four-backtick line closes despite its trailing blank. The tildes indented by three
    // blanks then open a second fence that nothing closes.
    const std::string text = "a\n````js\n```\n~~~\n```` \nb\n   ~~~\nx\n";
    const auto ranges = markdown::fencedRanges(text);
    ASSERT_EQ(ranges.size(), 2u);
    // A range starts at the opening fence and ends after the closing fence's text, before its line
    // break.
    EXPECT_EQ(text.substr(ranges[0].start, ranges[0].end - ranges[0].start), "````js\n```\n~~~\n```` ");
    EXPECT_EQ(ranges[1].end, text.size()); // left open
    EXPECT_TRUE(markdown::inFence(ranges, ranges[0].start));
    EXPECT_FALSE(markdown::inFence(ranges, text.find('b')));
    // Four blanks of indentation are one too many for a fence, so no range is found.
    EXPECT_TRUE(markdown::fencedRanges("    ```\nx\n").size() == 0);
}

TEST(SplitNoteBody, cuts_entries_under_dividers_and_at_id_endings) {
    // First and Third need no id because a divider stands above them, and a line of blanks between
    // divider and header does not break that link. Second has no divider but ends in ^e2. The Bold
    // text line has neither, so it stays in the body of First although it looks like a header.
    const std::string text =
        "Intro\n\n---\n\n**2026-11-03 · First**\n\nBody one\n**2026-11-02 · Bold text**\n\n"
        "Still one\n**2026-11-01 · Second** ^e2\n\nBody two\n\n---\n   \n**undated · Third**\n";
    const auto parts = splitNoteBody(text, {});
    EXPECT_EQ(parts.body, "Intro");
    EXPECT_EQ(labels(parts), std::vector<std::string>({"First", "Second", "Third"}));
    EXPECT_EQ(parts.entries[0].body, "Body one\n**2026-11-02 · Bold text**\n\nStill one");
    EXPECT_EQ(parts.entries[1].header.id, "e2");
    EXPECT_EQ(parts.entries[1].body, "Body two");
    EXPECT_EQ(parts.entries[2].body, "");
}

TEST(SplitNoteBody, ignores_headers_and_dividers_inside_fences) {
    // The last header follows a closing fence, and the nearest divider is inside that fence. With
    // no usable divider and no id it starts no entry, so the whole text is body.
    const std::string text =
        "```\n---\n\n**2026-11-03 · In code**\n```\n\n~~~\n---\n~~~\n**2026-11-04 · After fence**\n";
    const auto parts = splitNoteBody(text, {});
    EXPECT_TRUE(parts.entries.empty());
    EXPECT_EQ(parts.body, std::string(text.substr(0, text.size() - 1)));
}

TEST(SplitNoteBody, reads_a_fields_paragraph_only_when_every_line_is_a_field) {
    const PropertyNames declared({"Status"});
    struct Case {
        const char* fields;
        bool isFields;
    };
    // One bad line turns the whole paragraph back into body text: a single colon, an undeclared
    // name, a line of blanks or a divider. Reserved names match by exact case, so Location is just
    // an undeclared property here.
    const Case cases[] = {
        {"location:: Paris\ncolor:: #c8a2c8", true},
        {"location:: Paris\nNote: x", false},
        {"Status:: Doing", true},
        {"Mood:: calm", false},
        {"location:: Paris\n   ", false},
        {"location:: Paris\n---", false},
        {"Location:: Paris", false},
    };
    for (const auto& testCase : cases) {
        const std::string text =
            "---\n\n**2026-11-03** ^e1\n\n" + std::string(testCase.fields) + "\n\nBody\n";
        const auto parts = splitNoteBody(text, declared);
        ASSERT_EQ(parts.entries.size(), 1u) << testCase.fields;
        const auto& entry = parts.entries[0];
        // A rejected paragraph must reappear at the head of the body, otherwise the user's text
        // would be lost.
        EXPECT_EQ(entry.body, testCase.isFields ? "Body" : std::string(testCase.fields) + "\n\nBody")
            << testCase.fields;
        EXPECT_EQ(entry.fields != EntryFields{}, testCase.isFields) << testCase.fields;
    }
    // The end of the text closes a fields paragraph as well as a blank line does, which leaves an
    // empty body.
    EXPECT_TRUE(splitNoteBody("---\n\n**2026-11-03**\n\nMood:: calm\n", PropertyNames::any())
                    .entries[0]
                    .body.empty());
}

TEST(SplitNoteBody, does_not_let_fields_swallow_the_next_entry) {
    // With any name allowed, the second header line also has the shape of a field because its
    // label contains "y:: 2". It must still start entry b, and "x:: 1" stays body text.
    const auto parts =
        splitNoteBody("**2026-11-03** ^a\nx:: 1\n**2026-11-02 · y:: 2** ^b\n", PropertyNames::any());
    ASSERT_EQ(parts.entries.size(), 2u);
    EXPECT_EQ(parts.entries[0].body, "x:: 1");
    EXPECT_TRUE(parts.entries[0].fields.properties.empty());
}

TEST(ReadFields, decodes_values_and_empty_reserved_fields) {
    // Note and note are the same property when case is ignored, so the later value replaces the
    // earlier one. Blanks before a value are dropped while those after it stay, which gives "c  ".
    const auto fields =
        readFields("location::\ncolor:: \nsource:: gcal\ngenerated:: true\nNote:: a&#10;b\nnote::   c  ",
                   PropertyNames({"note"}));
    ASSERT_TRUE(fields);
    // An empty reserved field is accepted as a field line but leaves its member without a value.
    EXPECT_FALSE(fields->location);
    EXPECT_FALSE(fields->color);
    EXPECT_EQ(fields->source, "gcal");
    EXPECT_TRUE(fields->generated);
    ASSERT_EQ(fields->properties.size(), 1u);
    EXPECT_EQ(fields->properties[0].second, "c  ");
    // The name ends at the double colon that a blank follows, so "a::b:: c" splits into "a::b" and
    // "c".
    EXPECT_EQ(readFields("a::b:: c", PropertyNames::any())->properties[0],
              std::make_pair(std::string("a::b"), std::string("c")));
    EXPECT_FALSE(readFields(" location:: x", {}));
    // A field must fit on one line, so a line break is stored as &#10;, and a CR LF pair counts as
    // one break.
    EXPECT_EQ(writeFields({{"location", "Paris"}, {"Note", "a\r\nb\nc"}}),
              "location:: Paris\nNote:: a&#10;b&#10;c");
    EXPECT_EQ(readFields(writeFields({{"Note", "a\nb"}}), PropertyNames::any())->properties[0].second,
              "a\nb");
}

TEST(EntryOrder, sorts_by_sort_order_or_newest_date_first) {
    // Equal dates keep their input order, so index 0 stays ahead of 3, and the undated entry goes
    // last.
    const std::vector<EntryOrderKey> byDate = {
        {"2026-01-01", {}}, {"", {}}, {"2026-03-01", {}}, {"2026-01-01", {}}};
    EXPECT_EQ(entryOrder(byDate), std::vector<std::size_t>({2, 0, 3, 1}));
    // Entries with a sort order come first, lowest value first. Index 0 has none and lands last
    // despite its date.
    const std::vector<EntryOrderKey> manual = {{"2026-01-01", {}}, {"", 1.0}, {"2026-03-01", 0.0}};
    EXPECT_EQ(entryOrder(manual), std::vector<std::size_t>({2, 1, 0}));
}

TEST(SplitNoteBody, gives_sort_orders_only_when_the_file_order_differs) {
    // The file already runs from newest to oldest with the undated entry last, which is the
    // default order, so there is nothing to record.
    const auto descending =
        splitNoteBody("---\n**2026-11-03** ^a\n---\n**2026-11-01** ^b\n---\n**undated** ^c\n", {});
    for (const auto& entry : descending.entries) {
        EXPECT_FALSE(entry.sortOrder);
    }
    const auto ascending = splitNoteBody("---\n**2026-11-01** ^a\n---\n**2026-11-03** ^b\n", {});
    ASSERT_EQ(ascending.entries.size(), 2u);
    // Oldest first differs from the default, so each entry takes its file position as its sort
    // order to keep the sequence.
    EXPECT_EQ(ascending.entries[0].sortOrder, 0.0);
    EXPECT_EQ(ascending.entries[1].sortOrder, 1.0);
}

TEST(SplitNoteBody, reads_legacy_markers_merged_with_headers_by_position) {
    // The marker's values are decoded once: &amp;#45; becomes the text &#45; and not a hyphen. The
    // blank tag and the property with an empty name are dropped, and the hour is padded to 09:00.
    const std::string text =
        "Intro\n---\n<!--tamble-entry date=\"2026-11-05\" time=\"9:00\" task=\"true\" done=\"true\" "
        "label=\"Old &quot;one&quot; &amp;#45;\" tags=\"a, ,b\" location=\"x&#10;y\" p:Mood=\" calm \" "
        "p:=\"z\" "
        "id=\"old1\"-->\n**Old one**\nLegacy body\n\n---\n\n**2026-11-04 · New**\n\nNew body\n"
        "```\n<!--tamble-entry date=\"2026-11-01\"-->\n```\n";
    const auto parts = splitNoteBody(text, {});
    EXPECT_EQ(parts.body, "Intro");
    ASSERT_EQ(parts.entries.size(), 2u);
    const auto& legacy = parts.entries[0];
    EXPECT_TRUE(legacy.legacy);
    EXPECT_EQ(legacy.header.date, "2026-11-05");
    EXPECT_EQ(legacy.header.timeStart, "09:00");
    EXPECT_TRUE(legacy.header.isTask && legacy.header.isCompleted);
    EXPECT_EQ(legacy.header.label, "Old \"one\" &#45;");
    EXPECT_EQ(legacy.header.tags, std::vector<std::string>({"a", "b"}));
    EXPECT_EQ(legacy.header.id, "old1");
    EXPECT_EQ(legacy.fields.location, "x\ny");
    EXPECT_EQ(legacy.fields.properties, (std::vector<std::pair<std::string, std::string>>{{"Mood", "calm"}}));
    // The bold title line under a marker is not part of the body, even though its text differs
    // from the marker's label.
    EXPECT_EQ(legacy.body, "Legacy body");
    EXPECT_EQ(parts.entries[1].header.label, "New");
    // A marker inside a fence is plain text and stays in the entry that surrounds it.
    EXPECT_EQ(parts.entries[1].body, "New body\n```\n<!--tamble-entry date=\"2026-11-01\"-->\n```");
}

} // namespace
} // namespace tamble::format
