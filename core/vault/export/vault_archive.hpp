#pragma once

#include "core/base/result.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::vault {

/// One file of an export archive: its path inside the archive and where its bytes come from.
struct ArchiveFile {
    /// A relative path with `/` between segments.
    std::string path;
    /// The bytes, when they were made for the archive (notes, registries, sidecars).
    std::string bytes;
    /// The absolute path of a file on disk whose bytes are taken as they are, read while the
    /// archive is written; empty when `bytes` holds them.
    std::string sourcePath;
};

/// Where an export stands: `phase` is `notes`, `media` or `writing`; `current` names the file
/// being worked on when there is one.
struct ExportProgress {
    std::string phase;
    std::size_t done = 0;
    std::size_t total = 0;
    std::string current;
    friend bool operator==(const ExportProgress&, const ExportProgress&) = default;
};

/// Told how an export goes; called on the thread that runs it.
using ExportProgressSink = std::function<void(const ExportProgress&)>;

/// Whether `path` may name a file inside an archive: relative, `/`-separated, no empty, `.` or
/// `..` segment, no backslash, colon or control character. An unzip of such a path can only
/// write below the folder it unzips into.
bool isSafeArchivePath(std::string_view path);

/// Writes the files as a zip archive at `outPath` (deflated, names in UTF-8), reporting the
/// `writing` phase. The archive is built beside `outPath` and takes its place only once complete,
/// so a failure leaves whatever was there before. Refuses an unsafe or repeated path.
base::Result<std::size_t> writeZipArchive(const std::vector<ArchiveFile>& files, const std::string& outPath,
                                          const ExportProgressSink& progress);

} // namespace tamble::vault
