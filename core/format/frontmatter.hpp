#pragma once

#include "core/base/json.hpp"
#include "core/format/property_values.hpp"
#include "core/model/recurrence.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::format {

/// Where a frontmatter block stands at the top of a text (byte offsets; the text uses LF).
struct FrontmatterBlock {
    /// The YAML between the fences, without the line break before the closing fence.
    std::size_t yamlStart = 4;
    std::size_t yamlEnd = 0;
    /// Just past the closing `---` line (its line break included when there is one).
    std::size_t fenceEnd = 0;
    /// Just past the blank lines after the closing fence, which belong to the block.
    std::size_t blockEnd = 0;

    std::string_view yaml(std::string_view text) const { return text.substr(yamlStart, yamlEnd - yamlStart); }
};

/// The frontmatter block at the very start of a text: an opening `---` line, at least one line,
/// and the first closing line that is exactly `---`. Nothing when the text has none.
std::optional<FrontmatterBlock> findFrontmatter(std::string_view text);

/// The keys of a note's frontmatter, read leniently: a value of the wrong type is left out key by
/// key. The same record is what the writer writes.
struct FrontmatterData {
    std::optional<std::string> id;
    /// Kept even when empty: an empty title in a file is a title.
    std::optional<std::string> title;
    std::optional<std::string> emoji;
    std::optional<std::string> color;
    std::optional<bool> showOnCal;
    /// A present key whose value is not a number reads as null: not bookmarked.
    std::optional<std::optional<double>> bookmarkedAt;
    /// Tag names, lower case, without "#".
    std::optional<std::vector<std::string>> tags;
    std::optional<model::Recurrence> recurrence;
    /// A view written by hand, with `v` = 1 added.
    std::optional<base::Json> view;
    /// Wikilink strings, `[[path]]` or `[[path#^entry id]]`.
    std::optional<std::vector<std::string>> links;
    std::optional<std::string> source;
    std::optional<std::string> calendarId;
    /// Property values by key as written in the file, raw YAML values in file order.
    base::Json properties = base::Json::object();

    friend bool operator==(const FrontmatterData&, const FrontmatterData&) = default;
};

/// What reading a text's frontmatter gives: the keys (nothing without frontmatter or with invalid
/// YAML) and the text after the block.
struct FrontmatterRead {
    std::optional<FrontmatterData> data;
    std::string body;
};

/// Reads the frontmatter of an LF text. Invalid YAML leaves the whole text as body, frontmatter
/// lines included, so nothing of the file is lost from view.
FrontmatterRead readFrontmatter(std::string_view text, const PropertyNames& propertyNames);

/// The keys of a parsed frontmatter mapping, read by the note file rules.
FrontmatterData readFrontmatterData(const base::Json& mapping, const PropertyNames& propertyNames);

/// The frontmatter as the ordered mapping the writer writes, in the file's key order.
base::Json frontmatterMapping(const FrontmatterData& data);

/// The frontmatter block: `---`, the YAML, `---` and a blank line; the empty string when there is
/// nothing to write.
std::string writeFrontmatter(const FrontmatterData& data);

/// A value read as text: a string as is, a number or boolean as its text; nothing otherwise.
std::optional<std::string> yamlValueText(const base::Json& value);

/// The text with CRLF turned into LF, as every reader of note files first does.
std::string toLf(std::string_view text);

} // namespace tamble::format
