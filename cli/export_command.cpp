/*
 * Writes a vault, or one note with what lies under it, into a zip archive. The folder and the
 * output path are checked before the vault is opened, so a bad path is refused before the engine
 * runs. Progress and errors go to standard error, and standard output gets one summary line on
 * success.
 */
#include "cli/export_command.hpp"

#include "cli/cli_commands.hpp"

#include "cli/opened_vault.hpp"
#include "core/platform/disk_file_system.hpp"
#include "core/vault/export/vault_export.hpp"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tamble::cli {

namespace {

constexpr int kFailure = 1;

int usage() {
    return printCommandUsage("export");
}

// The note a NOTE argument names: the id of the note whose file has that vault path, or the
// argument itself when it is a note's id.
std::optional<std::string> noteNamed(const vault::VaultEngine& engine, std::string_view argument) {
    // The index maps ids to paths, so a path can only be found by going through it. Either kind of
    // match returns the id, which is what the export takes.
    for (const auto& [noteId, path] : engine.index()) {
        if (path == argument || noteId == argument) {
            return noteId;
        }
    }
    return std::nullopt;
}

// Progress on standard error, one line per phase and tenth of the way.
class ProgressLines {
  public:
    void operator()(const vault::ExportProgress& step) {
        // Integer division gives the tenth: 7 of 30 is 70 / 30 = 2. A phase with no steps counts
        // as complete, which also avoids dividing by zero.
        const std::size_t tenth = step.total == 0 ? 10 : step.done * 10 / step.total;
        // The phase is compared as well as the tenth, so a new phase gets its first line even when
        // it starts at the tenth where the last one stopped.
        if (step.phase == phase_ && tenth == tenth_) {
            return;
        }
        phase_ = step.phase;
        tenth_ = tenth;
        std::fprintf(stderr, "%s %zu/%zu\n", step.phase.c_str(), step.done, step.total);
    }

  private:
    std::string phase_;
    std::size_t tenth_ = 0;
};

} // namespace

int runExportCommand(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        return usage();
    }
    const auto root = vaultFolder(argv[1]);
    if (!root) {
        std::fprintf(stderr, "not a folder: %s\n", argv[1]);
        return kFailure;
    }
    std::error_code error;
    // The output is the last argument in both forms, with or without a NOTE before it.
    const std::filesystem::path out = std::filesystem::absolute(argv[argc - 1], error).lexically_normal();
    if (error || std::filesystem::is_directory(out, error) ||
        !std::filesystem::is_directory(out.parent_path())) {
        std::fprintf(stderr, "not a file in an existing folder: %s\n", argv[argc - 1]);
        return kFailure;
    }
    // An archive written into the vault would become one of its files.
    const std::filesystem::path canonicalRoot = std::filesystem::weakly_canonical(*root, error);
    // Both paths have their symbolic links resolved, so a link cannot hide that the output lies in
    // the vault. For the vault /v/notes, the file /v/notes/a.zip is "a.zip" relative to it and
    // refused, while /v/a.zip is "../a.zip" and accepted. The whole first component is compared,
    // so a folder in the vault named "..old" still counts as inside.
    const std::filesystem::path canonicalOut = std::filesystem::weakly_canonical(out, error);
    const auto relative = canonicalOut.lexically_relative(canonicalRoot);
    if (!relative.empty() && *relative.begin() != "..") {
        std::fprintf(stderr, "the archive must be written outside the vault: %s\n", argv[argc - 1]);
        return kFailure;
    }
    OpenedVault opened(*root);
    if (const auto failure = opened.failure()) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return kFailure;
    }
    // Left empty, the target means the whole vault; a NOTE that matches nothing is an error and
    // does not fall back to that.
    std::optional<std::string> target;
    if (argc == 4) {
        target = noteNamed(opened.engine(), argv[2]);
        if (!target) {
            std::fprintf(stderr, "no note %s in %s\n", argv[2], root->c_str());
            return kFailure;
        }
    }
    platform::DiskFileSystem fs;
    ProgressLines lines;
    // The callback refers to the one ProgressLines object, since a copy made for each call would
    // forget the last phase and tenth and print every step.
    const auto exported = vault::exportNotebook(fs, opened.store(), opened.engine(), target, out.string(),
                                                [&lines](const vault::ExportProgress& step) { lines(step); });
    if (!exported) {
        std::fprintf(stderr, "export failed: %s\n", exported.error().c_str());
        return kFailure;
    }
    const vault::ExportSummary& summary = exported.value();
    std::printf("exported %zu note(s) and %zu media file(s) to %s (%zu files)\n", summary.notes,
                summary.media, summary.path.c_str(), summary.files);
    return 0;
}

} // namespace tamble::cli
