#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tamble::format {

/// The text the writer gives a body: the body read from a file and written back out again.
using Rewrite = std::function<std::string(std::string_view source)>;

/// How the text to write was found.
enum class SourceKept {
    Whole,   ///< nothing changed: the old text as it was
    Patched, ///< the old text with only the changed stretches replaced
};

struct KeptSource {
    std::string text;
    SourceKept how = SourceKept::Whole;
};

/// The text to write for a body whose file text was `oldSource` and whose new content the writer
/// writes as `newText`, keeping what the person wrote wherever the content did not change.
///
/// The old text is written out as the writer would write it (`rewrite`), and that is compared
/// with `newText`: equal means the body did not change, so the old text stays byte for byte, even
/// where the writer would have spelt it differently or could not hold it at all (a picture inside a
/// link, a reference link, `_` emphasis). Otherwise each stretch where the two written forms differ
/// is traced back to the old text and replaced there by the new stretch, and the result is kept
/// only when it, written out again, gives exactly `newText`. Nothing when the change cannot be
/// placed that way; the caller then writes `newText`.
std::optional<KeptSource> keepSource(std::string_view oldSource, std::string_view newText,
                                     const Rewrite& rewrite);

} // namespace tamble::format
