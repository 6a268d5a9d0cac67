#pragma once

#include "core/base/json.hpp"

#include <string>
#include <string_view>

namespace tamble::format {

/// The YAML text of a mapping in the frontmatter layout: one `key: value` line per key, nested
/// mappings and lists of text in block style two spaces in, lists of numbers in flow style
/// (`[1, 3, 5]`), no line folding, every line ending in a line break. The empty mapping gives "".
std::string writeYamlMapping(const base::Json& mapping);

/// One scalar as the frontmatter writes it: text plain where YAML reads it back as the same text,
/// else double-quoted; times like `10:00` and dates like `2026-11-10` always double-quoted.
std::string writeYamlScalar(const base::Json& value);

/// Whether a text must be quoted to read back as that same text.
bool yamlNeedsQuotes(std::string_view text);

/// A text in double quotes with YAML escapes for quotes, backslashes and unprintable characters.
std::string doubleQuotedYaml(std::string_view text);

} // namespace tamble::format
