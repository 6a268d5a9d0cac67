/*
 * Reads the pieces of a link from source text: its destination, its title and the end of a
 * reference label. Each scan stays below "max" and leaves the source untouched. A destination or
 * title that fails leaves "ok" false, while a label that fails gives npos. Escapes are only
 * stepped over during the scan, and the text is unescaped in one go once its end is known.
 */
#include "core/format/markdown/link_syntax.hpp"

#include "core/format/markdown/markdown_text.hpp"
#include "core/format/markdown/reading_steps.hpp"

namespace tamble::format::markdown {

namespace {
// Deeper parenthesis nesting in a bare destination is refused, bounding the scan's state.
constexpr int kMaxDestinationParens = 32;
constexpr std::size_t kMaxLabelLength = 999;
} // namespace

LinkPart parseLinkDestination(std::string_view src, std::size_t pos, std::size_t max) {
    LinkPart result;
    const std::size_t start = pos;
    ScanSteps steps;
    if (pos < max && src[pos] == '<') {
        ++pos;
        while (pos < max) {
            ++steps.count;
            const char c = src[pos];
            if (c == '\n' || c == '<')
                return result;
            if (c == '>') {
                result.ok = true;
                result.end = pos + 1;
                result.value = unescapeAll(src.substr(start + 1, pos - start - 1));
                return result;
            }
            // Skipping the pair keeps an escaped ">" from closing the destination.
            if (c == '\\' && pos + 1 < max) {
                pos += 2;
                continue;
            }
            ++pos;
        }
        return result;
    }
    int level = 0;
    while (pos < max) {
        ++steps.count;
        const auto c = static_cast<unsigned char>(src[pos]);
        if (c == ' ' || c < 0x20 || c == 0x7F)
            break;
        if (c == '\\' && pos + 1 < max) {
            if (src[pos + 1] == ' ')
                break;
            pos += 2;
            continue;
        }
        if (c == '(') {
            if (++level > kMaxDestinationParens)
                return result;
        } else if (c == ')') {
            // An unmatched closing parenthesis belongs to whatever surrounds the destination:
            // "a(b))" read from 0 gives the value "a(b)" with end 4.
            if (level == 0)
                break;
            --level;
        }
        ++pos;
    }
    // A bare destination needs at least one character and closed parentheses, whereas "<>"
    // succeeds above with an empty value.
    if (pos == start || level != 0)
        return result;
    result.ok = true;
    result.end = pos;
    result.value = unescapeAll(src.substr(start, pos - start));
    return result;
}

LinkPart parseLinkTitle(std::string_view src, std::size_t pos, std::size_t max) {
    LinkPart result;
    if (pos >= max)
        return result;
    char close = src[pos];
    if (close != '"' && close != '\'' && close != '(')
        return result;
    if (close == '(')
        close = ')';
    const std::size_t start = ++pos;
    ScanSteps steps;
    while (pos < max) {
        ++steps.count;
        const char c = src[pos];
        if (c == close) {
            result.ok = true;
            result.end = pos + 1;
            result.value = unescapeAll(src.substr(start, pos - start));
            return result;
        }
        if (c == '(' && close == ')')
            return result;
        if (c == '\n')
            ++result.lines;
        if (c == '\\' && pos + 1 < max) {
            // The escape skips two characters at once, so a line break in second place has to be
            // counted here.
            if (src[pos + 1] == '\n')
                ++result.lines;
            pos += 2;
            continue;
        }
        ++pos;
    }
    // The closing delimiter never came; a fresh result also drops the line count gathered so far.
    return LinkPart{};
}

std::size_t scanReferenceLabel(std::string_view src, std::size_t open, std::size_t max) {
    ScanSteps steps;
    for (std::size_t pos = open + 1; pos < max; ++pos) {
        ++steps.count;
        // Counts the bytes since the opening bracket, so a "]" right after 999 of them is still
        // found.
        if (pos - open - 1 > kMaxLabelLength)
            return std::string_view::npos;
        const char c = src[pos];
        if (c == '[')
            return std::string_view::npos;
        if (c == ']')
            return pos;
        if (c == '\\' && pos + 1 < max)
            ++pos;
    }
    return std::string_view::npos;
}

} // namespace tamble::format::markdown
