/*
 * Spreads a store's entries over the days of a date range and shapes those days into JSON for
 * list, week, month and year views. entriesOnDays does the central work: it lays the planned
 * repeats over the stored entries and returns one slot per date, and the view builders find a day
 * in that result by its distance from the range's first day. Which notes show is decided by a
 * predicate, which calNoteFilter builds from the picked and hidden notes. Multi-day entries leave
 * the per-day lists in the week and month views and become bars. Except for setNotesHidden, which
 * emits events, the functions only read the store.
 */
#include "core/model/calendar_days.hpp"

#include "core/base/date_names.hpp"
#include "core/model/calendar_layout.hpp"
#include "core/model/change_event.hpp"
#include "core/model/note_lookups.hpp"
#include "core/model/occurrences.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace tamble::model {

namespace {

// The note and every note under it.
void addWithDescendants(const Note& note, std::set<std::string>& into) {
    // An id already in the set is still walked again, so overlapping picks give the same result in
    // any order. The recursion ends at notes without children.
    into.insert(note.id);
    for (const NotePtr& child : note.children) {
        addWithDescendants(*child, into);
    }
}

// Untimed entries first, then by start time, then by label.
bool dayOrder(const EntryPtr& left, const EntryPtr& right) {
    // Start times compare as text. Entries alike in both time and label compare as equal, so a
    // stable sort leaves them in the order they were placed.
    const bool leftTimed = left->timeStart.has_value();
    const bool rightTimed = right->timeStart.has_value();
    if (leftTimed != rightTimed) {
        // Exactly one of the two is timed here, so left goes first when it is the untimed one.
        return !leftTimed;
    }
    if (leftTimed && *left->timeStart != *right->timeStart) {
        return *left->timeStart < *right->timeStart;
    }
    return left->label.value_or("") < right->label.value_or("");
}

// The first and last day an entry covers; an end before its start is no end.
std::optional<std::pair<base::CalendarDate, base::CalendarDate>> coveredSpan(const Entry& entry) {
    // Without a readable start there is no span at all, while an unreadable end only shrinks the
    // entry to its first day. Start 2024-05-03 with end 2024-05-01 gives 2024-05-03 twice.
    const auto start = base::CalendarDate::parse(entry.date);
    if (!start) {
        return std::nullopt;
    }
    base::CalendarDate end = *start;
    if (entry.dateEnd) {
        if (const auto last = base::CalendarDate::parse(*entry.dateEnd); last && *last > *start) {
            end = *last;
        }
    }
    return std::pair{*start, end};
}

} // namespace

// Ids come in order of first appearance, day by day and in each day's own order. The predicate
// accepts every note, so hidden notes are listed too.
std::vector<std::string> notesInRange(const Store& store, base::CalendarDate first, base::CalendarDate last) {
    std::vector<std::string> ids;
    std::set<std::string> seen;
    for (const CalendarDay& day : entriesOnDays(store, first, last, [](std::string_view) { return true; })) {
        for (const EntryPtr& entry : day.entries) {
            // The set answers whether the id is new, and the vector keeps the order, which the set
            // would lose.
            if (seen.insert(entry->noteId).second) {
                ids.push_back(entry->noteId);
            }
        }
    }
    return ids;
}

// Maps 0, 1 and 6 back to the values weekStartDay numbers that way; any other number also becomes
// Saturday.
WeekStart weekStartFromDay(long long day) {
    return day == 0 ? WeekStart::Sunday : day == 1 ? WeekStart::Monday : WeekStart::Saturday;
}

int weekStartDay(WeekStart start) {
    switch (start) {
    case WeekStart::Sunday:
        return 0;
    case WeekStart::Monday:
        return 1;
    case WeekStart::Saturday:
        return 6;
    }
    // Reached only by a value outside the enumerators, which then counts as Sunday.
    return 0;
}

