/*
 * Reads corpus notes, writes them back and compares the two parsed forms, after evening out the
 * differences a rewrite may cause. A second rewrite must then give the same bytes as the first, so
 * that saving an untouched note settles at once. The corpus is found relative to the working
 * directory, and each Markdown file there becomes a test of its own.
 */
#include "core/format/frontmatter_edit.hpp"
#include "core/format/note_json.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tamble::format {
namespace {

namespace fs = std::filesystem;

const PropertyNames kDeclared({"Status"});

std::string readFile(const fs::path& path) {
    // Binary mode keeps line endings as they are on disk, which the byte comparison of two
    // rewrites relies on.
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// One rewrite of a file as the vault writer does it: read, write, keep the foreign keys.
std::string rewrite(const std::string& text, const std::string& stem) {
    const ParsedNote read = readNoteFile(text, {kDeclared, stem});
    base::Json json = parsedNoteToJson(read);
    json["fileStem"] = stem;
    NoteForWriting prepared = noteForWriting(json);
    // Matches kDeclared on the reading side: the merge must count Status among the note's own
    // keys, not among the foreign ones it carries over from the old text.
    prepared.propertyNames.push_back("Status");
    return mergeForeignKeys(text, writeNoteFile(prepared.note, prepared.entries, prepared.options),
                            knownFrontmatterKeys(prepared.propertyNames));
}

// What a rewrite may change: views leave the frontmatter, an unreadable bookmark is no bookmark,
// blank-line runs outside code shrink, legacy markers become headers.
ParsedNote comparable(ParsedNote note) {
    if (note.frontmatter) {
        note.frontmatter->view.reset();
        // The outer optional says the key is present, the inner one that its value could be read;
        // present but unreadable is treated as absent.
        if (note.frontmatter->bookmarkedAt && !*note.frontmatter->bookmarkedAt) {
            note.frontmatter->bookmarkedAt.reset();
        }
    }
    note.body = collapseBlankLines(note.body);
    for (auto& entry : note.entries) {
        entry.body = collapseBlankLines(entry.body);
        entry.legacy = false;
    }
    return note;
}

void expectSameNote(const ParsedNote& before, const ParsedNote& after, const std::string& name) {
    EXPECT_EQ(after.id, before.id) << name;
    EXPECT_EQ(after.title, before.title) << name;
    if (before.id) {
        EXPECT_TRUE(after.frontmatter) << name;
    }
    // A rewrite may add frontmatter to a note that had none, so the fields are compared just when
    // both sides have it.
    if (after.frontmatter && before.frontmatter) {
        EXPECT_EQ(*after.frontmatter, *before.frontmatter) << name;
    }
    EXPECT_EQ(after.body, before.body) << name;
    // The loop below indexes both lists by one counter, so unequal sizes must stop here. This
    // leaves the helper only; the calling test goes on to its stability check.
    ASSERT_EQ(after.entries.size(), before.entries.size()) << name;
    for (std::size_t entryIdx = 0; entryIdx < before.entries.size(); ++entryIdx) {
        EXPECT_EQ(after.entries[entryIdx], before.entries[entryIdx]) << name << " entry " << entryIdx;
    }
}

class CorpusRoundTrip : public ::testing::TestWithParam<fs::path> {};

TEST_P(CorpusRoundTrip, rewriting_changes_only_what_the_rules_demand_and_is_then_stable) {
    const fs::path& path = GetParam();
    const std::string stem = path.stem().string();
    const std::string original = readFile(path);
    const std::string once = rewrite(original, stem);
    expectSameNote(comparable(readNoteFile(original, {kDeclared, stem})),
                   comparable(readNoteFile(once, {kDeclared, stem})), path.filename().string());
    EXPECT_EQ(rewrite(once, stem), once) << path.filename().string();
}

std::vector<fs::path> corpusFiles() {
    std::vector<fs::path> files;
    for (const auto& item : fs::directory_iterator("fixtures/format/corpus")) {
        if (item.path().extension() == ".md") {
            files.push_back(item.path());
        }
    }
    // Directory order is unspecified; sorting keeps file0, file1 and so on tied to the same files
    // between runs.
    std::sort(files.begin(), files.end());
    return files;
}

INSTANTIATE_TEST_SUITE_P(Generated, CorpusRoundTrip, ::testing::ValuesIn(corpusFiles()),
                         [](const auto& info) { return "file" + std::to_string(info.index); });

TEST(CorpusRoundTrip, the_corpus_is_there) {
    // Tests are made from whatever files are found, so a thinned-out corpus would otherwise just
    // run fewer of them.
    EXPECT_GE(corpusFiles().size(), 50u);
}

} // namespace
} // namespace tamble::format
