/*
 * Runs the vault scan over small vaults on disk and checks what it returns: the note tree, the id
 * index, records, the calendar, warnings and held registries. Because a scan may also write ids,
 * create folder notes and sweep temporary files, many tests read the files back afterwards to see
 * what changed and what was left alone. Helpers build the scan's inputs and look up notes and
 * records in its result. Some tests swap in a file system that refuses reads or changes a file in
 * the middle of a scan. The last tests cover the guarded write, an interrupted scan and the synced
 * folder warning.
 */
#include "core/vault/vault_scan.hpp"

#include "core/base/ids.hpp"
#include "core/vault/compare_and_write.hpp"
#include "tests/core/vault/vault_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/time.h>

namespace tamble::vault {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::FixtureVault;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::TempVault;

// The vault id is derived from the root path, so a test can work out the same id again and predict
// path-based ids without asking the scan.
ScanDeps depsFor(const TempVault& vault) {
    ScanDeps deps;
    deps.vaultId = base::vaultIdForPath(vault.root());
    deps.ownerId = "owner-1";
    int minted = 0;
    // The counter is captured by value, so it lives on in the lambda after this function returns.
    // Each call of depsFor starts again at minted-1, so two scans of one vault would mint the same
    // ids if both had to mint.
    deps.mintId = [minted]() mutable { return "minted-" + std::to_string(++minted); };
    return deps;
}

// A null fs means the real disk. Tests pass their own file system to make reads fail or to change
// a file while the scan is running.
ScanResult scan(const TempVault& vault, platform::FileSystem* fs = nullptr) {
    platform::DiskFileSystem disk;
    return scanVault(fs != nullptr ? *fs : disk, vault.root(), depsFor(vault));
}

// Returns a pointer into result.records, valid only while that result lives, or null when no
// record has exactly this path. Paths are relative to the vault root and use forward slashes.
const ScanRecord* recordAt(const ScanResult& result, const std::string& path) {
    for (const ScanRecord& record : result.records) {
        if (record.relPath == path) {
            return &record;
        }
    }
    return nullptr;
}

// Lists one level in tree order and does not descend, so comparisons with it check the order of
// siblings as well as their names.
std::vector<std::string> titles(const model::NoteTree& tree) {
    std::vector<std::string> out;
    for (const model::NotePtr& note : tree) {
        out.push_back(note->title);
    }
    return out;
}

// Looks at direct children only and returns the first match, or null. The tree still owns the
// note, so the result must outlive the pointer.
const model::Note* child(const model::NoteTree& tree, const std::string& title) {
    for (const model::NotePtr& note : tree) {
        if (note->title == title) {
            return note.get();
        }
    }
    return nullptr;
}

TEST(VaultScan, folders_become_folder_notes_and_a_missing_one_is_written_with_only_an_id) {
    FixtureVault vault("folder_notes");
    const ScanResult result = scan(vault);

    EXPECT_EQ(titles(result.children), (std::vector<std::string>{"Inbox", "Projects", "Trip", "Work"}));
    const model::Note* trip = child(result.children, "Trip");
    ASSERT_NE(trip, nullptr);
    EXPECT_THAT(titles(trip->children), ElementsAre("Day 1"));
    EXPECT_EQ(trip->children[0]->parentId, trip->id);
    // The folder had no note of its own, so the scan made one holding nothing but frontmatter with
    // the id. The whole text is compared so that any extra content would fail here.
    EXPECT_EQ(vault.read("Trip/Trip.md"), "---\nid: " + trip->id + "\n---\n");
    EXPECT_EQ(result.index.at(trip->id), "Trip/Trip.md");

    // A file named like the folder in another case is the folder's own note.
    const model::Note* projects = child(result.children, "Projects");
    ASSERT_NE(projects, nullptr);
    EXPECT_EQ(projects->id, "note-projects");
    EXPECT_THAT(titles(projects->children), ElementsAre("Launch"));

    // Nothing under an assets folder is a note, at any depth.
    EXPECT_EQ(recordAt(result, "Work/assets/Stray.md"), nullptr);
    EXPECT_THAT(child(result.children, "Work")->children, IsEmpty());

    // The top-level note without an id got one; the missing folder note counts too.
    EXPECT_EQ(result.idsWritten, 2);
    EXPECT_THAT(vault.read("Inbox.md"), HasSubstr("id: " + child(result.children, "Inbox")->id));

    // A second scan finds every id in place and writes nothing.
    const ScanResult again = scan(vault);
    EXPECT_EQ(again.idsWritten, 0);
    // Equal indexes show that the ids were read back from the files: a fresh id for any note would
    // change a key.
    EXPECT_EQ(again.index, result.index);
}

TEST(VaultScan, a_copied_file_and_a_copied_entry_get_fresh_ids) {
    FixtureVault vault("copied_file");
    const std::string before = vault.read("B.md");
    const ScanResult result = scan(vault);

    // A.md keeps the shared id and B.md is the one treated as the copy, so links to the original
    // id still lead to A.md.
    EXPECT_EQ(recordAt(result, "A.md")->id, "note-original");
    const ScanRecord* copy = recordAt(result, "B.md");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->id, "note-original");
    EXPECT_THAT(result.warnings, Contains("B.md: a copy of A.md — given its own id"));
    // The copy's file carries its new id and new entry ids; nothing else changed.
    const std::string after = vault.read("B.md");
    EXPECT_THAT(after, HasSubstr("id: " + copy->id));
    // The leading :: is needed: inside tamble::vault, plain testing means the project's own helper
    // namespace, not the one from gtest.
    EXPECT_THAT(after, ::testing::Not(HasSubstr("^entry-lunch")));
    EXPECT_THAT(after, HasSubstr("A copy made in a file manager."));