base::CalendarDate startOfWeek(base::CalendarDate date, WeekStart start) {
    // Steps back 0 to 6 days. Adding 7 keeps the remainder from going negative, since % keeps the
    // sign of its left operand. With weeks starting on Saturday (6), a Monday (1) gives (1 - 6 +
    // 7) % 7 = 2, two days back. This needs weekday() to count from Sunday as 0, like
    // weekStartDay.
    return date.addDays(-((date.weekday() - weekStartDay(start) + 7) % 7));
}

std::function<bool(std::string_view)> calNoteFilter(const Store& store, const CalendarFilter& filter) {
    // With no picks the mode plays no part and only the hidden set decides. The returned function
    // owns copies, so it must be built again after the filter changes.
    if (filter.picks.empty()) {
        return [hidden = filter.hidden](std::string_view noteId) {
            return !hidden.contains(std::string(noteId));
        };
    }
    // Picks are widened to their subtrees once, here; a note later added below a pick is not
    // covered by a function already returned.
    std::set<std::string> widened;
    for (const std::string& pick : filter.picks) {
        if (const NotePtr note = store.noteById(pick)) {
            addWithDescendants(*note, widened);
        } else {
            // An id without a note is kept as it is, so entries that still carry that id can
            // match.
            widened.insert(pick);
        }
    }
    return [widened = std::move(widened), filter](std::string_view noteId) {
        const std::string id(noteId);
        // Leaving picks out works on top of hiding: a note shows only when it is in neither set.
        if (filter.mode == SoloMode::Out) {
            return !widened.contains(id) && !filter.hidden.contains(id);
        }
        // A pick overrides hiding for the picked note itself but not for the notes below it. If A
        // is picked, B is its child and both are hidden, A shows and B stays hidden.
        return widened.contains(id) && (filter.picks.contains(id) || !filter.hidden.contains(id));
    };
}

std::size_t setNotesHidden(Store& store, const std::vector<std::string>& ids, bool hide,
                           std::set<std::string>& hidden) {
    std::size_t changed = 0;
    for (const std::string& id : ids) {
        // Unknown ids and notes already in the wanted state are neither counted nor announced.
        // Hiding the same visible note twice in one list therefore emits one event and returns 1.
        if (!store.noteById(id) || hidden.contains(id) == hide) {
            continue;
        }
        if (hide) {
            hidden.insert(id);
        } else {
            hidden.erase(id);
        }
        // The set already holds the new state when the event goes out. The event's flag says
        // shown, so it is the opposite of hide.
        store.emitMutation(events::notePrefUpdated(id, base::Json{{"showOnCal", !hide}}));
        ++changed;
    }
    return changed;
}

// Both ends are included, and an entry whose date cannot be read covers no days.
std::vector<base::CalendarDate> coveredDays(const Entry& entry) {
    std::vector<base::CalendarDate> days;
    if (const auto span = coveredSpan(entry)) {
        for (base::CalendarDate day = span->first; day <= span->second; day = day.addDays(1)) {
            days.push_back(day);
        }
    }
    return days;
}

