/*
 * Converts between an entry's key:: value lines and EntryFields. Reading is all or nothing:
 * readFields hands its lines to readFieldLine one by one and gives up at the first that does not
 * fit, so that ordinary prose is left for the body. Line breaks inside values travel as an entity,
 * which writeFields puts in and readFieldLine takes out, because a field has just one line.
 */
#include "core/format/entry_fields.hpp"

#include "core/base/unicode.hpp"

#include <unordered_map>

namespace tamble::format {

namespace {

constexpr std::string_view kLineBreakEntity = "&#10;";

struct FieldLine {
    std::string key;
    std::string value;
};

// One line `key:: value`: the key starts with a non-space, ends at the first `::` after which the
// line ends or continues with blanks; the value is what follows those blanks.
std::optional<FieldLine> readFieldLine(std::string_view line) {
    // The key starts with a character that is not white space.
    if (line.empty() || base::isBlank(line) || base::trimJs(line).data() != line.data()) {
        return std::nullopt;
    }
    // The search starts at 1 so that the key has at least one character. Stepping by one lets
    // overlapping colons match: in a::: b the pair at 1 is followed by a colon, the pair at 2 by a
    // space, so the key is a: and the value b.
    for (std::size_t colons = line.find("::", 1); colons != std::string_view::npos;
         colons = line.find("::", colons + 1)) {
        const std::size_t after = colons + 2;
        std::string_view value;
        if (after < line.size()) {
            if (line[after] != ' ' && line[after] != '\t') {
                continue;
            }
            // A value of nothing but blanks becomes empty. Blanks after a non-empty value are
            // kept.
            value = line.substr(line.find_first_not_of(" \t", after) == std::string_view::npos
                                    ? line.size()
                                    : line.find_first_not_of(" \t", after));
        }
        // `.` of the value stops at the characters that end a line.
        if (value.find('\r') != std::string_view::npos || value.find("\u2028") != std::string_view::npos ||
            value.find("\u2029") != std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view key = line.substr(0, colons);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) {
            key.remove_suffix(1);
        }
        std::string text;
        for (std::size_t pos = 0; pos < value.size();) {
            if (value.substr(pos, kLineBreakEntity.size()) == kLineBreakEntity) {
                text += '\n';
                pos += kLineBreakEntity.size();
            } else {
                text += value[pos++];
            }
        }
        return FieldLine{std::string(base::trimJs(key)), std::move(text)};
    }
    return std::nullopt;
}

} // namespace

std::optional<EntryFields> readFields(std::string_view paragraph, const PropertyNames& propertyNames) {
    EntryFields fields;
    std::unordered_map<std::string, std::size_t> propertyIndex;
    bool any = false;
    while (!paragraph.empty()) {
        const std::size_t lineEnd = paragraph.find('\n');
        const std::string_view line = paragraph.substr(0, lineEnd);
        paragraph = lineEnd == std::string_view::npos ? std::string_view() : paragraph.substr(lineEnd + 1);
        auto field = readFieldLine(line);
        if (!field) {
            return std::nullopt;
        }
        any = true;
        // An empty value clears the slot, even one filled by an earlier line, so location:: with
        // nothing after it reads as no location.
        const auto reserved = [&](std::optional<std::string>& slot) {
            slot = field->value.empty() ? std::nullopt : std::optional(field->value);
        };
        // Reserved keys match by exact case and come before the property names, so a property
        // called color is not reachable from here.
        if (field->key == "location") {
            reserved(fields.location);
        } else if (field->key == "color") {
            reserved(fields.color);
        } else if (field->key == "source") {
            reserved(fields.source);
        } else if (field->key == "generated") {
            // Any value other than the exact text true reads as false.
            fields.generated = field->value == "true";
        } else if (propertyNames.contains(field->key)) {
            // A key given twice keeps its last value, in the place it was first given.
            const auto [slot, added] =
                propertyIndex.try_emplace(normalizePropertyName(field->key), fields.properties.size());
            if (added) {
                fields.properties.emplace_back(std::move(field->key), std::move(field->value));
            } else {
                fields.properties[slot->second] = {std::move(field->key), std::move(field->value)};
            }
        } else {
            return std::nullopt;
        }
    }
    // An empty paragraph has no fields, which callers must be able to tell from fields that are
    // all empty.
    return any ? std::optional(std::move(fields)) : std::nullopt;
}

std::string writeFields(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [key, value] : pairs) {
        if (!out.empty()) {
            out += '\n';
        }
        out += key + ":: ";
        for (std::size_t pos = 0; pos < value.size(); ++pos) {
            if (value[pos] == '\r' || value[pos] == '\n') {
                // A CR LF pair counts as one break and gives one entity; a lone CR or LF gives one
                // as well. Reading turns them all into a plain line feed.
                if (value[pos] == '\r' && pos + 1 < value.size() && value[pos + 1] == '\n') {
                    ++pos;
                }
                out += kLineBreakEntity;
            } else {
                out += value[pos];
            }
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> reservedFieldPairs(const EntryFields& fields) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (fields.location) {
        pairs.emplace_back("location", *fields.location);
    }
    if (fields.color) {
        pairs.emplace_back("color", *fields.color);
    }
    if (fields.source) {
        pairs.emplace_back("source", *fields.source);
    }
    // Written only when set, because a missing line already reads as false.
    if (fields.generated) {
        pairs.emplace_back("generated", "true");
    }
    return pairs;
}

} // namespace tamble::format