    // C.md keeps its own note id, but its entry's id is A's: the entry gets another in memory.
    std::vector<std::string> entryIds;
    for (const auto& entry : result.entries) {
        entryIds.push_back(entry->id);
    }
    std::sort(entryIds.begin(), entryIds.end());
    // Sorting puts equal ids side by side, so adjacent_find reaching the end means that no two
    // entries share an id. The next check makes sure one entry still holds entry-lunch, so the
    // original was not renamed along with its copies.
    EXPECT_EQ(std::adjacent_find(entryIds.begin(), entryIds.end()), entryIds.end());
    EXPECT_THAT(entryIds, Contains("entry-lunch"));
    EXPECT_THAT(result.log,
                Contains("[local] C.md: entry id entry-lunch is already another entry’s in this folder — "
                         "this copy gets its own"));
    EXPECT_NE(before, after);
}

TEST(VaultScan, invalid_yaml_is_identified_by_its_path_and_never_edited) {
    FixtureVault vault("invalid_yaml");
    const std::string before = vault.read("Broken.md");
    const ScanResult result = scan(vault);

    const ScanRecord* broken = recordAt(result, "Broken.md");
    ASSERT_NE(broken, nullptr);
    // With frontmatter that does not parse, no id can be taken from the file and none is inserted.
    // The id comes from the vault id and the relative path instead, so it depends on where the
    // file lies.
    EXPECT_EQ(broken->id, base::localNoteId(base::vaultIdForPath(vault.root()), "Broken.md"));
    EXPECT_EQ(vault.read("Broken.md"), before);
    EXPECT_EQ(result.idsWritten, 0);
    EXPECT_THAT(result.warnings,
                Contains("Broken.md: frontmatter is not valid YAML — identified by path, not edited"));
}

