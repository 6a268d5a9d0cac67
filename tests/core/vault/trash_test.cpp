/*
 * Checks what a vault does with its .trash folder: moving notes and assets in, keeping copies
 * before a write, measuring, emptying, sweeping unused files, stripping metadata, closing a vault
 * and restoring. The tests work on real temporary folders through a Shell, which joins a file
 * system with a desktop host. With noDesktop the code has to do the work on the disk itself; with
 * FakeHost the request is only recorded, so files stay where they are even after a success.
 * Throughout, an item already in the trash is not replaced: the newcomer gets a numbered name.
 */
#include "core/vault/trash.hpp"

#include "core/base/content_hash.hpp"
#include "core/base/ids.hpp"
#include "core/format/note_file.hpp"
#include "core/vault/strip_vault.hpp"
#include "core/vault/sweep_unused.hpp"
#include "tests/core/vault/vault_test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace tamble::vault;
using tamble::base::Json;
using tamble::platform::DiskFileSystem;
using tamble::platform::Done;
using tamble::platform::FsError;
using tamble::platform::FsResult;
using tamble::platform::HostSeam;
using tamble::platform::Shell;
using tamble::vault::testing::TempVault;
using tamble::vault::testing::UnreadableFiles;

namespace {

/// A desktop host that records what it was asked and answers `refusal` when one is set.
class FakeHost : public HostSeam {
  public:
    // Stays in force for every call until it is reset, so one host can first refuse and later
    // agree.
    std::optional<FsError> refusal;
    // Each entry is a verb and the full path, such as "trash " and the folder, in the order asked.
    std::vector<std::string> calls;
    /// Runs when the host is asked to trash a folder, before it answers.
    std::function<void()> onTrashFolder;

    FsResult<Done> allowFile(const std::string& path) override { return answer("allow " + path); }
    FsResult<Done> trashFolder(const std::string& path) override {
        // Called before the answer is given, so a test can look at the disk as it is at the moment
        // of the request.
        if (onTrashFolder) {
            onTrashFolder();
        }
        return answer("trash " + path);
    }
    FsResult<Done> emptyTrash(const std::string& path) override { return answer("empty " + path); }

  private:
    FsResult<Done> answer(std::string call) {
        // Recorded before the refusal is looked at, so refused requests show up in the calls too.
        calls.push_back(std::move(call));
        if (refusal) {
            return *refusal;
        }
        return Done{};
    }
};

/// A host that is no desktop: every host member answers NotDesktopError.
HostSeam noDesktop;

/// A temporary vault on the disk, reached as a program without a desktop reaches it.
struct DiskVault : TempVault {
    // The shell is built from this member, so it has to stay declared first.
    DiskFileSystem fs;
    Shell shell{fs, noDesktop};
};

} // namespace

// ---- moving into the trash ----

TEST(TrashMove, names_a_moved_item_free_in_the_target_folder) {
    struct Case {
        const char* name;
        KeepExtension keep;
        std::vector<const char*> present;
        const char* expected;
    };
    // The number goes before the last extension and counts up until a name is free: with Plan.md
    // and Plan-1.md present the next is Plan-2.md, and a.tar.gz becomes a.tar-1.gz.
    const std::vector<Case> cases = {
        {"Plan.md", KeepExtension::Yes, {}, "Plan.md"},
        {"Plan.md", KeepExtension::Yes, {"Plan.md"}, "Plan-1.md"},
        {"Plan.md", KeepExtension::Yes, {"Plan.md", "Plan-1.md"}, "Plan-2.md"},
        // A disk that ignores case would take plan.md for Plan.md and replace it.
        {"Plan.md", KeepExtension::Yes, {"plan.md"}, "Plan-1.md"},
        // A file that is only a placeholder still takes its name.
        {"Report.pdf", KeepExtension::Yes, {".Report.pdf.icloud"}, "Report-1.pdf"},
        {"a.tar.gz", KeepExtension::Yes, {"a.tar.gz"}, "a.tar-1.gz"},
        // A dot that comes first starts the name, not an extension.
        {".env", KeepExtension::Yes, {".env"}, ".env-1"},
        // Folders take the suffix at their end, dots and all.
        {"Trip.2026", KeepExtension::No, {"Trip.2026"}, "Trip.2026-1"},
    };
    for (const Case& test : cases) {
        DiskVault vault;
        for (const char* name : test.present) {
            // Earlier items hold "old" and the moved one holds "moved", so a replaced file shows
            // up in its content.
            vault.write(std::string(".trash/") + name, "old");
        }
        const std::string source = vault.path(std::string("from/") + test.name);
        if (test.keep == KeepExtension::No) {
            // Writing a file inside it makes the item a folder, which must then arrive with its
            // content.
            vault.write(std::string("from/") + test.name + "/inside.md", "moved");
        } else {
            vault.write(std::string("from/") + test.name, "moved");
        }
        const auto moved = moveToTrash(vault.shell, source, vault.path(".trash"), test.name, test.keep);
        ASSERT_TRUE(moved.ok()) << test.name << ": " << moved.error().message;
        // The result carries the name the item got in the trash, which callers cannot work out
        // beforehand.
        EXPECT_EQ(moved.value(), std::optional<std::string>(test.expected)) << test.name;
        EXPECT_FALSE(vault.exists(std::string("from/") + test.name)) << test.name;
        const std::string landed = std::string(".trash/") + test.expected;
        EXPECT_EQ(vault.read(test.keep == KeepExtension::No ? landed + "/inside.md" : landed), "moved")
            << test.name;
        for (const char* name : test.present) {
            EXPECT_EQ(vault.read(std::string(".trash/") + name), "old") << test.name << " replaced " << name;
        }
    }
}

