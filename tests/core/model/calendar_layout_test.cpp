/*
 * Checks the calendar's two layouts against worked values: the tiles of one day on a grid of 64
 * pixels an hour, and the bars of one week stacked in lanes. Both tests turn the result into short
 * strings, so a failed comparison shows the order of the layout along with its numbers. Nothing is
 * shared between the tests; the items go straight into the layout function and its return value is
 * all that is examined.
 */
#include "core/model/calendar_layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamble::model {
namespace {

// "id top height left width" with one decimal, in layout order.
std::vector<std::string> describe(const std::vector<Tile>& tiles) {
    std::vector<std::string> lines;
    for (const Tile& tile : tiles) {
        char line[96];
        // An id too long for the buffer gets its line cut short, not written past the end.
        std::snprintf(line, sizeof line, "%s %.1f %.1f %.2f %.2f", tile.id.c_str(), tile.top, tile.height,
                      tile.left, tile.width);
        lines.push_back(line);
    }
    return lines;
}

TimedItem timed(std::string id, int start, std::optional<int> end) {
    return {std::move(id), start, end};
}

TEST(DayTiles, lay_out_as_the_time_grid_draws_them) {
    struct Case {
        const char* name;
        std::vector<TimedItem> items;
        std::vector<std::string> tiles;
    };
    // At 64 pixels an hour, 9:00 stands at 9 * 64 = 576. For n tiles side by side the left edges
    // are 70 / n apart and the widths 25 more: 23.33 and 48.33 for three, 35 and 60 for two; a
    // lone tile is 90 wide. In the first case "a" ends before "c" starts, but "b" overlaps both,
    // so the three share one group. "night" ends at 1:00, before its own start, and is cut at
    // 24:00.
    const Case cases[] = {
        {"three overlapping in one group, the longest first",
         {timed("a", 9 * 60, 10 * 60), timed("b", 9 * 60 + 30, 11 * 60),
          timed("c", 10 * 60 + 30, 11 * 60 + 30)},
         {"b 608.0 96.0 0.00 48.33", "a 576.0 64.0 23.33 48.33", "c 672.0 64.0 46.67 48.33"}},
        {"two of no duration ten minutes apart: the second pushed 28 pixels below the first",
         {timed("first", 9 * 60, std::nullopt), timed("second", 9 * 60 + 10, 9 * 60 + 10)},
         {"first 576.0 2.0 0.00 60.00", "second 604.0 2.0 35.00 60.00"}},
        {"one ending where the next starts is no overlap",
         {timed("late", 9 * 60, 10 * 60), timed("early", 8 * 60, 9 * 60)},
         {"early 512.0 64.0 0.00 90.00", "late 576.0 64.0 0.00 90.00"}},
        {"a short one is 28 pixels high",
         {timed("short", 12 * 60, 12 * 60 + 15)},
         {"short 768.0 28.0 0.00 90.00"}},
        {"past midnight it is drawn to the end of the date",
         {timed("night", 23 * 60, 60)},
         {"night 1472.0 64.0 0.00 90.00"}},
        {"equal lengths: the earlier first, then by id",
         {timed("y", 600, 660), timed("x", 600, 660), timed("w", 610, 670)},
         {"x 640.0 64.0 0.00 48.33", "y 640.0 64.0 23.33 48.33", "w 650.7 64.0 46.67 48.33"}},
    };
    for (const Case& c : cases) {
        const std::vector<Tile> tiles = layoutDayTiles(c.items, 64);
        EXPECT_EQ(describe(tiles), c.tiles) << c.name;
        for (std::size_t idx = 0; idx < tiles.size(); ++idx) {
            // A tile later in the order gets a higher z, starting from 2.
            EXPECT_EQ(tiles[idx].z, static_cast<int>(idx) + 2) << c.name;
        }
    }
}

TEST(WeekBars, take_the_lowest_lane_free_along_them) {
    // Columns run from 0 to 6, so "next week" and "last week" lie wholly outside the row and yield
    // no bar.
    const WeekBars week = layoutWeekBars({{"short", 1, 2},
                                          {"month", -3, 10},
                                          {"later", 4, 5},
                                          {"middle", 2, 4},
                                          {"next week", 8, 9},
                                          {"last week", -5, -1}});
    std::vector<std::string> bars;
    for (const MonthBar& bar : week.bars) {
        bars.push_back(bar.id + " " + std::to_string(bar.firstColumn) + "-" + std::to_string(bar.lastColumn) +
                       " lane " + std::to_string(bar.lane));
    }
    // The longest first (clipped to the row), then the one starting further left.
    EXPECT_EQ(bars, (std::vector<std::string>{"month 0-6 lane 0", "middle 2-4 lane 1", "short 1-2 lane 2",
                                              "later 4-5 lane 2"}));
    // This is the highest lane in use plus one, not the number of bars: column 1 holds just
    // "month" in lane 0 and "short" in lane 2, yet gives 3.
    EXPECT_EQ(week.lanesInColumn, (std::vector<int>{1, 3, 3, 2, 3, 3, 1}));
}

} // namespace
} // namespace tamble::model
