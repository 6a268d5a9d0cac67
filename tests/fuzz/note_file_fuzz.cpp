// module: format
// Reads any bytes as a note file, writes the note back and rewrites that: nothing may crash, and
// a file the writer wrote must come back unchanged from a second rewrite.
#include "core/format/entry_header.hpp"
#include "core/format/note_json.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string rewrite(std::string_view text) {
    using namespace tamble::format;
    const ParsedNote note = readNoteFile(text, {PropertyNames::any(), "Fuzz"});
    tamble::base::Json json = parsedNoteToJson(note);
    json["fileStem"] = "Fuzz";
    return writeNoteJson(json);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)tamble::format::readEntryHeader(text.substr(0, text.find('\n')));
    const std::string once = rewrite(text);
    const std::string twice = rewrite(once);
    if (once != twice) {
        std::fprintf(stderr, "rewrite is not stable:\n--- once\n%s\n--- twice\n%s\n", once.c_str(),
                     twice.c_str());
        std::abort();
    }
    return 0;
}