TEST(TrashMove, two_notes_titled_plan_become_plan_and_plan_1) {
    DiskVault vault;
    for (const char* text : {"first", "second"}) {
        // The first Plan.md has already left, so the same path can be written again with other
        // text.
        vault.write("Plan.md", text);
        ASSERT_TRUE(trashNote(vault.shell, vault.root(), "Plan.md").value());
    }
    EXPECT_EQ(vault.read(".trash/Plan.md"), "first");
    EXPECT_EQ(vault.read(".trash/Plan-1.md"), "second");
}

TEST(TrashMove, a_folder_note_moves_its_whole_folder) {
    DiskVault vault;
    // Takes the name Trip in the trash, so the folder moved below has to land as Trip-1 and not
    // mix with this one.
    vault.write(".trash/Trip/old.md", "an older Trip");
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Trip.md", "folder note"}, {"Day 1.md", "child"}, {"Rome/Rome.md", "grandchild"}};
    for (const auto& [path, text] : files) {
        vault.write("Trip/" + path, text);
    }
    // A note with the same name as its folder stands for the folder, so trashing it takes the
    // children along as well.
    const auto moved = trashNote(vault.shell, vault.root(), "Trip/Trip.md");
    ASSERT_TRUE(moved.ok() && moved.value());
    EXPECT_FALSE(vault.exists("Trip"));
    for (const auto& [path, text] : files) {
        EXPECT_EQ(vault.read(".trash/Trip-1/" + path), text) << path;
    }
    EXPECT_EQ(vault.read(".trash/Trip/old.md"), "an older Trip");
}

TEST(TrashMove, a_source_that_is_gone_reports_false) {
    DiskVault vault;
    const Shell& shell = vault.shell;
    // For a move, a missing source is a success with the value false and not an error, so trashing
    // something twice does no harm.
    for (const auto& move :
         {trashPath(shell, vault.root(), "Gone.md"), trashAsset(shell, vault.root(), "assets/x.png"),
          trashNote(shell, vault.root(), "Gone/Gone.md")}) {
        ASSERT_TRUE(move.ok()) << move.error().message;
        EXPECT_FALSE(move.value());
    }
    // The trash folder is not even created when there is nothing to move.
    EXPECT_FALSE(vault.exists(".trash"));
}

TEST(TrashMove, refuses_paths_outside_the_vault_or_in_the_trash) {
    TempVault outside;
    outside.write("victim.md", "keep me");
    DiskVault vault;
    vault.write(".trash/a.md", "trashed");
    // Climbs out of the vault by a relative path and down to the other folder's file; the list
    // below tries the same file by its full path too.
    const std::string escape =
        "../" + std::filesystem::path(outside.root()).filename().string() + "/victim.md";
    for (const std::string& path :
         {escape, outside.path("victim.md"), std::string(".trash/a.md"), std::string(".trash")}) {
        EXPECT_FALSE(trashPath(vault.shell, vault.root(), path).ok()) << path;
        // Copying follows the same rule as moving: nothing from outside and nothing that is in the
        // trash already.
        EXPECT_FALSE(keepCopy(vault.fs, vault.root(), path).ok()) << path;
    }
    EXPECT_EQ(outside.read("victim.md"), "keep me");
    EXPECT_EQ(vault.read(".trash/a.md"), "trashed");
}

