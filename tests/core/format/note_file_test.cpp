/*
 * Writes model notes and their entries to file text and reads such text back. The model refers to
 * tags, properties and choices by id, while the file shows names, so the write options carry
 * callbacks that translate them. writeNoteFile then joins frontmatter, body and entries, and
 * readNoteFile undoes this, using the file stem where no title was written. Much of the checking
 * concerns blank lines, since they keep a divider from being taken for frontmatter.
 */
#include "core/format/note_file.hpp"
#include "core/format/note_paths.hpp"

#include <gtest/gtest.h>

namespace tamble::format {
namespace {

using base::Json;

// The note id is fixed to n1, the id used by most notes here. The occurrence ids below start with
// it, which is why they can be shortened in the file.
model::Entry entry(std::string id, std::string date, std::string content = "") {
    model::Entry made;
    made.id = std::move(id);
    made.noteId = "n1";
    made.date = std::move(date);
    made.content = model::Body(std::move(content));
    return made;
}

// Builds the options for a normal note. Tests for calendar files switch writeIdentity off
// afterwards.
NoteWriteOptions options(std::string stem) {
    NoteWriteOptions write;
    write.fileStem = std::move(stem);
    // An id without a name gives no value, which makes the writer leave the tag out instead of
    // showing a raw id.
    write.tagName = [](std::string_view id) -> std::optional<std::string> {
        if (id == "t-work") {
            return "work";
        }
        return std::nullopt;
    };
    model::PropertyDef status{"p-status", "Status", model::PropertyType::Select, 1, {}, {}, {}};
    status.options =
        model::PropertyOptions{std::vector<model::PropertyChoice>{{"c-doing", "Doing", "#000000"}}, {}, {}};
    model::PropertyDef rating{"p-rating", "Rating", model::PropertyType::Number, 0, {}, {}, {}};
    // The callback owns a copy of the definitions, so it stays usable after this function returns.
    // Their order in the vector is not the order in the file, where Rating comes before Status.
    write.properties = [defs = std::vector{status, rating}](const model::PropertyValues& values) {
        return propertiesForFile(values, defs);
    };
    return write;
}

TEST(WriteNoteFile, writes_the_title_only_when_the_file_name_cannot_hold_it) {
    struct Case {
        const char* title;
        const char* stem;
        bool titleWritten;
    };
    // Slash, colon and question mark become hyphens and outer dots are cut, so the first two
    // titles cannot be recovered from their stems and must be written. Plan equals its stem and
    // needs no title key.
    const Case cases[] = {
        {"a/b: c?", "a-b- c-", true}, {"..Notes..", "Notes", true}, {"Plan", "Plan", false}};
    for (const auto& testCase : cases) {
        EXPECT_EQ(fileNameForTitle(testCase.title), testCase.stem);
        model::Note note;
        note.id = "n1";
        note.title = testCase.title;
        const std::string text = writeNoteFile(note, {}, options(fileNameForTitle(testCase.title)));
        // The stem is passed to the reader as the fallback, so all three titles must come back
        // whether or not the file holds a title key.
        const ParsedNote read = readNoteFile(text, {{}, testCase.stem});
        EXPECT_EQ(read.title, testCase.title);
        EXPECT_EQ(text.find("title:") != std::string::npos, testCase.titleWritten) << text;
    }
}

TEST(WriteNoteFile, assembles_frontmatter_body_and_entries) {
    model::Note note;
    note.id = "n1";
    note.title = "Trip";
    note.color = "#c8a2c8";
    note.tags = std::vector<std::string>{"t-work", "t-unknown"};
    // p-gone has no definition and is dropped, and the choice id c-doing is written as its name,
    // Doing.
    note.properties = Json::parse(R"({"p-status": "c-doing", "p-rating": 5, "p-gone": 1})");
    // Three blank lines in a row shrink to one in the written body.
    note.content = model::Body("Intro\n\n\n\nMore");

    auto first = entry("e1", "2026-11-03", "Day one");
    first.timeStart = "09:05";
    first.timeEnd = "10:00";
    first.location = "Paris";
    first.tags = std::vector<std::string>{"t-work"};
    first.properties = Json::parse(R"({"p-status": "c-doing"})");
    auto second = entry("e2", "", "Packing");
    second.label = "Packing list";
    // A generated occurrence without content is left out of the file. The next one is generated
    // too but has text, so it is written.
    auto emptyOccurrence = entry("n1__recur__2026-11-04", "2026-11-04");
    emptyOccurrence.generated = true;
    auto writtenOccurrence = entry("n1__recur__2026-11-05", "2026-11-05", "Notes");
    writtenOccurrence.generated = true;

    // The entries are passed out of order and come out newest first, with the undated one last.
    // Each gets a divider above and its id at the end of its header, and fields stand in their own
    // paragraph before the text.
    EXPECT_EQ(writeNoteFile(note, {second, first, emptyOccurrence, writtenOccurrence}, options("Trip")),
              "---\n"
              "id: n1\n"
              "color: \"#c8a2c8\"\n"
              "tags:\n"
              "  - work\n"
              "Rating: 5\n"
              "Status: Doing\n"
              "---\n"
              "\n"
              "Intro\n"
              "\n"
              "More\n"
              "\n"
              "---\n"
              "\n"
              "**2026-11-05** ^recur-2026-11-05\n"
              "\n"
              "Notes\n"
              "\n"
              "---\n"
              "\n"
              "**2026-11-03 09:05–10:00** #work ^e1\n"
              "\n"
              "location:: Paris\n"
              "Status:: Doing\n"
              "\n"
              "Day one\n"
              "\n"
              "---\n"
              "\n"
              "**undated · Packing list** ^e2\n"
              "\n"
              "Packing\n");
}

TEST(WriteNoteFile, keeps_blank_lines_inside_fenced_code) {
    model::Note note;
    note.id = "n1";
    note.title = "Code";
    // The two blank lines between the functions are part of the code and must stay, while the
    // three after the closing fence shrink to one.
    note.content = model::Body("```py\ndef a():\n    pass\n\n\ndef b():\n    pass\n```\n\n\n\nAfter");
    EXPECT_EQ(writeNoteFile(note, {}, options("Code")),
              "---\nid: n1\n---\n\n```py\ndef a():\n    pass\n\n\ndef b():\n    pass\n```\n\nAfter\n");
}

TEST(WriteNoteFile, writes_calendar_files_without_identity_and_empty_notes_as_one_line_break) {
    model::Note note;
    note.id = "time-2026-11-03";
    note.title = "November 3rd";
    auto write = options("2026-11-03");
    // The title differs from the stem, yet neither id nor title is written. With no body or
    // entries either, a single line break remains.
    write.writeIdentity = false;
    EXPECT_EQ(writeNoteFile(note, {}, write), "\n");
    note.content = model::Body("Day");
    // The body now opens the file, so no blank lines are needed in front of it.
    EXPECT_EQ(writeNoteFile(note, {entry("e1", "2026-11-03", "x")}, write),
              "Day\n\n---\n\n**2026-11-03** ^e1\n\nx\n");
    note.content.reset();
    // Without frontmatter the leading blank lines stay, so the divider is not taken for one.
    EXPECT_EQ(writeNoteFile(note, {entry("e1", "2026-11-03", "x")}, write),
              "\n\n---\n\n**2026-11-03** ^e1\n\nx\n");
}

TEST(WriteNoteFile, keeps_a_body_that_opens_with_a_rule_from_being_read_as_frontmatter) {
    model::Note note;
    note.id = "time-2026-11-03";
    note.title = "November 3rd";
    note.content = model::Body("---\nkey: value\n---\nText");
    auto write = options("2026-11-03");
    write.writeIdentity = false;
    const std::string text = writeNoteFile(note, {}, write);
    // Frontmatter is recognized at the very start of a file, so one line break in front is enough
    // to make the rule plain text. Without it, "key: value" would be read as a frontmatter key and
    // vanish from the body.
    EXPECT_EQ(text, "\n---\nkey: value\n---\nText\n");
    const ParsedNote read = readNoteFile(text, {{}, "2026-11-03"});
    EXPECT_FALSE(read.frontmatter);
    // The reader removes the added line break, so repeated saving does not pile up blank lines.
    EXPECT_EQ(read.body, "---\nkey: value\n---\nText");
}

TEST(ReadNoteFile, reads_a_file_without_frontmatter_as_its_stem_and_text) {
    const ParsedNote note = readNoteFile("Just text\r\r\nand more\r\n", {{}, "Loose"});
    EXPECT_FALSE(note.id);
    EXPECT_EQ(note.title, "Loose");
    EXPECT_FALSE(note.frontmatter);
    // CR CR LF counts as one line break, so no blank line appears between the two lines, and the
    // final break is dropped.
    EXPECT_EQ(note.body, "Just text\nand more");
    EXPECT_TRUE(note.entries.empty());
}

TEST(ReadNoteFile, reads_an_invalid_frontmatter_as_body) {
    const ParsedNote note = readNoteFile("---\nid: [x\n---\nText\n", {{}, "Broken"});
    // The id line is visible in the text but is not used, since nothing is taken from YAML that
    // fails to parse.
    EXPECT_FALSE(note.id);
    EXPECT_FALSE(note.frontmatter);
    // The fences stay in the body, so the user can still see and mend the broken block.
    EXPECT_EQ(note.body, "---\nid: [x\n---\nText");
}

} // namespace
} // namespace tamble::format
