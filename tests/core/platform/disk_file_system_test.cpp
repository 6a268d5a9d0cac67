/*
 * Runs the disk file system and the folder watcher against real files in temporary folders. The
 * write tests use a fault injector, called at each step of a write, to force an error or to let
 * another program change the file at a chosen moment. They then read the folder directly to see
 * that the old or the new text is there whole. The watcher tests gather batches from the watcher's
 * thread and wait for given paths, once with the default watcher and once with the rescanning one.
 */
#include "core/platform/disk_file_system.hpp"
#include "core/platform/file_names.hpp"
#include "core/platform/folder_watcher.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

using namespace tamble::platform;
namespace stdfs = std::filesystem;

namespace {

// Owns a new folder with a unique name and removes it with all its contents at the end of the
// scope. Declare it before anything that mounts on it or watches it, since locals are destroyed in
// reverse order.
class TempFolder {
  public:
    TempFolder() {
        // A writable array is needed because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/tamble-platform-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TempFolder() { stdfs::remove_all(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Reads around DiskFileSystem, so the check does not depend on the code under test. A missing file
// reads as an empty string, which the race test uses for a deleted file.
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Plays the outside program: it makes missing parent folders and writes in place, without a
// temporary file. The stream is a temporary object, so the file is closed before the function
// returns.
void put(const std::string& path, const std::string& text) {
    stdfs::create_directories(stdfs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Collects watcher batches from the watcher's thread.
struct Batches {
    // Guards `batches`, which the watcher's thread fills while the test's thread reads.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::vector<std::string>> batches;

    // The returned function keeps a pointer to this object, which must therefore outlive the
    // watch. The tests declare `seen` before `watch` for that reason.
    ChangeCallback callback() {
        return [this](const std::vector<std::string>& paths) {
            std::lock_guard lock(mutex);
            batches.push_back(paths);
            arrived.notify_all();
        };
    }
    // Waits until a batch mentions the path; the wait is generous and asserts nothing on time.
    bool waitForPath(const std::string& path) {
        // The condition is tested before the first wait and looks through all batches so far, so a
        // path that arrived before this call is found at once.
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(15), [&] {
            return std::any_of(batches.begin(), batches.end(), [&](const auto& batch) {
                return std::find(batch.begin(), batch.end(), path) != batch.end();
            });
        });
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return batches.size();
    }
    // Returns a copy, so the caller can go through it without holding the lock.
    std::vector<std::vector<std::string>> all() {
        std::lock_guard lock(mutex);
        return batches;
    }
};

// A small tmpfs mounted over a folder, so that a write really runs out of space; unmounted when
// the test ends, before the folder goes.
class SmallFileSystem {
  public:
    // Does not throw when mounting is impossible, but keeps the reason so that the test can skip
    // itself. The size of 256k is what the sizes in the full disk test are chosen for.
    explicit SmallFileSystem(const std::string& folder) : folder_(folder) {
        if (::geteuid() != 0) {
            refusal_ = "mounting a tmpfs needs root";
        } else if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0) {
            refusal_ = std::string("mount refused: ") + std::strerror(errno);
        }
    }
    ~SmallFileSystem() {
        // Unmounts only what was really mounted. The lazy unmount detaches the folder even if
        // something in it is still open.
        if (refusal_.empty()) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    /// Empty when mounted, else why not.
    const std::string& refusal() const { return refusal_; }

  private:
    std::string folder_;
    std::string refusal_;
};

// Writes to `path` until the file system has no room left; answers whether it filled up.
bool fillUp(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const std::string chunk(4096, 'f');
    // A write that stores just part of the chunk returns a positive count, so the loop goes on
    // until a write fails outright. An error other than ENOSPC ends it too, but then the answer is
    // false.
    int error = 0;
    while (error == 0) {
        if (::write(fd, chunk.data(), chunk.size()) < 0) {
            error = errno;
        }
    }
    ::close(fd);
    return error == ENOSPC;
}

} // namespace

TEST(DiskFileSystem, reads_every_byte_of_files_of_any_size) {
    TempFolder dir;
    DiskFileSystem fs;
    std::string big;
    // Grows the text to at least 300,000 bytes, so that it is much longer than the other samples.
    for (int line = 0; big.size() < 300'000; ++line) {
        big += "line " + std::to_string(line) + " \xC3\xA9\0 of a long note\n";
    }
    // The lengths run from 0 and 1 through 65,536 to over 300,000 bytes. The same path is
    // overwritten each time, so a leftover of the previous text would show as well.
    for (const std::string& text : {std::string(), std::string("a"), std::string(65'536, 'x'), big}) {
        put(dir / "note.md", text);
        const auto read = fs.readText(dir / "note.md");
        ASSERT_TRUE(read) << text.size();
        EXPECT_EQ(read.value(), text) << text.size();
    }
    // A file whose size is not known ahead is read to its end too.
    const auto status = fs.readText("/proc/self/status");
    ASSERT_TRUE(status);
    // Files under /proc report a size of 0, so a reader that trusted the size would return nothing
    // and this line would not be found.
    EXPECT_NE(status.value().find("VmRSS:"), std::string::npos);
}

TEST(DiskFileSystem, writes_atomically_through_a_temporary_file) {
    TempFolder dir;
    DiskFileSystem fs({}, [] { return std::int64_t{1'700'000'000'000}; });
    // The first write creates the file and the second replaces it, so both ways through writeText
    // are covered.
    ASSERT_TRUE(fs.writeText(dir / "a.md", "old\n"));
    ASSERT_TRUE(fs.writeText(dir / "a.md", "new text\n"));
    EXPECT_EQ(contentOf(dir / "a.md"), "new text\n");
    // Counts the entries of the folder; the one expected is a.md.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(dir.path()), stdfs::directory_iterator()), 1)
        << "no temporary file is left after a successful write";
}

TEST(DiskFileSystem, a_failure_at_any_step_leaves_the_old_or_the_new_text) {
    // Listed in the order the write takes them. The place of Rename matters: a failure up to and
    // including it must leave the old text.
    const WriteStep steps[] = {WriteStep::OpenTemporary,  WriteStep::WriteData, WriteStep::FlushData,
                               WriteStep::CloseTemporary, WriteStep::Rename,    WriteStep::FlushFolder};
    for (WriteStep failing : steps) {
        for (int error : {EIO, ENOSPC}) {
            // Each of the 12 combinations of step and error gets its own folder, so leftovers of
            // one cannot hide a fault in the next.
            TempFolder dir;
            put(dir / "note.md", "old text\n");
            DiskFileSystem fs;
            // The injector returns the error number a step should fail with, or 0 to let it run.
            fs.setFaultInjector([failing, error](WriteStep step) { return step == failing ? error : 0; });
            FsResult<Done> written = fs.writeText(dir / "note.md", "new text that is longer\n");
            // The write reports failure even when just the folder flush failed. By then the new
            // text is already in place, so a failed result does not prove that the file is
            // unchanged.
            EXPECT_FALSE(written) << static_cast<int>(failing);
            const std::string now = contentOf(dir / "note.md");
            EXPECT_TRUE(now == "old text\n" || now == "new text that is longer\n")
                << "step " << static_cast<int>(failing) << " left: " << now;
            // Only the folder flush comes after the rename; every earlier failure keeps the old text.
            if (failing != WriteStep::FlushFolder) {
                // With an error at the rename or earlier, the new text has reached only the
                // temporary file.
                EXPECT_EQ(now, "old text\n");
            }
            for (const auto& item : stdfs::directory_iterator(dir.path())) {
                const std::string name = item.path().filename().string();
                // A failed write may leave its temporary file, but under a name that
                // isTemporaryFileName recognises, so that it can be told from a note.
                EXPECT_TRUE(name == "note.md" || isTemporaryFileName(name)) << name;
            }
        }
    }
}

TEST(DiskFileSystem, a_full_disk_keeps_the_old_text_and_reports_the_error) {
    TempFolder dir;
    // From here on the folder's path leads into the small file system, so the note, the filler and
    // any temporary file share its space.
    SmallFileSystem small(dir.path());
    if (!small.refusal().empty()) {
        GTEST_SKIP() << small.refusal();
    }
    const std::string note = dir / "note.md";
    // The old text takes about 16 KiB and the new one about 160 KiB. Together that is some 176
    // KiB, which fits in 256 KiB once the filler is gone, as both must exist side by side until
    // the rename.
    const std::string oldText = "---\nid: n1\n---\n\n" + std::string(16 * 1024, 'o') + "\n";
    const std::string newText = "---\nid: n1\n---\n\n" + std::string(160 * 1024, 'n') + "\n";
    // The old note has to be written before the filler takes the remaining space.
    put(note, oldText);
    ASSERT_TRUE(fillUp(dir / "filler"));

    DiskFileSystem fs;
    FsResult<Done> written = fs.writeText(note, newText);
    ASSERT_FALSE(written) << "a write larger than the free space cannot succeed";
    EXPECT_EQ(written.error().message, std::strerror(ENOSPC));
    // The error names the note the caller asked for, not the temporary file where the space ran
    // out.
    EXPECT_EQ(written.error().path, note);
    EXPECT_EQ(contentOf(note), oldText) << "the file is never emptied or cut";
    for (const auto& item : stdfs::directory_iterator(dir.path())) {
        const std::string name = item.path().filename().string();
        EXPECT_TRUE(name == "note.md" || name == "filler" || isTemporaryFileName(name)) << name;
    }

    // Once there is room again, the same write goes through whole.
    stdfs::remove(dir / "filler");
    ASSERT_TRUE(fs.writeText(note, newText));
    EXPECT_EQ(contentOf(note), newText);
}

// What another program does at the moment the new text is swapped in, and what the file and
// the folder must hold afterwards.
struct RaceCase {
    const char* name;
    // Called with the note's path just before the swap, in the same thread, so the race has the
    // same outcome on each run.
    std::function<void(const std::string& path)> outside;
    // The value replaceIfUnchanged should return: true when our text went in, false when the
    // outside change was kept.
    bool replaced;
    // An empty string here means that the file should not exist at all.
    std::string fileAfter;
};

TEST(DiskFileSystem, replacing_a_file_keeps_a_save_that_lands_between_the_check_and_the_swap) {
    const std::vector<RaceCase> cases = {
        {"nobody else", [](const std::string&) {}, true, "ours\n"},
        {"an editor that truncates and writes in place",
         [](const std::string& path) {
             std::ofstream(path, std::ios::binary | std::ios::trunc) << "theirs\n";
         },
         false, "theirs\n"},
        {"an editor that saves by rename",
         [](const std::string& path) {
             // The new file takes over the name while the old one goes, so a check tied to the
             // file that was opened earlier would miss this save.
             put(path + ".editor", "theirs\n");
             stdfs::rename(path + ".editor", path);
         },
         false, "theirs\n"},
        {"a delete", [](const std::string& path) { stdfs::remove(path); }, false, ""},
    };
    for (const RaceCase& item : cases) {
        SCOPED_TRACE(item.name);
        TempFolder folder;
        const std::string path = folder / "Note.md";
        put(path, "read\n");
        DiskFileSystem fs;
        // The outside save lands right before the swap, after the text was checked and written.
        fs.setFaultInjector([&](WriteStep step) {
            if (step == WriteStep::Rename) {
                item.outside(path);
            }
            // No step is made to fail; the injector serves only as a hook to run the outside
            // change at the right moment.
            return 0;
        });
        auto result = fs.replaceIfUnchanged(path, std::string("read\n"), "ours\n");
        // Losing the race is no error: the call succeeds, and its value tells whether the text was
        // replaced.
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.value(), item.replaced);
        EXPECT_EQ(contentOf(path), item.fileAfter);
        // Nothing is left behind: no temporary, no copy.
        std::vector<std::string> names;
        for (const auto& entry : stdfs::directory_iterator(folder.path())) {
            names.push_back(entry.path().filename().string());
        }
        // One file remains, the note itself, or none where the outside program deleted it. A
        // deleted note must not come back with our text.
        EXPECT_EQ(names.size(), item.fileAfter.empty() ? 0u : 1u);
    }
}

TEST(DiskFileSystem, replacing_where_no_file_should_be_refuses_a_file_created_meanwhile) {
    TempFolder folder;
    const std::string path = folder / "New.md";
    DiskFileSystem fs;
    // Passing nullopt means that no file is expected there, so the call creates one.
    auto created = fs.replaceIfUnchanged(path, std::nullopt, "first\n");
    ASSERT_TRUE(created.ok());
    EXPECT_TRUE(created.value());
    // The same call now finds "first", so it declines and leaves that text alone.
    auto again = fs.replaceIfUnchanged(path, std::nullopt, "second\n");
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again.value());
    EXPECT_EQ(contentOf(path), "first\n");
    // An expected text that differs from what is on disk is refused in the same way as an
    // unexpected file.
    auto stale = fs.replaceIfUnchanged(path, std::string("something else\n"), "third\n");
    ASSERT_TRUE(stale.ok());
    EXPECT_FALSE(stale.value());
    EXPECT_EQ(contentOf(path), "first\n");
}

TEST(DiskFileSystem, refuses_to_write_beside_a_cloud_placeholder) {
    TempFolder dir;
    // The placeholder for Trip.md is a hidden file, with a dot before the name and .icloud after
    // it. Writing beside it would give two versions of one note once the download arrives.
    put(dir / ".Trip.md.icloud", "placeholder");
    DiskFileSystem fs;
    FsResult<Done> refused = fs.writeText(dir / "Trip.md", "x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().name, "NotDownloadedError");
    EXPECT_EQ(refused.error().message, "\u201cTrip.md\u201d isn\u2019t downloaded from iCloud yet");
    EXPECT_FALSE(stdfs::exists(dir / "Trip.md"));
    put(dir / "Other.md", "x");
    // A rename onto the missing note is refused as well, and the source must stay where it was.
    EXPECT_FALSE(fs.rename(dir / "Other.md", dir / "Trip.md"));
    EXPECT_TRUE(stdfs::exists(dir / "Other.md"));
    // Once the real file is here, writes go through.
    put(dir / "Trip.md", "downloaded");
    // The placeholder is still in the folder here, so it is the presence of the real file that
    // permits the write.
    EXPECT_TRUE(fs.writeText(dir / "Trip.md", "edited"));
    EXPECT_EQ(contentOf(dir / "Trip.md"), "edited");
}

TEST(DiskFileSystem, checks_every_path_against_the_scope) {
    TempFolder dir;
    put(dir / "inside/a.md", "a");
    put(dir / "outside/b.md", "b");
    const std::string allowed = dir / "inside";
    // The scope is a function from path to yes or no. This one accepts paths that begin with the
    // allowed folder.
    DiskFileSystem fs([allowed](const std::string& path) { return path.rfind(allowed, 0) == 0; });
    EXPECT_TRUE(fs.readText(dir / "inside/a.md"));
    EXPECT_FALSE(fs.readText(dir / "outside/b.md"));
    EXPECT_FALSE(fs.writeText(dir / "outside/c.md", "c"));
    // Both ends of a rename are checked: the source is inside the scope here, and the target
    // outside is enough to refuse it.
    EXPECT_FALSE(fs.rename(dir / "inside/a.md", dir / "outside/a.md"));
    EXPECT_FALSE(fs.readDir(dir / "outside"));
    EXPECT_FALSE(fs.readText("relative/a.md"));
    // Looks at the disk itself, since a refused call must also have changed nothing.
    EXPECT_FALSE(stdfs::exists(dir / "outside/c.md"));
    EXPECT_TRUE(stdfs::exists(dir / "inside/a.md"));
}

TEST(DiskFileSystem, lists_stats_and_makes_folders) {
    TempFolder dir;
    DiskFileSystem fs;
    // Makes the missing parents "a" and "a/b" along the way.
    ASSERT_TRUE(fs.mkdir(dir / "a/b/c"));
    ASSERT_TRUE(fs.mkdir(dir / "a/b/c")) << "an existing folder is fine";
    put(dir / "a/note.md", "12345");
    FsResult<std::vector<DirEntry>> listed = fs.readDir(dir / "a");
    ASSERT_TRUE(listed);
    // The two entries are the folder "b" and note.md. The listing stays on one level, so "c" is
    // not in it.
    ASSERT_EQ(listed.value().size(), 2u);
    FsResult<FileStatus> status = fs.stat(dir / "a/note.md");
    ASSERT_TRUE(status);
    EXPECT_EQ(status.value().size, 5);
    EXPECT_GT(status.value().mtimeMs, 0);
    EXPECT_FALSE(status.value().isDirectory);
    EXPECT_TRUE(fs.exists(dir / "a/b").value());
    // A missing path is a successful answer of false, not an error.
    EXPECT_FALSE(fs.exists(dir / "nothing").value());
}

TEST(FolderWatcher, reports_changes_below_the_folder_including_new_folders) {
    TempFolder dir;
    put(dir / "a.md", "a");
    DiskFileSystem fs;
    Batches seen;
    auto watch = fs.watch(dir.path(), seen.callback());
    ASSERT_TRUE(watch);
    put(dir / "a.md", "changed");
    EXPECT_TRUE(seen.waitForPath(dir / "a.md"));
    // The file follows right after its folders, perhaps before the watcher has begun to watch
    // them. It must be reported even so.
    stdfs::create_directories(dir / "new/deeper");
    put(dir / "new/deeper/b.md", "b");
    EXPECT_TRUE(seen.waitForPath(dir / "new/deeper/b.md"));
    // By now b.md has been reported, so this write tests the watch on the new folder rather than
    // its first discovery.
    put(dir / "new/deeper/c.md", "c");
    EXPECT_TRUE(seen.waitForPath(dir / "new/deeper/c.md")) << "the new folder is watched too";
    watch.value()->stop();
    // The count is taken after stop(), so a batch delivered before that does not disturb the
    // comparison.
    const std::size_t before = seen.count();
    put(dir / "a.md", "after stop");
    // Silence can only be shown by waiting for a while, so this pause is needed although nothing
    // should happen in it.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(seen.count(), before) << "a stopped watch reports nothing";
}

TEST(FolderWatcher, rescan_reports_touched_new_and_removed_files_but_not_hidden_ones) {
    TempFolder dir;
    put(dir / "a.md", "same size");
    put(dir / "gone.md", "x");
    std::map<std::string, std::string> before = fileSignatures(dir.path());
    // A new modification time with the same size counts as a change.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
    // The access time is left alone with UTIME_OMIT, and the modification time is set to a fixed
    // past second. The size stays at 9 bytes, so time is the only sign of change.
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a.md").c_str(), times, 0), 0);
    put(dir / "new.md", "n");
    put(dir / ".hidden/secret.md", "h");
    stdfs::remove(dir / "gone.md");
    // Compares both ways: new.md is just in the later map, gone.md just in the earlier one, and
    // a.md is in both with different signatures.
    std::vector<std::string> changed = changedPaths(before, fileSignatures(dir.path()));
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, (std::vector<std::string>{dir / "a.md", dir / "gone.md", dir / "new.md"}));

    DiskFileSystem fs;
    // Both settings are made before watch(). The short interval of 50 ms keeps the waits below
    // brief.
    fs.setUseRescanWatcher(true);
    fs.setRescanIntervalMs(50);
    Batches seen;
    auto watch = fs.watch(dir.path(), seen.callback());
    ASSERT_TRUE(watch);
    put(dir / "later.md", "l");
    EXPECT_TRUE(seen.waitForPath(dir / "later.md"));
    // The running watcher sees a touch and a new folder's files. The hidden files come first, so
    // every rescan that reports what follows has seen them too.
    put(dir / ".hidden/later.md", "h");
    put(dir / "notes/.cache/x.md", "x");
    // The time must differ from the 1,000,000,000 seconds set earlier, or the touch would change
    // nothing.
    times[1] = {1'100'000'000, 0};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a.md").c_str(), times, 0), 0);
    EXPECT_TRUE(seen.waitForPath(dir / "a.md")) << "a new time with the same size is a change";
    put(dir / "new/deeper/b.md", "b");
    EXPECT_TRUE(seen.waitForPath(dir / "new/deeper/b.md"));
    // The test's own folder path holds no "/.", so a match can come only from a hidden name. This
    // covers .hidden at the top as well as .cache inside the visible folder "notes".
    for (const auto& batch : seen.all()) {
        for (const std::string& path : batch) {
            EXPECT_EQ(path.find("/."), std::string::npos) << path;
        }
    }
}

TEST(FolderWatcher, a_burst_of_writes_arrives_as_one_batch) {
    TempFolder dir;
    DiskFileSystem fs;
    Batches seen;
    auto watch = fs.watch(dir.path(), seen.callback());
    ASSERT_TRUE(watch);
    std::vector<std::string> burst;
    // Each round writes a new file and rewrites the first one, 200 writes over 100 paths. The
    // first path changes all through the burst, yet must be listed once.
    for (int file_idx = 0; file_idx < 100; ++file_idx) {
        burst.push_back(dir / ("burst-" + std::to_string(file_idx) + ".md"));
        put(burst.back(), "text " + std::to_string(file_idx));
        put(burst.front(), "rewritten " + std::to_string(file_idx));
    }
    ASSERT_TRUE(seen.waitForPath(burst.back()));
    // A later write comes as a batch of its own, after which no path of the burst can still be
    // on its way.
    put(dir / "after.md", "after");
    ASSERT_TRUE(seen.waitForPath(dir / "after.md"));
    const std::vector<std::vector<std::string>> batches = seen.all();
    // Exactly two batches are expected, one for the burst and one for after.md. The assertion also
    // protects the indexing below.
    ASSERT_EQ(batches.size(), 2u);
    std::vector<std::string> first = batches[0];
    // The names sort as text, with burst-10 before burst-2, so both lists are sorted before they
    // are compared.
    std::sort(first.begin(), first.end());
    std::vector<std::string> expected = burst;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(first, expected) << "each path once, all in the one batch";
    EXPECT_EQ(batches[1], (std::vector<std::string>{dir / "after.md"}));
}