// Returns a slot for every date from first to last, empty ones included and without gaps. The view
// builders rely on this when they turn a date into an index.
std::vector<CalendarDay> entriesOnDays(const Store& store, base::CalendarDate first, base::CalendarDate last,
                                       const std::function<bool(std::string_view)>& showsNote) {
    std::vector<CalendarDay> days;
    // A reversed range ends here, before any clamping or indexing that assumes at least one day.
    if (last < first) {
        return days;
    }
    const long long firstDay = first.toDays();
    for (base::CalendarDate day = first; day <= last; day = day.addDays(1)) {
        days.push_back({day, {}});
    }
    // Dates in ISO form compare as text: most entries are passed over without being read as dates.
    const std::string firstText = first.toString();
    const std::string lastText = last.toString();
    const auto place = [&](const EntryPtr& entry) {
        // An entry that starts before the range is dropped at once only if it has no end, because
        // one with an end may reach in. For a range from 2024-05-01, an entry of 2024-04-28 is
        // dropped, but with an end of 2024-05-02 it goes on. The note predicate runs last, after
        // the cheap text checks.
        if (entry->date.empty() || entry->date > lastText || (!entry->dateEnd && entry->date < firstText) ||
            !showsNote(entry->noteId)) {
            return;
        }
        const auto span = coveredSpan(*entry);
        if (!span) {
            return;
        }
        // Clamping keeps the index below inside the vector. For May 2024, a span from 28 April to
        // 2 May gives 1 to 2 May. A span from 20 to 25 April gives a start after its end, so the
        // loop does not run.
        const base::CalendarDate from = std::max(span->first, first);
        const base::CalendarDate to = std::min(span->second, last);
        for (base::CalendarDate day = from; day <= to; day = day.addDays(1)) {
            // A multi-day entry is put into each day it covers, as the same shared object;
            // builders that want it once must filter repeats by id.
            days[static_cast<std::size_t>(day.toDays() - firstDay)].entries.push_back(entry);
        }
    };
    // The repeats as the notes' rules make them today, without storing them.
    OccurrenceChanges repeats = plannedOccurrences(store);
    // Keyed by id so that the pass over the stored entries can swap in the retimed version.
    std::map<std::string, EntryPtr> retimed;
    for (Entry& entry : repeats.retimed) {
        // The id is copied out first because the entry is moved from in the very call that needs
        // it as the key.
        std::string id = entry.id;
        retimed.emplace(std::move(id), std::make_shared<const Entry>(std::move(entry)));
    }
    for (const EntryPtr& entry : store.entries()) {
        // Removal is checked before retiming, so an id in both sets does not appear.
        if (repeats.removed.contains(entry->id)) {
            continue;
        }
        // The retimed version is placed instead of the stored one, not beside it, so the entry
        // does not also show on its old date.
        const auto changed = retimed.empty() ? retimed.end() : retimed.find(entry->id);
        place(changed != retimed.end() ? changed->second : entry);
    }
    for (Entry& entry : repeats.added) {
        if (entry.date >= firstText && entry.date <= lastText) {
            place(std::make_shared<const Entry>(std::move(entry)));
        }
    }
    // Sorting waits until stored and added entries are all placed. Being stable, it leaves stored
    // entries ahead of added ones where time and label are equal.
    for (CalendarDay& day : days) {
        std::stable_sort(day.entries.begin(), day.entries.end(), dayOrder);
    }
    return days;
}

namespace {

// A day's single-day entries in the order its month cell lists them: timed entries that are no
// tasks, timed tasks, untimed tasks, the other untimed ones; then by start time, the day's own
// order kept among equals.
void sortForCell(std::vector<EntryPtr>& entries) {
    const auto kind = [](const Entry& entry) {
        const bool task = entry.isTask.value_or(false);
        return entry.timeStart ? (task ? 1 : 0) : (task ? 2 : 3);
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const EntryPtr& left, const EntryPtr& right) {
        const int leftKind = kind(*left);
        const int rightKind = kind(*right);
        if (leftKind != rightKind) {
            return leftKind < rightKind;
        }
        // Untimed entries both yield an empty string here and compare as equal, so the stable sort
        // keeps the label order they arrived in.
        return left->timeStart.value_or("") < right->timeStart.value_or("");
    });
}

// A date's colour, or null where the theme's text colour shows.
base::Json colorJson(const std::optional<std::string>& color) {
    return color ? base::Json(*color) : base::Json();
}

base::Json entryJson(const Store& store, const EntryPtr& entry) {
    const NotePtr note = store.noteById(entry->noteId);
    // An entry whose note is not in the store shows the note's id in place of a title.
    const std::string noteTitle = note ? note->title : entry->noteId;
    const std::string label = entry->label.value_or("");
    // A label that only says the date names nothing the day does not show already.
    const bool named = !label.empty() && label != base::defaultEntryLabel(entry->date);
    // The raw label is sent even when the title falls back to the note's, so a reader can tell the
    // two cases apart.
    base::Json json{{"id", entry->id},
                    {"noteId", entry->noteId},
                    {"noteTitle", noteTitle},
                    {"label", label},
                    {"title", named ? label : noteTitle},
                    {"date", entry->date},
                    {"generated", entry->generated.value_or(false)}};
    // The keys from here on are present only when they have something to say; a missing isTask
    // means false.
    if (entry->dateEnd) {
        json["dateEnd"] = *entry->dateEnd;
    }
    if (entry->timeStart) {
        json["timeStart"] = *entry->timeStart;
    }
    if (entry->timeEnd) {
        json["timeEnd"] = *entry->timeEnd;
    }
    if (entry->isTask.value_or(false)) {
        json["isTask"] = true;
    }
    return json;
}

