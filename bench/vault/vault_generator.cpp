/*
 * Builds a folder of Markdown notes for benchmarks and records what a reader should find in it.
 * generateVault refuses a root that already holds something, then hands over to one Generator,
 * which plans folders, calendar files and notes before it writes any of them. Planning comes first
 * because note text links to notes that may be written later. Writing then fills in the remaining
 * expectations, such as tags, property keys and entries, and the finished records are copied into
 * the GeneratedVault. Both stages draw from one random stream, so adding, removing or moving a
 * draw changes what comes after it.
 */
#include "bench/vault/vault_generator.hpp"

#include "bench/vault/vault_vocabulary.hpp"

#include "core/markdown/note_generator.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

namespace tamble::bench {

namespace {

namespace stdfs = std::filesystem;
using format::markdown::testing::NoteGenerator;
using namespace vocabulary;

class Random {
  public:
    // The multiplier is odd, so different seeds always give different starting states, and the
    // added 7 keeps seed 0 from starting at zero.
    explicit Random(std::uint64_t seed) : state_(seed * 0xD1B54A32D192ED03ull + 7) {}

    // The state moves on by a fixed step and the shifts and multiplications scramble a copy of it,
    // so the scrambled value never feeds back into the state.
    std::uint64_t next() {
        // splitmix64, as the note generator uses: the same sequence on every platform.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A bound of 0 gives 0 without drawing, so the stream stands still in that case; any other
    // bound uses up one number.
    std::size_t below(std::size_t bound) { return bound == 0 ? 0 : static_cast<std::size_t>(next() % bound); }
    /// True `percent` times in a hundred; fractions of a percent are given in tenths.
    bool chance(double percent) { return static_cast<double>(below(100'000)) < percent * 1000.0; }
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the result
    // is at least 0 and always below 1.
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
    // The list must not be empty: below(0) returns 0, and items[0] would then be out of range.
    template <class Items> const auto& pick(const Items& items) { return items[below(items.size())]; }

    /// A version-4 UUID in canonical lower-case form.
    std::string uuid() {
        std::array<std::uint8_t, 16> bytes{};
        // Two draws fill the sixteen bytes, low byte first by shifting, so the text does not
        // depend on the machine's byte order.
        const std::uint64_t high = next();
        const std::uint64_t low = next();
        for (std::size_t byte_idx = 0; byte_idx < 8; ++byte_idx) {
            bytes[byte_idx] = static_cast<std::uint8_t>(high >> (8 * byte_idx));
            bytes[8 + byte_idx] = static_cast<std::uint8_t>(low >> (8 * byte_idx));
        }
        // The high half of byte 6 becomes 4, the version, and the top two bits of byte 8 become
        // binary 10, the variant. A drawn 0xE7 in byte 6 turns into 0x47.
        bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
        bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
        static constexpr char kHex[] = "0123456789abcdef";
        std::string out;
        for (std::size_t byte_idx = 0; byte_idx < 16; ++byte_idx) {
            // Hyphens before bytes 4, 6, 8 and 10 give the usual groups of 8, 4, 4, 4 and 12
            // digits.
            if (byte_idx == 4 || byte_idx == 6 || byte_idx == 8 || byte_idx == 10)
                out += '-';
            out += kHex[bytes[byte_idx] >> 4];
            out += kHex[bytes[byte_idx] & 0x0F];
        }
        return out;
    }

  private:
    std::uint64_t state_;
};

// A planned folder. Regular notes are later dropped into these at random, and stems grows as they
// claim their names.
struct Folder {
    std::string relPath;
    std::string name;
    // Number of folders in relPath, counting this one, which is also how many "../" a note inside
    // needs to reach the root. addFolder sets it to 1 for a top folder.
    std::size_t depth = 0;
    bool hasNote = true;
    std::set<std::string> stems; // lower-cased, to keep names unique in the folder
};

// The kind steers the text. FolderNote gets no entries, Period always gets some and carries no id,
// and Regular is the one kind that may hold a recurrence or have its id copied.
enum class NoteKind { Regular, FolderNote, Period, Filed };

/// A note laid out before any text is written, so bodies can link to notes made later.
struct PlannedNote {
    // Path, title and id are settled during layout; tags, property keys and entries are added
    // while the text is written, so this is complete only after noteText has run.
    ExpectedNote expected;
    NoteKind kind = NoteKind::Regular;
    // Folders between the vault's root and the file; assetBlock turns it into that many "../"
    // steps.
    std::size_t depth = 0;
    /// The day a period day file or a filed note belongs to.
    std::string day;
    bool withFrontmatter = true;
    // Makes frontmatter() write YAML that cannot be parsed. Layout leaves expected.id unset for
    // such a note.
    bool brokenYaml = false;
    // Index in notes_ of the note whose id this one repeats; empty for a note that is not a copy.
    std::optional<std::size_t> copyOf;
};

// The cast to unsigned char matters because tolower is undefined for negative values, which bytes
// of UTF-8 text can be where char is signed.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// Changes the first byte only, and leaves an empty string alone rather than reading out[0].
std::string capitalised(std::string_view text) {
    std::string out(text);
    if (!out.empty())
        out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// Pads a single digit with a zero, so 7 becomes "07"; longer numbers pass through unchanged.
std::string twoDigits(std::size_t value) {
    const std::string digits = std::to_string(value);
    return digits.size() < 2 ? "0" + digits : digits;
}

// The days add up to 365, which is why callers of dateOf draw below 365.
constexpr std::array<int, 12> kMonthDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

/// The date `dayOfYear` days after the first of January (2024 to 2026, never a leap day).
std::string dateOf(int year, std::size_t dayOfYear) {
    // Takes whole months off until the rest fits. For day 59, January leaves 28 and February
    // leaves 0, so the result is March 1; day 364 is December 31. A value of 365 or more would
    // wrap round to January of the same year.
    std::size_t month = 0;
    while (dayOfYear >= static_cast<std::size_t>(kMonthDays[month])) {
        dayOfYear -= static_cast<std::size_t>(kMonthDays[month]);
        month = (month + 1) % 12;
    }
    return std::to_string(year) + "-" + twoDigits(month + 1) + "-" + twoDigits(dayOfYear + 1);
}

// Escapes just the quote and the backslash, so the text must hold no line breaks or other control
// characters. Titles such as "Q2: plan" need the quotes, because a colon and a space would
// otherwise start a YAML mapping.
std::string yamlQuoted(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '"' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out + "\"";
}

// Holds the plan and the results as members that the layout and writing steps share. An instance
// is good for one run, since run() moves vault_ out at the end.
class Generator {
  public:
    Generator(std::string root, const VaultShape& shape)
        : root_(std::move(root)), shape_(shape), random_(shape.seed) {}

    std::optional<GeneratedVault> run(std::string& error) {
        // The order is fixed: layOutNotes needs the folders to put notes in, and it counts the
        // calendar files already planned to know how many regular notes are left to make.
        layOutFolders();
        layOutCalendar();
        layOutNotes();
        for (const PropertyDecl& decl : propertyDecls())
            vault_.propertyNames.emplace_back(decl.name);
        // The first step that fails ends the chain, and error_ holds its message. Files written up
        // to then stay on disk.
        if (!writeMetadata() || !writeAssets() || !writeNotes() || !writeLeftovers()) {
            error = error_;
            return std::nullopt;
        }
        // Counts the planned folders alone; the calendar, asset, trash and settings folders are
        // not in folders_.
        vault_.folderCount = folders_.size();
        // The records are copied only now because writeNotes was still adding tags, keys and
        // entries to them.
        for (const PlannedNote& note : notes_)
            vault_.notes.push_back(note.expected);
        return std::move(vault_);
    }

  private:
    // --- Layout --------------------------------------------------------------------------------

    void layOutFolders() {
        // One top folder for every 500 notes, but at least three: 1000 notes ask for 2 and get 3,
        // while 2500 get 5. The lower limit means folders_ is never empty, which the random choice
        // of a folder and writeLeftovers rely on.
        const std::size_t topCount = std::clamp<std::size_t>(shape_.noteCount / 500, 3, kTopFolders.size());
        // Below 1000 notes a top folder gets at most two subfolders and nothing deeper; from there
        // on it gets up to five, each with up to two of its own.
        const bool small = shape_.noteCount < 1000;
        std::vector<std::string_view> tops(kTopFolders.begin(), kTopFolders.end());
        for (std::size_t top_idx = 0; top_idx < topCount; ++top_idx) {
            const std::size_t top = addFolder("", std::string(tops[top_idx]), 0);
            const std::size_t subCount = random_.below(small ? 3 : 6);
            std::set<std::string_view> used;
            for (std::size_t sub_idx = 0; sub_idx < subCount; ++sub_idx) {
                const std::string_view name = random_.pick(kSubFolders);
                // A name drawn twice under one parent is skipped, not drawn again, so the real
                // count can be lower than subCount.
                if (!used.insert(name).second)
                    continue;
                const std::size_t sub = addFolder(folders_[top].relPath, std::string(name), 1);
                const std::size_t deeperCount = small ? 0 : random_.below(3);
                std::set<std::string_view> usedDeeper;
                for (std::size_t deeper_idx = 0; deeper_idx < deeperCount; ++deeper_idx) {
                    const std::string_view deeper = random_.pick(kSubFolders);
                    // A subfolder never holds a folder of its own name, nor two of the same name.
                    if (deeper != name && usedDeeper.insert(deeper).second)
                        addFolder(folders_[sub].relPath, std::string(deeper), 2);
                }
            }
        }
        // A few folders lack their own note; the first scan writes one holding only an id.
        for (std::size_t folder_idx = 1; folder_idx < folders_.size(); folder_idx += 23) {
            // Hits indexes 1, 24, 47 and so on. With at least three folders there is always one
            // without a note, and folder 0 always has its own.
            folders_[folder_idx].hasNote = false;
            ++vault_.idsToWrite;
        }
    }

    std::size_t addFolder(const std::string& parent, std::string name, std::size_t depth) {
        Folder folder;
        folder.relPath = parent.empty() ? name : parent + "/" + name;
        folder.name = name;
        // The argument counts the folders above this one; the stored value counts this one as
        // well.
        folder.depth = depth + 1;
        // The folder's own note takes the folder's name; no other note there may.
        folder.stems.insert(lowerAscii(name));
        // Callers pass a parent path that lives inside folders_, and push_back may move the
        // elements, so parent must not be read after this.
        folders_.push_back(std::move(folder));
        // An index stays good as the vector grows, where a reference would not.
        return folders_.size() - 1;
    }

    void layOutCalendar() {
        // About three notes in a hundred belong to the calendar. For 1000 notes the total is 30:
        // one year file, 3 months, 2 weeks, 23 days and 1 filed note. The minimum of 6 still
        // leaves 4 days, so the subtraction for dayCount cannot go below zero and dayNames is
        // never empty.
        const std::size_t total = std::max<std::size_t>(6, shape_.noteCount * 3 / 100);
        const std::size_t filedCount = std::max<std::size_t>(1, total / 20);
        const std::size_t monthCount = std::min<std::size_t>(12, total / 10);
        const std::size_t weekCount = std::min<std::size_t>(20, total / 12);
        const std::size_t dayCount = total - 1 - filedCount - monthCount - weekCount;
        addPeriod("Calendar/2026.md", "2026", "");
        for (std::size_t month_idx = 1; month_idx <= monthCount; ++month_idx) {
            const std::string stem = "2026-" + twoDigits(month_idx);
            addPeriod("Calendar/2026/" + stem + ".md", stem, "");
        }
        for (std::size_t week_idx = 1; week_idx <= weekCount; ++week_idx) {
            // Takes every second week, so 20 weeks run from W02 to W40.
            const std::string stem = "2026-W" + twoDigits(week_idx * 2);
            addPeriod("Calendar/2026/" + stem + ".md", stem, "");
        }
        // Distinct days spread over the year, in order.
        std::set<std::size_t> days;
        // The set drops repeated days, so the loop runs until enough different ones are found. The
        // cap at 365 is needed for it to end, as no more than 365 different values can be drawn.
        while (days.size() < std::min<std::size_t>(dayCount, 365))
            days.insert(random_.below(365));
        std::vector<std::string> dayNames;
        for (std::size_t day : days) {
            const std::string date = dateOf(2026, day);
            dayNames.push_back(date);
            // The month part of the date names the folder: 2026-03-14 goes to
            // Calendar/2026/03/2026-03-14.md.
            addPeriod("Calendar/2026/" + date.substr(5, 2) + "/" + date + ".md", date, date);
        }
        for (std::size_t filed_idx = 0; filed_idx < filedCount; ++filed_idx) {
            // The day is picked from those just planned, so a filed note always belongs to a day
            // that has its own file.
            const std::string& day = dayNames[random_.below(dayNames.size())];
            PlannedNote note;
            note.kind = NoteKind::Filed;
            note.day = day;
            // The running number keeps titles apart when the same person and day come up twice.
            note.expected.title =
                "Lunch with " + std::string(random_.pick(kPeople)) + " " + std::to_string(filed_idx + 1);
            note.expected.relPath =
                "Calendar/2026/" + day.substr(5, 2) + "/" + day + "/" + note.expected.title + ".md";
            // Calendar, year, month and day make four folders above the file.
            note.depth = 4;
            note.expected.id = random_.uuid();
            notes_.push_back(std::move(note));
        }
    }

    void addPeriod(std::string relPath, std::string stem, std::string day) {
        PlannedNote note;
        note.kind = NoteKind::Period;
        note.expected.relPath = std::move(relPath);
        note.expected.title = std::move(stem);
        note.day = std::move(day);
        // Counts the slashes in the stored path, because relPath itself has been moved from by
        // now. The year file gives 1, months and weeks give 2, and days give 3.
        note.depth = static_cast<std::size_t>(
            std::count(note.expected.relPath.begin(), note.expected.relPath.end(), '/'));
        // Period files carry neither id nor title; some carry other keys.
        note.withFrontmatter = random_.chance(20);
        notes_.push_back(std::move(note));
    }

    void layOutNotes() {
        for (const Folder& folder : folders_) {
            if (!folder.hasNote)
                continue;
            PlannedNote note;
            note.kind = NoteKind::FolderNote;
            // The folder's note sits inside it under the same name, as in Work/Work.md.
            note.expected.relPath = folder.relPath + "/" + folder.name + ".md";
            note.expected.title = folder.name;
            note.depth = folder.depth;
            note.expected.id = random_.uuid();
            notes_.push_back(std::move(note));
        }
        // Regular notes make up what is still missing from noteCount. If the calendar and folder
        // notes already reach it, there are none, and the vault may hold more notes than asked
        // for.
        const std::size_t regularCount =
            shape_.noteCount > notes_.size() ? shape_.noteCount - notes_.size() : 0;
        // Places the odd cases at even intervals rather than by chance. With 1000 notes the step
        // is 200, so regular notes 100, 300, 500 and so on are broken; copies come every 333, at
        // 332 and 665.
        const std::size_t brokenEvery = std::max<std::size_t>(50, shape_.noteCount / 5);
        const std::size_t copyEvery = std::max<std::size_t>(40, shape_.noteCount / 3);
        for (std::size_t note_idx = 0; note_idx < regularCount; ++note_idx) {
            PlannedNote note;
            std::string folderPath;
            // Points at the set of names for the place the note lands in: the root for 12 notes in
            // a hundred, otherwise the chosen folder. The pointer holds because folders_ does not
            // grow here.
            std::set<std::string>* stems = &rootStems_;
            if (!random_.chance(12)) {
                Folder& folder = folders_[random_.below(folders_.size())];
                folderPath = folder.relPath;
                stems = &folder.stems;
                note.depth = folder.depth;
            }
            std::string title = makeTitle();
            std::string stem = title;
            if (random_.chance(4)) {
                // A title a file name cannot hold: the file takes a cleaned name, `title` keeps it.
                title = "Q" + std::to_string(1 + random_.below(4)) + ": " + lowerAscii(title) + " / draft?";
                // "Q3: old plan / draft?" becomes the file name "Q3- old plan - draft-". As title
                // and stem now differ, frontmatter() writes a title key.
                stem = title;
                std::replace(stem.begin(), stem.end(), ':', '-');
                std::replace(stem.begin(), stem.end(), '/', '-');
                std::replace(stem.begin(), stem.end(), '?', '-');
            }
            const std::string baseTitle = title;
            const std::string baseStem = stem;
            // Adds 2, 3 and so on to the original name until it is new in its folder: "Plan",
            // "Plan 2", "Plan 3". Names are compared in lower case, so two notes cannot fall on
            // one file where the file system ignores case. Title and stem take the same number to
            // stay in step.
            for (std::size_t suffix = 2; !stems->insert(lowerAscii(stem)).second; ++suffix) {
                title = baseTitle + " " + std::to_string(suffix);
                stem = baseStem + " " + std::to_string(suffix);
            }
            note.expected.relPath = (folderPath.empty() ? "" : folderPath + "/") + stem + ".md";
            if (note_idx % brokenEvery == brokenEvery / 2) {
                note.brokenYaml = true;
                note.expected.validFrontmatter = false;
            } else if (note_idx % copyEvery == copyEvery - 1 && !notes_.empty()) {
                // A file copied in another program: it carries another note's id.
                for (std::size_t earlier = notes_.size(); earlier-- > 0;) {
                    // Searches back from the newest note for a regular one with an id, which may
                    // itself be a copy. If there is none, copyOf stays empty and the note goes
                    // through the ordinary choice below.
                    if (notes_[earlier].kind == NoteKind::Regular && notes_[earlier].expected.id) {
                        note.copyOf = earlier;
                        note.expected.id = notes_[earlier].expected.id;
                        // The record keeps the repeated id, as that is what the file says, and the
                        // copy is counted among the ids still to be written.
                        ++vault_.idsToWrite;
                        break;
                    }
                }
            }
            if (!note.brokenYaml && !note.copyOf) {
                // Five notes in a hundred have no frontmatter, and six in a hundred of the rest
                // have frontmatter without an id. Both kinds count towards idsToWrite, leaving
                // about 89 in a hundred with an id.
                note.withFrontmatter = !random_.chance(5);
                if (note.withFrontmatter && !random_.chance(6))
                    note.expected.id = random_.uuid();
                else
                    ++vault_.idsToWrite;
            }
            // Without readable frontmatter the title is the file's stem.
            note.expected.title = note.withFrontmatter && !note.brokenYaml ? title : stem;
            notes_.push_back(std::move(note));
        }
    }

    // Picks among five patterns weighted 4, 2, 2, 1 and 1 in ten. Titles do repeat, and
    // layOutNotes sorts that out with its numbers.
    std::string makeTitle() {
        const std::size_t form = random_.below(10);
        if (form < 4)
            return capitalised(random_.pick(kQualifiers)) + " " + lowerAscii(random_.pick(kNouns));
        if (form < 6)
            return std::string(random_.pick(kNouns)) + " " + std::to_string(1 + random_.below(60));
        if (form < 8)
            return "Meeting with " + std::string(random_.pick(kPeople));
        if (form < 9) {
            static constexpr std::array<std::string_view, 12> kMonths{
                "January", "February", "March",     "April",   "May",      "June",
                "July",    "August",   "September", "October", "November", "December"};
            return std::string(random_.pick(kMonths)) + " " + std::to_string(2024 + random_.below(3)) +
                   " review";
        }
        return std::string(random_.pick(kNouns)) + " — " + std::string(random_.pick(kPeople));
    }

    // --- Text ----------------------------------------------------------------------------------

    /// A note of the note generator, from the next seed, cut after the last block that ends
    /// within `maxBytes` (its heading and first block at least). The generator separates blocks
    /// by one blank line and writes none inside a block, so a cut there never splits a table,
    /// list or fence.
    std::string generatedBody(std::size_t maxBytes) {
        // The seed counts up from 1 whatever shape_.seed is, so vaults with different seeds use
        // the same run of generated notes and differ in where these are cut and what surrounds
        // them.
        std::string body = NoteGenerator(++bodySeed_).note();
        if (body.size() <= maxBytes)
            return body;
        // Skips the blank line after the heading and finds the one after the first block. With no
        // blank line at all, npos + 2 wraps round to 1, the second search fails too, and the whole
        // body is returned.
        const std::size_t firstBlockEnd = body.find("\n\n", body.find("\n\n") + 2);
        if (firstBlockEnd == std::string::npos)
            return body;
        // Finds the last blank line that starts at or before maxBytes. If that falls inside the
        // heading or first block, the cut moves to the end of that block and the result is longer
        // than asked for.
        std::size_t cut = body.rfind("\n\n", maxBytes);
        if (cut == std::string::npos || cut < firstBlockEnd)
            cut = firstBlockEnd;
        // Keeps the first of the two line breaks, so a cut body ends with exactly one and callers
        // can add a blank line with a single "\n".
        body.resize(cut + 1);
        return body;
    }

    // Writes the YAML block and, through tagsKey and propertyKeys, records in note.expected what
    // was put there. The result is empty for a note without frontmatter.
    std::string frontmatter(PlannedNote& note) {
        // The list is never closed, so the block does not parse. The id in it is not recorded as
        // expected, since no reader can get at it.
        if (note.brokenYaml)
            return "---\nid: " + random_.uuid() + "\ntitle: [an unclosed list\ntags: work\n---\n\n";
        if (!note.withFrontmatter)
            return "";
        ExpectedNote& expected = note.expected;
        std::string yaml;
        if (expected.id)
            yaml += "id: " + *expected.id + "\n";
        const std::string stem = stemOf(expected.relPath);
        // The key is written only when the file name cannot stand for the title.
        if (expected.title != stem)
            yaml += "title: " + yamlQuoted(expected.title) + "\n";
        if (random_.chance(15))
            yaml += "emoji: " + std::string(random_.pick(kEmoji)) + "\n";
        if (random_.chance(10))
            yaml += "color: " + yamlQuoted(random_.pick(kTagColors)) + "\n";
        if (random_.chance(5))
            yaml += std::string("showOnCal: ") + (random_.chance(70) ? "true" : "false") + "\n";
        if (random_.chance(3))
            yaml +=
                "bookmarkedAt: " + std::to_string(1'735'689'600'000ull + random_.below(60'000'000'000ull)) +
                "\n";
        if (random_.chance(50))
            yaml += tagsKey(expected);
        // Sets recurring_, which entryHeader reads later for the same note, so the frontmatter
        // must be built before the entries.
        if (note.kind == NoteKind::Regular && random_.chance(1)) {
            yaml += "recurrence:\n  freq: weekly\n  days: [1, 3]\n  startDate: \"2026-01-05\"\n  timeStart: "
                    "\"09:00\"\n";
            recurring_ = true;
        }
        if (random_.chance(3) && !notes_.empty()) {
            yaml += "links:\n";
            // The limit is drawn again on every pass. The first link is always written, a second
            // follows two times in three and a third one time in three after that, so there are
            // one to three.
            for (std::size_t link_idx = 0; link_idx < 1 + random_.below(3); ++link_idx) {
                const std::string& path = notes_[random_.below(notes_.size())].expected.relPath;
                // Drops the ".md" that every planned path ends with.
                yaml += "  - \"[[" + path.substr(0, path.size() - 3) + "]]\"\n";
            }
        }
        yaml += propertyKeys(expected);
        if (random_.chance(10))
            yaml += "created: \"2025-" + twoDigits(1 + random_.below(12)) + "-" +
                    twoDigits(1 + random_.below(28)) + " 10:" + twoDigits(random_.below(60)) + "\"\n";
        if (random_.chance(3))
            yaml += "aliases: [" + lowerAscii(random_.pick(kNouns)) + ", draft]\n";
        if (random_.chance(2))
            yaml += "cssclass: wide\n";
        // A note with no id and a title equal to its stem may draw no key at all; this filler
        // keeps the block from being empty.
        if (yaml.empty())
            yaml = "cssclass: plain\n";
        return "---\n" + yaml + "---\n\n";
    }

    // Writes the tags in one of three forms and records the plain names, so a reader should arrive
    // at the same list whichever form was used.
    std::string tagsKey(ExpectedNote& expected) {
        std::vector<std::string_view> tags;
        // Up to four draws, but a repeated tag is dropped, so a note may end up with fewer than
        // count.
        for (std::size_t tag_idx = 0, count = 1 + random_.below(4); tag_idx < count; ++tag_idx) {
            const std::string_view tag = random_.pick(kTags);
            if (std::find(tags.begin(), tags.end(), tag) == tags.end())
                tags.push_back(tag);
        }
        for (std::string_view tag : tags)
            expected.tags.emplace_back(tag);
        const std::size_t form = random_.below(10);
        std::string out = "tags:";
        if (form < 6) {
            out += "\n";
            for (std::string_view tag : tags)
                out += "  - " + std::string(tag) + "\n";
            return out;
        }
        if (form < 8) {
            // One string, split at commas and white space; a leading # and capitals are dropped.
            std::string joined;
            for (std::string_view tag : tags)
                joined += (joined.empty() ? "" : ", ") + std::string(random_.chance(30) ? "#" : "") +
                          capitalised(tag);
            // The quotes are needed: in plain YAML a # at the start of the value or after a space
            // begins a comment and would cut the list short.
            return out + " " + yamlQuoted(joined) + "\n";
        }
        out += " [";
        for (std::size_t tag_idx = 0; tag_idx < tags.size(); ++tag_idx)
            out += (tag_idx > 0 ? ", " : "") + std::string(tags[tag_idx]);
        return out + "]\n";
    }

    std::string propertyKeys(ExpectedNote& expected) {
        std::string out;
        // Writes the name in lower case seven times in ten and records the spelling used, so
        // expected.propertyKeys follows the file and not the declaration.
        auto key = [&](std::string_view name) {
            std::string written = random_.chance(70) ? lowerAscii(name) : std::string(name);
            expected.propertyKeys.push_back(written);
            return written + ":";
        };
        // Positions 0, 1 and 6 are taken to be Status, Priority and Areas here, and fields()
        // relies on the first two. Reordering the declarations would give these keys the wrong
        // choices.
        const auto& decls = propertyDecls();
        if (random_.chance(25))
            out += key("Status") + " " + std::string(random_.pick(decls[0].choices)) + "\n";
        if (random_.chance(15))
            out += key("Priority") + " " + std::string(random_.pick(decls[1].choices)) + "\n";
        if (random_.chance(15))
            out += key("Due") + " " + yamlQuoted(dateOf(2026, random_.below(365))) + "\n";
        if (random_.chance(8))
            out += key("Effort") + " " + std::to_string(1 + random_.below(13)) + "\n";
        if (random_.chance(5))
            out += key("Reviewed") + " true\n";
        if (random_.chance(5))
            out += key("Link") + " https://example.com/" +
                   lowerAscii(random_.pick(kQualifiers).substr(0, 4)) + "\n";
        if (random_.chance(8)) {
            out += key("Areas") + "\n";
            // One value comes from the first two choices and one from the next two, so they are
            // never the same. The declaration needs at least four choices.
            out += "  - " + std::string(decls[6].choices[random_.below(2)]) + "\n";
            out += "  - " + std::string(decls[6].choices[2 + random_.below(2)]) + "\n";
        }
        if (random_.chance(5))
            out += key("Author") + " " + std::string(random_.pick(kPeople)) + "\n";
        return out;
    }

    // Work/Plan.md gives "Plan". The last three characters are cut without a check, so the path
    // must end in ".md".
    static std::string stemOf(const std::string& relPath) {
        const std::size_t slash = relPath.rfind('/');
        const std::string name = slash == std::string::npos ? relPath : relPath.substr(slash + 1);
        return name.substr(0, name.size() - 3);
    }

    std::string relatedLinks() {
        std::string out = "Related: ";
        for (std::size_t link_idx = 0, count = 1 + random_.below(4); link_idx < count; ++link_idx) {
            // Any planned note can be the target, including this one or one not yet written.
            const PlannedNote& target = notes_[random_.below(notes_.size())];
            if (link_idx > 0)
                out += ", ";
            // Three links in ten give the full path and show the title in lower case. The others
            // give the stem alone, which notes in different folders may share.
            if (random_.chance(30)) {
                const std::string& path = target.expected.relPath;
                out +=
                    "[[" + path.substr(0, path.size() - 3) + "|" + lowerAscii(target.expected.title) + "]]";
            } else {
                out += "[[" + stemOf(target.expected.relPath) + "]]";
            }
        }
        return out + "\n";
    }

    /// A card or a picture of a file in `assets/`, as its own paragraph.
    std::string assetBlock(std::size_t depth) {
        const Asset& asset = random_.pick(kAssets);
        std::string up;
        // Links are relative to the note: at depth 2 the address starts with "../../assets/".
        for (std::size_t level_idx = 0; level_idx < depth; ++level_idx)
            up += "../";
        return std::string(asset.picture ? "!" : "") + "[" + std::string(asset.label) + "](" + up +
               "assets/" + std::string(asset.linked) + ")\n";
    }

    // Pairs an entry's heading line with what a reader should make of it, so both can be reordered
    // together before they are written.
    struct EntryPlan {
        ExpectedEntry expected;
        std::string line;
    };

    // A date passed in is used as it is, and such an entry is never undated. Otherwise one entry
    // in ten has no date and the rest fall on a random day from 2024 to 2026.
    EntryPlan entryHeader(const std::string& forcedDate) {
        EntryPlan plan;
        ExpectedEntry& entry = plan.expected;
        const bool undated = forcedDate.empty() && random_.chance(10);
        entry.date = undated ? ""
                             : (forcedDate.empty()
                                    ? dateOf(2024 + static_cast<int>(random_.below(3)), random_.below(365))
                                    : forcedDate);
        std::string line = "**";
        if (random_.chance(20))
            line += random_.chance(40) ? "[x] " : "[ ] ";
        line += undated ? "undated" : entry.date;
        // Adds an end date on the 28th of the same month, as in 2025-03-09 to 2025-03-28.
        // Comparing as text works because days always have two digits, and the test keeps the end
        // after the start. The record keeps the start date only.
        if (!undated && entry.date.substr(8) < "28" && random_.chance(5))
            line += std::string(random_.chance(70) ? " – " : " to ") + entry.date.substr(0, 8) + "28";
        if (!undated && random_.chance(30)) {
            // Starts lie between 7:00 and 18:30 and the end is the next full hour, so it is always
            // later, as in 18:30 to 19:00. One hour in five is written without padding, as "9:30".
            const std::size_t hour = 7 + random_.below(12);
            line += " " + (random_.chance(20) ? std::to_string(hour) : twoDigits(hour)) + ":" +
                    (random_.chance(50) ? "00" : "30");
            if (random_.chance(70))
                line += std::string(random_.chance(80) ? "–" : "-") + twoDigits(hour + 1) + ":00";
        }
        // An undated entry always gets a label, so its heading says more than "undated".
        if (undated || random_.chance(70))
            line += " · " + std::string(random_.pick(kLabels));
        line += "**";
        if (random_.chance(30)) {
            line += " #" + std::string(random_.pick(kTags));
            if (random_.chance(30))
                line += " #" + std::string(random_.pick(kTags));
        }
        // In a note with a recurrence, some dated entries take an id made from the date, such as
        // recur-2026-01-05. About 1.5 in a hundred of the others get no id.
        if (recurring_ && !undated && random_.chance(30)) {
            entry.id = "recur-" + entry.date;
        } else if (random_.chance(98.5)) {
            entry.id = random_.uuid();
        }
        if (entry.id)
            line += " ^" + *entry.id;
        plan.line = line + "\n";
        return plan;
    }

    std::string fields() {
        std::string out;
        if (random_.chance(70))
            out += "location:: " + std::string(random_.pick(kLocations)) + "\n";
        if (random_.chance(30))
            out += "status:: " + std::string(random_.pick(propertyDecls()[0].choices)) + "\n";
        if (random_.chance(20))
            out += "effort:: " + std::to_string(1 + random_.below(8)) + "\n";
        if (random_.chance(15))
            out += "color:: " + std::string(random_.pick(kTagColors)) + "\n";
        // Guarantees at least one field, because noteText marks the entry as having fields
        // whenever it calls this.
        if (out.empty())
            out = "priority:: " + std::string(random_.pick(propertyDecls()[1].choices)) + "\n";
        return out;
    }

    /// An entry's body: part of a generated note, sometimes without its heading.
    std::string entryBody() {
        std::string body = generatedBody(150 + random_.below(1500));
        if (random_.chance(50)) {
            // Removes everything up to the first blank line, which is the heading. A body without
            // a blank line is kept whole.
            const std::size_t blank = body.find("\n\n");
            if (blank != std::string::npos)
                body.erase(0, blank + 2);
        }
        return body;
    }

    // Builds the file in order: frontmatter, prose, links, then entries. targetBytes is a goal and
    // not a limit, since a block is never split and a heading with its first block is always
    // written.
    std::string noteText(PlannedNote& note, std::size_t targetBytes) {
        // The flag belongs to one note; left set, it would give recurrence ids to entries of the
        // notes that follow.
        recurring_ = false;
        std::string text = frontmatter(note);
        // A journal spends about a fifth of its size on prose and the rest on entries. Period
        // files always are one.
        const bool journal = note.kind == NoteKind::Period || random_.chance(35);
        text += generatedBody(journal ? targetBytes / 5 : targetBytes);
        if (random_.chance(40))
            text += "\n" + relatedLinks();
        if (random_.chance(5))
            text += "\n" + assetBlock(note.depth);
        if (!journal) {
            // Adds prose until four fifths of the target is reached. Inside the loop the text is
            // shorter than the target, so the subtraction cannot wrap.
            while (text.size() < targetBytes * 8 / 10)
                text += "\n" + generatedBody(targetBytes - text.size());
        }
        if (note.kind == NoteKind::FolderNote) {
            // A folder's own note introduces the folder; its entries live in the notes inside.
            return text;
        }
        std::vector<EntryPlan> entries;
        std::vector<std::string> bodies;
        std::size_t size = text.size();
        const std::size_t wanted =
            journal ? 1 + random_.below(3) : (random_.chance(25) ? 1 + random_.below(3) : 0);
        // Writes the wanted entries, and a journal carries on until it reaches its size. The limit
        // of 200 stops a very large target from producing entries without end.
        for (std::size_t entry_idx = 0;
             entry_idx < 200 && (entry_idx < wanted || (journal && size < targetBytes)); ++entry_idx) {
            // Only day files force a date. Year, month and week files have an empty day, so their
            // entries fall on any date or none.
            entries.push_back(
                entryHeader(note.kind == NoteKind::Period && !note.day.empty() ? note.day : ""));
            std::string body;
            if (random_.chance(25)) {
                body += fields() + "\n";
                entries.back().expected.hasFields = true;
            }
            body += entryBody();
            if (random_.chance(3))
                body += "\n" + assetBlock(note.depth);
            size += entries.back().line.size() + body.size() + 8;
            bodies.push_back(std::move(body));
        }
        // Most notes list their entries newest first, as the system writes them; the rest keep
        // the order they were typed in.
        std::vector<std::size_t> order(entries.size());
        // Sorts positions instead of the entries, so each heading stays matched with its body in
        // the other vector.
        for (std::size_t entry_idx = 0; entry_idx < order.size(); ++entry_idx)
            order[entry_idx] = entry_idx;
        if (random_.chance(85)) {
            // Dates written year first sort correctly as text. The order is newest first, undated
            // entries hold an empty string and come last, and entries of one day keep the order
            // they were made in.
            std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
                return entries[left].expected.date > entries[right].expected.date;
            });
        }
        for (std::size_t entry_idx : order) {
            // The blank line above the rule is needed, because Markdown reads "---" directly under
            // a paragraph as a heading underline.
            text += "\n---\n\n" + entries[entry_idx].line + "\n" + bodies[entry_idx];
            // Recorded in the order of the file, not the order of creation, so a reader's result
            // can be compared one by one.
            note.expected.entries.push_back(entries[entry_idx].expected);
        }
        return text;
    }

    // --- Files ---------------------------------------------------------------------------------

    bool writeFile(const std::string& relPath, std::string_view bytes) {
        const stdfs::path path = stdfs::path(root_) / stdfs::path(relPath);
        std::error_code ec;
        // The error code is not looked at here: if the folder could not be made, opening the file
        // fails and the check below reports it.
        stdfs::create_directories(path.parent_path(), ec);
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            error_ = "cannot write " + path.string();
            return false;
        }
        return true;
    }

    bool writeNotes() {
        std::size_t remainingBytes = shape_.totalBytes;
        for (std::size_t note_idx = 0; note_idx < notes_.size(); ++note_idx) {
            PlannedNote& note = notes_[note_idx];
            const std::size_t remainingNotes = notes_.size() - note_idx;
            // Shares what is left of the budget among the notes left, so a long note makes later
            // ones shorter. With 1,000,000 bytes for 100 notes the average is 10,000 and the
            // target lies between 2,000 and 18,000, or eight times that for one note in 200.
            const double average = static_cast<double>(remainingBytes) / static_cast<double>(remainingNotes);
            double factor = 0.2 + 1.6 * random_.unit();
            if (random_.chance(0.5))
                factor *= 8; // a few long documents
            const std::string text = noteText(note, static_cast<std::size_t>(average * factor));
            vault_.entryCount += note.expected.entries.size();
            vault_.noteBytes += text.size();
            // Stops at zero instead of wrapping round. From then on the target is 0 and notes come
            // out at their smallest, so noteBytes can end above totalBytes.
            remainingBytes = remainingBytes > text.size() ? remainingBytes - text.size() : 0;
            if (!writeFile(note.expected.relPath, text))
                return false;
        }
        return true;
    }

    bool writeMetadata() {
        // The JSON is put together by hand without escaping, so tag, property and choice names
        // must hold no quotes or backslashes.
        std::string tags = "{\n  \"version\": 1,\n  \"tags\": [\n";
        for (std::size_t tag_idx = 0; tag_idx < kTags.size(); ++tag_idx) {
            tags += "    {\n      \"id\": \"" + random_.uuid() + "\",\n      \"name\": \"" +
                    std::string(kTags[tag_idx]) + "\",\n      \"color\": \"" +
                    std::string(kTagColors[tag_idx % kTagColors.size()]) + "\"\n    }" +
                    (tag_idx + 1 < kTags.size() ? "," : "") + "\n";
        }
        tags += "  ]\n}\n";
        std::string properties = "{\n  \"version\": 1,\n  \"properties\": [\n";
        const auto& decls = propertyDecls();
        for (std::size_t decl_idx = 0; decl_idx < decls.size(); ++decl_idx) {
            const PropertyDecl& decl = decls[decl_idx];
            properties += "    {\n      \"id\": \"" + random_.uuid() + "\",\n      \"name\": \"" +
                          std::string(decl.name) + "\",\n      \"type\": \"" + std::string(decl.type) +
                          "\",\n      \"sortOrder\": " + std::to_string(decl_idx);
            if (!decl.choices.empty()) {
                properties += ",\n      \"options\": {\n        \"choices\": [\n";
                // The choice's position picks its colour directly, without wrapping round as the
                // tags do, so no property may have more choices than kTagColors has colours.
                for (std::size_t choice_idx = 0; choice_idx < decl.choices.size(); ++choice_idx) {
                    properties += "          {\n            \"id\": \"" + random_.uuid() +
                                  "\",\n            \"name\": \"" + std::string(decl.choices[choice_idx]) +
                                  "\",\n            \"color\": \"" + std::string(kTagColors[choice_idx]) +
                                  "\"\n          }" + (choice_idx + 1 < decl.choices.size() ? "," : "") +
                                  "\n";
                }
                properties += "        ]\n      }";
            }
            properties += std::string("\n    }") + (decl_idx + 1 < decls.size() ? "," : "") + "\n";
        }
        properties += "  ]\n}\n";
        return writeFile(".tamble/tags.json", tags) && writeFile(".tamble/properties.json", properties) &&
               writeFile(".tamble/vault.json", "{\n  \"version\": 1,\n  \"calendar\": true\n}\n");
    }

    bool writeAssets() {
        // The length is given explicitly because binary data may contain zero bytes, at which a
        // view built from a bare pointer would stop.
        const std::string_view png(reinterpret_cast<const char*>(kPng), sizeof kPng);
        // The tables hold an empty cell, a comma inside quotes and doubled quotes, which a reader
        // that merely splits at commas gets wrong.
        return writeFile("assets/photo.png", png) && writeFile("assets/bay view.png", png) &&
               writeFile("assets/budget-2026.csv",
                         "Item,Amount,Paid\nRent,1200,yes\nFood,430,\n\"Books, misc\",58,yes\n") &&
               writeFile(
                   "assets/receipts.csv",
                   "Date,Shop,Total\n2026-01-04,Market,23.10\n2026-01-09,\"Hardware \"\"Co\"\"\",7.99\n") &&
               writeFile("assets/lease.pdf", kPdf) && writeFile("assets/manual.pdf", kPdf);
    }

    /// What an earlier run and the trash left: skipped or swept by the scan, never notes.
    bool writeLeftovers() {
        // This note has a valid id but appears in no expectation, so a scan that picks it up shows
        // as one note too many.
        if (!writeFile(".trash/Old idea.md",
                       "---\nid: " + random_.uuid() + "\n---\n\nSomething I dropped.\n"))
            return false;
        const std::string stale = folders_.front().relPath + "/Plan.md.tamble-lx0k2c3q.tmp";
        if (!writeFile(stale, "half a note"))
            return false;
        // Older than the sweep's minute, as one left by a crash long ago.
        const std::string path = root_ + "/" + stale;
        // Sets both the access and the modification time to the same fixed moment in the past, so
        // the file's age does not depend on when the vault was generated.
        struct timespec times[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        return true;
    }

    std::string root_;
    VaultShape shape_;
    Random random_;
    std::uint64_t bodySeed_ = 0;
    bool recurring_ = false;
    std::vector<Folder> folders_;
    // Starts with "calendar" so that no regular note at the root takes the name of the folder the
    // calendar files go into.
    std::set<std::string> rootStems_{"calendar"};
    // Calendar files first, then folder notes, then regular ones. Indexes stored in copyOf depend
    // on this order, so nothing may be inserted or sorted later.
    std::vector<PlannedNote> notes_;
    GeneratedVault vault_;
    std::string error_;
};

} // namespace

std::optional<GeneratedVault> generateVault(const std::string& root, const VaultShape& shape,
                                            std::string& error) {
    std::error_code ec;
    // A root that does not exist yet is accepted, since writeFile creates the folders it needs.
    // Anything already inside would mix with the generated files and make the expected counts
    // wrong.
    if (stdfs::exists(root, ec) && !stdfs::is_empty(root, ec)) {
        error = root + " is not empty";
        return std::nullopt;
    }
    return Generator(root, shape).run(error);
}

} // namespace tamble::bench
