/*
 * Turns the YAML block at the top of a note into a typed record and back. On the way in,
 * findFrontmatter locates the fences by byte offset, parseYaml decodes the slice between them, and
 * readFrontmatterData hands each key to a small reader that gives nothing for a value of the wrong
 * shape, so one bad key does not spoil the others. On the way out, frontmatterMapping puts the
 * fields in file order and writeFrontmatter adds the fences. The fence search knows only LF line
 * ends, so a text with CRLF has to pass through toLf first.
 */
#include "core/format/frontmatter.hpp"

#include "core/base/unicode.hpp"
#include "core/format/number_text.hpp"
#include "core/format/yaml_reader.hpp"
#include "core/format/yaml_writer.hpp"
#include "core/model/enum_names.hpp"

#include <array>
#include <climits>
#include <cmath>
#include <unordered_set>

namespace tamble::format {

using base::Json;

namespace {

// Layout names are matched exactly, case included; readView drops the whole view when its layout
// is not in this list.
constexpr std::array<std::string_view, 8> kViewLayouts = {"notes",   "table", "board", "timeline",
                                                          "gallery", "wall",  "chart", "calendar"};

// Treats empty text as absent, so `emoji: ""` reads like a missing key. Numbers and booleans count
// as text here: `id: 12` gives "12".
std::optional<std::string> nonEmptyText(const Json& value) {
    auto text = yamlValueText(value);
    return text && !text->empty() ? text : std::nullopt;
}

// Besides real booleans, only the exact strings "true" and "false" are accepted; "True", "yes" or
// 1 give nothing.
std::optional<bool> booleanValue(const Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text == "true" || text == "false") {
            return text == "true";
        }
    }
    return std::nullopt;
}

// Infinity and NaN are refused here, so callers can round and compare the result without further
// checks.
std::optional<double> finiteNumber(const Json& value) {
    if (value.is_number()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? std::optional(number) : std::nullopt;
    }
    if (value.is_string()) {
        return parseNumberText(value.get_ref<const std::string&>());
    }
    return std::nullopt;
}

// Tag names from a list, or from one text split at commas and white space.
std::optional<std::vector<std::string>> readTags(const Json& value) {
    // All input shapes are first reduced to raw pieces, so that trimming, lower-casing and
    // duplicate removal happen once, below. List items are not split: the list item "a b" stays
    // one tag, while the plain text "a b" becomes two.
    std::vector<std::string> pieces;
    if (value.is_array()) {
        for (const Json& item : value) {
            if (auto text = yamlValueText(item)) {
                pieces.push_back(*text);
            }
        }
    } else if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        std::string piece;
        // The split runs over UTF-16 units because the white space test takes one unit. Separators
        // are single units, so a surrogate pair is never cut in half.
        const std::u16string units = base::toUtf16(text);
        std::u16string current;
        for (char16_t unit : units) {
            if (unit == u',' || base::isJsWhitespace(unit)) {
                pieces.push_back(base::toUtf8(current));
                current.clear();
            } else {
                current += unit;
            }
        }
        // The last piece has no separator after it and is added here. Neighbouring separators
        // leave empty pieces, which the clean-up drops: "a, b" is cut into "a", "" and "b".
        pieces.push_back(base::toUtf8(current));
    } else if (auto text = yamlValueText(value)) {
        // A lone number or boolean is one tag: `tags: 2024` gives "2024".
        pieces.push_back(*text);
    }
    std::vector<std::string> tags;
    std::unordered_set<std::string> seen;
    for (const auto& piece : pieces) {
        // Trimming comes before the "#" check so that " #Work" loses its mark, and just one "#" is
        // removed. Duplicates are compared in lower case and the first keeps its place: "#Work,
        // home, work" gives work, home.
        std::string_view name = base::trimJs(piece);
        if (!name.empty() && name.front() == '#') {
            name.remove_prefix(1);
        }
        std::string lower = base::toLower(name);
        if (!lower.empty() && seen.insert(lower).second) {
            tags.push_back(std::move(lower));
        }
    }
    return base::nonEmpty(std::move(tags));
}