TEST(VaultScan, a_home_vault_reads_period_files_as_the_calendar) {
    FixtureVault vault("calendar");
    const ScanResult result = scan(vault);

    EXPECT_TRUE(result.home);
    EXPECT_TRUE(result.hasCalendar);
    // The size and the three lookups below pin the set exactly: the year 2026, week 46 and 3
    // November. The day's parent is time-2026-w45, which is not among them, so a parentId may name
    // a period that has no entry in this map.
    EXPECT_EQ(result.calendar.size(), 3u);
    ASSERT_TRUE(result.calendar.contains("time-2026-11-03"));
    EXPECT_EQ(result.calendar.at("time-2026-11-03").parentId, "time-2026-w45");
    EXPECT_TRUE(result.calendar.contains("time-2026"));
    EXPECT_TRUE(result.calendar.contains("time-2026-w46"));
    // Period files carry no id of their own: nothing was written into them.
    EXPECT_EQ(vault.read("Calendar/2026.md"), "The year's plans.\n");

    ASSERT_TRUE(result.dayBodies.contains("time-2026-11-03"));
    // Notes filed under a day are kept apart from the main tree, in dayBodies under the day's time
    // id. That same id is their parentId, so Lunch hangs from time-2026-11-03 and not from a
    // folder note.
    const model::NoteTree& filed = result.dayBodies.at("time-2026-11-03");
    ASSERT_THAT(titles(filed), ElementsAre("Lunch"));
    EXPECT_EQ(filed[0]->parentId, "time-2026-11-03");
    EXPECT_EQ(filed[0]->vaultId, base::vaultIdForPath(vault.root()));

    // Strays and a second body are ordinary notes at the top level.
    EXPECT_EQ(titles(result.children), (std::vector<std::string>{"Top", "W46", "2026-11-03"}));
    EXPECT_THAT(result.warnings,
                Contains("Calendar/2026/W46.md: not a day, week, month or year — shown as an "
                         "ordinary note at the top level"));
    EXPECT_THAT(result.warnings,
                Contains("Calendar/extra/2026-11-03.md: a second body for 2026-11-03 (the first is "
                         "Calendar/2026/11/2026-11-03.md) — shown as an ordinary note"));
}

TEST(VaultScan, without_the_calendar_flag_the_calendar_folder_is_ordinary_notes) {
    FixtureVault vault("calendar");
    // Removing the file takes away both flags before the scan reads them. The same fixture then
    // gives a plain Calendar folder, which even gets a folder note of its own.
    std::filesystem::remove(vault.path(".tamble/vault.json"));
    const ScanResult result = scan(vault);

    EXPECT_FALSE(result.hasCalendar);
    EXPECT_TRUE(result.calendar.empty());
    EXPECT_TRUE(result.dayBodies.empty());
    const model::Note* calendar = child(result.children, "Calendar");
    ASSERT_NE(calendar, nullptr);
    EXPECT_TRUE(vault.exists("Calendar/Calendar.md"));
    const ScanRecord* day = recordAt(result, "Calendar/2026/11/2026-11-03.md");
    ASSERT_NE(day, nullptr);
    EXPECT_FALSE(day->isPeriodBody);
    // Lunch.md, which was filed under its day in the home vault, is now a record like any other.
    EXPECT_NE(recordAt(result, "Calendar/2026/11/2026-11-03/Lunch.md"), nullptr);
}

TEST(VaultScan, cloud_placeholders_are_not_downloaded_and_hold_what_they_stand_for) {
    FixtureVault vault("placeholders");
    const ScanResult result = scan(vault);

    EXPECT_THAT(result.notDownloaded, Contains("Away.md"));
    EXPECT_THAT(result.notDownloaded, Contains("Far/Far.md"));
    ASSERT_EQ(result.heldRegistries.size(), 1u);
    EXPECT_EQ(result.heldRegistries[0].registry, Registry::Tags);
    EXPECT_EQ(result.heldRegistries[0].reason, HoldReason::NotDownloaded);
    // The folder whose own note is not here yet keeps its place, and nothing is written beside it.
    const model::Note* far = child(result.children, "Far");
    ASSERT_NE(far, nullptr);
    EXPECT_THAT(titles(far->children), ElementsAre("Near"));
    // Far/Far.md is known to exist but is not on this disk. Creating a folder note here, as is
    // done for Trip in the folder_notes fixture, would put a second note with another id in the
    // place of the one still to come.
    EXPECT_FALSE(vault.exists("Far/Far.md"));
    EXPECT_EQ(result.idsWritten, 0);
}

