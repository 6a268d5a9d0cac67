/*
 * Writes JSON values as YAML with two-space indentation and decides which texts need quotes.
 * writeYamlMapping starts a recursion in which writeMappingBody writes the keys, writeValue writes
 * what follows a colon or dash, and writeInSequenceItem places a collection on its dash's line.
 * All of them append to one string, and each value ends its own line. Scalars and keys go through
 * writeYamlScalar, which quotes a text if yamlNeedsQuotes asks for it; that check uses the
 * reader's resolvePlainScalar, so text the reader would give another type is quoted.
 */
#include "core/format/yaml_writer.hpp"

#include "core/format/number_text.hpp"
#include "core/format/yaml_reader.hpp"

#include <unicode/utf8.h>

#include <array>
#include <cmath>
#include <regex>

namespace tamble::format {

using base::Json;

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// ^\d{1,2}:\d{2}$ — written quoted so that no reader takes it for a base-60 number or a time.
bool looksLikeTime(std::string_view text) {
    // The colon's place and the total length together fix the digit counts: "9:30" has its colon
    // at 1 and length 4. The loop then rejects a second colon.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() != colon + 3) {
        return false;
    }
    for (std::size_t idx = 0; idx < text.size(); ++idx) {
        if (idx != colon && !isDigit(text[idx])) {
            return false;
        }
    }
    return true;
}

// ^\d{4}-\d{2}-\d{2}$ — written quoted so that no reader takes it for a timestamp.
bool looksLikeDate(std::string_view text) {
    // The length is tested first, which makes the two fixed positions valid to read.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    for (std::size_t idx = 0; idx < text.size(); ++idx) {
        if (idx != 4 && idx != 7 && !isDigit(text[idx])) {
            return false;
        }
    }
    return true;
}

// Words that YAML 1.1 readers still take for booleans; other editors may read ours that way.
bool isYaml11Boolean(std::string_view text) {
    // "<<" and "=" are no booleans but have a special meaning in YAML 1.1 as well. true and false
    // are missing because resolvePlainScalar catches them.
    static constexpr std::array<std::string_view, 18> kWords = {"y",  "Y",   "yes", "Yes", "YES", "n",
                                                                "N",  "no",  "No",  "NO",  "on",  "On",
                                                                "ON", "off", "Off", "OFF", "<<",  "="};
    for (std::string_view word : kWords) {
        if (text == word) {
            return true;
        }
    }
    return false;
}

// Whether some YAML dialect reads the text as a number: decimal, binary, octal, hexadecimal,
// base 60 (1:30:00) and floating forms, with YAML 1.1's "_" separators. Such text is quoted;
// text that merely starts with a digit, as most ids do, is not.
bool looksNumeric(std::string_view text) {
    // Built once, on the first call. The whole text has to match, so "0x1F", "1_000" and "1:30:00"
    // count as numbers while "12ab" and "1.2.3" do not.
    static const std::regex number(
        R"([-+]?(0b[01_]+|0o?[0-7_]+|0x[0-9a-fA-F_]+|[0-9][0-9_]*(:[0-5]?[0-9])+(\.[0-9_]*)?|)"
        R"(([0-9][0-9_]*)?\.?[0-9_]+([eE][-+]?[0-9]+)?|[0-9][0-9_]*\.([eE][-+]?[0-9]+)?|)"
        R"(\.(inf|Inf|INF)|\.(nan|NaN|NAN)))");
    return std::regex_match(text.begin(), text.end(), number);
}

// Code points that may not stand unescaped in YAML, or that some readers take for line breaks.
bool mustEscape(UChar32 c) {
    // U8_NEXT gives a negative value for malformed UTF-8, so broken bytes count here too.
    return c < 0 || (c < 0x20) || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           c == 0xFEFF || c == 0xFFFE || c == 0xFFFF;
}

// Writes exactly `width` digits, highest first: 0x7F with prefix x and width 2 becomes \x7F.
// Higher bits would be dropped, so the value must fit.
void appendHexEscape(std::string& out, char prefix, unsigned value, int width) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '\\';
    out += prefix;
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) {
        out += kHex[(value >> shift) & 0xF];
    }
}

void writeValue(std::string& out, const Json& value, int indent);

// An empty list gives false. For an object the loop runs over the values, so {"x": 1} gives true
// and, as a list item, is written on the line below its dash.
bool allNumbers(const Json& list) {
    for (const Json& item : list) {
        if (!item.is_number()) {
            return false;
        }
    }
    return !list.empty();
}

std::string flowNumbers(const Json& list) {
    std::string out = "[";
    for (std::size_t idx = 0; idx < list.size(); ++idx) {
        out += (idx == 0 ? "" : ", ") + writeYamlScalar(list[idx]);
    }
    return out + "]";
}

// `indent` is the column of the keys. Keys follow the same quoting rules as values, so the key
// 10:00 is written "10:00". An empty mapping writes nothing, which is why callers handle that case
// first.
void writeMappingBody(std::string& out, const Json& mapping, int indent) {
    for (const auto& [key, value] : mapping.items()) {
        out.append(static_cast<std::size_t>(indent), ' ');
        out += writeYamlScalar(Json(key));
        out += ':';
        writeValue(out, value, indent);
    }
}