TEST(TrashMove, a_placeholder_moves_as_a_placeholder_once_the_host_grants_both_paths) {
    // One placeholder is moved under three hosts. Only a real refusal stops the move; a host that
    // is no desktop has no grant to give, and the move goes on without it.
    struct Case {
        const char* what;
        bool desktop;
        std::optional<FsError> refusal;
        bool moves;
    };
    const std::vector<Case> cases = {
        {"granted", true, std::nullopt, true},
        {"no desktop", false, std::nullopt, true},
        {"refused", true, FsError{"", "outside every open folder", ""}, false},
    };
    for (const Case& test : cases) {
        TempVault vault;
        DiskFileSystem fs;
        FakeHost host;
        host.refusal = test.refusal;
        const Shell shell{fs, test.desktop ? static_cast<HostSeam&>(host) : noDesktop};
        vault.write(".Plan.md.icloud", "placeholder");
        // Takes the plain name, so the placeholder must be numbered although the two file names on
        // the disk differ.
        vault.write(".trash/Plan.md", "older");
        // The caller names the note itself; finding .Plan.md.icloud in its place is up to the
        // move.
        const auto moved = trashPath(shell, vault.root(), "Plan.md");
        EXPECT_EQ(moved.ok(), test.moves) << test.what;
        // The number goes inside the wrapped name: Plan.md becomes Plan-1.md, and so
        // .Plan-1.md.icloud.
        EXPECT_EQ(vault.exists(".trash/.Plan-1.md.icloud"), test.moves) << test.what;
        EXPECT_EQ(vault.exists(".Plan.md.icloud"), !test.moves) << test.what;
        // The placeholder must not turn into a file with the note's real name.
        EXPECT_FALSE(vault.exists(".trash/Plan-1.md")) << test.what;
        if (test.desktop) {
            // The source is asked for first and the target second, both as placeholder paths.
            const std::vector<std::string> granted = {"allow " + vault.path(".Plan.md.icloud"),
                                                      "allow " + vault.path(".trash/.Plan-1.md.icloud")};
            // Compares at most the first two calls; the minimum keeps the range valid when a
            // refusal ended the run after one.
            const std::vector<std::string> asked(
                host.calls.begin(), host.calls.begin() + std::min(host.calls.size(), granted.size()));
            EXPECT_EQ(asked, test.moves ? granted : std::vector<std::string>{granted.front()}) << test.what;
        }
    }
}

// ---- copies kept before writing ----

TEST(TrashKeep, keeps_copies_under_unique_names) {
    DiskVault vault;
    DiskFileSystem& fs = vault.fs;
    vault.write("Notes/Plan.md", "version one");
    // Copies and leaves the note where it is; the returned path is relative to the vault and can
    // be used to read the copy.
    const auto first = keepCopy(fs, vault.root(), "Notes/Plan.md");
    vault.write("Notes/Plan.md", "version two");
    const auto second = keepCopy(fs, vault.root(), "Notes/Plan.md");
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(first.value(), ".trash/Plan.md");
    EXPECT_EQ(second.value(), ".trash/Plan-1.md");
    EXPECT_EQ(vault.read(first.value()), "version one");
    EXPECT_EQ(vault.read(second.value()), "version two");
    EXPECT_EQ(vault.read("Notes/Plan.md"), "version two");
    EXPECT_EQ(keptCopyLogLine(second.value(), "Notes/Plan.md"),
              "[local] kept .trash/Plan-1.md before writing Notes/Plan.md");
    // Unlike a move, keeping a copy of a missing note is an error, since there is nothing to keep
    // before the write.
    EXPECT_FALSE(keepCopy(fs, vault.root(), "Notes/Gone.md").ok());
}

