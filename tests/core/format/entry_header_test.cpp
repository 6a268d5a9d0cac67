/*
 * Exercises the one-line bold header of an entry in both directions. readEntryHeader turns a line
 * into an EntryHeader or refuses it, and writeEntryHeader builds a line from which the same values
 * can be read, leaving out those the line format cannot hold. The remaining tests cover the ids at
 * the end of such lines: their short form in files, their long form in the model, and the span to
 * replace when an id is rewritten.
 */
#include "core/format/entry_header.hpp"

#include <gtest/gtest.h>

namespace tamble::format {
namespace {

// Leaves the other members at their defaults, so a whole-struct comparison also proves that the
// reader set nothing unexpected.
EntryHeader header(std::string date, std::string label) {
    EntryHeader fields;
    fields.date = std::move(date);
    fields.label = std::move(label);
    return fields;
}

TEST(EntryHeader, reads_the_lines_of_the_dialect) {
    struct Case {
        const char* line;
        EntryHeader expected;
    };
    EntryHeader offsite = header("2026-11-01", "Offsite");
    offsite.isTask = offsite.isCompleted = true;
    offsite.dateEnd = "2026-11-02";
    offsite.tags = {"work"};
    // A header without a label gets its start date in readable form as the label, also when it
    // covers a range.
    EntryHeader range = header("2026-11-01", "Nov 1, 2026");
    range.dateEnd = "2026-11-02";
    // Times are normalized to two-digit hours without seconds, so 9:05:30 is read as 09:05.
    EntryHeader timed = header("2026-11-03", "X");
    timed.timeStart = "09:05";
    timed.timeEnd = "10:00";
    EntryHeader open = header("2026-11-03", "Call **Bob**");
    open.isTask = true;
    open.tags = {"a", "b/c"};
    open.id = "e1";
    // The last pair of asterisks on the line closes the bold part, so "a** #t" is all label and no
    // tag is read.
    EntryHeader greedy = header("2026-11-03", "a** #t");
    EntryHeader occurrence = header("2026-11-03", "Nov 3, 2026");
    occurrence.id = "recur-2026-11-03";
    // The date is matched by its digits, not checked against the calendar. Month 13 has no
    // readable form, so the raw date serves as the label.
    EntryHeader badMonth = header("2026-13-03", "2026-13-03");
    EntryHeader toTime = header("2026-11-03", "Nov 3, 2026");
    toTime.timeStart = "09:00";
    toTime.timeEnd = "10:30";

    // Two dates may be joined by "to", by an en or em dash, or by a hyphen with blanks around it.
    // Times also accept a bare hyphen. An undated header without a label has no date to fall back
    // on, so its label stays empty.
    const Case cases[] = {
        {"**2026-11-03**", header("2026-11-03", "Nov 3, 2026")},
        {"**undated · Packing list**", header("", "Packing list")},
        {"**undated**", header("", "")},
        {"**[x] 2026-11-01 – 2026-11-02 · Offsite** #work", offsite},
        {"**2026-11-01 to 2026-11-02**", range},
        {"**2026-11-01 - 2026-11-02**", range},
        {"**2026-11-01—2026-11-02**", range},
        {"**2026-11-01 — 2026-11-02**", range},
        {"**2026-11-03 9:05:30-10:00 · X**", timed},
        {"**2026-11-03 09:05 – 10:00 · X**", timed},
        {"**2026-11-03 9:00 to 10:30**", toTime},
        {"**[ ] 2026-11-03 · Call \\*\\*Bob\\*\\*** #a\t#b/c ^e1  ", open},
        {"**2026-11-03 · a** #t**", greedy},
        {"**2026-11-03** ^recur-2026-11-03", occurrence},
        {"**2026-13-03**", badMonth},
    };
    for (const auto& testCase : cases) {
        const auto read = readEntryHeader(testCase.line);
        ASSERT_TRUE(read) << testCase.line;
        EXPECT_EQ(*read, testCase.expected) << testCase.line;
    }
}

TEST(EntryHeader, refuses_lines_that_are_not_headers) {
    const char* lines[] = {
        "**2026-11-01-2026-11-02**",  // a hyphen between dates needs white space
        "**2026-11-03 Dentist**",     // a label needs the dot separator
        "**2026-11-03** text",        // only tags and an id may follow
        "**2026-11-03**#tag",         // tags follow white space
        "**2026-11-03** #a#b",        // a tag holds no second #
        "**2026-11-03** ^id #tag",    // the id comes last
        "*2026-11-03*",               // not bold
        " **2026-11-03**",            // column 0 only
        "**26-11-03**",               // four-digit year
        "**2026-11-03 ·Dentist**",    // the dot has a blank on each side
        "**2026-11-03 · Dentist\r**", // a carriage return ends the line for the pattern
        "**[y] 2026-11-03**",         // task box holds a blank or x
        "**2026-11-03 123:00**",      // hour of one or two digits
        "**2026-11-03**\u00a0#tag",   // tags follow blanks or tabs only
    };
    // Both functions must agree on each line; otherwise a line could be split off as an entry
    // whose header then fails to parse.
    for (const char* line : lines) {
        EXPECT_FALSE(readEntryHeader(line)) << line;
        EXPECT_FALSE(isEntryHeaderLine(line)) << line;
    }
}

TEST(EntryHeader, writes_lines_that_read_back_unchanged) {
    EntryHeader timed = header("2026-11-03", "Nov 3, 2026");
    timed.timeStart = "09:05";
    timed.timeEnd = "10:00";
    timed.id = "e1";
    // The label equals the one a reader would derive from the date, so the writer leaves it out.
    EXPECT_EQ(writeEntryHeader(timed), "**2026-11-03 09:05–10:00** ^e1");

    EntryHeader labelled = header("2026-11-01", "a ** b \\ c");
    labelled.isTask = true;
    labelled.isCompleted = true;
    labelled.dateEnd = "2026-11-02";
    labelled.tags = {"work", "road-trip"};
    labelled.id = "e2";
    // The double asterisk and the backslash in the label are escaped so that they cannot end the
    // bold part or escape what follows. Date ranges get blanks around the en dash, while time
    // ranges do not.
    EXPECT_EQ(writeEntryHeader(labelled),
              "**[x] 2026-11-01 – 2026-11-02 · a \\*\\* b \\\\ c** #work #road-trip ^e2");

    // These labels are easy to damage. An empty label beside a date must not come back as "Nov 3,
    // 2026", a final backslash must not escape the closing asterisks, and outer blanks and a
    // leading dot must survive.
    const EntryHeader cases[] = {timed,
                                 labelled,
                                 header("", "Packing list"),
                                 header("", ""),
                                 header("2026-11-03", ""),
                                 header("2026-11-03", "ends with \\"),
                                 header("2026-11-03", " · x ** ")};
    for (const auto& fields : cases) {
        const auto read = readEntryHeader(writeEntryHeader(fields));
        ASSERT_TRUE(read) << writeEntryHeader(fields);
        EXPECT_EQ(*read, fields) << writeEntryHeader(fields);
    }
}

TEST(EntryHeader, leaves_out_values_the_pattern_cannot_hold) {
    // Legacy markers carry free text; one bad value must not turn the entry into body text.
    EntryHeader legacy = header("2026-01-01\xd8 id=", "Old");
    legacy.dateEnd = "soon";
    legacy.timeStart = "noon";
    legacy.tags = {"a b", "ok", "x#y", ""};
    legacy.id = "has space";
    const std::string line = writeEntryHeader(legacy);
    // The date has trailing text, so the entry becomes undated, and the bad end date, time and id
    // vanish. Of the four tags only "ok" fits: the others hold a blank, hold a second # or are
    // empty.
    EXPECT_EQ(line, "**undated · Old** #ok");
    EXPECT_TRUE(isEntryHeaderLine(line));
}

TEST(EntryHeader, keeps_labels_with_line_breaks_on_one_readable_line) {
    // A run of line breaks becomes one blank, and U+2028 counts as a break too. This is one-way,
    // because the original breaks cannot be read back.
    const std::string line = writeEntryHeader(header("2026-11-03", "one\r\n\ntwo\u2028three"));
    EXPECT_EQ(line, "**2026-11-03 · one two three**");
    EXPECT_TRUE(isEntryHeaderLine(line));
}

TEST(EntryHeader, converts_occurrence_ids_between_file_and_model) {
    // The long form is note id, "__recur__" and date. The file keeps just "recur-" and the date,
    // since the note id is known from the note itself.
    EXPECT_EQ(entryFileId("n1", "n1__recur__2026-11-03"), "recur-2026-11-03");
    // An id built from another note stays whole. Shortened, it would be read back as an occurrence
    // of n1.
    EXPECT_EQ(entryFileId("n1", "n2__recur__2026-11-03"), "n2__recur__2026-11-03");
    EXPECT_EQ(entryFileId("n1", "e1"), "e1");
    EXPECT_EQ(entryModelId("n1", "recur-2026-11-03"), "n1__recur__2026-11-03");
    EXPECT_EQ(entryModelId("n1", "e1"), "e1");
    EXPECT_TRUE(isRecurrenceFileId("recur-2026-11-03"));
    // The prefix alone is not enough; a full date with a day has to follow.
    EXPECT_FALSE(isRecurrenceFileId("recur-2026-11"));
}

TEST(EntryHeader, finds_the_id_to_rewrite_in_bold_lines) {
    struct Case {
        const char* line;
        const char* id;
    };
    // The bold text need not be a valid header, but what follows it may be only tags and then the
    // id, with white space before the caret. A null id means that no span is expected.
    const Case cases[] = {
        {"**anything** #a #b ^e1", "e1"}, {"**x** ^e1 \t", "e1"}, {"**x**^e1", nullptr},
        {"**x** text ^e1", nullptr},      {"**x** #a", nullptr},  {"x** ^e1", nullptr},
    };
    for (const auto& testCase : cases) {
        const auto span = headerIdSpan(testCase.line);
        ASSERT_EQ(span.has_value(), testCase.id != nullptr) << testCase.line;
        if (span) {
            // The span is an offset and a length. It covers the id without the caret or trailing
            // blanks, so a new id can be put in its place directly.
            EXPECT_EQ(std::string_view(testCase.line).substr(span->first, span->second), testCase.id);
        }
    }
}

} // namespace
} // namespace tamble::format