// Compares the dates as text, like the range check in entriesOnDays. An end on or before the start
// leaves a single-day entry.
bool isMultiDay(const Entry& entry) {
    return entry.dateEnd && *entry.dateEnd > entry.date;
}

// The bars of a row as JSON: each its entry with the columns it covers and its lane.
base::Json barsJson(const Store& store, const std::vector<MonthBar>& bars,
                    const std::map<std::string, EntryPtr>& entries) {
    base::Json list = base::Json::array();
    for (const MonthBar& bar : bars) {
        // The lookup throws on an unknown id, so each span handed to the layout must have its
        // entry in this map. Both callers fill the two together.
        base::Json json = entryJson(store, entries.at(bar.id));
        json["firstColumn"] = bar.firstColumn;
        json["lastColumn"] = bar.lastColumn;
        json["lane"] = bar.lane;
        list.push_back(std::move(json));
    }
    return list;
}

} // namespace

base::Json calendarJson(const Store& store, const std::vector<CalendarDay>& days) {
    base::Json list = base::Json::array();
    for (const CalendarDay& day : days) {
        base::Json entries = base::Json::array();
        for (const EntryPtr& entry : day.entries) {
            entries.push_back(entryJson(store, entry));
        }
        list.push_back({{"date", day.date.toString()}, {"entries", std::move(entries)}});
    }
    // With no days, both bounds are empty strings rather than missing keys.
    return {{"from", days.empty() ? "" : days.front().date.toString()},
            {"to", days.empty() ? "" : days.back().date.toString()},
            {"days", std::move(list)}};
}

base::Json calendarWeekJson(const Store& store, base::CalendarDate start, int dayCount, double hourHeight,
                            const std::function<bool(std::string_view)>& showsNote,
                            const DateColors* colors) {
    // A dayCount of zero or less still gives one day; 7 gives start plus 6.
    const base::CalendarDate last = start.addDays(std::max(dayCount, 1) - 1);
    const std::vector<CalendarDay> days = entriesOnDays(store, start, last, showsNote);
    const long long startDay = start.toDays();
    base::Json columns = base::Json::array();
    std::vector<SpanItem> spans;
    std::map<std::string, EntryPtr> spanning;
    for (const CalendarDay& day : days) {
        base::Json untimed = base::Json::array();
        std::vector<TimedItem> timed;
        std::map<std::string, EntryPtr> byId;
        for (const EntryPtr& entry : day.entries) {
            if (isMultiDay(*entry)) {
                // The entry turns up in every day it covers, and emplace succeeds only the first
                // time, so it makes one bar.
                if (spanning.emplace(entry->id, entry).second) {
                    // Used without a check because entriesOnDays places only entries whose span
                    // could be read.
                    const auto span = coveredSpan(*entry);
                    // Columns count from the first day shown and are not clamped here. With a
                    // start of 6 May, an entry from 4 to 8 May becomes -2 to 2.
                    spans.push_back(
                        {entry->id, span->first.toDays() - startDay, span->second.toDays() - startDay});
                }
                continue;
            }
            const auto from = entry->timeStart ? base::TimeOfDay::parse(*entry->timeStart) : std::nullopt;
            // A start time that cannot be read counts as none, so the entry is listed as untimed
            // instead of being lost.
            if (!from) {
                untimed.push_back(entryJson(store, entry));
                continue;
            }
            // A missing or unreadable end time is handed to the layout as no end.
            const auto to = entry->timeEnd ? base::TimeOfDay::parse(*entry->timeEnd) : std::nullopt;
            timed.push_back({entry->id, from->minutes(), to ? std::optional(to->minutes()) : std::nullopt});
            byId.emplace(entry->id, entry);
        }
        base::Json tiles = base::Json::array();
        for (const Tile& tile : layoutDayTiles(std::move(timed), hourHeight)) {
            base::Json json = entryJson(store, byId.at(tile.id));
            json["top"] = tile.top;
            json["height"] = tile.height;
            json["left"] = tile.left;
            json["width"] = tile.width;
            json["z"] = tile.z;
            tiles.push_back(std::move(json));
        }
        base::Json column{
            {"date", day.date.toString()}, {"untimed", std::move(untimed)}, {"tiles", std::move(tiles)}};
        // Without colours the key is left out altogether, which differs from a null colour on a
        // day that has none of its own.
        if (colors != nullptr) {
            column["color"] = colorJson(colors->day(day.date));
        }
        columns.push_back(std::move(column));
    }
    return {{"start", start.toString()},
            {"days", std::move(columns)},
            {"bars", barsJson(store, layoutWeekBars(spans, static_cast<int>(days.size())).bars, spanning)}};
}

