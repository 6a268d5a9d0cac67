/*
 * Converts between CSV text and a grid of cells. Reading unifies line breaks, runs a scan that
 * switches between quoted and unquoted text, then makes the rows rectangular; writing measures the
 * filled part of the grid and emits just that. Empty cells at the lower and right edges can
 * therefore be lost on a round trip, while those between filled cells keep their place.
 */
#include "core/vault/csv.hpp"

#include <algorithm>

namespace tamble::vault {

namespace {

// Runs before quotes are looked at, so breaks inside quoted cells change too: `\r\n` becomes one
// `\n`, and so does a lone `\r`.
std::string normaliseLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t char_idx = 0; char_idx < text.size(); ++char_idx) {
        if (text[char_idx] == '\r') {
            out += '\n';
            if (char_idx + 1 < text.size() && text[char_idx + 1] == '\n') {
                ++char_idx;
            }
        } else {
            out += text[char_idx];
        }
    }
    return out;
}

bool allEmpty(const std::vector<std::string>& row) {
    return std::all_of(row.begin(), row.end(), [](const std::string& cell) { return cell.empty(); });
}

} // namespace

CsvGrid parseCsv(std::string_view input) {
    const std::string text = normaliseLineBreaks(input);
    CsvGrid rows;
    std::vector<std::string> row;
    std::string field;
    std::size_t pos = 0;
    // A field is quoted only when its first character is a quote; a quote met later in an unquoted
    // field is plain text, so a stray quote never swallows the rest of the sheet's rows.
    bool atFieldStart = true;
    bool quoted = false;
    while (pos < text.size()) {
        const char c = text[pos];
        if (quoted) {
            if (c == '"') {
                // `"a""b"` reads as `a"b`. Both quotes are consumed at once, or the second would
                // be tested again and could end the field.
                if (pos + 1 < text.size() && text[pos + 1] == '"') {
                    field += '"';
                    pos += 2;
                    continue;
                }
                quoted = false;
            } else {
                field += c;
            }
            ++pos;
            continue;
        }
        if (atFieldStart && c == '"') {
            quoted = true;
            atFieldStart = false;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
            atFieldStart = true;
        } else if (c == '\n') {
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
            atFieldStart = true;
        } else {
            field += c;
            atFieldStart = false;
        }
        ++pos;
    }
    // The text after the last line break is a row of its own, unless the text ended on the break.
    if (!text.empty() && (text.back() != '\n' || quoted)) {
        // An unclosed quote keeps its text this way: `a,"b` followed by a line break gives `a` and
        // a `b` that ends in that break.
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    // One such row goes, not all: `a` followed by three line breaks gives three rows and keeps
    // two.
    if (!rows.empty() && allEmpty(rows.back())) {
        rows.pop_back();
    }
    // Starting at 1 gives empty input one empty cell, since the row added below is widened like
    // the rest.
    std::size_t width = 1;
    for (const auto& cells : rows) {
        width = std::max(width, cells.size());
    }
    if (rows.empty()) {
        rows.push_back({});
    }
    for (auto& cells : rows) {
        cells.resize(width);
    }
    return rows;
}

std::string writeCsv(const CsvGrid& grid) {
    // The extent is measured over the whole grid: a row of `a` and an empty cell, then one of an
    // empty cell and `b`, come out as `a,` and `,b`.
    std::size_t rowCount = 0;
    std::size_t columnCount = 0;
    for (std::size_t row_idx = 0; row_idx < grid.size(); ++row_idx) {
        for (std::size_t column_idx = 0; column_idx < grid[row_idx].size(); ++column_idx) {
            if (!grid[row_idx][column_idx].empty()) {
                rowCount = row_idx + 1;
                columnCount = std::max(columnCount, column_idx + 1);
            }
        }
    }
    std::string out;
    for (std::size_t row_idx = 0; row_idx < rowCount; ++row_idx) {
        if (row_idx > 0) {
            out += '\n';
        }
        const auto& row = grid[row_idx];
        for (std::size_t column_idx = 0; column_idx < columnCount; ++column_idx) {
            if (column_idx > 0) {
                out += ',';
            }
            // The comma is already out, so a short row still has as many fields as the others.
            if (column_idx >= row.size()) {
                continue;
            }
            const std::string& cell = row[column_idx];
            if (cell.find_first_of("\",\n\r") == std::string::npos) {
                out += cell;
                continue;
            }
            out += '"';
            for (char c : cell) {
                if (c == '"') {
                    out += '"';
                }
                out += c;
            }
            out += '"';
        }
    }
    return out;
}

} // namespace tamble::vault
