/*
 * Computes positions for the calendar's time grid and its multi-day bars from plain numbers,
 * without access to notes or entries. Both functions sort their input, then place items one by one
 * against those already placed, so the sort order decides who gets the better spot. Results come
 * back in that layout order, not the caller's, and carry the id by which the caller finds its
 * entry again.
 */
#include "core/model/calendar_layout.hpp"

#include <algorithm>

namespace tamble::model {

namespace {

constexpr int kMinutesInDay = 24 * 60;
constexpr int kOverlapMinutes = 30;
constexpr double kMinimumHeight = 28;
constexpr double kLineHeight = 2;

bool hasDuration(const TimedItem& item) {
    return item.endMinute && *item.endMinute != item.startMinute;
}

// Where the item ends on its date: an end before the start is past midnight.
int drawnEnd(const TimedItem& item) {
    if (!hasDuration(item)) {
        // With no duration the drawn length is zero, which places such items last in their group.
        return item.startMinute;
    }
    return *item.endMinute < item.startMinute ? kMinutesInDay : *item.endMinute;
}

// The interval the item takes for overlapping: [start, end), at least 30 minutes for no duration.
int overlapEnd(const TimedItem& item) {
    // Used only for grouping, never for height. An item at 10:00 without duration occupies minutes
    // 600 to 630, so one starting at 10:20 joins its group and one at 10:30 does not.
    return hasDuration(item) ? drawnEnd(item) : item.startMinute + kOverlapMinutes;
}

} // namespace

std::vector<Tile> layoutDayTiles(std::vector<TimedItem> items, double hourHeight) {
    std::sort(items.begin(), items.end(), [](const TimedItem& left, const TimedItem& right) {
        return left.startMinute != right.startMinute ? left.startMinute < right.startMinute
                                                     : left.id < right.id;
    });
    // Groups of transitively overlapping items, in the order of their earliest start.
    std::vector<std::vector<TimedItem>> groups;
    int groupEnd = -1;
    for (TimedItem& item : items) {
        // Compares with the latest end in the group, not the previous item's. Given 9:00–12:00,
        // 9:30–10:00 and 11:00–11:30, the third joins through the first although the second is
        // over. The scan needs items sorted by start.
        if (groups.empty() || item.startMinute >= groupEnd) {
            groups.emplace_back();
            groupEnd = -1;
        }
        groupEnd = std::max(groupEnd, overlapEnd(item));
        groups.back().push_back(std::move(item));
    }

    const double perMinute = hourHeight / 60.0;
    std::vector<Tile> tiles;
    std::vector<bool> lines;
    for (std::vector<TimedItem>& group : groups) {
        // Longest first puts long tiles at the left and, since z rises with each tile, shorter
        // ones on top of them where they overlap.
        std::sort(group.begin(), group.end(), [](const TimedItem& left, const TimedItem& right) {
            const int leftLength = drawnEnd(left) - left.startMinute;
            const int rightLength = drawnEnd(right) - right.startMinute;
            if (leftLength != rightLength) {
                return leftLength > rightLength;
            }
            return left.startMinute != right.startMinute ? left.startMinute < right.startMinute
                                                         : left.id < right.id;
        });
        const auto count = static_cast<double>(group.size());
        // Neighbours overlap by 25 points and the last tile ends at 95. Two tiles are 60 wide at 0
        // and 35; three are about 48.3 wide, each starting about 23.3 after the one before.
        const double width = group.size() == 1 ? 90.0 : (95.0 + (count - 1) * 25.0) / count;
        for (std::size_t idx = 0; idx < group.size(); ++idx) {
            const TimedItem& item = group[idx];
            Tile tile;
            tile.id = item.id;
            tile.top = item.startMinute * perMinute;
            const bool line = !hasDuration(item);
            // At 48 pixels an hour, half an hour would be 24 pixels and is raised to 28.
            tile.height = line ? kLineHeight
                               : std::max(kMinimumHeight, (drawnEnd(item) - item.startMinute) * perMinute);
            tile.width = width;
            tile.left = group.size() == 1 ? 0.0 : static_cast<double>(idx) * (width - 25.0);
            tile.z = static_cast<int>(tiles.size()) + 2;
            tiles.push_back(std::move(tile));
            lines.push_back(line);
        }
    }

    // In order of top, a line closer than 28 pixels below the tile above it goes down to 28.
    std::vector<std::size_t> byTop(tiles.size());
    for (std::size_t idx = 0; idx < byTop.size(); ++idx) {
        byTop[idx] = idx;
    }
    // Sorts indexes so that the tiles keep their layout order. Stability matters at equal tops:
    // within a group the tile with a duration stays ahead of a line, so the line is the one that
    // moves.
    std::stable_sort(byTop.begin(), byTop.end(),
                     [&](std::size_t left, std::size_t right) { return tiles[left].top < tiles[right].top; });
    for (std::size_t at = 1; at < byTop.size(); ++at) {
        Tile& tile = tiles[byTop[at]];
        // Reads the top after any earlier shift, so pushes add up: three lines at 480 end at 480,
        // 508 and 536. Tiles with a duration never move.
        const double previousTop = tiles[byTop[at - 1]].top;
        if (lines[byTop[at]] && tile.top < previousTop + kMinimumHeight) {
            tile.top = previousTop + kMinimumHeight;
        }
    }
    return tiles;
}

WeekBars layoutWeekBars(const std::vector<SpanItem>& spans, int columns) {
    WeekBars week;
    week.lanesInColumn.assign(static_cast<std::size_t>(std::max(columns, 0)), 0);
    for (const SpanItem& span : spans) {
        // Spans wholly outside the row, or reversed, are dropped before clipping could turn them
        // into false bars.
        if (span.lastDay < 0 || span.firstDay >= columns || span.lastDay < span.firstDay) {
            continue;
        }
        MonthBar bar;
        bar.id = span.id;
        bar.firstColumn = static_cast<int>(std::max<long long>(span.firstDay, 0));
        bar.lastColumn = static_cast<int>(std::min<long long>(span.lastDay, columns - 1));
        week.bars.push_back(std::move(bar));
    }
    std::stable_sort(week.bars.begin(), week.bars.end(), [](const MonthBar& left, const MonthBar& right) {
        // Lengths are taken after clipping, so a long entry with one day in this row ranks as a
        // one-day bar.
        const int leftLength = left.lastColumn - left.firstColumn;
        const int rightLength = right.lastColumn - right.firstColumn;
        return leftLength != rightLength ? leftLength > rightLength : left.firstColumn < right.firstColumn;
    });
    for (std::size_t idx = 0; idx < week.bars.size(); ++idx) {
        MonthBar& bar = week.bars[idx];
        std::vector<bool> taken;
        for (std::size_t placed = 0; placed < idx; ++placed) {
            const MonthBar& other = week.bars[placed];
            if (other.firstColumn <= bar.lastColumn && bar.firstColumn <= other.lastColumn) {
                if (taken.size() <= static_cast<std::size_t>(other.lane)) {
                    taken.resize(static_cast<std::size_t>(other.lane) + 1, false);
                }
                taken[static_cast<std::size_t>(other.lane)] = true;
            }
        }
        // If every lane in the list is taken, find stops at the end and the result is a new lane.
        // With bars 0–4, 3–6 and 0–2, the second goes to lane 1, and the third also takes lane 1
        // because it only meets the first.
        bar.lane = static_cast<int>(std::find(taken.begin(), taken.end(), false) - taken.begin());
        for (int column = bar.firstColumn; column <= bar.lastColumn; ++column) {
            int& lanes = week.lanesInColumn[static_cast<std::size_t>(column)];
            // Records the highest lane in use plus one, not the number of bars: a column crossed
            // only by a bar in lane 1 still needs room for two.
            lanes = std::max(lanes, bar.lane + 1);
        }
    }
    return week;
}

} // namespace tamble::model