// Unsuitable items are skipped one by one instead of failing the list: [1, 2.5, 3] gives 1 and 3.
// A missing key or a value that is not a list gives nothing.
std::optional<std::vector<int>> integerList(const Json& mapping, const char* key) {
    const auto found = mapping.find(key);
    if (found == mapping.end() || !found->is_array()) {
        return std::nullopt;
    }
    std::vector<int> numbers;
    for (const Json& item : *found) {
        const auto number = finiteNumber(item);
        // The range test has to come before the cast, since converting a double outside the range
        // of int is undefined behaviour.
        if (number && std::floor(*number) == *number && std::fabs(*number) <= INT_MAX) {
            numbers.push_back(static_cast<int>(*number));
        }
    }
    return base::nonEmpty(std::move(numbers));
}

std::optional<std::string> textKey(const Json& mapping, const char* key) {
    const auto found = mapping.find(key);
    return found == mapping.end() ? std::nullopt : nonEmptyText(*found);
}

std::optional<model::Recurrence> readRecurrence(const Json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto freqText = textKey(value, "freq");
    const auto freq = freqText
                          ? model::enumFromName<model::RecurrenceFreq>(model::kRecurrenceFreqNames, *freqText)
                          : std::nullopt;
    const auto startDate = textKey(value, "startDate");
    // A rule cannot stand without a frequency and a start date, so lacking either drops the whole
    // recurrence. The other fields are optional and fail on their own. Dates and times are taken
    // as text, with no check of their format.
    if (!freq || !startDate) {
        return std::nullopt;
    }
    model::Recurrence rule;
    rule.freq = *freq;
    rule.startDate = *startDate;
    rule.days = integerList(value, "days");
    rule.monthDays = integerList(value, "monthDays");
    rule.until = textKey(value, "until");
    rule.timeStart = textKey(value, "timeStart");
    rule.timeEnd = textKey(value, "timeEnd");
    if (const auto found = value.find("isTask"); found != value.end()) {
        rule.isTask = booleanValue(*found);
    }
    return rule;
}

std::optional<Json> readView(const Json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto layout = textKey(value, "layout");
    if (!layout || std::find(kViewLayouts.begin(), kViewLayouts.end(), *layout) == kViewLayouts.end()) {
        return std::nullopt;
    }
    // The view is rebuilt from known keys instead of copied, so unknown keys are left behind and
    // `v` is 1 whatever the file says.
    Json view = Json::object();
    view["v"] = 1;
    view["layout"] = *layout;
    // The member function pointer is the shape test. A key of the wrong shape, such as a `sort`
    // that is a mapping, is left out while the rest of the view survives.
    const auto copy = [&](const char* key, bool (Json::*shape)() const noexcept) {
        const auto found = value.find(key);
        if (found != value.end() && ((*found).*shape)()) {
            view[key] = *found;
        }
    };
    copy("scope", &Json::is_object);
    copy("filter", &Json::is_array);
    copy("sort", &Json::is_array);
    copy("group", &Json::is_object);
    copy("columns", &Json::is_array);
    if (auto landIn = textKey(value, "newRowsLandIn")) {
        view["newRowsLandIn"] = *landIn;
    }
    return view;
}

std::optional<std::vector<std::string>> readLinks(const Json& value) {
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> links;
    for (const Json& item : value) {
        // An unquoted `- [[path]]` is a nested list in YAML, not a string, and is skipped here.
        // Kept links are stored untrimmed.
        if (item.is_string() && !base::isBlank(item.get_ref<const std::string&>())) {
            links.push_back(item.get<std::string>());
        }
    }
    return base::nonEmpty(std::move(links));
}

// Only null and the empty list count as empty; false, 0, "" and an empty mapping are still
// written.
bool isEmptyValue(const Json& value) {
    return value.is_null() || (value.is_array() && value.empty());
}

