#pragma once

#include "core/base/json.hpp"
#include "core/base/result.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::format {

/// Where one top-level key of a block mapping stands in the YAML text (byte offsets).
struct YamlTopLevelKey {
    std::string key;
    /// The first byte of the key itself.
    std::size_t keyStart = 0;
    /// The byte just past the key's value.
    std::size_t valueEnd = 0;
    /// True when only spaces stand between the start of its line and the key.
    bool startsLine = false;
};

/// A parsed YAML document: its value as JSON, plus what the frontmatter merge needs to know about
/// its layout.
struct YamlDocument {
    /// The document's value; null for an empty document.
    base::Json value;
    /// The document opened with an explicit `---` marker (or a directive).
    bool explicitStart = false;
    /// The top-level value is a block mapping (not a flow `{…}` one).
    bool blockMapping = false;
    /// Every key of the top-level mapping is a scalar.
    bool scalarKeys = true;
    /// The keys of a top-level mapping in text order.
    std::vector<YamlTopLevelKey> keys;
};

/// Parses one YAML 1.2 document with the core schema: plain `yes`, `10:00` and `2026-11-10` stay
/// text, quoted scalars are always text. Fails on any syntax error, on a second document, on a
/// repeated key and on aliases that would expand beyond a sane size.
base::Result<YamlDocument> parseYaml(std::string_view text);

/// The value a plain (unquoted, untagged) scalar stands for under the YAML 1.2 core schema: null,
/// a boolean, an integer, a float, or the text itself.
base::Json resolvePlainScalar(std::string_view text);

} // namespace tamble::format