std::optional<base::Json> calendarMonthJson(const Store& store, std::string_view month,
                                            const std::function<bool(std::string_view)>& showsNote,
                                            const MonthLayoutOptions& options) {
    const DateColors* colors = options.colors;
    // The length check and the appended day leave it to the date parser to reject a bad month:
    // "2024-05" is read as 2024-05-01.
    const auto first =
        month.size() == 7 ? base::CalendarDate::parse(std::string(month) + "-01") : std::nullopt;
    if (!first) {
        return std::nullopt;
    }
    const base::CalendarDate last = first->lastOfMonth();
    const std::vector<CalendarDay> days = entriesOnDays(store, *first, last, showsNote);
    base::Json weeks = base::Json::array();
    // Rows from the week start on or before the 1st.
    for (base::CalendarDate rowStart = startOfWeek(*first, options.weekStart); rowStart <= last;
         rowStart = rowStart.addDays(7)) {
        const long long rowDay = rowStart.toDays();
        // The columns of this row that belong to the month. For May 2024 with weeks from Monday,
        // the first row starts on 29 April and has columns 2 to 6, and the last starts on 27 May
        // and has columns 0 to 4.
        const int inFirst = static_cast<int>(std::max<long long>(0, first->toDays() - rowDay));
        const int inLast = static_cast<int>(std::min<long long>(6, last.toDays() - rowDay));
        base::Json dates = base::Json::array();
        base::Json cells = base::Json::array();
        base::Json more = base::Json::array();
        std::vector<SpanItem> spans;
        std::map<std::string, EntryPtr> spanning;
        for (int column = 0; column < 7; ++column) {
            // Columns outside the month still add a value to each list, so the lists stay seven
            // long and share their column index.
            if (column < inFirst || column > inLast) {
                dates.push_back(nullptr);
                cells.push_back(base::Json::array());
                more.push_back(0);
                continue;
            }
            // The days begin at the 1st, not at the row start. In the row of 29 April 2024, column
            // 2 gives index 0. The check above keeps the index in range.
            const CalendarDay& day = days[static_cast<std::size_t>(rowDay + column - first->toDays())];
            dates.push_back(day.date.toString());
            std::vector<EntryPtr> single;
            for (const EntryPtr& entry : day.entries) {
                if (!isMultiDay(*entry)) {
                    single.push_back(entry);
                } else if (spanning.emplace(entry->id, entry).second) {
                    // The map is new for each row, so an entry crossing weeks gets a bar in every
                    // row it touches.
                    const auto span = coveredSpan(*entry);
                    // Clamped to the row's columns within the month. With Monday weeks, 2 to 8 May
                    // 2024 gives columns 3 to 6 in the first row and 0 to 2 in the second.
                    spans.push_back({entry->id, std::max<long long>(span->first.toDays() - rowDay, inFirst),
                                     std::min<long long>(span->second.toDays() - rowDay, inLast)});
                }
            }
            sortForCell(single);
            // The limit applies to single-day entries only and is lifted for the day asked for in
            // full. With a limit of 3 and five entries, three are listed and the count of the rest
            // is 2.
            const std::size_t kept = options.cellLimit && options.fullDay != day.date
                                         ? std::min(*options.cellLimit, single.size())
                                         : single.size();
            base::Json cell = base::Json::array();
            for (std::size_t entry_idx = 0; entry_idx < kept; ++entry_idx) {
                cell.push_back(entryJson(store, single[entry_idx]));
            }
            cells.push_back(std::move(cell));
            more.push_back(single.size() - kept);
        }
        const WeekBars laid = layoutWeekBars(spans);
        base::Json row{{"days", std::move(dates)},
                       {"cells", std::move(cells)},
                       {"more", std::move(more)},
                       {"bars", barsJson(store, laid.bars, spanning)},
                       {"lanes", laid.lanesInColumn}};
        if (colors != nullptr) {
            base::Json dayColors = base::Json::array();
            for (int column = 0; column < 7; ++column) {
                // Null stands both for a column outside the month and for a day without a colour;
                // the row's days tell them apart.
                dayColors.push_back(column < inFirst || column > inLast
                                        ? base::Json()
                                        : colorJson(colors->day(rowStart.addDays(column))));
            }
            row["dayColors"] = std::move(dayColors);
        }
        weeks.push_back(std::move(row));
    }
    base::Json answer{{"month", std::string(month)}, {"weeks", std::move(weeks)}};
    if (colors != nullptr) {
        answer["color"] = colorJson(colors->month(first->year, first->month));
    }
    return answer;
}