Json recurrenceMapping(const model::Recurrence& rule) {
    Json out = Json::object();
    out["freq"] = std::string(model::enumName(model::kRecurrenceFreqNames, rule.freq));
    if (rule.days && !rule.days->empty()) {
        out["days"] = *rule.days;
    }
    if (rule.monthDays && !rule.monthDays->empty()) {
        out["monthDays"] = *rule.monthDays;
    }
    out["startDate"] = rule.startDate;
    base::writeOptional(out, "until", rule.until);
    base::writeOptional(out, "timeStart", rule.timeStart);
    base::writeOptional(out, "timeEnd", rule.timeEnd);
    base::writeOptional(out, "isTask", rule.isTask);
    return out;
}

Json viewMapping(const Json& view) {
    Json out = Json::object();
    // This list fixes the order of the written keys. `v` is left out because readView adds it
    // again on reading.
    for (const char* key : {"layout", "scope", "filter", "sort", "group", "columns", "newRowsLandIn"}) {
        const auto found = view.find(key);
        if (found != view.end() && !isEmptyValue(*found)) {
            out[key] = *found;
        }
    }
    return out;
}

} // namespace

// A carriage return that no line feed follows is text and stays: "a\r\r\nb\rc" becomes "a\nb\rc".
std::string toLf(std::string_view text) {
    // Most files have no carriage return: copied whole, not byte by byte.
    if (text.find('\r') == std::string_view::npos) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    // A run of carriage returns before a line feed is one line end; dropping only the last one
    // would leave a CRLF behind for the next read to turn into a different text.
    for (std::size_t idx = 0; idx < text.size(); ++idx) {
        if (text[idx] == '\r') {
            std::size_t runEnd = idx;
            while (runEnd < text.size() && text[runEnd] == '\r') {
                ++runEnd;
            }
            if (runEnd < text.size() && text[runEnd] == '\n') {
                // The loop's own increment then lands on the line feed, which is copied like any
                // other byte.
                idx = runEnd - 1;
                continue;
            }
        }
        out += text[idx];
    }
    return out;
}

// Null, lists and mappings have no text, so a bare `title:` leaves the title unset while `title:
// ""` sets an empty one.
std::optional<std::string> yamlValueText(const Json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? "true" : "false";
    }
    if (value.is_number_integer()) {
        return value.dump();
    }
    if (value.is_number_float()) {
        return formatNumber(value.get<double>());
    }
    return std::nullopt;
}

// For "---\na: 1\n---\n\nHi" the line break before the closing fence is at 8, so yamlEnd is 8,
// fenceEnd 13 and blockEnd 14, where "Hi" begins.
std::optional<FrontmatterBlock> findFrontmatter(std::string_view text) {
    if (text.substr(0, 4) != "---\n") {
        return std::nullopt;
    }
    // The first line after the opening fence always belongs to the YAML, so `---` straight after
    // `---` does not close an empty block.
    std::size_t lineStart = text.find('\n', 4);
    while (lineStart != std::string_view::npos) {
        const std::size_t fenceStart = lineStart + 1;
        // The closing line must be exactly three dashes: "----" or "--- " with a trailing space is
        // passed over and the search goes on.
        if (text.substr(fenceStart, 3) == "---" &&
            (fenceStart + 3 == text.size() || text[fenceStart + 3] == '\n')) {
            FrontmatterBlock block;
            block.yamlEnd = lineStart;
            // A closing fence at the very end of the text has no line break to count, hence the
            // cap at the text size.
            block.fenceEnd = std::min(text.size(), fenceStart + 4);
            std::size_t blockEnd = block.fenceEnd;
            while (blockEnd < text.size()) {
                std::size_t pos = blockEnd;
                while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
                    ++pos;
                }
                // Blank lines count only when they end in a line break; trailing spaces at the end
                // of the text stay in the body.
                if (pos >= text.size() || text[pos] != '\n') {
                    break;
                }
                blockEnd = pos + 1;
            }
            block.blockEnd = blockEnd;
            return block;
        }
        lineStart = text.find('\n', fenceStart);
    }
    return std::nullopt;
}

