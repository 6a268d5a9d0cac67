#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tamble::model {

/// A timed entry of one date as the time grid places it: minutes since midnight.
struct TimedItem {
    std::string id;
    int startMinute = 0;
    /// Absent, or equal to the start, for an entry of no duration; before the start for one that
    /// goes on past midnight (drawn to the end of the date).
    std::optional<int> endMinute;
};

/// Where a timed entry's tile stands in its date's column.
struct Tile {
    std::string id;
    double top = 0;
    double height = 0;
    /// Percent of the column's width.
    double left = 0;
    double width = 0;
    /// Stacking order, rising from 2 in layout order.
    int z = 0;
};

/// The tiles of one date's timed entries at `hourHeight` pixels an hour, in layout order: entries
/// whose times overlap (an entry of no duration counting as 30 minutes) form groups, ordered by
/// their earliest start; within a group the longest comes first, then the earlier, then by id. A
/// lone tile is 90% wide; in a group of n each is (95 + (n - 1) × 25) / n percent wide and the i-th
/// starts at i × (width - 25) percent. A tile is at least 28 pixels high, one of no duration a
/// 2-pixel line, pushed down to 28 pixels below the tile above it when closer.
std::vector<Tile> layoutDayTiles(std::vector<TimedItem> items, double hourHeight);

/// A multi-day entry in one week row: the columns it covers there (clipped to the row) and the lane
/// it is drawn in.
struct MonthBar {
    std::string id;
    int firstColumn = 0;
    int lastColumn = 0;
    int lane = 0;
};

/// One week row's bars and how many lanes each of its columns uses (the cell reserves
/// 4 + 22 × lanes pixels above its list).
struct WeekBars {
    std::vector<MonthBar> bars;
    std::vector<int> lanesInColumn;
};

/// A multi-day entry as a row sees it: its first and last day counted from the row's first day
/// (either may fall outside the row).
struct SpanItem {
    std::string id;
    long long firstDay = 0;
    long long lastDay = 0;
};

/// The bars of one row of `columns` days (a week of the month, or the days of the time grid): each
/// span clipped to the row, the longest placed first (then the one starting further left), each in
/// the lowest lane no placed bar it overlaps uses.
WeekBars layoutWeekBars(const std::vector<SpanItem>& spans, int columns = 7);

} // namespace tamble::model
