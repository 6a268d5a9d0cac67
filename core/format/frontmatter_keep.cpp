#include "core/format/frontmatter_keep.hpp"

#include "core/base/vault_path.hpp"
#include "core/format/frontmatter.hpp"
#include "core/format/frontmatter_edit.hpp"
#include "core/format/yaml_reader.hpp"

#include <map>

namespace tamble::format {

namespace {

// What a frontmatter says, as far as the notebook reads it, plus the keys it does not know.
struct Meaning {
    FrontmatterData data;
    std::map<std::string, base::Json> foreign;

    friend bool operator==(const Meaning&, const Meaning&) = default;
};

class Reader {
  public:
    Reader(std::string_view fileStem, const std::vector<std::string>& propertyNames)
        : fileStem_(fileStem), names_(propertyNames), known_(knownFrontmatterKeys(propertyNames)) {}

    std::optional<Meaning> meaning(std::string_view yaml) const {
        const auto parsed = parseYaml(yaml);
        if (!parsed.ok() || !parsed.value().value.is_object()) {
            return std::nullopt;
        }
        const base::Json& mapping = parsed.value().value;
        Meaning meaning{readFrontmatterData(mapping, names_), {}};
        // A title that only repeats the file name says nothing the file name does not (a folder's
        // note may spell its name in another case).
        if (meaning.data.title && base::namesMatch(*meaning.data.title, fileStem_)) {
            meaning.data.title.reset();
        }
        for (const auto& [key, value] : mapping.items()) {
            if (!known_.contains(normalizePropertyName(key))) {
                meaning.foreign.emplace(key, value);
            }
        }
        return meaning;
    }

  private:
    std::string fileStem_;
    PropertyNames names_;
    std::unordered_set<std::string> known_;
};

// The value of one top-level key as its chunk of YAML gives it.
std::optional<base::Json> chunkValue(const YamlChunks::Chunk& chunk) {
    const auto parsed = parseYaml(chunk.text);
    if (!parsed.ok() || !parsed.value().value.is_object() || !parsed.value().value.contains(chunk.key)) {
        return std::nullopt;
    }
    return parsed.value().value.at(chunk.key);
}

} // namespace

std::optional<std::string> keepFrontmatterText(std::string_view oldText, std::string_view newText,
                                               std::string_view fileStem,
                                               const std::vector<std::string>& propertyNames) {
    const auto oldBlock = findFrontmatter(oldText);
    const auto newBlock = findFrontmatter(newText);
    if (!oldBlock || !newBlock) {
        return std::nullopt;
    }
    const Reader reader(fileStem, propertyNames);
    const std::string oldYaml = withFinalBreak(oldBlock->yaml(oldText));
    const std::string newYaml = withFinalBreak(newBlock->yaml(newText));
    const auto oldMeaning = reader.meaning(oldYaml);
    const auto newMeaning = reader.meaning(newYaml);
    if (!oldMeaning || !newMeaning) {
        return std::nullopt;
    }
    const std::string_view rest = newText.substr(newBlock->blockEnd);
    if (*oldMeaning == *newMeaning) {
        return std::string(oldText.substr(0, oldBlock->blockEnd)) + std::string(rest);
    }

    // Something changed: the keys that did not keep their lines, the rest is rewritten.
    const std::string_view blankAfter =
        oldText.substr(oldBlock->fenceEnd, oldBlock->blockEnd - oldBlock->fenceEnd);
    const std::string newBlockText =
        std::string(newText.substr(0, newBlock->fenceEnd)) + std::string(blankAfter);
    const auto oldChunks = cutYamlChunks(oldYaml);
    const auto newChunks = cutYamlChunks(newYaml);
    if (!oldChunks || !newChunks) {
        return newBlockText + std::string(rest);
    }
    // Keys the new block lacks are first kept (a title equal to the file name, say), and dropped
    // when keeping them changes what the block says.
    for (const bool keepAbsent : {true, false}) {
        std::string front;
        std::string middle;
        std::vector<bool> used(newChunks->chunks.size(), false);
        for (const YamlChunks::Chunk& chunk : oldChunks->chunks) {
            std::size_t match = 0;
            while (match < newChunks->chunks.size() && newChunks->chunks[match].key != chunk.key) {
                ++match;
            }
            if (match == newChunks->chunks.size()) {
                if (keepAbsent) {
                    middle += chunk.text;
                    continue;
                }
                // A renamed key takes the place of the old one: the new key the old value went to.
                const auto value = chunkValue(chunk);
                for (std::size_t idx = 0; idx < newChunks->chunks.size(); ++idx) {
                    if (!used[idx] && value && newChunks->chunks[idx].key != "id" &&
                        chunkValue(newChunks->chunks[idx]) == value) {
                        used[idx] = true;
                        middle += withFinalBreak(newChunks->chunks[idx].text);
                        break;
                    }
                }
                continue;
            }
            used[match] = true;
            const YamlChunks::Chunk& replacement = newChunks->chunks[match];
            // The old lines stay when they say the same (`tags: [Alpha]` is `tags:\n  - alpha`).
            middle += reader.meaning(chunk.text) == reader.meaning(replacement.text)
                          ? chunk.text
                          : withFinalBreak(replacement.text);
        }
        std::string back;
        for (std::size_t idx = 0; idx < newChunks->chunks.size(); ++idx) {
            if (!used[idx]) {
                (newChunks->chunks[idx].key == "id" ? front : back) +=
                    withFinalBreak(newChunks->chunks[idx].text);
            }
        }
        const std::string yaml = oldChunks->header + front + middle + back + oldChunks->footer;
        if (reader.meaning(yaml) == newMeaning) {
            return "---\n" + yaml + "---\n" + std::string(blankAfter) + std::string(rest);
        }
    }
    return newBlockText + std::string(rest);
}

} // namespace tamble::format
