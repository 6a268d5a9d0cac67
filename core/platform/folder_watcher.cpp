/*
 * Reports changes below a folder in two ways, each on a thread of its own that sleeps in poll()
 * and can be woken to stop. The inotify way registers the whole tree on the caller's thread, then
 * starts its thread, which gathers events into a batch and hands it over once things are quiet.
 * The rescan way takes file signatures at creation and compares a new set with the last one after
 * each interval. Callbacks run on the watcher's thread, so a callback must not stop its own watch:
 * the stop would join the thread it runs on.
 */
#include "core/platform/folder_watcher.hpp"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <unordered_map>

namespace tamble::platform {

namespace {

// IN_ONLYDIR makes the call fail with ENOTDIR when a folder has been replaced by a file since it
// was listed.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::string childPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Wakes a watcher thread that waits in poll(), so it can stop promptly.
class Wakeup {
  public:
    // The counter stays readable until it is drained, so a signal sent just before the thread
    // enters poll() is not lost. Being non-blocking, a drain with nothing signalled returns at
    // once.
    Wakeup() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Wakeup() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int fd() const { return fd_; }
    void signal() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t put = ::write(fd_, &one, sizeof one);
    }
    void drain() const {
        std::uint64_t value = 0;
        [[maybe_unused]] ssize_t got = ::read(fd_, &value, sizeof value);
    }

  private:
    int fd_;
};

// A watch that runs on a thread of its own until stopped; stopping wakes and joins it.
class ThreadedWatch : public WatchHandle {
  public:
    void stop() override {
        // Only the first call wakes and joins; later ones, such as the destructor's after an
        // explicit stop, return here. The flag is set before the signal so that the woken thread
        // finds it set.
        if (stopping_.exchange(true)) {
            return;
        }
        wakeup_.signal();
        // There is no thread to join when adding the tree failed before the start.
        if (thread_.joinable()) {
            thread_.join();
        }
    }

  protected:
    Wakeup wakeup_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

class InotifyWatch : public ThreadedWatch {
  public:
    InotifyWatch(int fd, ChangeCallback onChange) : fd_(fd), onChange_(std::move(onChange)) {}
    ~InotifyWatch() override {
        // Must come before the close, as the thread polls and reads this descriptor. It also
        // belongs in this destructor rather than the base's, since the thread uses members that
        // are gone by the time the base is destroyed.
        stop();
        ::close(fd_);
    }

    // Adds watches on the folder and every folder below it; false when the system refuses one.
    bool addTree(const std::string& folder, std::vector<std::string>* found) {
        // The watch goes on before the folder is listed: an entry made in between is then listed,
        // or sends an event, or both, and the batch drops duplicates.
        const int wd = ::inotify_add_watch(fd_, folder.c_str(), kWatchMask);
        if (wd < 0) {
            return errno == ENOENT || errno == ENOTDIR || errno == EACCES; // gone or unreadable: skip
        }
        // The system answers the same descriptor for a folder it already watches, so adding a
        // folder again after a move inside the tree replaces its old path here.
        folders_[wd] = folder;
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) {
            return true;
        }
        bool ok = true;
        while (dirent* item = ::readdir(dir)) {
            const std::string name = item->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            const std::string path = childPath(folder, name);
            // Null at the start, when what the folder already holds is no change.
            if (found != nullptr) {
                found->push_back(path);
            }
            struct stat info {};
            // lstat does not follow links, so a linked folder is not entered and a link back up
            // the tree can't cause endless recursion.
            if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && !addTree(path, found)) {
                ok = false;
                break;
            }
        }
        ::closedir(dir);
        return ok;
    }

    // Call only after the tree has been added: `folders_` has no lock and belongs to the new
    // thread from here on.
    void start() {
        thread_ = std::thread([this] { run(); });
    }

