/*
 * Checks a list of files and packs them into one zip archive through libzip, telling a progress
 * sink how far the writing has come. The paths are all checked before the archive is opened, so a
 * bad or repeated path touches nothing on disk. Adding a file only queues a source; the bytes are
 * read and written during the close, which is also when the progress callback runs. Errors after
 * the open go through one helper that discards the archive.
 */
#include "core/vault/export/vault_archive.hpp"

#include <zip.h>

#include <cmath>
#include <set>

namespace tamble::vault {

bool isSafeArchivePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.back() == '/') {
        return false;
    }
    std::size_t start = 0;
    // For "a/b" the segments start at 0 and 2, and the next start, 4, ends the loop. In "a//b" the
    // middle segment is empty, so the path is refused.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return false;
        }
        start = end + 1;
    }
    // The cast keeps UTF-8 bytes above 0x7f from counting as negative, and so as control
    // characters, where `char` is signed.
    for (const char ch : path) {
        // A backslash is a separator to unzip programs on Windows, and a colon starts a drive.
        if (ch == '\\' || ch == ':' || static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) {
            return false;
        }
    }
    return true;
}

namespace {

struct ProgressState {
    const ExportProgressSink* sink;
    std::size_t total;
    // The largest value stands for "nothing reported yet", so a first count of 0 still reaches the
    // sink.
    std::size_t lastDone = static_cast<std::size_t>(-1);
};

void reportWriting(zip_t*, double fraction, void* state) {
    auto& progress = *static_cast<ProgressState*>(state);
    // The fraction is turned into whole files, rounded down: 0.3 of 8 files gives 2. Calls that
    // give the same count again are dropped.
    const auto done = static_cast<std::size_t>(std::floor(fraction * static_cast<double>(progress.total)));
    if (done != progress.lastDone && *progress.sink) {
        progress.lastDone = done;
        (*progress.sink)(ExportProgress{"writing", done, progress.total, ""});
    }
}

base::Error failed(zip_t* archive, const std::string& doing) {
    // The message is copied first because the discard frees the archive that holds the error text.
    std::string message = doing + ": " + zip_strerror(archive);
    zip_discard(archive);
    return base::Error{std::move(message)};
}

} // namespace

base::Result<std::size_t> writeZipArchive(const std::vector<ArchiveFile>& files, const std::string& outPath,
                                          const ExportProgressSink& progress) {
    std::set<std::string> seen;
    for (const ArchiveFile& file : files) {
        if (!isSafeArchivePath(file.path)) {
            return base::Error{"refused to write an unsafe path into the archive: " + file.path};
        }
        if (!seen.insert(file.path).second) {
            return base::Error{"two files of the archive have the path " + file.path};
        }
    }
    int openError = 0;
    // libzip writes into a temporary file beside the target and renames it at the close.
    zip_t* archive = zip_open(outPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &openError);
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        std::string message = "cannot create " + outPath + ": " + zip_error_strerror(&error);
        zip_error_fini(&error);
        return base::Error{std::move(message)};
    }
    for (const ArchiveFile& file : files) {
        // An empty `sourcePath` selects the bytes in memory. libzip doesn't copy them, so `files`
        // must stay unchanged until the close.
        zip_source_t* source = file.sourcePath.empty()
                                   ? zip_source_buffer(archive, file.bytes.data(), file.bytes.size(), 0)
                                   : zip_source_file(archive, file.sourcePath.c_str(), 0, -1);
        if (source == nullptr) {
            return failed(archive, "cannot read " + file.path);
        }
        if (zip_file_add(archive, file.path.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // The archive owns a source only once the add succeeds; until then it must be freed
            // here.
            zip_source_free(source);
            return failed(archive, "cannot add " + file.path);
        }
    }
    ProgressState state{&progress, files.size()};
    zip_register_progress_callback_with_state(archive, 0.01, reportWriting, nullptr, &state);
    // A failed close leaves the archive open, so it still has to be discarded.
    if (zip_close(archive) < 0) {
        return failed(archive, "cannot write " + outPath);
    }
    if (progress) {
        progress(ExportProgress{"writing", files.size(), files.size(), ""});
    }
    return files.size();
}

} // namespace tamble::vault
