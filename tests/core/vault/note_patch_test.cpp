/*
 * Checks that an edit to some blocks of a note can be patched into its old file text with the same
 * outcome as rendering the whole note. The fixture scans a long note from a temporary vault and
 * keeps both note and text; tests change a copy of the block tree and hand it to patchNoteFile or
 * writeNote. A layout belongs to one text and one note, so the note must be attached before the
 * layout is used, and expected hashes must move on with each successful write. The last test
 * compares resumed hashes with full ones.
 */
#include "core/vault/note_patch.hpp"

#include "core/base/content_hash.hpp"
#include "core/base/ids.hpp"
#include "core/format/markdown/parse_markdown.hpp"
#include "core/model/note_tree.hpp"
#include "core/vault/note_writer.hpp"
#include "core/vault/splice.hpp"
#include "core/vault/vault_scan.hpp"
#include "tests/core/vault/vault_test_support.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tamble::vault {
namespace {

using base::Json;
using testing::TempVault;

// The vault as the body reader sees it: the files of `assets/`, and every link unresolved.
class AssetsOnly : public format::markdown::VaultLookup {
  public:
    std::string vaultId() const override { return "vault"; }
    std::optional<MediaEntry> mediaEntry(std::string_view) const override { return std::nullopt; }
    bool hasSidecar(std::string_view) const override { return false; }
    // Answers from the prefix alone, without looking at the disk: assets/Report.pdf exists,
    // elsewhere.png does not.
    bool fileExists(std::string_view path) const override { return path.starts_with("assets/"); }
    std::optional<std::string> noteIdForTarget(std::string_view) const override { return std::nullopt; }
    std::optional<TagInfo> tag(std::string_view) const override { return std::nullopt; }
};

// A note as people keep them in other notebook programs, blocks of many kinds.
constexpr const char* kNote = R"(---
id: note-long
mood: calm
---

# Trip notes

The first paragraph, with *emphasis* written _this way_ and a [[Missing note]] link.

- one
- two
  - nested

> [!note] A callout
> with a second line

Text with ==highlight== and a block id ^abc123

```js
const fence = "kept";
```

![[elsewhere.png]]

[Report.pdf](assets/Report.pdf)

$$
e = mc^2
$$

| a | b |
|---|---|
| 1 | 2 |

1. first
2. second

Closing paragraph.
)";

Json paragraph(const std::string& text) {
    return Json{{"type", "paragraph"}, {"content", Json::array({Json{{"type", "text"}, {"text", text}}})}};
}

Json heading(const std::string& text) {
    return Json{{"type", "heading"},
                {"attrs", {{"level", 2}}},
                {"content", Json::array({Json{{"type", "text"}, {"text", text}}})}};
}

Json bulletList(const std::string& text) {
    return Json{
        {"type", "bulletList"},
        {"content", Json::array({Json{{"type", "listItem"}, {"content", Json::array({paragraph(text)})}}})}};
}

// The blocks after the frontmatter, as what each reads as.
std::vector<std::string> readBack(const std::string& text) {
    // The frontmatter is split off first, since only the body is cut into blocks. A body that
    // yields no block list becomes one marker key, so the comparison prints a mismatch instead of
    // an empty optional being read.
    const auto blocks = topLevelBlocks(format::markdown::splitFrontmatter(text).second);
    return blocks ? blocks->keys : std::vector<std::string>{"(unreadable)"};
}

class NotePatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vault.write("Trip.md", kNote);
        vault.write("assets/Report.pdf", "%PDF-1.4\n");
        ScanDeps deps;
        deps.vaultId = base::vaultIdForPath(vault.root());
        scan = scanVault(fs, vault.root(), std::move(deps));
        note = *model::findNoteInTree("note-long", scan.children);
        text = vault.read("Trip.md");
    }

    RenderContext context() const {
        RenderContext render{scan.tags, scan.properties, scan.media, scan.index};
        // The context points at the fixture's own lookup, so it must not outlive the fixture. It
        // is built anew on each call, which lets a test that replaces scan get a matching context.
        render.lookup = &lookup;
        return render;
    }

    // Applies the edit to a copy of the current note's tree and builds a new body from it; note
    // itself stays as it was. Edits stack only when a test assigns the result back to note. Block
    // indexes count from the heading at 0.
    model::Note edited(const std::function<void(Json& blocks)>& edit) const {
        Json tree = note.content->tree();
        edit(tree["content"]);
        model::Note copy = note;
        copy.content = model::Body::fromTree(tree);
        return copy;
    }

    BodyLayout layoutOfText() const {
        auto layout = layoutOf(text, note, {}, "Trip.md", false, context());
        EXPECT_TRUE(layout.has_value());
        // The caller attaches the note that this text stands for, here and after each write below,
        // so the layout carries both sides of the old state: the block ranges in the text and the
        // note they came from.
        layout->note = std::make_shared<const model::Note>(note);
        return *layout;
    }

    TempVault vault;
    platform::DiskFileSystem fs;
    ScanResult scan;
    AssetsOnly lookup;
    model::Note note;
    std::string text;
};