TEST(VaultScan, an_unreadable_file_is_skipped_and_a_folder_note_keeps_its_indexed_id) {
    FixtureVault vault("folder_notes");
    // The index gives Work/Work.md a different id from the one in the file, note-work, so the
    // check below can tell which source the scan used.
    vault.write(".tamble/index.json", R"({"version": 1, "notes": {"note-work-indexed": "Work/Work.md"}})");
    testing::UnreadableFiles fs;
    fs.unreadable = {vault.path("Projects/Launch.md"), vault.path("Work/Work.md")};
    const ScanResult result = scan(vault, &fs);

    EXPECT_THAT(result.unreadable, ElementsAre("Projects/Launch.md", "Work/Work.md"));
    EXPECT_THAT(result.warnings, Contains("Projects/Launch.md: couldn’t be read — skipped, never a delete"));
    // An unreadable ordinary note drops out of the tree for this scan, while an unreadable folder
    // note must keep its folder, since other notes may hang from it.
    EXPECT_THAT(titles(child(result.children, "Projects")->children), IsEmpty());
    const model::Note* work = child(result.children, "Work");
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->id, "note-work-indexed");
    // Nothing about an unreadable file is written.
    EXPECT_EQ(vault.read("Work/Work.md"), "---\nid: note-work\n---\n\nWork things.\n");
}

// A vault received from someone else may hold links to the rest of the disk: the open reads
// and writes nothing through them.
TEST(VaultScan, links_to_files_and_folders_are_not_followed) {
    TempVault vault;
    TempVault outside;
    vault.write("Inside.md", "# Inside\n");
    outside.write("Secret.md", "# Secret\n");
    outside.write("Deep/Plan.md", "# Plan\n");
    // One link leads to a folder and one to a file, because a scan could reach outside in two
    // ways: by walking into a directory or by writing an id into a single note.
    std::filesystem::create_symlink(outside.root(), vault.path("Elsewhere"));
    std::filesystem::create_symlink(outside.path("Secret.md"), vault.path("Linked.md"));
    const ScanResult result = scan(vault);

    EXPECT_THAT(titles(result.children), ElementsAre("Inside"));
    EXPECT_EQ(outside.read("Secret.md"), "# Secret\n") << "no id is written through a link";
    EXPECT_EQ(outside.read("Deep/Plan.md"), "# Plan\n");
    // This is the folder note the scan would have created had it walked through Elsewhere into
    // Deep.
    EXPECT_FALSE(outside.exists("Deep/Deep.md"));
    EXPECT_FALSE(outside.exists(".tamble"));
}

TEST(VaultScan, reports_nested_registries_and_sweeps_only_stale_temporary_files) {
    FixtureVault vault("nested_registry");
    vault.write("Old.md.tamble-k3j2.tmp", "half written");
    vault.write("Sub/Fresh.md.tamble-k3j9.tmp", "being written");
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
    // The age is set after the write, since writing stamps the file with the current time. Five
    // minutes makes it stale, while the file in Sub keeps its fresh time and must stay, as its
    // writer may still be busy.
    std::filesystem::last_write_time(vault.path("Old.md.tamble-k3j2.tmp"), old);
    const ScanResult result = scan(vault);

    EXPECT_THAT(result.nestedRegistries, ElementsAre("Sub"));
    EXPECT_THAT(result.sweptTemps, ElementsAre("Old.md.tamble-k3j2.tmp"));
    EXPECT_TRUE(vault.exists(".trash/Old.md.tamble-k3j2.tmp"));
    EXPECT_TRUE(vault.exists("Sub/Fresh.md.tamble-k3j9.tmp"));
    EXPECT_THAT(result.warnings, Contains("1 temp file(s) an earlier run left behind moved to .trash/"));
    EXPECT_EQ(recordAt(result, "Old.md.tamble-k3j2.tmp"), nullptr);
}

