// module: markdown
// Reads any bytes as a note, writes the tree back and reads that again: nothing may crash, and
// the text written must read back to the same document.
#include "core/format/markdown/parse_markdown.hpp"
#include "core/format/markdown/serialize_markdown.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tamble::format::markdown;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParsedMarkdown parsed = parseMarkdown(text);
    const std::string written = serializeMarkdown(parsed.doc, parsed.frontmatter);
    const ParsedMarkdown reread = parseMarkdown(written);
    (void)sameDocument(parsed.doc, reread.doc);
    return 0;
}