  private:
    void run() {
        std::set<std::string> batch;
        std::vector<std::string> order;
        // The set drops repeats while the vector keeps the order in which paths were first seen.
        auto note = [&](const std::string& path) {
            if (batch.insert(path).second) {
                order.push_back(path);
            }
        };
        alignas(inotify_event) char buffer[16384];
        while (!stopping_) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeup_.fd(), POLLIN, 0}};
            // With nothing gathered it waits without limit. Otherwise each new event restarts the
            // wait: events at 0, 200 and 400 ms are reported at about 700 ms.
            const int timeout = order.empty() ? -1 : kWatchDebounceMs;
            const int ready = ::poll(fds, 2, timeout);
            // Checked before the report, so a batch still gathering when the watch stops is
            // dropped.
            if (stopping_) {
                break;
            }
            if (ready == 0) {
                // Quiet for the debounce time: report the batch.
                onChange_(order);
                batch.clear();
                order.clear();
                continue;
            }
            if (ready < 0 || !(fds[0].revents & POLLIN)) {
                continue;
            }
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            // Events vary in length, as the name follows the fixed part. The offset moves on
            // before any `continue`, and a failed read skips the loop.
            for (ssize_t offset = 0; got > 0 && offset < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                auto folder = folders_.find(event->wd);
                if (folder == folders_.end()) {
                    continue;
                }
                // The system has removed this watch, for instance because the folder was deleted;
                // the descriptor no longer stands for a path.
                if (event->mask & IN_IGNORED) {
                    folders_.erase(folder);
                    continue;
                }
                // An event without a name concerns the watched folder itself.
                const std::string path =
                    event->len > 0 ? childPath(folder->second, event->name) : folder->second;
                note(path);
                if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && (event->mask & IN_ISDIR)) {
                    // A folder made or moved in: watch it, and report what it already holds,
                    // since files written before the watch was added sent no events.
                    std::vector<std::string> inside;
                    // This may insert into `folders_` and invalidate the iterator `folder`, which
                    // is why `path` was built as a copy first.
                    addTree(path, &inside);
                    for (const std::string& item : inside) {
                        note(item);
                    }
                }
            }
        }
    }

    int fd_;
    ChangeCallback onChange_;
    std::unordered_map<int, std::string> folders_;
};

void collectSignatures(const std::string& folder, std::map<std::string, std::string>& out) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        // Also skips "." and "..", which would otherwise recurse without end.
        if (name.empty() || name.front() == '.') {
            continue;
        }
        const std::string path = childPath(folder, name);
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            collectSignatures(path, out);
        } else if (S_ISREG(info.st_mode)) {
            // 12 s and 345678901 ns give 12345, so a file of 10 bytes is signed "12345:10". Its
            // contents are not read.
            const std::int64_t mtimeMs =
                static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
            out[path] = std::to_string(mtimeMs) + ":" + std::to_string(info.st_size);
        }
    }
    ::closedir(dir);
}

class RescanWatch : public ThreadedWatch {
  public:
    RescanWatch(std::string folder, ChangeCallback onChange, int intervalMs)
        : folder_(std::move(folder)), onChange_(std::move(onChange)), intervalMs_(intervalMs),
          signatures_(fileSignatures(folder_)) {
        // Started last, when the first signatures are in place; changes are counted from that
        // state.
        thread_ = std::thread([this] { run(); });
    }
    ~RescanWatch() override { stop(); }

  private:
    void run() {
        while (!stopping_) {
            // Serves as a sleep of one interval that a stop can cut short.
            pollfd fds[1] = {{wakeup_.fd(), POLLIN, 0}};
            ::poll(fds, 1, intervalMs_);
            wakeup_.drain();
            if (stopping_) {
                break;
            }
            std::map<std::string, std::string> now = fileSignatures(folder_);
            std::vector<std::string> changed = changedPaths(signatures_, now);
            // Replaced only after the comparison, so the next round reports just what is newer
            // than this one.
            signatures_ = std::move(now);
            if (!changed.empty()) {
                onChange_(changed);
            }
        }
    }

    std::string folder_;
    ChangeCallback onChange_;
    int intervalMs_;
    std::map<std::string, std::string> signatures_;
};

} // namespace

std::map<std::string, std::string> fileSignatures(const std::string& folder) {
    std::map<std::string, std::string> out;
    collectSignatures(folder, out);
    return out;
}

// Before {a:1, b:1} and after {b:2, c:1} give b, c, a: each of the two groups is in path order
// because the maps are sorted.
std::vector<std::string> changedPaths(const std::map<std::string, std::string>& before,
                                      const std::map<std::string, std::string>& after) {
    std::vector<std::string> changed;
    for (const auto& [path, signature] : after) {
        auto old = before.find(path);
        if (old == before.end() || old->second != signature) {
            changed.push_back(path);
        }
    }
    for (const auto& [path, signature] : before) {
        if (after.find(path) == after.end()) {
            changed.push_back(path);
        }
    }
    return changed;
}

std::unique_ptr<WatchHandle> startInotifyWatch(const std::string& folder, ChangeCallback onChange) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    auto watch = std::make_unique<InotifyWatch>(fd, std::move(onChange));
    // The watch owns the descriptor by now, so dropping it here closes it along with the watches
    // already added.
    if (!watch->addTree(folder, nullptr)) {
        return nullptr;
    }
    watch->start();
    return watch;
}

// The first scan runs on the caller's thread, so this returns only after the whole tree has been
// read.
std::unique_ptr<WatchHandle> startRescanWatch(const std::string& folder, ChangeCallback onChange,
                                              int intervalMs) {
    return std::make_unique<RescanWatch>(folder, std::move(onChange), intervalMs);
}

} // namespace tamble::platform