std::optional<base::Json> calendarYearJson(const Store& store, int year,
                                           const std::function<bool(std::string_view)>& showsNote,
                                           WeekStart weekStart, const DateColors* colors) {
    if (year < 1 || year > 9999) {
        return std::nullopt;
    }
    const base::CalendarDate first{year, 1, 1};
    // The whole year is fetched once, so planning the repeats and sorting are not done again for
    // each month.
    const std::vector<CalendarDay> days = entriesOnDays(store, first, {year, 12, 31}, showsNote);
    base::Json months = base::Json::array();
    for (int month = 1; month <= 12; ++month) {
        const base::CalendarDate start{year, month, 1};
        const base::CalendarDate last = start.lastOfMonth();
        base::Json weeks = base::Json::array();
        for (base::CalendarDate rowStart = startOfWeek(start, weekStart); rowStart <= last;
             rowStart = rowStart.addDays(7)) {
            base::Json row = base::Json::array();
            for (int column = 0; column < 7; ++column) {
                const base::CalendarDate date = rowStart.addDays(column);
                // Days of neighbouring months are null, so each date appears only under its own
                // month.
                if (date < start || date > last) {
                    row.push_back(nullptr);
                    continue;
                }
                // Counted from 1 January, not from the month's start: 1 February is index 31.
                const CalendarDay& day = days[static_cast<std::size_t>(date.toDays() - first.toDays())];
                std::vector<std::string> dots;
                for (const EntryPtr& entry : day.entries) {
                    std::string color = entryColor(*entry, store.notes());
                    // Each colour gives one dot, in the day's order, until the limit is reached.
                    // Entries coloured red, blue, red give two dots.
                    if (dots.size() < kDotsPerDay &&
                        std::find(dots.begin(), dots.end(), color) == dots.end()) {
                        dots.push_back(std::move(color));
                    }
                }
                base::Json cell{{"date", date.toString()}, {"dots", dots}};
                if (colors != nullptr) {
                    cell["color"] = colorJson(colors->day(date));
                }
                row.push_back(std::move(cell));
            }
            weeks.push_back(std::move(row));
        }
        // Keeps the year and month of the ISO date: "2024-05-01" becomes "2024-05".
        base::Json shown{{"month", start.toString().substr(0, 7)}, {"weeks", std::move(weeks)}};
        if (colors != nullptr) {
            shown["color"] = colorJson(colors->month(year, month));
        }
        months.push_back(std::move(shown));
    }
    base::Json answer{{"year", year}, {"months", std::move(months)}};
    if (colors != nullptr) {
        answer["color"] = colorJson(colors->year(year));
    }
    return answer;
}

} // namespace tamble::model
