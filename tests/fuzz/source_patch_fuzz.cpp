// module: format
// Cuts any bytes at the first NUL into a file's text and an edited text, and keeps the file's
// source for the edit: nothing may crash or run away, and a kept text must read back as the edit.
#include "core/format/markdown/parse_markdown.hpp"
#include "core/format/markdown/serialize_markdown.hpp"
#include "core/format/source_patch.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string rewrite(std::string_view text) {
    using namespace tamble::format::markdown;
    std::string out = serializeMarkdown(markdownToDocument(text));
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string_view source = input.substr(0, cut);
    const std::string_view edited =
        cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    const std::string newText = rewrite(edited);
    if (const auto kept = tamble::format::keepSource(source, newText, rewrite)) {
        if (rewrite(kept->text) != newText) {
            std::abort();
        }
    }
    return 0;
}