FrontmatterData readFrontmatterData(const Json& mapping, const PropertyNames& propertyNames) {
    FrontmatterData data;
    // Both spellings are only remembered during the loop, so the choice between them does not
    // depend on their order in the file.
    const Json* tags = nullptr;
    const Json* tag = nullptr;
    for (const auto& [key, value] : mapping.items()) {
        if (key == "id") {
            data.id = nonEmptyText(value);
        } else if (key == "title") {
            data.title = yamlValueText(value);
        } else if (key == "emoji") {
            data.emoji = nonEmptyText(value);
        } else if (key == "color") {
            data.color = nonEmptyText(value);
        } else if (key == "showOnCal") {
            data.showOnCal = booleanValue(value);
        } else if (key == "bookmarkedAt") {
            // An empty result still fills the outer optional, which records that the key was
            // present.
            data.bookmarkedAt = finiteNumber(value);
        } else if (key == "tags") {
            tags = &value;
        } else if (key == "tag") {
            tag = &value;
        } else if (key == "recurrence") {
            data.recurrence = readRecurrence(value);
        } else if (key == "view") {
            data.view = readView(value);
        } else if (key == "links") {
            data.links = readLinks(value);
        } else if (key == "source") {
            data.source = nonEmptyText(value);
        } else if (key == "calendarId") {
            data.calendarId = nonEmptyText(value);
        } else if (!isReservedFrontmatterKey(key) && !value.is_null() && propertyNames.contains(key)) {
            data.properties[key] = value;
        }
    }
    // `tags` wins whenever it is not null, even if no usable tag comes out of it; `tag` is read
    // only when `tags` is missing or null.
    if (tags != nullptr && !tags->is_null()) {
        data.tags = readTags(*tags);
    } else if (tag != nullptr && !tag->is_null()) {
        data.tags = readTags(*tag);
    }
    return data;
}

FrontmatterRead readFrontmatter(std::string_view text, const PropertyNames& propertyNames) {
    const auto block = findFrontmatter(text);
    if (!block) {
        return {std::nullopt, std::string(text)};
    }
    auto parsed = parseYaml(block->yaml(text));
    if (!parsed) {
        return {std::nullopt, std::string(text)};
    }
    // Valid YAML that is not a mapping, such as a block holding only comments, still counts as
    // frontmatter: the block leaves the body and the data keeps its defaults.
    FrontmatterRead read{FrontmatterData{}, std::string(text.substr(block->blockEnd))};
    const Json& value = parsed.value().value;
    if (value.is_object()) {
        read.data = readFrontmatterData(value, propertyNames);
    }
    return read;
}

Json frontmatterMapping(const FrontmatterData& data) {
    Json out = Json::object();
    base::writeOptional(out, "id", data.id);
    base::writeOptional(out, "title", data.title);
    base::writeOptional(out, "emoji", data.emoji);
    base::writeOptional(out, "color", data.color);
    base::writeOptional(out, "showOnCal", data.showOnCal);
    // Both layers must hold a value; a key that was present without a number is not written back.
    if (data.bookmarkedAt && *data.bookmarkedAt) {
        out["bookmarkedAt"] = base::numberJson(**data.bookmarkedAt);
    }
    base::writeOptional(out, "tags", data.tags);
    if (data.recurrence) {
        out["recurrence"] = recurrenceMapping(*data.recurrence);
    }
    if (data.view && data.view->is_object()) {
        out["view"] = viewMapping(*data.view);
    }
    base::writeOptional(out, "links", data.links);
    base::writeOptional(out, "source", data.source);
    base::writeOptional(out, "calendarId", data.calendarId);
    for (const auto& [key, value] : data.properties.items()) {
        // A built-in field already written under the same key wins over a property.
        if (!isEmptyValue(value) && !out.contains(key)) {
            out[key] = value;
        }
    }
    return out;
}

std::string writeFrontmatter(const FrontmatterData& data) {
    const std::string yaml = writeYamlMapping(frontmatterMapping(data));
    // The closing fence is joined on directly, so the YAML text has to end with a line break.
    return yaml.empty() ? std::string() : "---\n" + yaml + "---\n\n";
}

} // namespace tamble::format
