// module: format
// Merges the foreign keys of any old file into a freshly written one: the result must always have
// a frontmatter that parses to a mapping holding every new key with its new value.
#include "core/base/unicode.hpp"
#include "core/format/frontmatter.hpp"
#include "core/format/frontmatter_edit.hpp"
#include "core/format/yaml_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tamble::format;
    using tamble::base::Json;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line names the new keys' values; the rest is the old file.
    const std::size_t lineEnd = input.find('\n');
    // Values in the model are text; bytes that are no UTF-8 would be replaced when written.
    const std::string seedText = tamble::base::toUtf8(tamble::base::toUtf16(input.substr(0, lineEnd)));
    const std::string_view seed = seedText;
    const auto prefix = [&](std::size_t bytes) {
        return tamble::base::toUtf8(tamble::base::toUtf16(seed.substr(0, bytes)));
    };
    const std::string_view oldText =
        lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);

    FrontmatterData fields;
    fields.id = "n1";
    fields.title = std::string(seed);
    fields.tags = std::vector<std::string>{prefix(8), "work"};
    fields.properties["Rating"] = static_cast<int>(seed.size());
    fields.properties[prefix(12) + "x"] = std::string(seed);
    const std::string newText = writeFrontmatter(fields) + "Body\n";

    const std::string merged = mergeForeignKeys(oldText, newText, knownFrontmatterKeys({"Rating"}));
    const auto block = findFrontmatter(merged);
    const auto parsed = block ? parseYaml(block->yaml(merged))
                              : tamble::base::Result<YamlDocument>(tamble::base::Error{"no block"});
    if (!parsed || !parsed.value().value.is_object()) {
        std::fprintf(stderr, "merged frontmatter does not parse:\n%s\n", merged.c_str());
        std::abort();
    }
    const Json expected = frontmatterMapping(fields);
    for (const auto& [key, value] : expected.items()) {
        const auto found = parsed.value().value.find(key);
        if (found == parsed.value().value.end() || *found != value) {
            std::fprintf(stderr, "merge lost or changed the new key %s:\n%s\n", key.c_str(), merged.c_str());
            std::abort();
        }
    }
    if (!merged.ends_with("Body\n")) {
        std::abort();
    }
    return 0;
}
