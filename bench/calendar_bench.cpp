// How fast the calendar lays out a month: 10,000 notes, 2,000 entries dated in the month shown among
// 24,000 over two years, 50 notes repeating weekly. The month's days with their entries in order
// (what the calendar query answers, and the same as JSON) against the least any layout must do:
// one pass over every entry, keeping those dated in the month.
//
//   tamble_calendar_bench [ROUNDS]

#include "bench/bench_timing.hpp"
#include "core/model/calendar_days.hpp"
#include "core/model/clock.hpp"
#include "core/model/store.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace tamble;
using bench::medianMs;

// Each timed piece of work adds its result here. Writes to a volatile have to happen, so the
// optimiser can't drop the work behind them.
volatile std::size_t sink = 0;

} // namespace

int main(int argc, char** argv) {
    // Text that is no number reads as 0 and is lifted to 1, because the median needs at least one
    // time.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    model::VirtualClock clock(1796000000000, {2026, 12, 14});
    model::Store store(clock);

    constexpr int kNotes = 10'000;
    constexpr int kInMonth = 2'000;
    constexpr int kElsewhere = 22'000;
    model::NoteTree notes;
    for (int idx = 0; idx < kNotes; ++idx) {
        model::Note note;
        note.id = "note-" + std::to_string(idx);
        note.title = "Note " + std::to_string(idx);
        if (idx < 50) {
            model::Recurrence weekly;
            // The day runs from 1 to 7, so one leading zero is enough: note 6 starts on
            // 2026-01-07, note 7 on 2026-01-01 again.
            weekly.startDate = "2026-01-0" + std::to_string(idx % 7 + 1);
            weekly.timeStart = "08:00";
            note.recurrence = weekly;
        }
        notes.push_back(model::makeNote(std::move(note)));
    }
    store.setNotes(std::move(notes));
    std::vector<model::EntryPtr> entries;
    const base::CalendarDate december{2026, 12, 1};
    const base::CalendarDate yearStart{2026, 1, 1};
    for (int idx = 0; idx < kInMonth + kElsewhere; ++idx) {
        model::Entry entry;
        entry.id = "entry-" + std::to_string(idx);
        // 7919 shares no factor with 10,000, so the entries reach every note before one comes
        // round again: entry 1 goes to note-7919, entry 2 to note-5838. Over 24,000 entries a note
        // gets two or three.
        entry.noteId = "note-" + std::to_string((idx * 7919) % kNotes);
        base::CalendarDate date = idx < kInMonth ? december.addDays(idx % 31) : yearStart.addDays(idx % 700);
        // The 700 days from January 2026 run through December too. Moving those dates on by 40
        // days puts them between 2027-01-10 and 2027-02-09, which keeps the entries dated in the
        // month at exactly kInMonth.
        if (idx >= kInMonth && date.year == 2026 && date.month == 12) {
            date = date.addDays(40);
        }
        entry.date = date.toString();
        if (idx % 3 == 0) {
            entry.timeStart = (idx % 24 < 10 ? "0" : "") + std::to_string(idx % 24) + ":30";
        }
        if (idx % 17 == 0) {
            // Such an entry runs over three days and can end outside the month it starts in. The
            // single pass further down looks at the start date alone.
            entry.dateEnd = date.addDays(2).toString();
        }
        entry.label = "Entry " + std::to_string(idx);
        entries.push_back(std::make_shared<const model::Entry>(std::move(entry)));
    }
    store.setEntries(model::RecordList<model::Entry>(std::move(entries)));

    const base::CalendarDate last = december.lastOfMonth();
    const auto all = model::calNoteFilter(store, {});
    std::size_t shown = 0;
    const double layout = medianMs(rounds, [&] {
        const auto days = model::entriesOnDays(store, december, last, all);
        // Set afresh in each round, so the printed count is that of one layout, not the sum over
        // the rounds.
        shown = 0;
        for (const auto& day : days) {
            shown += day.entries.size();
        }
        sink = sink + shown;
    });
    // Lays the month out again, so this time holds the layout as well as the JSON and its text.
    const double json = medianMs(rounds, [&] {
        sink =
            sink + model::calendarJson(store, model::entriesOnDays(store, december, last, all)).dump().size();
    });
    const double month = medianMs(
        rounds, [&] { sink = sink + model::calendarMonthJson(store, "2026-12", all)->dump().size(); });
    // Text comparison gives date order as long as dates are written year first with leading zeros.
    // Both ends count as in the month.
    const std::string from = december.toString();
    const std::string to = last.toString();
    const double pass = medianMs(rounds, [&] {
        std::vector<model::EntryPtr> kept;
        for (const model::EntryPtr& entry : store.entries()) {
            if (entry->date >= from && entry->date <= to) {
                kept.push_back(entry);
            }
        }
        sink = sink + kept.size();
    });
    std::printf(
        "== a month of the calendar: %d notes, %zu entries and repeats shown on its days, median of %d\n",
        kNotes, shown, rounds);
    std::printf("laid out (days and their entries in order)   %7.2f ms   (goal <= 16 ms)\n", layout);
    std::printf("as the calendar query's JSON                  %7.2f ms\n", json);
    std::printf("as the month view's weeks, cells and bars     %7.2f ms\n", month);
    std::printf("one pass keeping the month's entries          %7.2f ms\n", pass);
    std::printf("laid out / one pass: %.1fx\n", layout / pass);
    return 0;
}
