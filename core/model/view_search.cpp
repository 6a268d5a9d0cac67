/*
 * Decides whether a row matches a search within a view and cuts the piece of body text to show for
 * it. The query goes through searchWords once, and matchRow then tests those lower-case words
 * against each row. It joins the title, body and searchable columns into one lowered text, and
 * asks searchSnippet for an excerpt only when every word was found. Snippets are measured in code
 * points, so the text is decoded to UTF-32 and encoded again, which keeps a cut from splitting a
 * character's bytes.
 */
#include "core/model/view_search.hpp"

#include "core/base/unicode.hpp"

#include <unicode/uchar.h>

#include <algorithm>

namespace tamble::model {

namespace {

// Both lengths count code points, not bytes.
constexpr std::size_t kSnippetLength = 240;
constexpr std::size_t kSnippetLead = 32;

// Lower case one code point for one, so positions in the lowered text are positions in the text.
std::u32string lowered(std::u32string text) {
    for (char32_t& codePoint : text) {
        codePoint = static_cast<char32_t>(u_tolower(static_cast<UChar32>(codePoint)));
    }
    return text;
}

std::u32string codePoints(std::string_view utf8) {
    const std::u16string utf16 = base::toUtf16(utf8);
    std::u32string out;
    for (std::size_t unit = 0; unit < utf16.size(); ++unit) {
        const char16_t high = utf16[unit];
        // Joins a surrogate pair into one code point: D83D DE00 becomes 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. Without this, positions would count UTF-16 units and a snippet could
        // begin or end inside a pair.
        if (high >= 0xD800 && high <= 0xDBFF && unit + 1 < utf16.size()) {
            const char16_t low = utf16[++unit];
            out.push_back(0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) +
                          (static_cast<char32_t>(low) - 0xDC00));
        } else {
            out.push_back(high);
        }
    }
    return out;
}

std::string utf8Of(std::u32string_view text) {
    std::u16string utf16;
    for (const char32_t codePoint : text) {
        if (codePoint >= 0x10000) {
            utf16.push_back(static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
            utf16.push_back(static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
        } else {
            utf16.push_back(static_cast<char16_t>(codePoint));
        }
    }
    return base::toUtf8(utf16);
}

} // namespace

std::vector<std::string> searchWords(std::string_view query) {
    std::vector<std::string> words;
    const std::string lower = base::toLower(base::collapseWhitespace(query));
    std::size_t start = 0;
    while (start < lower.size()) {
        // With no further space, find gives npos and min turns it into the end of the text; start
        // then moves past the end and the loop stops. A query of white space alone gives no words.
        const std::size_t end = std::min(lower.find(' ', start), lower.size());
        if (end > start) {
            words.push_back(lower.substr(start, end - start));
        }
        start = end + 1;
    }
    return words;
}

bool searchesColumn(const ViewColumn& column) {
    switch (column.source) {
    case ColumnSource::Color:
    case ColumnSource::Kind:
    case ColumnSource::Done:
    case ColumnSource::Created:
    case ColumnSource::Modified:
    case ColumnSource::Content:
    case ColumnSource::Title:
        return false;
    default:
        // Checkbox columns are ruled out by type here, whatever source they have.
        return column.type != ColumnType::Checkbox;
    }
}

std::string searchSnippet(std::string_view bodyText, const std::vector<std::string>& words) {
    const std::u32string text = codePoints(bodyText);
    const std::u32string lower = lowered(text);
    std::size_t first = std::u32string::npos;
    for (const std::string& word : words) {
        const std::size_t at = lower.find(lowered(codePoints(word)));
        // npos is the largest value, so a word missing from the body never wins the minimum. It
        // stays npos if no word is found, for example when the matches lie in the title, and the
        // snippet is then the start of the body.
        first = std::min(first, at);
    }
    if (first == std::u32string::npos || first <= kSnippetLead) {
        return utf8Of(std::u32string_view(text).substr(0, kSnippetLength));
    }
    // Start at a word's beginning, never past the word found.
    std::size_t start = first - kSnippetLead;
    // For a word found at 100 the search for a boundary starts at 68 and moves forward until the
    // character before is white space. If there is none in between, it stops at 100, so the
    // snippet begins with the word itself.
    while (start < first && start > 0 && !base::isJsWhitespace(text[start - 1])) {
        ++start;
    }
    return "…" + utf8Of(std::u32string_view(text).substr(start, kSnippetLength));
}

// Words match as parts of longer ones ("art" finds "party"), and different words may be found in
// different fields. With no words at all every row matches.
std::optional<std::string> matchRow(const CellReader& reader, const ViewRow& row,
                                    const std::vector<ViewColumn>& shown,
                                    const std::vector<std::string>& words) {
    const std::string body = reader.bodyText(row);
    // The line breaks between fields keep a word from matching across the end of one and the start
    // of the next.
    std::string haystack = base::toLower(reader.title(row)) + "\n" + base::toLower(body);
    for (const ViewColumn& column : shown) {
        if (searchesColumn(column) && !column.setting.hidden.value_or(false)) {
            haystack += "\n" + base::toLower(reader.displayText(column, reader.cell(row, column)));
        }
    }
    for (const std::string& word : words) {
        if (haystack.find(word) == std::string::npos) {
            return std::nullopt;
        }
    }
    // The snippet comes from the body alone, so it may be empty for a row that matches; only
    // nothing at all means no match.
    return searchSnippet(body, words);
}

} // namespace tamble::model
