/*
 * Checks the export of a vault to a zip archive at three levels: the archive writer with its path
 * rule, the naming of the archive, and the full export. The full-export tests write files into a
 * temporary vault, open an engine on it, export to a second temporary folder and inspect the
 * result. Where an archive is expected, it is read back with libzip, so the checks see what is
 * really in it. The vault files have to be written before the engine opens, because the open is
 * what brings them into the index.
 */
#include "core/vault/export/vault_export.hpp"

#include "core/platform/disk_file_system.hpp"
#include "core/platform/engine_loop.hpp"
#include "tests/core/vault/vault_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <map>

namespace tamble::vault {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::TempVault;

// The files of a zip archive by their names, read back with libzip.
std::map<std::string, std::string> readArchive(const std::string& path) {
    // A sorted map gives the tests a fixed order of names, whatever order the archive stores them
    // in.
    std::map<std::string, std::string> files;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    // ADD_FAILURE marks the test as failed but does not end it, so the caller goes on with an
    // empty map.
    if (archive == nullptr) {
        ADD_FAILURE() << "cannot open " << path;
        return files;
    }
    for (zip_int64_t idx = 0; idx < zip_get_num_entries(archive, 0); ++idx) {
        zip_stat_t stat;
        zip_stat_index(archive, idx, 0, &stat);
        std::string bytes(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, idx, 0);
        // zip_fread returns the count of bytes read, or -1 on an error, so comparing it with the
        // recorded size catches both a short read and a failed one.
        EXPECT_EQ(zip_fread(file, bytes.data(), stat.size), static_cast<zip_int64_t>(stat.size));
        zip_fclose(file);
        files[stat.name] = std::move(bytes);
    }
    zip_close(archive);
    return files;
}

// The names come in byte order: a leading dot sorts before capitals and capitals before small
// letters, so ".tamble/..." comes first, then "Top.md", then "assets/...".
std::vector<std::string> namesOf(const std::map<std::string, std::string>& files) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) {
        names.push_back(name);
    }
    return names;
}

// A vault opened as the app opens it, with the archive written beside it.
struct OpenedFolder {
    TempVault vault;
    TempVault out;
    platform::DiskFileSystem fs;
    platform::HostSeam host;
    platform::EngineLoop loop;
    // Built from loop, which therefore has to stay declared above it: members are initialised in
    // the order of their declaration.
    model::Store store{loop};
    std::unique_ptr<VaultEngine> engine;
    std::vector<std::string> log;

    void open() {
        engine = std::make_unique<VaultEngine>(platform::Shell{fs, host}, store, vault.root());
        engine->onLog([this](const std::string& line) { log.push_back(line); });
        // The open runs on the loop, but the tests read the index and the store from their own
        // thread straight afterwards. They count on the posted open being finished when stop
        // returns.
        loop.post([this] { engine->open(); });
        loop.stop();
    }
    // Looks an id up backwards, since the index goes from id to path. The path is relative to the
    // vault, such as "Area/Work/Work.md"; when nothing matches, the test fails and gets an empty
    // id.
    std::string noteAt(const std::string& path) const {
        for (const auto& [noteId, indexed] : engine->index()) {
            if (indexed == path) {
                return noteId;
            }
        }
        ADD_FAILURE() << "no note at " << path;
        return "";
    }
    // With no note id the whole vault is exported, with one only that note and what is nested
    // under it. Progress is collected only when the caller passes a list.
    std::map<std::string, std::string> exported(const std::optional<std::string>& noteId,
                                                std::vector<ExportProgress>* steps = nullptr) {
        const std::string path = out.path("out.zip");
        const auto summary =
            exportNotebook(fs, store, *engine, noteId, path, [&](const ExportProgress& step) {
                if (steps) {
                    steps->push_back(step);
                }
            });
        // An ASSERT cannot be used in a function that returns a value, so a failed export is
        // recorded here and the archive is still opened. error() is read only when there is one.
        EXPECT_TRUE(summary.ok()) << (summary.ok() ? "" : summary.error());
        return readArchive(path);
    }
};

TEST(VaultArchive, takes_only_paths_that_stay_inside_the_folder_unzipped_into) {
    // Staying inside is not enough: "./Note.md" and "Work//Plan.md" would, yet "." and empty parts
    // are refused too. "Work/../../Note.md" goes down one folder and up two, so it ends above the
    // start. Spaces, brackets and letters beyond ASCII are fine.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Note.md", true},
        {"Work/Plan.md", true},
        {"assets/pic (markup).svg", true},
        {".tamble/media/abc.json", true},
        {"Ünïcode/ノート.md", true},
        {"..", false},
        {"../Note.md", false},
        {"Work/../../Note.md", false},
        {"./Note.md", false},
        {"/etc/passwd", false},
        {"Work//Plan.md", false},
        {"Work/", false},
        {"", false},
        {"Work\\..\\Note.md", false},
        {"C:/Note.md", false},
        {std::string("Line\nbreak.md"), false},
    };
    for (const auto& [path, safe] : cases) {
        EXPECT_EQ(isSafeArchivePath(path), safe) << path;
    }
}

TEST(VaultArchive, refuses_an_unsafe_or_repeated_path_and_leaves_what_was_there) {
    TempVault out;
    out.write("out.zip", "before");
    // The first list fails on its path. In the second both paths are good and only the repeat is
    // wrong.
    const std::vector<std::vector<ArchiveFile>> refused = {
        {{"../escape.md", "x", ""}},
        {{"Note.md", "a", ""}, {"Note.md", "b", ""}},
    };
    for (const auto& files : refused) {
        EXPECT_FALSE(writeZipArchive(files, out.path("out.zip"), {}).ok());
        EXPECT_EQ(out.read("out.zip"), "before");
    }
}

