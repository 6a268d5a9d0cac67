#include "core/format/source_patch.hpp"

#include "core/base/sequence_diff.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace tamble::format {

namespace {

// Lines differ in few places between two forms of one body; characters within a changed stretch
// of lines in fewer still. Beyond these counts the texts are too unlike to be traced.
constexpr std::size_t kMaxLineEdits = 4000;
constexpr std::size_t kMaxCharEdits = 1500;
// How many ways of placing the stretches are tried before giving up, and how much text all their
// checks may read and write together, so that a long note costs a few tries at most.
constexpr std::size_t kMaxPlacements = 64;
constexpr std::size_t kCheckBudgetBytes = 8 * 1024 * 1024;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
// How far an insertion is slid along equal characters to find a place for it.
constexpr std::size_t kMaxShift = 8;

// A text cut into lines, each with its line break.
struct Lines {
    std::string_view text;
    std::vector<std::string_view> lines;
    std::vector<std::size_t> starts; // one more than lines: the text's end last

    explicit Lines(std::string_view whole) : text(whole) {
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
// unpaired on either side.
template <class OnStretch>
void eachUnpairedStretch(const std::vector<base::MatchedPair>& pairs, std::size_t leftCount,
                         std::size_t rightCount, const OnStretch& stretch) {
    std::size_t left = 0;
    std::size_t right = 0;
    for (const base::MatchedPair& matched : pairs) {
        if (matched.left > left || matched.right > right) {
            stretch(left, matched.left, right, matched.right);
        }
        left = matched.left + 1;
        right = matched.right + 1;
    }
    if (left < leftCount || right < rightCount) {
        stretch(left, leftCount, right, rightCount);
    }
}

// A line's words (runs of letters and digits, any byte of a multi-byte character counting as a
// letter), sorted, to tell how alike two lines are whatever their punctuation.
struct Words {
    std::vector<std::string_view> sorted;
    bool blank = true;
};

Words wordsOf(std::string_view line) {
    Words words;
    const auto isWordByte = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
               (byte >= 'A' && byte <= 'Z');
    };
    std::size_t pos = 0;
    while (pos < line.size()) {
        if (!isWordByte(line[pos])) {
            words.blank = words.blank && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\n');
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        while (pos < line.size() && isWordByte(line[pos])) {
            ++pos;
        }
        words.sorted.push_back(line.substr(start, pos - start));
        words.blank = false;
    }
    std::sort(words.sorted.begin(), words.sorted.end());
    return words;
}

bool alike(const Words& left, const Words& right) {
    if (left.blank || right.blank) {
        return left.blank && right.blank;
    }
    if (left.sorted.empty() || right.sorted.empty()) {
        return left.sorted.empty() && right.sorted.empty();
    }
    std::size_t common = 0;
    auto leftWord = left.sorted.begin();
    auto rightWord = right.sorted.begin();
    while (leftWord != left.sorted.end() && rightWord != right.sorted.end()) {
        if (*leftWord < *rightWord) {
            ++leftWord;
        } else if (*rightWord < *leftWord) {
            ++rightWord;
        } else {
            ++common;
            ++leftWord;
            ++rightWord;
        }
    }
    return common * 2 >= std::min(left.sorted.size(), right.sorted.size());
}

// The most pairs of alike lines, in order (a longest common subsequence under `alike`). Stretches
// too long to compare line by line pair nothing.
std::vector<base::MatchedPair> pairSimilarLines(const std::vector<Words>& left,
                                                const std::vector<Words>& right) {
    constexpr std::size_t kMaxCells = 250'000;
    const std::size_t rows = left.size();
    const std::size_t columns = right.size();
    std::vector<base::MatchedPair> pairs;
    if (rows == 0 || columns == 0 || (rows + 1) * (columns + 1) > kMaxCells) {
        return pairs;
    }
    std::vector<std::uint32_t> table((rows + 1) * (columns + 1), 0);
    const auto at = [&](std::size_t row, std::size_t column) -> std::uint32_t& {
        return table[row * (columns + 1) + column];
    };
    std::vector<char> same(rows * columns, 0);
    for (std::size_t row = rows; row-- > 0;) {
        for (std::size_t column = columns; column-- > 0;) {
            same[row * columns + column] = alike(left[row], right[column]) ? 1 : 0;
            at(row, column) = same[row * columns + column]
                                  ? at(row + 1, column + 1) + 1
                                  : std::max(at(row + 1, column), at(row, column + 1));
        }
    }
    std::size_t row = 0;
    std::size_t column = 0;
    while (row < rows && column < columns) {
        if (same[row * columns + column] && at(row, column) == at(row + 1, column + 1) + 1) {
            pairs.push_back({row++, column++});
        } else if (at(row + 1, column) >= at(row, column + 1)) {
            ++row;
        } else {
            ++column;
        }
    }
    return pairs;
}

// Each line with the line at the same place, when there are as many on both sides and every
// pair is alike: a text written out again in another spelling (`_` emphasis throughout, say) keeps
// its lines in place, and comparing every line with every other one is too slow for a long text.
std::vector<base::MatchedPair> pairLineForLine(const std::vector<Words>& left,
                                               const std::vector<Words>& right) {
    std::vector<base::MatchedPair> pairs;
    if (left.size() != right.size()) {
        return pairs;
    }
    for (std::size_t idx = 0; idx < left.size(); ++idx) {
        if (!alike(left[idx], right[idx])) {
            return {};
        }
        pairs.push_back({idx, idx});
    }
    return pairs;
}

bool isBlankLine(std::string_view line) {
    return line.find_first_not_of(" \t\n") == std::string_view::npos;
}

// For each character of `written`, where the same character stands in `source`, or kNone. Lines
// that say something are paired first (blank lines are too alike to pair: a blank line before a
// paragraph would pair with one after it), then the characters of each stretch between them.
enum class Spread { PairOnly, ToNextPair };

std::vector<std::size_t> alignWritten(std::string_view source, std::string_view written, Spread spread) {
    std::vector<std::size_t> map(written.size(), kNone);
    const Lines sourceLines(source);
    const Lines writtenLines(written);
    const auto filled = [](const Lines& lines) {
        std::vector<std::size_t> indexes;
        for (std::size_t idx = 0; idx < lines.lines.size(); ++idx) {
            if (!isBlankLine(lines.lines[idx])) {
                indexes.push_back(idx);
            }
        }
        return indexes;
    };
    const std::vector<std::size_t> sourceFilled = filled(sourceLines);
    const std::vector<std::size_t> writtenFilled = filled(writtenLines);
    // Lines are compared without their indent and line break: code indented in the file is fenced
    // when written, a list's items may be indented by other amounts, the last line has no break.
    const auto pick = [](const Lines& lines, const std::vector<std::size_t>& indexes) {
        std::vector<std::string_view> picked;
        for (const std::size_t idx : indexes) {
            std::string_view line = lines.lines[idx];
            line.remove_prefix(std::min(line.size(), line.find_first_not_of(" \t")));
            while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\t')) {
                line.remove_suffix(1);
            }
            picked.push_back(line);
        }
        return picked;
    };
    const auto pairs = base::matchSequences(pick(writtenLines, writtenFilled),
                                            pick(sourceLines, sourceFilled), kMaxLineEdits);
    if (!pairs) {
        return map;
    }
    const auto alignLine = [&](std::size_t writtenStart, std::string_view writtenLine,
                               std::size_t sourceStart, std::string_view sourceLine) {
        if (const auto chars = base::matchSequences(writtenLine, sourceLine, kMaxCharEdits)) {
            for (const base::MatchedPair& matched : *chars) {
                map[writtenStart + matched.left] = sourceStart + matched.right;
            }
        }
    };
    // Lines that differ are paired when they share most of their words, in order, and only the
    // characters of paired lines are matched: matching characters across a whole stretch would
    // pair a link's address written inline with the same address in a definition lines below.
    const auto alignChars = [&](std::size_t writtenStart, std::size_t writtenEnd, std::size_t sourceStart,
                                std::size_t sourceEnd) {
        const Lines writtenPart(written.substr(writtenStart, writtenEnd - writtenStart));
        const Lines sourcePart(source.substr(sourceStart, sourceEnd - sourceStart));
        std::vector<Words> writtenWords;
        std::vector<Words> sourceWords;
        for (const std::string_view line : writtenPart.lines) {
            writtenWords.push_back(wordsOf(line));
        }
        for (const std::string_view line : sourcePart.lines) {
            sourceWords.push_back(wordsOf(line));
        }
        // With `Spread::ToNextPair`, each pair of alike lines takes the lines up to the next pair
        // with it, so that a line the writer joined (a code span broken over two lines) still finds
        // all of its characters; but then an address written inline may pair with the same
        // address in a definition below, so both ways are tried.
        std::vector<base::MatchedPair> pairs = pairLineForLine(writtenWords, sourceWords);
        if (pairs.empty()) {
            pairs = pairSimilarLines(writtenWords, sourceWords);
        }
        if (spread == Spread::ToNextPair &&
            (pairs.empty() || pairs.front().left > 0 || pairs.front().right > 0)) {
            pairs.insert(pairs.begin(), base::MatchedPair{0, 0});
        }
        for (std::size_t idx = 0; idx < pairs.size(); ++idx) {
            const bool last = idx + 1 == pairs.size();
            std::size_t writtenTo = last ? writtenPart.lines.size() : pairs[idx + 1].left;
            std::size_t sourceTo = last ? sourcePart.lines.size() : pairs[idx + 1].right;
            if (spread == Spread::PairOnly) {
                writtenTo = pairs[idx].left + 1;
                sourceTo = pairs[idx].right + 1;
            }
            const std::size_t writtenFrom = writtenPart.starts[pairs[idx].left];
            const std::size_t sourceFrom = sourcePart.starts[pairs[idx].right];
            alignLine(writtenStart + writtenFrom,
                      writtenPart.text.substr(writtenFrom, writtenPart.starts[writtenTo] - writtenFrom),
                      sourceStart + sourceFrom,
                      sourcePart.text.substr(sourceFrom, sourcePart.starts[sourceTo] - sourceFrom));
        }
    };
    // Offsets where the stretch before each paired line starts, on either side.
    std::size_t writtenFrom = 0;
    std::size_t sourceFrom = 0;
    for (const base::MatchedPair& matched : *pairs) {
        const std::size_t writtenLine = writtenFilled[matched.left];
        const std::size_t sourceLine = sourceFilled[matched.right];
        alignChars(writtenFrom, writtenLines.starts[writtenLine], sourceFrom, sourceLines.starts[sourceLine]);
        alignLine(writtenLines.starts[writtenLine], writtenLines.lines[writtenLine],
                  sourceLines.starts[sourceLine], sourceLines.lines[sourceLine]);
        writtenFrom = writtenLines.starts[writtenLine + 1];
        sourceFrom = sourceLines.starts[sourceLine + 1];
    }
    alignChars(writtenFrom, written.size(), sourceFrom, source.size());
    return map;
}

// One stretch where the old and the new written forms differ: [from, to) of the old form is
// `replacement` in the new.
struct Stretch {
    std::size_t from = 0;
    std::size_t to = 0;
    std::string_view replacement;
};

std::optional<std::vector<Stretch>> changedStretches(std::string_view oldWritten,
                                                     std::string_view newWritten) {
    const Lines oldLines(oldWritten);
    const Lines newLines(newWritten);
    const auto pairs = base::matchSequences(oldLines.lines, newLines.lines, kMaxLineEdits);
    if (!pairs) {
        return std::nullopt;
    }
    std::vector<Stretch> stretches;
    eachUnpairedStretch(
        *pairs, oldLines.lines.size(), newLines.lines.size(),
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
            while (oldEnd > oldStart && newEnd > newStart &&
                   oldWritten[oldEnd - 1] == newWritten[newEnd - 1]) {
                --oldEnd;
                --newEnd;
            }
            stretches.push_back({oldStart, oldEnd, newWritten.substr(newStart, newEnd - newStart)});
        });
    return stretches;
}

// Where in the source a place between two characters of the old written form may lie: after the
// source character of the one before, or before that of the one after. Where those have no
// counterpart (`*` written for `_`, a link's address written inline for a reference), the places
// around the source text between the nearest characters that have one: its ends, and the line
// ends within it.
void addPlacesFor(std::size_t at, const std::vector<std::size_t>& map, std::string_view source,
                  std::vector<std::size_t>& places) {
    const auto add = [&](std::size_t place) {
        if (std::find(places.begin(), places.end(), place) == places.end()) {
            places.push_back(place);
        }
    };
    if (at == 0) {
        add(0);
    }
    if (at > 0 && map[at - 1] != kNone) {
        add(map[at - 1] + 1);
    }
    if (at < map.size() && map[at] != kNone) {
        add(map[at]);
    }
    std::size_t before = at;
    while (before > 0 && map[before - 1] == kNone) {
        --before;
    }
    std::size_t after = at;
    while (after < map.size() && map[after] == kNone) {
        ++after;
    }
    const std::size_t low = before > 0 ? map[before - 1] + 1 : 0;
    const std::size_t high = after < map.size() ? map[after] : source.size();
    if (low <= high) {
        const std::size_t firstBreak = source.substr(low, high - low).find('\n');
        if (firstBreak != std::string_view::npos) {
            add(low + firstBreak);
        }
        add(low);
        add(high);
        const std::size_t lastBreak = source.substr(low, high - low).rfind('\n');
        if (lastBreak != std::string_view::npos) {
            add(low + lastBreak + 1);
        }
    }
}

std::vector<std::size_t> placesFor(std::size_t at, const std::vector<std::vector<std::size_t>>& maps,
                                   std::string_view source) {
    std::vector<std::size_t> places;
    for (const std::vector<std::size_t>& map : maps) {
        addPlacesFor(at, map, source, places);
    }
    if (!maps.empty() && at == maps.front().size() &&
        std::find(places.begin(), places.end(), source.size()) == places.end()) {
        places.push_back(source.size());
    }
    return places;
}

struct Placement {
    std::size_t from = 0;
    std::size_t to = 0;
    std::string_view replacement;
};

// Every way to place each stretch in the source. An insertion next to equal characters could have
// gone on either side of them (" EDITED" after "}}" is "EDITED " after "}} "), so each such shift
// is placed too.
std::vector<std::vector<Placement>> placementsOf(const std::vector<Stretch>& stretches,
                                                 std::string_view oldWritten, std::string_view newText,
                                                 const std::vector<std::vector<std::size_t>>& map,
                                                 std::string_view source) {
    std::vector<std::vector<Placement>> options;
    for (const Stretch& stretch : stretches) {
        std::vector<Stretch> shifts{stretch};
        if (stretch.from == stretch.to && !stretch.replacement.empty()) {
            const auto newAt = static_cast<std::size_t>(stretch.replacement.data() - newText.data());
            std::size_t back = 0;
            // Shifting by one more keeps the texts equal while the character passing from the old
            // text into the insertion equals the one passing out of it.
            while (back < kMaxShift && back < stretch.from && back < newAt &&
                   oldWritten[stretch.from - 1 - back] ==
                       newText[newAt + stretch.replacement.size() - 1 - back]) {
                ++back;
                shifts.push_back({stretch.from - back, stretch.from - back,
                                  newText.substr(newAt - back, stretch.replacement.size())});
            }
        }
        std::vector<Placement> ways;
        for (const Stretch& shift : shifts) {
            for (const std::size_t from : placesFor(shift.from, map, source)) {
                for (const std::size_t to : placesFor(shift.to, map, source)) {
                    if (from <= to) {
                        ways.push_back({from, to, shift.replacement});
                    }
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
                                         const std::vector<std::vector<Placement>>& options,
                                         const Rewrite& rewrite) {
    if (options.empty()) {
        return std::nullopt;
    }
    std::vector<std::size_t> choice(options.size(), 0);
    const std::size_t attempts = std::clamp<std::size_t>(
        kCheckBudgetBytes / std::max<std::size_t>(1, source.size()), 2, kMaxPlacements);
    for (std::size_t attempt = 0; attempt < attempts; ++attempt) {
        std::string patched;
        std::size_t copied = 0;
        bool ordered = true;
        for (std::size_t idx = 0; idx < options.size() && ordered; ++idx) {
            const Placement place = options[idx][choice[idx]];
            ordered = place.from >= copied;
            if (ordered) {
                patched.append(source.substr(copied, place.from - copied));
                patched.append(place.replacement);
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

std::optional<KeptSource> keepSource(std::string_view oldSource, std::string_view newText,
                                     const Rewrite& rewrite) {
    const std::string oldWritten = rewrite(oldSource);
    if (oldWritten == newText) {
        return KeptSource{std::string(oldSource), SourceKept::Whole};
    }
    const auto stretches = changedStretches(oldWritten, newText);
    if (!stretches || stretches->empty()) {
        return std::nullopt;
    }
    const std::vector<std::vector<std::size_t>> map{alignWritten(oldSource, oldWritten, Spread::PairOnly),
                                                    alignWritten(oldSource, oldWritten, Spread::ToNextPair)};
    if (auto patched = tryPlacements(
            oldSource, newText, placementsOf(*stretches, oldWritten, newText, map, oldSource), rewrite)) {
        return KeptSource{std::move(*patched), SourceKept::Patched};
    }
    // Stretches that only read right together (a list item split in two): one stretch from the
    // first change to the last.
    if (stretches->size() > 1) {
        const Stretch& first = stretches->front();
        const Stretch& last = stretches->back();
        const auto newFrom = static_cast<std::size_t>(first.replacement.data() - newText.data());
        const auto newTo =
            static_cast<std::size_t>(last.replacement.data() - newText.data()) + last.replacement.size();
        const std::vector<Stretch> whole{{first.from, last.to, newText.substr(newFrom, newTo - newFrom)}};
        if (auto patched = tryPlacements(oldSource, newText,
                                         placementsOf(whole, oldWritten, newText, map, oldSource), rewrite)) {
            return KeptSource{std::move(*patched), SourceKept::Patched};
        }
    }
    return std::nullopt;
}

} // namespace tamble::format