TEST(TrashKeep, keeps_the_app_version_named_by_its_title_one_folder_deep) {
    DiskVault vault;
    DiskFileSystem& fs = vault.fs;
    // Makes the first case below fall back to Trip-1.md.
    vault.write(".trash/Trip.md", "taken");
    const std::vector<tamble::model::Tag> tags;
    const std::vector<tamble::model::PropertyDef> properties;
    const std::vector<tamble::model::Media> media;
    const std::map<std::string, std::string> index;
    const RenderContext context{tags, properties, media, index};
    // The picture's address is written from the top of the vault, so it has to change for a file
    // one folder down.
    const Json picture = Json::parse(
        R"({"type": "doc", "content": [{"type": "image", "attrs": {"src": "assets/map.png", "alt": "map"}}]})");
    struct Case {
        const char* title;
        const char* expectedPath;
    };
    // Characters that do not belong in a file name each turn into a dash, so "a/b: c?" gives "a-b-
    // c-", and an empty title gives Untitled.
    for (const Case& test : std::vector<Case>{
             {"Trip", ".trash/Trip-1.md"}, {"a/b: c?", ".trash/a-b- c-.md"}, {"", ".trash/Untitled.md"}}) {
        tamble::model::Note note;
        note.id = "0f0e0d0c-0000-4000-8000-000000000001";
        note.title = test.title;
        note.content = tamble::model::Body::fromTree(picture);
        const auto kept = keepAppVersion(fs, vault.root(), note, {}, {}, context);
        ASSERT_TRUE(kept.ok()) << test.title;
        EXPECT_EQ(kept.value(), test.expectedPath);
        const std::string text = vault.read(kept.value());
        tamble::format::NoteReadOptions read;
        // Cuts off ".trash/" (7 characters) and ".md" (3): from the 16 characters of
        // ".trash/Trip-1.md" it takes 6, "Trip-1".
        read.filenameStem = std::string(kept.value()).substr(7, kept.value().size() - 10);
        const tamble::format::ParsedNote parsed = tamble::format::readNoteFile(text, read);
        EXPECT_EQ(parsed.id, note.id) << text;
        // The title must come back as the note had it, although the file name is Trip-1 or a-b-
        // c-.
        EXPECT_EQ(parsed.title, note.title) << text;
        // The "../" leads from .trash back to the top of the vault, where assets lies.
        EXPECT_NE(text.find("](../assets/map.png)"), std::string::npos) << text;
    }
    EXPECT_EQ(vault.read(".trash/Trip.md"), "taken");
}

// ---- measuring and emptying ----

TEST(TrashUsage, counts_every_file_below_the_trash) {
    DiskVault vault;
    DiskFileSystem& fs = vault.fs;
    // A vault without a trash folder counts as zero and is no error.
    EXPECT_EQ(trashUsage(fs, vault.root()), (TrashUsage{0, 0}));
    const std::vector<std::pair<std::string, std::string>> files = {
        {".trash/a.md", "alpha"}, {".trash/assets/b.png", "bytes of b"}, {".trash/Trip/Rome/c.md", "c"}};
    std::int64_t bytes = 0;
    for (const auto& [path, text] : files) {
        vault.write(path, text);
        bytes += static_cast<std::int64_t>(text.size());
    }
    vault.write("outside.md", "not in the trash");
    // Subfolders count at any depth: 5, 10 and 1 bytes make 16 in three files, and the file beside
    // the trash adds nothing.
    EXPECT_EQ(trashUsage(fs, vault.root()), (TrashUsage{bytes, static_cast<std::int64_t>(files.size())}));
}

TEST(TrashEmpty, empties_through_the_host_or_removes_the_contents_itself) {
    struct Case {
        const char* what;
        bool hasTrash;
        bool desktop;
        std::optional<FsError> refusal;
        bool ok;
        bool contentsRemain;
    };
    // The contents remain in the case where the host succeeds because the fake only records the
    // request. Without a desktop the code removes them itself.
    const std::vector<Case> cases = {
        {"no .trash: nothing to do", false, true, std::nullopt, true, false},
        {"the host empties it", true, true, std::nullopt, true, true},
        {"the host fails", true, true, FsError{"", "the trash's message", ""}, false, true},
        {"no desktop: the contents go, the folder stays", true, false, std::nullopt, true, false},
    };
    for (const Case& test : cases) {
        TempVault outside;
        outside.write("kept.md", "outside the vault");
        TempVault vault;
        if (test.hasTrash) {
            vault.write(".trash/a.md", "a");
            vault.write(".trash/Trip/b.md", "b");
            // A link to a folder outside the vault: emptying may remove the link but must not
            // follow it.
            std::filesystem::create_directory_symlink(outside.root(), vault.path(".trash/link"));
        }
        DiskFileSystem fs;
        FakeHost host;
        host.refusal = test.refusal;
        const Shell shell{fs, test.desktop ? static_cast<HostSeam&>(host) : noDesktop};
        EXPECT_EQ(emptyTrash(shell, vault.root()).ok(), test.ok) << test.what;
        // With no trash folder the host is not called at all, even on a desktop.
        EXPECT_EQ(host.calls, test.hasTrash && test.desktop
                                  ? std::vector<std::string>{"empty " + vault.path(".trash")}
                                  : std::vector<std::string>{})
            << test.what;
        // Emptying takes the contents and leaves the folder itself in place.
        EXPECT_EQ(vault.exists(".trash"), test.hasTrash) << test.what;
        EXPECT_EQ(vault.exists(".trash/Trip/b.md"), test.contentsRemain) << test.what;
        EXPECT_EQ(outside.read("kept.md"), "outside the vault") << test.what;
    }
}

