// Notes as people write them survive a write: over a generated corpus (the one the parsing
// benchmark reads), writing a parsed note and reading it back gives the same document, and
// writing that again changes nothing.

#include "core/base/packed_json.hpp"
#include "core/format/markdown/parse_markdown.hpp"
#include "core/format/markdown/serialize_markdown.hpp"
#include "core/markdown/note_generator.hpp"
#include "core/model/body.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tamble::format::markdown {
namespace {

constexpr std::uint64_t kNoteCount = 400;

TEST(GeneratedNotes, read_back_the_same_and_write_as_a_fixpoint) {
    int sameTree = 0;
    int fixpoint = 0;
    for (std::uint64_t seed = 1; seed <= kNoteCount; ++seed) {
        const std::string note = testing::NoteGenerator(seed).note();
        const Node doc = parseMarkdown(note).doc;
        ASSERT_GT(doc.content.size(), 1u) << "seed " << seed << " read as nothing";
        const std::string first = serializeMarkdown(doc);
        const Node reread = parseMarkdown(first).doc;
        const std::string second = serializeMarkdown(reread);
        if (sameDocument(doc, reread))
            ++sameTree;
        else
            ADD_FAILURE() << "seed " << seed << ": tree changed\n--- note\n"
                          << note << "--- written\n"
                          << first;
        if (first == second)
            ++fixpoint;
        else
            ADD_FAILURE() << "seed " << seed << ": second write differs\n--- written\n"
                          << first << "--- written again\n"
                          << second;
    }
    std::printf("  generated notes: %d/%d read back the same, %d/%d fixpoints\n", sameTree, int(kNoteCount),
                fixpoint, int(kNoteCount));
}

// The packed form of a read tree is made straight from the nodes; it must be the packed JSON.
TEST(GeneratedNotes, pack_as_their_json_packs) {
    for (std::uint64_t seed = 1; seed <= kNoteCount; ++seed) {
        const Node doc = parseMarkdown(testing::NoteGenerator(seed).note()).doc;
        const Json json = toJson(doc);
        ASSERT_EQ(packTree(doc), base::packJson(json)) << "seed " << seed;
        ASSERT_EQ(saysSomething(doc), model::hasContent(model::Body::fromTree(json))) << "seed " << seed;
    }
    for (const char* text : {"", "   \n\n\u00a0", "#tag", "- [ ] ", "***"}) {
        const Node doc = parseMarkdown(text).doc;
        EXPECT_EQ(saysSomething(doc), model::hasContent(model::Body::fromTree(toJson(doc)))) << text;
    }
}

} // namespace
} // namespace tamble::format::markdown