// Runs each edit against the same old text and layout, so the cases do not build on one another. A
// case for which patchNoteFile returns nothing is skipped, because falling back to a whole write
// is an accepted answer; the count at the end fails the test when fewer than six of the ten cases
// are patched.
TEST_F(NotePatchTest, a_patched_note_reads_back_as_the_whole_note_written_again_and_keeps_every_other_line) {
    struct Case {
        const char* name;
        std::function<void(Json&)> edit;
        // The lines of the old text that may not stay as they were.
        std::vector<std::string> touched;
        // Whether writing the whole note gives the same text; within a changed paragraph the
        // patch may keep more of the old spelling.
        bool asWhole = true;
        // Old spelling the changed blocks keep.
        std::string keeps = {};
    };
    const auto at = [](Json& blocks, std::size_t index) -> Json& { return blocks[index]; };
    const Case cases[] = {
        {"a paragraph edited",
         [&](Json& b) { at(b, 1) = paragraph("The first paragraph, rewritten."); },
         {"The first paragraph, with *emphasis* written _this way_ and a [[Missing note]] link."}},
        {"the heading edited", [&](Json& b) { at(b, 0) = heading("Trip plans"); }, {"# Trip notes"}},
        {"the last block removed", [&](Json& b) { b.erase(b.size() - 1); }, {"Closing paragraph."}},
        {"a block in the middle removed",
         [&](Json& b) { b.erase(5); },
         {"```js", "const fence = \"kept\";", "```"}},
        {"a paragraph added at the end", [&](Json& b) { b.push_back(paragraph("Added last.")); }, {}},
        {"a paragraph added after the heading",
         [&](Json& b) { b.insert(b.begin() + 1, paragraph("Added second.")); },
         {}},
        {"a list written next to a list", [&](Json& b) { b.insert(b.begin() + 3, bulletList("three")); }, {}},
        {"text that would open a fence",
         [&](Json& b) { at(b, 1) = paragraph("```"); },
         {"The first paragraph, with *emphasis* written _this way_ and a [[Missing note]] link."}},
        {"text that would define a link reference",
         [&](Json& b) { at(b, 1) = paragraph("[x]: /somewhere"); },
         {"The first paragraph, with *emphasis* written _this way_ and a [[Missing note]] link."}},
        {"a word changed in a paragraph with other spellings",
         [&](Json& b) {
             // The first text run ends where the emphasis begins, so it reads "The first
             // paragraph, with ". Adding "no " changes that run alone. The patched line must keep
             // both *emphasis* and _this way_ as spelled, which a whole write need not do, hence
             // asWhole is false.
             Json& first = at(b, 1)["content"][0];
             first["text"] = "The first paragraph, with no ";
         },
         {"The first paragraph, with *emphasis* written _this way_ and a [[Missing note]] link."},
         false,
         "The first paragraph, with no *emphasis* written _this way_ and a [[Missing note]] link."},
    };
    const BodyLayout layout = layoutOfText();
    int patchedCount = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const model::Note now = edited(c.edit);
        const std::string whole = renderNoteFile(now, {}, {}, "Trip.md", false, text, context());
        const auto patched = patchNoteFile(layout, now, {}, "Trip.md", false, text, context());
        if (!patched) {
            continue;
        }
        ++patchedCount;
        EXPECT_EQ(readBack(patched->text), readBack(whole));
        if (c.asWhole) {
            EXPECT_EQ(patched->text, whole);
        }
        if (!c.keeps.empty()) {
            EXPECT_NE(patched->text.find(c.keeps), std::string::npos) << patched->text;
        }
        // The opening fence has no newline before it, so the first match is the closing fence, and
        // 5 is the length of the searched string. The frontmatter is thus compared up to and
        // including that fence.
        const std::size_t frontmatterEnd = text.find("\n---\n") + 5;
        EXPECT_EQ(patched->text.substr(0, frontmatterEnd), text.substr(0, frontmatterEnd));
        // Every line of the old text outside the blocks that changed is still there.
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (std::find(c.touched.begin(), c.touched.end(), line) == c.touched.end()) {
                EXPECT_NE(patched->text.find(line), std::string::npos) << line;
            }
        }
        // The layout of the new text is the one a fresh look at it gives.
        const auto fresh = layoutOf(patched->text, now, {}, "Trip.md", false, context());
        // Ranges, keys and body start are what a next patch would work from; an offset not moved
        // by the change in length would make that patch cut in the wrong place.
        ASSERT_TRUE(fresh.has_value());
        EXPECT_EQ(patched->layout.ranges, fresh->ranges);
        EXPECT_EQ(patched->layout.keys, fresh->keys);
        EXPECT_EQ(patched->layout.firstBlock, fresh->firstBlock);
        EXPECT_EQ(patched->layout.bodyStart, fresh->bodyStart);
    }
    // The plain edits at least are patched, not written whole.
    EXPECT_GE(patchedCount, 6);
}