TEST(TrashEmpty, refuses_a_trash_that_is_a_link) {
    TempVault outside;
    outside.write("kept.md", "outside the vault");
    DiskVault vault;
    std::filesystem::create_directory_symlink(outside.root(), vault.path(".trash"));
    // Here the trash itself is the link, so emptying its contents would delete the other folder's
    // files; the whole request is refused.
    EXPECT_FALSE(emptyTrash(vault.shell, vault.root()).ok());
    EXPECT_EQ(outside.read("kept.md"), "outside the vault");
}

// ---- sweeping unused files ----

TEST(TrashSweep, keeps_what_bodies_drawings_and_media_records_use) {
    DiskVault vault;
    // The body uses one asset as a picture and another as a plain link; both count as use.
    vault.write("Note.md", "---\nid: 1b9d6bcd-bbfd-4b2d-9b5d-ab8dfbbd4bed\n---\n\n![](assets/shown.png)\n\n"
                           "[Data](assets/data.csv)\n");
    // Apart from unused.png, each name has its own reason to stay: shown in a body, placed in a
    // drawing, bookmarked, tagged, annotated, a drawing, hidden or temporary.
    for (const char* asset :
         {"shown.png", "data.csv", "placed.png", "bookmarked.pdf", "tagged.png", "photo.png", "unused.png",
          "Sketch.svg", "photo (markup).svg", ".hidden.png", "x.png.tamble-k1.tmp"}) {
        vault.write(std::string("assets/") + asset, "bytes");
    }
    // No body names these files, so their records alone must keep them; photo.png has no record of
    // its own and is kept by the one that annotates it.
    vault.write(".tamble/media.json", R"({"version": 1, "media": {
        "Sketch.svg": {"id": "m-sketch", "kind": "drawing"},
        "photo (markup).svg": {"id": "m-markup", "kind": "drawing", "annotates": "photo.png"},
        "bookmarked.pdf": {"id": "m-pdf", "kind": "pdf", "bookmarkedAt": 1700000000000},
        "tagged.png": {"id": "m-tagged", "kind": "image", "tags": ["trip"]}}})");
    // Nothing but this sidecar mentions placed.png, so the sweep depends on drawings being read
    // too.
    vault.write(
        sidecarPath("assets/Sketch.svg"),
        R"({"version": 1, "data": null, "assets": {"m-placed": {"path": "assets/placed.png", "kind": "image"}}})");
    vault.write(sidecarPath("assets/photo (markup).svg"), R"({"version": 1, "data": null})");
    // Belongs to no media record by path or by id, which makes it the one leftover sidecar.
    vault.write(".tamble/media/orphan.json", "{}");
    // Takes the name in the trash, so this sweep's file has to become unused-1.png.
    vault.write(".trash/assets/unused.png", "an earlier sweep");

    DiskFileSystem& fs = vault.fs;
    const Shell& shell = vault.shell;
    ScanDeps deps;
    deps.vaultId = tamble::base::vaultIdForPath(vault.root());
    const ScanResult scan = scanVault(fs, vault.root(), deps);
    // Use is gathered from three places, the note bodies, the media records and the drawings'
    // placements; leaving one out would sweep files that are still needed.
    const std::set<std::string> referenced =
        referencedVaultPaths({scannedBodies(scan), scan.media, scan.placements});
    // Pairs each record's id with its path, so a sidecar under either of its names can be traced
    // to its owner.
    std::vector<SidecarOwner> owners;
    for (const tamble::model::Media& media : scan.media) {
        owners.push_back({media.id, media.storageKey});
    }
    const SweepResult sweep = sweepUnused(shell, vault.root(), referenced, owners);
    EXPECT_TRUE(sweep.failures.empty());
    // The hidden file and the temporary one are not referenced either, yet they are neither moved
    // nor counted.
    EXPECT_EQ(sweep.assets, 1);
    EXPECT_EQ(sweep.sidecars, 1);
    EXPECT_EQ(vault.read(".trash/assets/unused-1.png"), "bytes");
    EXPECT_EQ(vault.read(".trash/assets/unused.png"), "an earlier sweep");
    EXPECT_TRUE(vault.exists(".trash/tamble-media/orphan.json"));
    for (const char* kept :
         {"shown.png", "data.csv", "placed.png", "bookmarked.pdf", "tagged.png", "photo.png", "Sketch.svg",
          "photo (markup).svg", ".hidden.png", "x.png.tamble-k1.tmp"}) {
        EXPECT_TRUE(vault.exists(std::string("assets/") + kept)) << kept;
    }
    EXPECT_TRUE(vault.exists(sidecarPath("assets/Sketch.svg")));
    // A second run with the same input finds nothing, so sweeping again is harmless.
    EXPECT_EQ(sweepMessage(sweepUnused(shell, vault.root(), referenced, owners)),
              "Nothing unused in assets/");
}

