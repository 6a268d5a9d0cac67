/*
 * Checks when writeNote puts a note back into its file and when it refuses. The fixture copies a
 * vault of sample notes, scans it, and writes notes back with the hash the scan recorded, so a
 * test that changes a file beforehand must either scan again or expect a refusal. Cards are
 * guarded both ways: one held by the file may not vanish unless its path is allowed, and one in
 * the note must name a file that can be found.
 */
#include "core/vault/note_writer.hpp"

#include "core/base/content_hash.hpp"
#include "core/base/ids.hpp"
#include "core/model/note_tree.hpp"
#include "core/vault/vault_scan.hpp"
#include "tests/core/vault/vault_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace tamble::vault {
namespace {

using ::testing::HasSubstr;
using testing::TempVault;

// The vault as the writer's card checks see it: the files of `assets/` and nothing else.
class AssetsOnly : public format::markdown::VaultLookup {
  public:
    explicit AssetsOnly(std::string vaultId) : vaultId_(std::move(vaultId)) {}
    std::string vaultId() const override { return vaultId_; }
    std::optional<MediaEntry> mediaEntry(std::string_view) const override { return std::nullopt; }
    bool hasSidecar(std::string_view) const override { return false; }
    bool fileExists(std::string_view path) const override { return path.starts_with("assets/"); }
    std::optional<std::string> noteIdForTarget(std::string_view) const override { return std::nullopt; }
    std::optional<TagInfo> tag(std::string_view) const override { return std::nullopt; }

  private:
    std::string vaultId_;
};

// The cards fixture read by a scan, ready to be written back note by note.
class WriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The path is relative, so the tests have to run from the directory that holds fixtures.
        // The copy must come before the scan, which reads what is in the vault at that moment.
        std::filesystem::copy("fixtures/vaults/cards", vault.root(),
                              std::filesystem::copy_options::recursive);
        ScanDeps deps;
        deps.vaultId = base::vaultIdForPath(vault.root());
        scan = scanVault(fs, vault.root(), std::move(deps));
    }

    model::Note note(const std::string& id) const { return *model::findNoteInTree(id, scan.children); }

    // Writes the note as a caller would after a scan, passing just the links that belong to this
    // note and the hash recorded for the path. The path must be one the scan saw, since at()
    // throws for an unknown key.
    std::variant<NoteWritten, NoteWriteRefusal> write(const model::Note& note, const std::string& relPath,
                                                      std::set<std::string> allowed = {}) {
        std::vector<model::Link> links;
        for (const model::Link& link : scan.links) {
            if (link.noteId == note.id) {
                links.push_back(link);
            }
        }
        NoteToWrite request{note, noEntries, links, relPath};
        request.expectedHash = scan.hashes.at(relPath);
        request.allowedDrops = std::move(allowed);
        // Records which files were about to be replaced and answers with a trash path, without
        // moving anything. An empty kept therefore shows that no previous version was set aside.
        request.keepPrevious = [this](const std::string& path) {
            kept.push_back(path);
            return std::optional<std::string>(".trash/" + path);
        };
        const RenderContext context{scan.tags, scan.properties, scan.media, scan.index};
        return writeNote(fs, vault.root(), request, context, AssetsOnly(base::vaultIdForPath(vault.root())));
    }

    // The note with the body's blocks of `type` left out.
    static model::Note without(model::Note note, const std::string& type) {
        // Works on copies, so the scanned note stays intact. Only blocks at the top level are
        // looked at; one nested in a list or quote stays.
        base::Json tree = note.content->tree();
        auto& blocks = tree["content"];
        blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                    [&](const base::Json& block) { return block.value("type", "") == type; }),
                     blocks.end());
        note.content = model::Body::fromTree(tree);
        return note;
    }

    TempVault vault;
    platform::DiskFileSystem fs;
    ScanResult scan;
    std::vector<model::Entry> noEntries;
    std::vector<std::string> kept;
};

TEST_F(WriterTest, an_unchanged_note_is_not_written) {
    // Cards, pictures, and note links whose shown text differs from the note they name, known
    // or not, all read back to the same text.
    for (const auto& [id, path] :
         {std::pair<std::string, std::string>{"note-cards", "Cards.md"}, {"note-other", "Other.md"}}) {
        const std::string before = vault.read(path);
        const auto result = write(note(id), path);
        ASSERT_TRUE(std::holds_alternative<NoteWritten>(result)) << path;
        // NoteWritten also covers the case where nothing had to be written; wrote tells the two
        // apart.
        EXPECT_FALSE(std::get<NoteWritten>(result).wrote) << path;
        EXPECT_EQ(vault.read(path), before);
    }
    EXPECT_TRUE(kept.empty());
}

