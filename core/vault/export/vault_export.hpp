#pragma once

#include "core/base/calendar_date.hpp"
#include "core/base/result.hpp"
#include "core/model/store.hpp"
#include "core/platform/shell.hpp"
#include "core/vault/export/vault_archive.hpp"
#include "core/vault/vault_engine.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::vault {

/// A vault laid out as the files of an export archive.
struct VaultArchive {
    std::vector<ArchiveFile> files;
    std::size_t notes = 0;
    std::size_t media = 0;
    /// Lines for the log: media skipped, notes written as plain text.
    std::vector<std::string> log;
};

/// Lays out an open vault as an archive that opens as a vault: every note of the vault, or the
/// note `targetNoteId` with everything under it at the top; its media files under `assets/`
/// (all of them, or for one note only those its notes use, with what those place or mark up);
/// their sidecars; and the registries with an index of the exported notes. A note whose records
/// are what its file held when last read or written, at the same depth, is taken as its file's
/// bytes; any other note is written from its records. Nothing in the vault is written.
base::Result<VaultArchive> buildVaultZip(platform::FileSystem& fs, const model::Store& store,
                                         const VaultEngine& engine,
                                         const std::optional<std::string>& targetNoteId,
                                         const ExportProgressSink& progress);

/// What an export wrote.
struct ExportSummary {
    std::string path;
    std::size_t notes = 0;
    std::size_t media = 0;
    std::size_t files = 0;
};

/// Builds the archive of the whole vault or of one note and writes it as a zip at `outPath`,
/// reporting each phase. A failure leaves no partial archive behind.
base::Result<ExportSummary> exportNotebook(platform::FileSystem& fs, const model::Store& store,
                                           const VaultEngine& engine,
                                           const std::optional<std::string>& targetNoteId,
                                           const std::string& outPath, const ExportProgressSink& progress);

/// The archive's file name: `tamble-<slug>-<date>.zip` for one note (the slug is the lower-cased
/// title with each run of characters other than a-z and 0-9 turned to `-`, trimmed of `-`, cut
/// to 40 characters, `note` when empty), `tamble-export-<date>.zip` for the whole notebook.
std::string exportFileName(const std::optional<std::string_view>& noteTitle, const base::CalendarDate& today);

} // namespace tamble::vault