TEST(VaultScan, properties_convert_by_declaration_and_a_newer_registry_reads_as_absent) {
    FixtureVault declared("declared_properties");
    const ScanResult known = scan(declared);
    ASSERT_EQ(known.properties.size(), 1u);
    // Both optional levels must be present before the lines below reach through them, so this
    // check stops the test instead of letting it read an empty value.
    ASSERT_TRUE(known.properties[0].options && known.properties[0].options->choices);
    EXPECT_EQ(known.properties[0].options->choices->at(0).name, "Done");
    const model::Note* task = child(known.children, "Task");
    ASSERT_TRUE(task->properties.has_value());
    // The note holds the id of the choice, not its name: the declaration turns the name into the
    // id of the option called Done.
    EXPECT_EQ(task->properties->at("p-status"), known.properties[0].options->choices->at(0).id);

    FixtureVault newer("newer_properties");
    const ScanResult held = scan(newer);
    EXPECT_TRUE(held.properties.empty());
    // Without a usable declaration the note has no properties at all, rather than an empty set or
    // unconverted values. The reason is reported through heldRegistries.
    EXPECT_FALSE(child(held.children, "Task")->properties.has_value());
    ASSERT_EQ(held.heldRegistries.size(), 1u);
    EXPECT_EQ(held.heldRegistries[0].reason, HoldReason::NewerVersion);
}