TEST(TrashSweep, tells_what_moved) {
    struct Case {
        int assets;
        int sidecars;
        const char* message;
    };
    // Sidecars are mentioned only when some moved, while the file count is given even at zero if a
    // sidecar moved.
    for (const Case& test :
         std::vector<Case>{{0, 0, "Nothing unused in assets/"},
                           {2, 0, "Moved 2 unused file(s) to .trash/"},
                           {1, 3, "Moved 1 unused file(s) and 3 leftover sidecar(s) to .trash/"},
                           {0, 1, "Moved 0 unused file(s) and 1 leftover sidecar(s) to .trash/"}}) {
        EXPECT_EQ(sweepMessage({test.assets, test.sidecars, {}}), test.message);
    }
}

// ---- stripping the system's data ----

TEST(TrashStrip, strips_keys_ids_and_legacy_markers) {
    struct Case {
        const char* what;
        const char* text;
        // nullopt means there is nothing to strip, so the note need not be written.
        std::optional<std::string> expected;
    };
    // Ids are cut only from entry headers, bold text that starts with a date or reads "undated",
    // and the spaces around the id go too. The same text inside a code block, or after other bold
    // text, is left alone.
    const std::vector<Case> cases = {
        {"identity and display keys go; title, tags and properties stay",
         "---\nid: 1b9d\ntitle: 'Plan: v2'\nemoji: \"\xF0\x9F\x93\x9D\"\ncolor: '#c8a2c8'\nshowOnCal: true\n"
         "bookmarkedAt: 17\ntags:\n  - work\nrecurrence:\n  freq: daily\n  startDate: '2026-11-03'\nview:\n"
         "  layout: table\nlinks:\n  - '[[Other]]'\nStatus: Doing\n---\n\nBody\n",
         "---\ntitle: 'Plan: v2'\ntags:\n  - work\nStatus: Doing\n---\n\nBody\n"},
        {"a frontmatter of only system keys goes whole", "---\nid: 1b9d\n---\n\nBody\n", "Body\n"},
        {"entry ids go, tags stay",
         "Intro\n\n---\n\n**2026-11-03 \xC2\xB7 Dentist** #health ^e-1  \n\nText\n\n---\n\n**undated** "
         "^recur-2026-11-04\n",
         "Intro\n\n---\n\n**2026-11-03 \xC2\xB7 Dentist** #health\n\nText\n\n---\n\n**undated**\n"},
        {"code keeps its ids and markers",
         "```\n**2026-11-03** ^e-1\n<!--tamble-entry date=\"2026-11-03\"-->\n```\n", std::nullopt},
        {"bold text that is no header keeps its caret", "**Not a date** ^keep\n", std::nullopt},
        {"legacy entry marker lines and the blank lines after them",
         "Intro\n\n---\n<!--tamble-entry date=\"2026-11-03\" id=\"e-1\"-->  \n\n \n**Nov 3, 2026**\n\nText\n",
         "Intro\n\n---\n**Nov 3, 2026**\n\nText\n"},
        {"legacy media markers, quoted too",
         "> <!--tamble-media kind=\"image\" src=\"assets/a.png\"-->\n>\n> ![a](assets/a.png)\n",
         "> ![a](assets/a.png)\n"},
        {"a marker with text around it is not a marker line", "See <!--tamble-entry x=\"1\"--> here\n",
         std::nullopt},
        {"invalid frontmatter keeps its keys, the body is still stripped",
         "---\nid: [\n---\n\n---\n\n**2026-11-03** ^e-1\n", "---\nid: [\n---\n\n---\n\n**2026-11-03**\n"},
        {"line ends alone are no change", "---\r\ntitle: Plan\r\n---\r\n\r\nBody\r\n", std::nullopt},
    };
    for (const Case& test : cases) {
        // Compares the whole text, so blank lines left over from a removed marker or frontmatter
        // would fail the case.
        EXPECT_EQ(stripNoteText(test.text), test.expected) << test.what;
    }
}

