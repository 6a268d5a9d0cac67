/*
 * Plays a second program that changes a vault's notes at random while something else has it open.
 * Each step pauses, lists the notes and then edits, creates, renames or deletes one. New text goes
 * through a scratch file and an atomic rename, whose flags decide whether it swaps with the
 * present file or refuses a taken name. The log follows each success, so its tokens can later be
 * compared with what the vault holds. One counter supplies the numbers for tokens and file names
 * alike.
 */
#include "tests/integration/outside_editor.hpp"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tamble::integration {

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty, just like a file without text; edit() tells the two
// apart.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeWhole(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing before the test brings a failed write, such as on a full disk, into the stream's
    // state.
    return static_cast<bool>(out.flush());
}

class Editor {
  public:
    explicit Editor(const OutsideEditing& editing)
        : editing_(editing), random_(editing.seed), log_(editing.logPath, std::ios::app) {}

    void run() {
        for (int step = 0; step < editing_.steps; ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pick(0, editing_.maxPauseMs)));
            // Of the 100 equally likely rolls, 50 edit, 18 create, 17 rename and 15 delete.
            const int roll = pick(0, 99);
            if (roll < 50) {
                edit();
            } else if (roll < 68) {
                create();
            } else if (roll < 85) {
                renameOne();
            } else {
                deleteOne();
            }
        }
    }

  private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    std::string token() { return "w-o-" + std::to_string(++counter_); }

    void logged(char kind, const std::string& token) {
        log_ << kind << ' ' << token << '\n';
        // Flushed line by line, so the log is up to date even if the process ends abruptly.
        log_.flush();
    }

    // The note files of the vault's top and of its folders one level down (not their own notes).
    std::vector<std::string> noteFiles(bool withFolderNotes) const {
        std::vector<std::string> files;
        std::error_code error;
        for (const auto& item : fs::directory_iterator(editing_.root, error)) {
            const std::string name = item.path().filename().string();
            if (name.starts_with('.')) {
                continue;
            }
            if (item.is_regular_file(error) && name.ends_with(".md")) {
                files.push_back(item.path().string());
            } else if (item.is_directory(error)) {
                for (const auto& inner : fs::directory_iterator(item.path(), error)) {
                    const std::string innerName = inner.path().filename().string();
                    // For a folder "Work", the note "Work/Work.md" is its own. Edits may choose
                    // it, while renames and deletions leave it out.
                    const bool own = innerName == name + ".md";
                    if (inner.is_regular_file(error) && innerName.ends_with(".md") &&
                        !innerName.starts_with('.') && (withFolderNotes || !own)) {
                        files.push_back(inner.path().string());
                    }
                }
            }
        }
        // Directory order is unspecified; sorting ties a random index to the same file whenever
        // the listing is the same.
        std::sort(files.begin(), files.end());
        return files;
    }

    std::string scratchPath(const std::string& near) const {
        // The scratch file sits beside its target because a rename cannot cross file systems. Its
        // leading dot keeps it out of noteFiles, and the process id keeps two running editors
        // apart.
        return fs::path(near).parent_path().string() + "/.outside-" + std::to_string(::getpid()) + ".tmp";
    }

    // Swaps `text` in for the file only while it still holds `expected`: when another program
    // wrote it meanwhile, its text is swapped back in and nothing of it is lost.
    bool replaceIfUnchanged(const std::string& path, const std::string& expected, const std::string& text) {
        const std::string scratch = scratchPath(path);
        // After the exchange the scratch file holds what the path held at that instant, so the
        // comparison below looks at the very text that was displaced. The exchange fails if the
        // path no longer exists, which keeps a deleted note from coming back.
        if (!moveIn(scratch, path, text, RENAME_EXCHANGE)) {
            return false;
        }
        if (readWhole(scratch) == expected) {
            ::unlink(scratch.c_str());
            return true;
        }
        ::renameat2(AT_FDCWD, scratch.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
        // Swapping back should return our own text to the scratch file. Anything else was written
        // between the two exchanges and exists nowhere but here, so deleting it would lose it.
        if (readWhole(scratch) != text) {
            // A third text arrived in between: it is kept beside the others in the trash.
            fs::create_directories(editing_.root + "/.trash");
            ::rename(scratch.c_str(),
                     (editing_.root + "/.trash/outside-kept-" + std::to_string(++counter_) + ".md").c_str());
        } else {
            ::unlink(scratch.c_str());
        }
        return false;
    }

    // Writes the text into the scratch file and renames it onto the path with the flags given.
    static bool moveIn(const std::string& scratch, const std::string& path, const std::string& text,
                       unsigned flags) {
        if (!writeWhole(scratch, text)) {
            return false;
        }
        // With RENAME_NOREPLACE the kernel checks and renames in one step, leaving no gap in which
        // another program could take the name.
        if (::renameat2(AT_FDCWD, scratch.c_str(), AT_FDCWD, path.c_str(), flags) != 0) {
            ::unlink(scratch.c_str());
            return false;
        }
        return true;
    }

    // Writes a new file under a name nobody holds.
    bool createAt(const std::string& path, const std::string& text) {
        return moveIn(scratchPath(path), path, text, RENAME_NOREPLACE);
    }

    static std::vector<std::string> ownTokens(const std::string& text) {
        static const std::regex own("w-o-[0-9]+");
        std::vector<std::string> found;
        for (auto match = std::sregex_iterator(text.begin(), text.end(), own);
             match != std::sregex_iterator(); ++match) {
            found.push_back(match->str());
        }
        return found;
    }

    // Its own paragraph replaced, or put first under the frontmatter.
    static std::string withToken(const std::string& text, const std::string& token, std::string* replaced) {
        static const std::regex line("(^|\n)(w-o-[0-9]+)\n");
        std::smatch match;
        // Only a token alone on its line counts, and only the first is replaced: with "w-o-9",
        // "a\nw-o-3\nb" becomes "a\nw-o-9\nb" and "w-o-3" is reported. Without a match, replaced
        // stays as the caller passed it.
        if (std::regex_search(text, match, line)) {
            *replaced = match[2].str();
            const std::size_t at = static_cast<std::size_t>(match.position(2));
            return text.substr(0, at) + token + text.substr(at + match[2].length());
        }
        std::size_t bodyStart = 0;
        if (text.starts_with("---\n")) {
            // The search starts at the newline ending the opening line, so empty frontmatter,
            // "---\n---\n", is found too: close is 3 and the body starts at 8.
            const std::size_t close = text.find("\n---\n", 3);
            // Frontmatter that is never closed has no body to start, so the token goes to the end.
            if (close == std::string::npos) {
                return text + "\n" + token + "\n";
            }
            bodyStart = close + 5;
            return text.substr(0, bodyStart) + "\n" + token + "\n" + text.substr(bodyStart);
        }
        return token + "\n\n" + text;
    }

    void edit() {
        const std::vector<std::string> files = noteFiles(true);
        if (files.empty()) {
            return;
        }
        const std::string path = files[static_cast<std::size_t>(pick(0, static_cast<int>(files.size()) - 1))];
        const std::string before = readWhole(path);
        // The note may have vanished since the listing; an existing empty note is still edited.
        if (before.empty() && !fs::exists(path)) {
            return;
        }
        const std::string fresh = token();
        std::string replaced;
        const std::string after = withToken(before, fresh, &replaced);
        // A failed swap logs nothing; its token number is simply skipped.
        if (replaceIfUnchanged(path, before, after)) {
            logged('w', fresh);
            if (!replaced.empty()) {
                logged('x', replaced);
            }
        }
    }

    void create() {
        const std::string fresh = token();
        const bool inFolder = pick(0, 9) == 0;
        const std::string folder = inFolder ? editing_.root + "/Outside" : editing_.root;
        if (inFolder) {
            fs::create_directories(folder);
        }
        // The counter still holds the token's number, so "o-7.md" contains "w-o-7".
        if (createAt(folder + "/o-" + std::to_string(counter_) + ".md", fresh + "\n")) {
            logged('w', fresh);
        }
    }

    void renameOne() {
        const std::vector<std::string> files = noteFiles(false);
        if (files.empty()) {
            return;
        }
        const std::string path = files[static_cast<std::size_t>(pick(0, static_cast<int>(files.size()) - 1))];
        // A rename keeps the text and its tokens, so nothing is logged, and a failed one needs no
        // handling.
        const std::string target =
            fs::path(path).parent_path().string() + "/o-renamed-" + std::to_string(++counter_) + ".md";
        ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    }

    void deleteOne() {
        const std::vector<std::string> files = noteFiles(false);
        // Keeps the vault from running empty: with three or fewer candidates the step does
        // nothing.
        if (files.size() < 4) {
            return;
        }
        const std::string path = files[static_cast<std::size_t>(pick(0, static_cast<int>(files.size()) - 1))];
        // What it deletes of its own is taken out on purpose; the engine keeps the rest.
        const std::vector<std::string> gone = ownTokens(readWhole(path));
        // The tokens were read beforehand because the text is out of reach after the unlink; they
        // count as removed only if it succeeds.
        if (::unlink(path.c_str()) == 0) {
            for (const std::string& token : gone) {
                logged('x', token);
            }
        }
    }

    // Held by reference, so the settings must outlive the editor.
    const OutsideEditing& editing_;
    std::mt19937_64 random_;
    std::ofstream log_;
    int counter_ = 0;
};

} // namespace

void runOutsideEditor(const OutsideEditing& editing) {
    // Runs on the calling thread and returns after the last step.
    Editor(editing).run();
}

} // namespace tamble::integration