TEST_F(WriterTest, a_card_may_leave_the_file_only_when_it_was_removed) {
    const std::string before = vault.read("Cards.md");
    const model::Note edited = without(note("note-cards"), "pdf");

    // No drop is allowed here, so the missing PDF card counts as a loss. The same edit passes
    // below once the file's path, relative to the vault, is in the allowed set.
    const auto refused = write(edited, "Cards.md");
    ASSERT_TRUE(std::holds_alternative<NoteWriteRefusal>(refused));
    EXPECT_EQ(std::get<NoteWriteRefusal>(refused).kind, NoteWriteRefusal::Kind::DroppedMedia);
    EXPECT_EQ(std::get<NoteWriteRefusal>(refused).message,
              "Cards.md: its body lacks 1 card the file holds, and nothing removed it (assets/Report.pdf)");
    EXPECT_EQ(vault.read("Cards.md"), before);

    const auto written = write(edited, "Cards.md", {"assets/Report.pdf"});
    ASSERT_TRUE(std::holds_alternative<NoteWritten>(written));
    EXPECT_TRUE(std::get<NoteWritten>(written).wrote);
    // The card's line leaves together with the blank line after it, and the rest of the file must
    // match byte for byte.
    EXPECT_EQ(vault.read("Cards.md"),
              std::string(before).replace(before.find("[Report.pdf]"),
                                          std::string("[Report.pdf](assets/Report.pdf)\n\n").size(), ""));
    // A single entry shows that the refused attempt set nothing aside.
    EXPECT_EQ(kept, std::vector<std::string>{"Cards.md"});
}

TEST_F(WriterTest, a_card_naming_a_file_the_vault_lacks_holds_the_note) {
    model::Note edited = note("note-cards");
    base::Json tree = edited.content->tree();
    // The card is added at the end and the rest is left alone, so no card is dropped and the
    // refusal comes from the unknown media id.
    tree["content"].push_back({{"type", "pdf"}, {"attrs", {{"mediaId", "lm-nope"}, {"pageCount", nullptr}}}});
    edited.content = model::Body::fromTree(tree);
    const auto result = write(edited, "Cards.md");
    ASSERT_TRUE(std::holds_alternative<NoteWriteRefusal>(result));
    EXPECT_EQ(std::get<NoteWriteRefusal>(result).message,
              "Cards.md: 1 card names a file this folder doesn't have (pdf lm-nope)");
}

TEST_F(WriterTest, a_file_changed_on_disk_is_not_written_over) {
    // The scan is not repeated, so the recorded hash still describes the old file and no longer
    // matches the disk.
    vault.write("Other.md", "typed in another editor\n");
    model::Note edited = note("note-other");
    edited.content = model::Body("new text");
    const auto result = write(edited, "Other.md");
    ASSERT_TRUE(std::holds_alternative<NoteWriteRefusal>(result));
    EXPECT_EQ(std::get<NoteWriteRefusal>(result).kind, NoteWriteRefusal::Kind::ChangedOnDisk);
    EXPECT_EQ(std::get<NoteWriteRefusal>(result).message,
              "Other.md: changed on disk since it was read — reconciled, not written over");
    EXPECT_EQ(vault.read("Other.md"), "typed in another editor\n");
}

TEST_F(WriterTest, an_edit_rewrites_only_its_block_and_keeps_foreign_keys) {
    vault.write("Other.md", "---\nid: note-other\ntags: [ideas]\nmood: calm\n---\n\nSee #ideas and "
                            "[[Cards|the cards]].\n\n* kept\n* as is\n");
    // Here the scan is repeated after the file is replaced: the new hash lets the write through,
    // and the new note has the paragraph at index 0 with the list after it.
    ScanDeps deps;
    deps.vaultId = base::vaultIdForPath(vault.root());
    scan = scanVault(fs, vault.root(), std::move(deps));
    model::Note edited = note("note-other");
    base::Json tree = edited.content->tree();
    tree["content"][0] = {{"type", "paragraph"},
                          {"attrs", {{"indent", 0}}},
                          {"content", {{{"type", "text"}, {"text", "Changed."}}}}};
    edited.content = model::Body::fromTree(tree);
    const auto result = write(edited, "Other.md");
    ASSERT_TRUE(std::holds_alternative<NoteWritten>(result));
    EXPECT_THAT(vault.read("Other.md"), HasSubstr("mood: calm\n"));
    // The untouched list must keep its asterisk markers and the blank line before it exactly as
    // typed.
    EXPECT_THAT(vault.read("Other.md"), HasSubstr("\n\nChanged.\n\n* kept\n* as is\n"));
}

} // namespace
} // namespace tamble::vault