TEST(TrashStrip, strips_every_readable_note_then_trashes_the_metadata) {
    TempVault vault;
    // Holds both kinds of data, an id in the frontmatter and one on an entry, so any file that is
    // wrongly rewritten shows it.
    const std::string plan = "---\nid: 1b9d\ntags:\n  - work\n---\n\nBody\n\n---\n\n**2026-11-03** ^e-1\n";
    vault.write("Plan.md", plan);
    vault.write("Trip/Trip.md", "---\nid: 2c8e\n---\n\nRome\n");
    vault.write("Plain.md", "Nothing of ours\n");
    vault.write("Locked.md", plan);
    vault.write(".Far.md.icloud", "placeholder");
    vault.write("assets/readme.md", plan);
    vault.write(".hidden/x.md", plan);
    vault.write("Plan.md.tamble-k1.tmp", plan);
    vault.write(".tamble/tags.json", "{}");

    UnreadableFiles fs;
    // Stands for a note that is on the disk but cannot be read; it has to be counted and left
    // alone.
    fs.unreadable.insert(vault.path("Locked.md"));
    FakeHost host;
    std::string planWhenTrashed;
    // Keeps the note's text as it is when the host is asked to trash .tamble, which lets the test
    // prove the order of the two steps.
    host.onTrashFolder = [&] { planWhenTrashed = vault.read("Plan.md"); };
    const StripResult strip = stripVault({fs, host}, vault.root());
    EXPECT_TRUE(strip.failures.empty());
    // Plan, Trip, Plain, Locked and the placeholder are the five. Files in assets, in hidden
    // folders and temporary files are no notes and do not count.
    EXPECT_EQ(strip.files, 5);
    // Plan and Trip change; Plain is read but has nothing to strip.
    EXPECT_EQ(strip.changed, 2);
    // The locked note and the placeholder. Neither is a failure, and neither keeps the metadata
    // from going.
    EXPECT_EQ(strip.unreadable, 2);
    EXPECT_TRUE(strip.metaRemoved);
    EXPECT_EQ(host.calls, std::vector<std::string>{"trash " + vault.path(".tamble")});
    // The notes were already stripped when the metadata went, so the folder is given up last.
    EXPECT_EQ(planWhenTrashed, *stripNoteText(plan));
    EXPECT_EQ(vault.read("Trip/Trip.md"), "Rome\n");
    for (const char* untouched : {"Locked.md", "assets/readme.md", ".hidden/x.md", "Plan.md.tamble-k1.tmp"}) {
        EXPECT_EQ(vault.read(untouched), plan) << untouched;
    }
    // The two counts shown are changed and all files; the unreadable ones are told apart as not
    // downloaded.
    EXPECT_EQ(strippedNotice("Notes", strip),
              (Notice{"tamble\u2019s properties removed",
                      "Notes \u00b7 2 of 5 files changed, 2 not downloaded and left"}));
}

TEST(TrashStrip, without_a_desktop_the_metadata_goes_into_the_vault_trash) {
    DiskVault vault;
    vault.write("Plan.md", "---\nid: 1b9d\n---\n\nBody\n");
    vault.write(".tamble/tags.json", "{\"version\": 1}");
    // Left by an earlier run, so the folder moved now becomes .tamble-1 and both sets of metadata
    // survive.
    vault.write(".trash/.tamble/tags.json", "an earlier strip");
    const StripResult strip = stripVault(vault.shell, vault.root());
    EXPECT_TRUE(strip.metaRemoved);
    EXPECT_FALSE(vault.exists(".tamble"));
    EXPECT_EQ(vault.read(".trash/.tamble-1/tags.json"), "{\"version\": 1}");
    EXPECT_EQ(vault.read(".trash/.tamble/tags.json"), "an earlier strip");
    // With nothing unreadable, the notice ends after the count of changed files.
    EXPECT_EQ(strippedNotice("Notes", strip),
              (Notice{"tamble\u2019s properties removed", "Notes \u00b7 1 of 1 files changed"}));
}