TEST(VaultExport, names_the_archive_after_the_note_or_the_notebook_and_the_day) {
    const base::CalendarDate day{2026, 11, 4};
    // The title is lowered, each run of characters other than ASCII letters and digits becomes one
    // hyphen, and hyphens at the ends go. In "Café Ünïcode" the "é", the space and the "Ü" form
    // one run, which gives "caf-n-code". A title with nothing left becomes "note", and 50 letters
    // are cut to 40.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {std::nullopt, "tamble-export-2026-11-04.zip"},
        {"Trip to Rome", "tamble-trip-to-rome-2026-11-04.zip"},
        {"  --Q3 / Budget!! ", "tamble-q3-budget-2026-11-04.zip"},
        {"?!…", "tamble-note-2026-11-04.zip"},
        {"Café Ünïcode", "tamble-caf-n-code-2026-11-04.zip"},
        {std::string(50, 'a'), "tamble-" + std::string(40, 'a') + "-2026-11-04.zip"},
    };
    for (const auto& [title, name] : cases) {
        EXPECT_EQ(exportFileName(title ? std::optional<std::string_view>(*title) : std::nullopt, day), name);
    }
}

TEST(VaultExport, exports_the_whole_vault_as_its_files_with_registries_and_progress) {
    OpenedFolder folder;
    folder.vault.write("Top.md", "# Top\n\n![](assets/pic.png)\n");
    folder.vault.write("Work/Work.md", "Work's own text.\n");
    folder.vault.write("Work/Plan.md", "A plan.\n");
    folder.vault.write("assets/pic.png", "png bytes");
    folder.open();
    // Read after the open rather than taken from the literal above, so the export is compared with
    // the file as the open left it.
    const std::string top = folder.vault.read("Top.md");
    std::vector<ExportProgress> steps;
    const auto files = folder.exported(std::nullopt, &steps);
    // The five registries are there although this vault defines no tags, properties or
    // collections. Folders get no entries of their own.
    EXPECT_THAT(namesOf(files),
                ElementsAre(".tamble/collections.json", ".tamble/index.json", ".tamble/media.json",
                            ".tamble/properties.json", ".tamble/tags.json", "Top.md", "Work/Plan.md",
                            "Work/Work.md", "assets/pic.png"));
    EXPECT_EQ(files.at("Top.md"), top);
    EXPECT_EQ(files.at("assets/pic.png"), "png bytes");
    EXPECT_THAT(files.at(".tamble/index.json"), HasSubstr("\"Work/Plan.md\""));
    EXPECT_THAT(files.at(".tamble/media.json"), HasSubstr("\"pic.png\""));
    ASSERT_FALSE(steps.empty());
    // The last step reports both counts as the full number of files, here 9: five registries,
    // three notes and one picture. It names no current file.
    EXPECT_EQ(steps.back(), (ExportProgress{"writing", files.size(), files.size(), ""}));
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [](const ExportProgress& step) {
        return step.phase == "notes" && step.current == "Work/Plan.md";
    }));
}

TEST(VaultExport, exports_one_note_with_its_subtree_at_the_top_and_only_the_media_it_uses) {
    OpenedFolder folder;
    folder.vault.write("Top.md", "![](assets/other.png)\n");
    folder.vault.write("Area/Area.md", "Area.\n");
    folder.vault.write("Area/Work/Work.md", "Work.\n");
    folder.vault.write("Area/Work/Plan.md", "A plan.\n\n![](../../assets/pic.png)\n");
    folder.vault.write("assets/pic.png", "pic");
    folder.vault.write("assets/other.png", "other");
    folder.open();
    // Work.md inside the folder Work is that folder's own note, so Plan.md comes along as its
    // child. The parent "Area" drops out of the paths, and other.png stays behind because only
    // Top.md shows it.
    const auto files = folder.exported(folder.noteAt("Area/Work/Work.md"));
    EXPECT_THAT(namesOf(files),
                ElementsAre(".tamble/collections.json", ".tamble/index.json", ".tamble/media.json",
                            ".tamble/properties.json", ".tamble/tags.json", "Work/Plan.md", "Work/Work.md",
                            "assets/pic.png"));
    // One folder shallower, the picture's link climbs one folder less.
    EXPECT_THAT(files.at("Work/Plan.md"), HasSubstr("](../assets/pic.png)"));
    EXPECT_THAT(files.at("Work/Plan.md"), Not(HasSubstr("../../")));
    // The registry is cut down to the exported notes as well, so it does not name notes that the
    // archive lacks.
    EXPECT_THAT(files.at(".tamble/index.json"), Not(HasSubstr("Top.md")));
}

TEST(VaultExport, refuses_a_note_the_vault_does_not_hold) {
    OpenedFolder folder;
    folder.vault.write("Top.md", "Top.\n");
    folder.open();
    // Called directly, because the helper exported() expects success. The refusal has to name the
    // id and must come without an archive file being left behind.
    const auto summary = exportNotebook(folder.fs, folder.store, *folder.engine,
                                        std::string("note-elsewhere"), folder.out.path("out.zip"), {});
    ASSERT_FALSE(summary.ok());
    EXPECT_THAT(summary.error(), HasSubstr("no note note-elsewhere"));
    EXPECT_FALSE(folder.out.exists("out.zip"));
}

} // namespace
} // namespace tamble::vault