TEST(VaultScan, cards_pictures_links_and_tags_become_records) {
    FixtureVault vault("cards");
    const ScanResult result = scan(vault);
    const std::string vaultId = base::vaultIdForPath(vault.root());

    std::map<std::string, model::MediaKind> kinds;
    for (const model::Media& media : result.media) {
        kinds[media.storageKey] = media.kind;
        EXPECT_EQ(media.id, base::localMediaId(vaultId, media.storageKey));
        EXPECT_EQ(media.storageBucket, base::localStorageBucket(vaultId));
    }
    // Collecting the kinds by storage key makes the comparison independent of the order in which
    // the scan lists media.
    EXPECT_EQ(kinds, (std::map<std::string, model::MediaKind>{{"assets/Budget.csv", model::MediaKind::Sheet},
                                                              {"assets/Report.pdf", model::MediaKind::Pdf},
                                                              {"assets/pic.png", model::MediaKind::Image}}));
    const auto sheet = std::find_if(result.media.begin(), result.media.end(), [](const model::Media& media) {
        return media.kind == model::MediaKind::Sheet;
    });
    // Cells stay text: the numbers in the second row are expected as the strings "1" and "2".
    EXPECT_EQ(sheet->data->at("grid"), base::Json::parse(R"([["a","b"],["1","2"]])"));
    EXPECT_EQ(result.placements.size(), 3u);
    for (const model::Placement& placement : result.placements) {
        EXPECT_EQ(placement.containerId, "note-cards");
        // A placement's id follows from the container and the media, so the same file placed in
        // another note would be expected under another id.
        EXPECT_EQ(placement.id, base::placementId("note-cards", placement.mediaId));
    }
    // The content of Other names note-cards as well, as the last check shows, yet that adds no
    // second link record.
    ASSERT_EQ(result.links.size(), 1u);
    EXPECT_EQ(result.links[0].noteId, "note-cards");
    EXPECT_EQ(result.links[0].itemId, "note-other");

    // The tag named in the frontmatter takes its colour from the registry, and the hashtag points at it.
    ASSERT_EQ(result.tags.size(), 1u);
    EXPECT_EQ(result.tags[0].color, "#ff0000");
    const model::Note* other = child(result.children, "Other");
    EXPECT_EQ(other->tags, std::vector<std::string>{result.tags[0].id});
    // The search text has no space after the colon because it must match the dumped JSON character
    // for character.
    EXPECT_THAT(other->content->tree().dump(), HasSubstr(R"("tagId":")" + result.tags[0].id));
    EXPECT_THAT(other->content->tree().dump(), HasSubstr(R"("noteId":"note-cards")"));
}

// The disk, where another program rewrites one file right after the scan has read it.
class EditedWhileRead : public platform::DiskFileSystem {
  public:
    std::string target;
    std::string otherText;
    // The order makes the race: the old text is read first, the file is then replaced, and the
    // caller still gets the old text. The path must equal target exactly, so target has to be the
    // full path the scan uses.
    platform::FsResult<std::string> readText(const std::string& path) override {
        auto text = DiskFileSystem::readText(path);
        if (path == target && !done_) {
            done_ = true;
            DiskFileSystem::writeText(path, otherText);
        }
        return text;
    }

  private:
    // Limits the outside edit to the first read. If it happened on every read, a later one could
    // put otherText back and hide that the scan had written over it.
    bool done_ = false;
};

TEST(VaultScan, a_file_changed_between_read_and_id_insertion_is_not_overwritten) {
    FixtureVault vault("folder_notes");
    EditedWhileRead fs;
    fs.target = vault.path("Inbox.md");
    fs.otherText = "typed elsewhere meanwhile\n";
    const ScanResult result = scan(vault, &fs);

    // Inbox.md has no id, so the scan wants to insert one into the text it read. By then the disk
    // holds other text, so the insertion is dropped, the file is listed in changed and the note
    // goes by its path-based id.
    EXPECT_EQ(vault.read("Inbox.md"), "typed elsewhere meanwhile\n");
    EXPECT_THAT(result.changed, ElementsAre("Inbox.md"));
    EXPECT_EQ(recordAt(result, "Inbox.md")->id,
              base::localNoteId(base::vaultIdForPath(vault.root()), "Inbox.md"));
    EXPECT_THAT(result.warnings,
                Contains("Inbox.md: changed while it was being read — identified by its path until "
                         "it’s read again"));
}

TEST(CompareAndWrite, writes_only_over_the_text_it_expects) {
    TempVault vault;
    platform::DiskFileSystem fs;
    vault.write("a.md", "old");
    // The expected text "other" does not match "old" on disk, so nothing is written and the caller
    // learns of it through Changed.
    EXPECT_EQ(compareAndWrite(fs, vault.path("a.md"), "other", "new"), CompareAndWrite::Changed);
    EXPECT_EQ(vault.read("a.md"), "old");
    EXPECT_EQ(compareAndWrite(fs, vault.path("a.md"), "old", "new"), CompareAndWrite::Written);
    EXPECT_EQ(vault.read("a.md"), "new");
    // A missing file reads as empty.
    EXPECT_EQ(compareAndWrite(fs, vault.path("b.md"), "", "made"), CompareAndWrite::Written);
    EXPECT_EQ(vault.read("b.md"), "made");
}

TEST(VaultScan, a_newer_open_stops_the_scan_before_it_writes) {
    FixtureVault vault("folder_notes");
    ScanDeps deps = depsFor(vault);
    // Always true, so the scan finds itself replaced at its first check. The fixture lacks
    // Trip/Trip.md, which a full scan would create, so its absence shows that the stop came before
    // that write.
    deps.superseded = [] { return true; };
    platform::DiskFileSystem fs;
    const ScanResult result = scanVault(fs, vault.root(), std::move(deps));
    EXPECT_TRUE(result.superseded);
    EXPECT_EQ(result.idsWritten, 0);
    EXPECT_FALSE(vault.exists("Trip/Trip.md"));
}

TEST(VaultScan, names_a_synced_folder) {
    // None of these folders is created by the test, so the answer has to come from the path text:
    // a CloudStorage or Dropbox folder above the vault gives a warning.
    EXPECT_TRUE(syncedFolderWarning("/Users/ana/Library/CloudStorage/Notes").has_value());
    EXPECT_TRUE(syncedFolderWarning("/home/ana/Dropbox/Notes").has_value());
    EXPECT_FALSE(syncedFolderWarning("/home/ana/Notes").has_value());
}

} // namespace
} // namespace tamble::vault