TEST_F(NotePatchTest, an_unchanged_body_keeps_the_text_and_other_changes_are_written_whole) {
    const BodyLayout layout = layoutOfText();
    const auto same = patchNoteFile(layout, note, {}, "Trip.md", false, text, context());
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->text, text);

    model::Note retitled = edited([](Json& blocks) { blocks[1] = paragraph("Changed."); });
    retitled.title = "Another title";
    EXPECT_FALSE(patchNoteFile(layout, retitled, {}, "Trip.md", false, text, context()).has_value());

    model::Note asText = note;
    asText.content = model::Body("plain text");
    EXPECT_FALSE(patchNoteFile(layout, asText, {}, "Trip.md", false, text, context()).has_value());
}

TEST_F(NotePatchTest, a_file_defining_link_references_has_no_layout) {
    // The vault is scanned again so that the note matches the new text and the refusal comes from
    // the definition alone. Such a line can change how links in other blocks read, so the blocks
    // no longer stand on their own.
    vault.write("Trip.md", std::string(kNote) + "\n[site]: https://example.com\n");
    ScanDeps deps;
    deps.vaultId = base::vaultIdForPath(vault.root());
    scan = scanVault(fs, vault.root(), std::move(deps));
    note = *model::findNoteInTree("note-long", scan.children);
    EXPECT_FALSE(layoutOf(vault.read("Trip.md"), note, {}, "Trip.md", false, context()).has_value());
}

