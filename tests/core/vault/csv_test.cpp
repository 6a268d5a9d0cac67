#include "core/vault/csv.hpp"

#include <gtest/gtest.h>

using namespace tamble::vault;

TEST(Csv, parses_fields_rows_and_quotes) {
    struct Case {
        const char* text;
        CsvGrid grid;
    } cases[] = {
        {"", {{""}}},
        {"\n", {{""}}},
        {"a", {{"a"}}},
        {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"a\rb", {{"a"}, {"b"}}},
        // Rows are padded to the widest row.
        {"a,b,c\nd", {{"a", "b", "c"}, {"d", "", ""}}},
        // Only a last row of empty fields is dropped; an empty row inside stays.
        {"a\n\nb\n,,\n", {{"a"}, {""}, {"b"}}},
        {"\"x, \"\"y\"\"\",z", {{"x, \"y\"", "z"}}},
        {"\"two\r\nlines\",b", {{"two\nlines", "b"}}},
        // A quote inside an unquoted field is text, and does not open a quoted run.
        {"a\"b,c\nd", {{"a\"b", "c"}, {"d", ""}}},
        // An unterminated quote runs to the end of the text.
        {"\"open,still\nopen", {{"open,still\nopen"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseCsv(c.text), c.grid) << c.text;
    }
}

TEST(Csv, writes_cut_grids_with_quoting) {
    struct Case {
        CsvGrid grid;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{{"", ""}, {"", ""}}, ""},
        {{{"a", "b", ""}, {"c", "", ""}, {"", "", ""}}, "a,b\nc,"},
        {{{"", "b"}}, ",b"},
        {{{"a, \"quoted\" word"}}, "\"a, \"\"quoted\"\" word\""},
        {{{"two\nlines", "x"}}, "\"two\nlines\",x"},
        {{{"a"}, {"b", "c"}}, "a,\nb,c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(writeCsv(c.grid), c.text) << c.text;
    }
}

TEST(Csv, written_text_reads_back_as_the_cut_grid) {
    const CsvGrid grid = {{"name", "note, with comma", ""}, {"\"q\"", "", "line\nbreak"}, {"", "", ""}};
    EXPECT_EQ(parseCsv(writeCsv(grid)),
              (CsvGrid{{"name", "note, with comma", ""}, {"\"q\"", "", "line\nbreak"}}));
}
