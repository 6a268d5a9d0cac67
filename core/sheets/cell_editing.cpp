/*
 * Helps while a formula is typed into a cell: it offers function names, opens the call that was
 * taken, writes picked cells into the text and closes open parentheses on commit. The first `(` is
 * the switch between the stages, since suggestions stop there and picking references starts. The
 * edit itself stays with the caller, who passes the current text in and gets an answer or new text
 * back.
 */
#include "core/sheets/cell_editing.hpp"

#include "core/sheets/cell_value.hpp"

#include <algorithm>
#include <array>

namespace tamble::sheets {

namespace {

// The functions offered, in the order they are listed. The evaluator knows AVG too, as a second
// name for AVERAGE, but it is not offered.
constexpr std::array<FunctionSuggestion, 9> kSuggestions = {{
    {"SUM", "Sum of values"},
    {"AVERAGE", "Average of values"},
    {"COUNT", "Count of values"},
    {"MIN", "Minimum value"},
    {"MAX", "Maximum value"},
    {"IF", "Conditional value"},
    {"ROUND", "Round to decimals"},
    {"ABS", "Absolute value"},
    {"CONCAT", "Join text values"},
}};

// Where an address that ends at `end` starts (letters then digits), or npos when none ends there.
std::size_t addressStart(std::string_view text, std::size_t end) {
    // Scans backwards, digits before letters. A bare number such as the `12` in `=SUM(12` has no
    // letters before it, so it is not taken for an address.
    std::size_t pos = end;
    while (pos > 0 && isAddressDigit(text[pos - 1]))
        --pos;
    if (pos == end)
        return std::string_view::npos;
    const std::size_t digits = pos;
    while (pos > 0 && isAddressLetter(text[pos - 1]))
        --pos;
    return pos == digits ? std::string_view::npos : pos;
}

} // namespace

std::string committedCellText(std::string text) {
    if (text.empty() || text.front() != '=')
        return text;
    const auto opened = std::count(text.begin(), text.end(), '(');
    const auto closed = std::count(text.begin(), text.end(), ')');
    // The test also keeps the difference positive before the cast to an unsigned count; surplus
    // `)` are left alone.
    if (opened > closed)
        text.append(static_cast<std::size_t>(opened - closed), ')');
    return text;
}

std::vector<FunctionSuggestion> functionSuggestions(std::string_view editText) {
    if (editText.empty() || editText.front() != '=' || editText.find('(') != std::string_view::npos)
        return {};
    std::string prefix;
    // Only a to z are raised. `=a` offers AVERAGE and ABS, and a lone `=` leaves an empty prefix
    // that matches the whole list.
    for (char ch : editText.substr(1))
        prefix += ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    std::vector<FunctionSuggestion> offered;
    for (const FunctionSuggestion& suggestion : kSuggestions)
        if (suggestion.name.starts_with(prefix))
            offered.push_back(suggestion);
    return offered;
}

std::string takeSuggestion(const FunctionSuggestion& suggestion) {
    return "=" + std::string(suggestion.name) + "(";
}

bool picksReferences(std::string_view editText) {
    return isFormula(editText) && editText.find('(') != std::string_view::npos;
}

std::string withPickedRange(std::string_view editText, CellRange range) {
    std::size_t keep = editText.size();
    // In `=SUM(A1:B2` the last address starts at 8, the colon before it leads to the one at 5, and
    // the text is kept up to there. After `=SUM(A1:` no address ends the text, so the pick is
    // appended and completes the range.
    if (const std::size_t last = addressStart(editText, editText.size()); last != std::string_view::npos) {
        keep = last;
        if (last > 0 && editText[last - 1] == ':')
            if (const std::size_t first = addressStart(editText, last - 1); first != std::string_view::npos)
                keep = first;
    }
    return std::string(editText.substr(0, keep)) + rangeName(range);
}

} // namespace tamble::sheets