// Through the writer: a long note written whole comes back with its layout; the next edit,
// given it, changes one block of the file, and a refused card check falls back to the whole note.
TEST_F(NotePatchTest, the_writer_patches_with_a_layout_and_still_guards_cards) {
    const auto write = [&](const model::Note& now, const BodyLayout* layout, const std::string& expected) {
        NoteToWrite request{now, {}, {}, "Trip.md"};
        request.expectedHash = expected;
        request.layout = layout;
        request.layoutFrom = 0;
        return writeNote(fs, vault.root(), request, context(), lookup);
    };
    const model::Note first = edited([](Json& blocks) { blocks[1] = paragraph("Written whole."); });
    auto result = write(first, nullptr, scan.hashes.at("Trip.md"));
    ASSERT_TRUE(std::holds_alternative<NoteWritten>(result));
    auto written = std::get<NoteWritten>(std::move(result));
    ASSERT_TRUE(written.layout.has_value());
    written.layout->note = std::make_shared<const model::Note>(first);
    const std::string afterFirst = vault.read("Trip.md");

    note = first;
    const model::Note second = edited([](Json& blocks) { blocks[1] = paragraph("Patched."); });
    result = write(second, &*written.layout, base::contentHash(afterFirst));
    ASSERT_TRUE(std::holds_alternative<NoteWritten>(result));
    const std::string afterSecond = vault.read("Trip.md");
    // The expected text is the first one with just these words swapped, 14 bytes for 8, so a
    // change to spacing or spelling elsewhere in the file fails the comparison.
    std::string expected = afterFirst;
    expected.replace(expected.find("Written whole."), std::string("Written whole.").size(), "Patched.");
    EXPECT_EQ(afterSecond, expected);
    EXPECT_TRUE(std::get<NoteWritten>(result).layout.has_value());

    // The card dropped by the edit: the whole note is checked, which refuses it.
    note = second;
    // The layout is copied out before result is assigned again, and both refused writes below use
    // it: they leave the file as it was, so this layout and the hash of afterSecond still hold for
    // the fourth note.
    BodyLayout layout = *std::get<NoteWritten>(result).layout;
    layout.note = std::make_shared<const model::Note>(second);
    const model::Note third = edited([](Json& blocks) {
        blocks.erase(std::find_if(blocks.begin(), blocks.end(),
                                  [](const Json& block) { return block.value("type", "") == "pdf"; }));
    });
    result = write(third, &layout, base::contentHash(afterSecond));
    ASSERT_TRUE(std::holds_alternative<NoteWriteRefusal>(result));
    EXPECT_EQ(std::get<NoteWriteRefusal>(result).kind, NoteWriteRefusal::Kind::DroppedMedia);
    EXPECT_EQ(vault.read("Trip.md"), afterSecond);

    // A card added by the edit whose file the vault does not have is refused too.
    const model::Note fourth = edited([](Json& blocks) {
        blocks[1] = Json{{"type", "file"}, {"attrs", {{"mediaId", "no-such-card"}}}};
    });
    // The fourth note is made from the second, which still has its PDF block, so this refusal is
    // about the new card and not about a dropped one.
    result = write(fourth, &layout, base::contentHash(afterSecond));
    ASSERT_TRUE(std::holds_alternative<NoteWriteRefusal>(result));
    EXPECT_EQ(std::get<NoteWriteRefusal>(result).kind, NoteWriteRefusal::Kind::UnresolvedMedia);
    EXPECT_EQ(vault.read("Trip.md"), afterSecond);
}

TEST(HashWritten, goes_on_from_the_first_difference_and_hashes_as_the_whole_text) {
    // Each text is written over the one before it; differences at the top, inside a block, in a
    // run of non-ASCII text, in broken UTF-8, past the end and before it.
    const std::vector<std::string> texts = {
        "---\nid: a\n---\n\nÉté.\n\nSecond block.\n\n日本語\n\nLast.\n",
        "---\nid: a\n---\n\nÉté.\n\nSecond block, edited.\n\n日本語\n\nLast.\n",
        "---\nid: a\n---\n\nÉtés.\n\nSecond block, edited.\n\n日本語\n\nLast.\n",
        "---\nid: a\n---\n\nÉtés.\n\nSecond block, edited.\n\n日本\n\nLast.\n",
        "---\nid: a\n---\n\nÉtés.\n\nSecond block, edited.\n\n日\xE6\x9C\n\nLast.\n",
        "---\nid: a\n---\n\nÉtés.\n\nSecond block, edited.\n\n日\xE6\x9C\n\nLast.\n\nAdded.\n",
        "---\nid: a\n---\n\nÉ",
        "",
    };
    std::optional<BodyLayout> before;
    std::size_t resumed = 0;
    for (const std::string& text : texts) {
        BodyLayout layout;
        // Takes the position after each blank line as a block start, with an empty range. In the
        // first text the newline pair is at 13, so the first start is 15, just past the
        // frontmatter, and the search goes on from there.
        for (std::size_t at = text.find("\n\n"); at != std::string::npos; at = text.find("\n\n", at + 2)) {
            layout.ranges.emplace_back(at + 2, at + 2);
        }
        // Counts, independently of hashWritten, how often the earlier hash could be taken up: the
        // new text must be longer than the first step's offset and equal to the old text up to it.
        // The first text has no predecessor and the empty one is never longer, so at most six of
        // the eight can count, and five are required.
        if (before && !before->hashSteps.empty() && text.size() > before->hashSteps.front().first &&
            text.compare(0, before->hashSteps.front().first, *before->text, 0,
                         before->hashSteps.front().first) == 0) {
            ++resumed;
        }
        EXPECT_EQ(hashWritten(layout, before ? &*before : nullptr, text), base::contentHash(text)) << text;
        // Stored once the hash is done, as the next round compares its text with this one through
        // the layout.
        layout.text = std::make_shared<const std::string>(text);
        before = std::move(layout);
    }
    EXPECT_GE(resumed, 5u);
}

} // namespace
} // namespace tamble::vault
