#include "core/format/source_patch.hpp"

#include "core/base/sequence_diff.hpp"

#include <algorithm>
#include <limits>
#include <vector>

namespace tamble::format {

namespace {

// Lines differ in few places between two forms of one body; characters within a changed stretch
// of lines in fewer still. Beyond these counts the texts are too unlike to be traced.
constexpr std::size_t kMaxLineEdits = 4000;
constexpr std::size_t kMaxCharEdits = 1500;
// How many ways of placing the stretches are tried before giving up.
constexpr std::size_t kMaxPlacements = 64;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// A text cut into lines, each with its line break.
struct Lines {
    std::vector<std::string_view> lines;
    std::vector<std::size_t> starts; // one more than lines: the text's end last

    explicit Lines(std::string_view text) {
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
            lines.push_back(text.substr(start, next - start));
            starts.push_back(start);
            start = next;
        }
        starts.push_back(text.size());
    }
};

// Calls `stretch(leftFrom, leftTo, rightFrom, rightTo)` for every run of lines the match left
// unpaired on either side, and `pair(left, right)` for every paired line.
template <class OnPair, class OnStretch>
void walkLines(const std::vector<base::MatchedPair>& pairs, std::size_t leftCount, std::size_t rightCount,
               const OnPair& pair, const OnStretch& stretch) {
    std::size_t left = 0;
    std::size_t right = 0;
    for (const base::MatchedPair& matched : pairs) {
        if (matched.left > left || matched.right > right) {
            stretch(left, matched.left, right, matched.right);
        }
        pair(matched.left, matched.right);
        left = matched.left + 1;
        right = matched.right + 1;
    }
    if (left < leftCount || right < rightCount) {
        stretch(left, leftCount, right, rightCount);
    }
}

// For each character of `written`, where the same character stands in `source`, or kNone. Lines
// are paired first, then the characters of each stretch of unpaired lines.
std::vector<std::size_t> alignWritten(std::string_view source, std::string_view written) {
    std::vector<std::size_t> map(written.size(), kNone);
    const Lines sourceLines(source);
    const Lines writtenLines(written);
    const auto pairs = base::matchSequences(writtenLines.lines, sourceLines.lines, kMaxLineEdits);
    if (!pairs) {
        return map;
    }
    walkLines(
        *pairs, writtenLines.lines.size(), sourceLines.lines.size(),
        [&](std::size_t writtenLine, std::size_t sourceLine) {
            const std::size_t from = writtenLines.starts[writtenLine];
            const std::size_t to = sourceLines.starts[sourceLine];
            for (std::size_t offset = 0; offset < writtenLines.lines[writtenLine].size(); ++offset) {
                map[from + offset] = to + offset;
            }
        },
        [&](std::size_t writtenFrom, std::size_t writtenTo, std::size_t sourceFrom, std::size_t sourceTo) {
            const std::size_t writtenStart = writtenLines.starts[writtenFrom];
            const std::size_t sourceStart = sourceLines.starts[sourceFrom];
            const std::string_view writtenPart =
                written.substr(writtenStart, writtenLines.starts[writtenTo] - writtenStart);
            const std::string_view sourcePart = source.substr(sourceStart, sourceLines.starts[sourceTo] - sourceStart);
            if (writtenPart.empty() || sourcePart.empty()) {
                return;
            }
            if (const auto chars = base::matchSequences(writtenPart, sourcePart, kMaxCharEdits)) {
                for (const base::MatchedPair& matched : *chars) {
                    map[writtenStart + matched.left] = sourceStart + matched.right;
                }
            }
        });
    return map;
}

// One stretch where the old and the new written forms differ: [from, to) of the old form is
// `replacement` in the new.
struct Stretch {
    std::size_t from = 0;
    std::size_t to = 0;
    std::string_view replacement;
};

std::optional<std::vector<Stretch>> changedStretches(std::string_view oldWritten, std::string_view newWritten) {
    const Lines oldLines(oldWritten);
    const Lines newLines(newWritten);
    const auto pairs = base::matchSequences(oldLines.lines, newLines.lines, kMaxLineEdits);
    if (!pairs) {
        return std::nullopt;
    }
    std::vector<Stretch> stretches;
    walkLines(
        *pairs, oldLines.lines.size(), newLines.lines.size(), [](std::size_t, std::size_t) {},
        [&](std::size_t oldFrom, std::size_t oldTo, std::size_t newFrom, std::size_t newTo) {
            std::size_t oldStart = oldLines.starts[oldFrom];
            std::size_t oldEnd = oldLines.starts[oldTo];
            std::size_t newStart = newLines.starts[newFrom];
            std::size_t newEnd = newLines.starts[newTo];
            // Within the lines, only the characters that differ.
            while (oldStart < oldEnd && newStart < newEnd && oldWritten[oldStart] == newWritten[newStart]) {
                ++oldStart;
                ++newStart;
            }
            while (oldEnd > oldStart && newEnd > newStart && oldWritten[oldEnd - 1] == newWritten[newEnd - 1]) {
                --oldEnd;
                --newEnd;
            }
            stretches.push_back({oldStart, oldEnd, newWritten.substr(newStart, newEnd - newStart)});
        });
    return stretches;
}

// Where in the source a place between two characters of the old written form lies: after the
// source character of the one before, or before that of the one after (both are tried when they
// differ, the ends of the texts always match the ends).
std::vector<std::size_t> placesFor(std::size_t at, const std::vector<std::size_t>& map, std::size_t sourceSize) {
    std::vector<std::size_t> places;
    const auto add = [&](std::size_t place) {
        if (std::find(places.begin(), places.end(), place) == places.end()) {
            places.push_back(place);
        }
    };
    if (at == 0) {
        add(0);
    }
    if (at == map.size()) {
        add(sourceSize);
    }
    if (at > 0 && map[at - 1] != kNone) {
        add(map[at - 1] + 1);
    }
    if (at < map.size() && map[at] != kNone) {
        add(map[at]);
    }
    return places;
}

struct Placement {
    std::size_t from = 0;
    std::size_t to = 0;
};

// Every way to place each stretch in the source, stretches in order and not overlapping.
std::vector<std::vector<Placement>> placementsOf(const std::vector<Stretch>& stretches,
                                                 const std::vector<std::size_t>& map, std::size_t sourceSize) {
    std::vector<std::vector<Placement>> options;
    for (const Stretch& stretch : stretches) {
        std::vector<Placement> ways;
        for (const std::size_t from : placesFor(stretch.from, map, sourceSize)) {
            for (const std::size_t to : placesFor(stretch.to, map, sourceSize)) {
                if (from <= to) {
                    ways.push_back({from, to});
                }
            }
        }
        if (ways.empty()) {
            return {};
        }
        options.push_back(std::move(ways));
    }
    return options;
}

std::optional<std::string> tryPlacements(std::string_view source, std::string_view newText,
                                         const std::vector<Stretch>& stretches,
                                         const std::vector<std::vector<Placement>>& options, const Rewrite& rewrite) {
    if (options.empty() || options.size() != stretches.size()) {
        return std::nullopt;
    }
    std::vector<std::size_t> choice(options.size(), 0);
    for (std::size_t attempt = 0; attempt < kMaxPlacements; ++attempt) {
        std::string patched;
        std::size_t copied = 0;
        bool ordered = true;
        for (std::size_t idx = 0; idx < stretches.size() && ordered; ++idx) {
            const Placement place = options[idx][choice[idx]];
            ordered = place.from >= copied;
            if (ordered) {
                patched.append(source.substr(copied, place.from - copied));
                patched.append(stretches[idx].replacement);
                copied = place.to;
            }
        }
        if (ordered) {
            patched.append(source.substr(copied));
            if (rewrite(patched) == newText) {
                return patched;
            }
        }
        // The next combination, the last stretch's choice turning fastest.
        std::size_t idx = choice.size();
        while (idx > 0) {
            --idx;
            if (++choice[idx] < options[idx].size()) {
                break;
            }
            choice[idx] = 0;
            if (idx == 0) {
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<KeptSource> keepSource(std::string_view oldSource, std::string_view newText, const Rewrite& rewrite) {
    const std::string oldWritten = rewrite(oldSource);
    if (oldWritten == newText) {
        return KeptSource{std::string(oldSource), SourceKept::Whole};
    }
    const auto stretches = changedStretches(oldWritten, newText);
    if (!stretches || stretches->empty()) {
        return std::nullopt;
    }
    const std::vector<std::size_t> map = alignWritten(oldSource, oldWritten);
    if (auto patched = tryPlacements(oldSource, newText, *stretches, placementsOf(*stretches, map, oldSource.size()),
                                     rewrite)) {
        return KeptSource{std::move(*patched), SourceKept::Patched};
    }
    // Stretches that only read right together (a list item split in two): one stretch from the
    // first change to the last.
    if (stretches->size() > 1) {
        const Stretch& first = stretches->front();
        const Stretch& last = stretches->back();
        const auto newFrom = static_cast<std::size_t>(first.replacement.data() - newText.data());
        const auto newTo = static_cast<std::size_t>(last.replacement.data() - newText.data()) + last.replacement.size();
        const std::vector<Stretch> whole{{first.from, last.to, newText.substr(newFrom, newTo - newFrom)}};
        if (auto patched = tryPlacements(oldSource, newText, whole, placementsOf(whole, map, oldSource.size()), rewrite)) {
            return KeptSource{std::move(*patched), SourceKept::Patched};
        }
    }
    return std::nullopt;
}

} // namespace tamble::format