// Writes a collection that stands after "- ": its first line goes on the dash's line.
void writeInSequenceItem(std::string& out, const Json& value, int indent) {
    // The collection is first written as an ordinary block two columns past the dash; cutting the
    // first line's indentation then lets it continue after "- ", with later lines already aligned.
    std::string nested;
    if (value.is_object()) {
        writeMappingBody(nested, value, indent + 2);
    } else {
        for (const Json& item : value) {
            nested.append(static_cast<std::size_t>(indent + 2), ' ');
            nested += '-';
            if (item.is_structured() && !item.empty() && !allNumbers(item)) {
                nested += ' ';
                writeInSequenceItem(nested, item, indent + 2);
            } else {
                writeValue(nested, item, indent + 2);
            }
        }
    }
    // With the dash in column 2, four spaces are cut and the first key lands in column 4. The
    // collection must not be empty: there would be nothing to cut and substr would throw.
    out += nested.substr(static_cast<std::size_t>(indent + 2));
}

// Writes what follows a "key:" or "-": " scalar" on the same line, or a nested block below it.
void writeValue(std::string& out, const Json& value, int indent) {
    if (value.is_object()) {
        // A key with nothing after it would read back as null, so empty collections are spelled
        // out.
        if (value.empty()) {
            out += " {}\n";
            return;
        }
        out += '\n';
        writeMappingBody(out, value, indent + 2);
        return;
    }
    if (value.is_array()) {
        if (value.empty()) {
            out += " []\n";
            return;
        }
        // Lists made up of numbers alone stay on one line, as in [1, 2.5].
        if (allNumbers(value)) {
            out += " " + flowNumbers(value) + "\n";
            return;
        }
        out += '\n';
        for (const Json& item : value) {
            out.append(static_cast<std::size_t>(indent + 2), ' ');
            out += '-';
            // A collection shares the dash's line; scalars, empty collections and the all-number
            // case go to writeValue, which takes the dash's column as its indent.
            if (item.is_structured() && !item.empty() && !allNumbers(item)) {
                out += ' ';
                writeInSequenceItem(out, item, indent + 2);
            } else {
                writeValue(out, item, indent + 2);
            }
        }
        return;
    }
    out += ' ';
    out += writeYamlScalar(value);
    out += '\n';
}

} // namespace

// False means the text can stand plain in block style. Strings are not written inside flow lists
// here, so a comma or bracket later in the text, as in "a, b", needs no quotes. The empty check
// comes first because the later tests read the first and last characters.
bool yamlNeedsQuotes(std::string_view text) {
    if (text.empty() || looksLikeTime(text) || looksLikeDate(text) || isYaml11Boolean(text) ||
        looksNumeric(text)) {
        return true;
    }
    if (!resolvePlainScalar(text).is_string()) {
        return true;
    }
    static constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
    if (kIndicators.find(text.front()) != std::string_view::npos || text.substr(0, 3) == "...") {
        return true;
    }
    const char last = text.back();
    // A plain scalar loses the blanks around it, and a colon at the end would make it a key.
    if (text.front() == ' ' || text.front() == '\t' || last == ' ' || last == '\t' || last == ':') {
        return true;
    }
    for (std::size_t idx = 0; idx + 1 < text.size(); ++idx) {
        const char c = text[idx];
        const char next = text[idx + 1];
        // These pairs start a value or a comment, so "a: b" and "a #b" are quoted while "a:b" and
        // "a#b" stay plain.
        if ((c == ':' && (next == ' ' || next == '\t')) || ((c == ' ' || c == '\t') && next == '#')) {
            return true;
        }
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t offset = 0; offset < length;) {
        UChar32 c = 0;
        // Moves offset past the character itself, which is why the loop has no step of its own.
        U8_NEXT(bytes, offset, length, c);
        if (c == '\t' || mustEscape(c)) {
            return true;
        }
    }
    return false;
}

std::string doubleQuotedYaml(std::string_view text) {
    std::string out = "\"";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t offset = 0; offset < length;) {
        // Remembered because U8_NEXT moves offset; the bytes between the two are copied unchanged
        // when no escape is needed.
        const int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        // Each `continue` goes on with the next character, so the code below the switch sees only
        // characters without a short escape.
        switch (c) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case 0:
            out += "\\0";
            continue;
        case 0x85:
            out += "\\N";
            continue;
        case 0x2028:
            out += "\\L";
            continue;
        case 0x2029:
            out += "\\P";
            continue;
        default:
            break;
        }
        if (c < 0) {
            // Bytes that are no UTF-8 cannot be written as YAML; the replacement character
            // keeps the rest of the text readable.
            appendHexEscape(out, 'u', 0xFFFD, 4);
        } else if (c < 0x100 && mustEscape(c)) {
            appendHexEscape(out, 'x', static_cast<unsigned>(c), 2);
        } else if (mustEscape(c)) {
            appendHexEscape(out, 'u', static_cast<unsigned>(c), 4);
        } else {
            out.append(
                text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
        }
    }
    return out + "\"";
}

std::string writeYamlScalar(const Json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        return yamlNeedsQuotes(text) ? doubleQuotedYaml(text) : text;
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? "true" : "false";
    }
    if (value.is_number_integer()) {
        return value.dump();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // JSON's own output has no form for these values, so they get the YAML words that
        // resolvePlainScalar reads back.
        if (std::isnan(number)) {
            return ".nan";
        }
        if (std::isinf(number)) {
            return number < 0 ? "-.inf" : ".inf";
        }
        return formatNumber(number);
    }
    // writeValue deals with collections itself, so this serves direct calls. Compact JSON is used
    // because it can stand on one line as a YAML flow collection.
    if (value.is_structured()) {
        return value.empty() ? (value.is_array() ? "[]" : "{}") : value.dump();
    }
    return "null";
}

// {"a": [1, 2], "b": ["x"]} becomes "a: [1, 2]\nb:\n  - x\n". An empty object and a value that is
// no object both give empty text.
std::string writeYamlMapping(const Json& mapping) {
    std::string out;
    if (mapping.is_object()) {
        writeMappingBody(out, mapping, 0);
    }
    return out;
}

} // namespace tamble::format