TEST(TrashClose, a_failing_close_action_leaves_the_folder_and_says_so) {
    TempVault vault;
    vault.write("Plan.md", "Body\n");
    vault.write(".tamble/tags.json", "{}");
    DiskFileSystem fs;
    FakeHost host;
    // Refuses both ways of closing below, since each ends in asking the host to trash a folder.
    host.refusal = FsError{"", "the trash's message", ""};
    std::vector<std::string> logged;
    const auto log = [&](const std::string& line) { logged.push_back(line); };
    // The person sees a short notice, while the host's own message goes only to the log.
    EXPECT_EQ(runCloseAction({fs, host}, vault.root(), "Notes", CloseAction::MoveToTrash, log),
              (Notice{"Couldn\u2019t move Notes to the Trash", "It\u2019s still on disk"}));
    EXPECT_EQ(
        runCloseAction({fs, host}, vault.root(), "Notes", CloseAction::RemoveData, log),
        (Notice{"Couldn\u2019t remove tamble\u2019s properties from Notes", "It\u2019s still on disk"}));
    // For a strip the log also names what failed, here .tamble, before the message; for a move the
    // message stands alone.
    EXPECT_EQ(logged,
              (std::vector<std::string>{"[local] close action trash failed: the trash's message",
                                        "[local] close action strip failed: .tamble: the trash's message"}));
    EXPECT_TRUE(vault.exists(".tamble/tags.json"));
    host.refusal.reset();
    // The same vault and host work once the refusal is gone, so a failed close can be tried again.
    EXPECT_EQ(runCloseAction({fs, host}, vault.root(), "Notes", CloseAction::MoveToTrash, log),
              (Notice{"Moved to the Trash", "Notes"}));
    // The request names the vault's whole folder, not its .trash or .tamble.
    EXPECT_EQ(host.calls.back(), "trash " + vault.root());
}

// ---- restoring from the trash ----

TEST(TrashRestore, a_note_goes_back_to_its_folder_or_to_the_top_when_that_folder_is_gone) {
    DiskVault vault;
    vault.write("Trips/Rome.md", "Colosseum.\n");
    vault.write("Trips/Paris.md", "Louvre.\n");
    vault.write("Plan.md", "Plan.\n");
    // The move itself records where each note came from; restoring relies on that record.
    for (const char* path : {"Trips/Rome.md", "Trips/Paris.md", "Plan.md"}) {
        ASSERT_TRUE(trashNote(vault.shell, vault.root(), path).ok());
    }

    const std::vector<TrashItem> items = trashItems(vault.fs, vault.root());
    // The folder Trips does not show up here, because notes inside it are trashed one by one.
    ASSERT_EQ(items.size(), 3u);
    for (const TrashItem& item : items) {
        EXPECT_TRUE(item.origin.has_value()) << item.name;
    }
    // The trash's own record of where things were is no file of the person's.
    EXPECT_EQ(trashUsage(vault.fs, vault.root()).files, 3);

    // Takes the item's name in the trash and returns the path it went back to, relative to the
    // vault.
    auto rome = restoreFromTrash(vault.fs, vault.root(), "Rome.md");
    ASSERT_TRUE(rome.ok());
    EXPECT_EQ(rome.value(), "Trips/Rome.md");
    EXPECT_EQ(vault.read("Trips/Rome.md"), "Colosseum.\n");

    // A name taken meanwhile gets a free variant; a folder that is gone sends it to the top.
    vault.write("Plan.md", "A new plan.\n");
    auto plan = restoreFromTrash(vault.fs, vault.root(), "Plan.md");
    ASSERT_TRUE(plan.ok());
    // The newer Plan.md keeps its name and the restored note takes the number, as in the trash.
    EXPECT_EQ(plan.value(), "Plan-1.md");
    EXPECT_EQ(vault.read("Plan.md"), "A new plan.\n");
    // Removes the origin folder of Paris.md, and the restored Rome.md with it, before Paris.md is
    // asked for.
    std::filesystem::remove_all(vault.path("Trips"));
    auto paris = restoreFromTrash(vault.fs, vault.root(), "Paris.md");
    ASSERT_TRUE(paris.ok());
    EXPECT_EQ(paris.value(), "Paris.md");
    // Restoring moves the item out, so it is no longer listed.
    EXPECT_TRUE(trashItems(vault.fs, vault.root()).empty());
}

TEST(TrashRestore, refuses_what_is_no_item_of_the_trash) {
    DiskVault vault;
    vault.write("Plan.md", "Plan.\n");
    ASSERT_TRUE(trashNote(vault.shell, vault.root(), "Plan.md").ok());
    // The argument must be the plain name of an item that is there: not empty, no path up or down,
    // and not the trash's own record of origins.
    for (const char* name : {"../Plan.md", ".origins.json", "assets", "Gone.md", "", "a/b.md"}) {
        EXPECT_FALSE(restoreFromTrash(vault.fs, vault.root(), name).ok()) << name;
    }
    // The refused calls left the real item where it was.
    EXPECT_TRUE(std::filesystem::exists(vault.path(".trash/Plan.md")));
}
