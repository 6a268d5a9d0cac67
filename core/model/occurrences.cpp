/*
 * Works out the dates a repeating note falls on and compares them with the occurrences the store
 * holds. The differences are first gathered as a plan of removals, re-timings and additions and
 * only then written, so the same planning also serves a caller that just wants to look. The dates
 * come from a window around today, so the outcome shifts as the clock moves on. An occurrence is
 * recognised by the prefix of its id, and one with content is left alone.
 */
#include "core/model/occurrences.hpp"

#include "core/base/date_names.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace tamble::model {

using base::CalendarDate;

namespace {

// The same day number some months away, overflowing into the next month when the month is
// shorter (31 March less one month is 3 March), as the page's date arithmetic does.
CalendarDate shiftMonthsOverflowing(CalendarDate date, int months) {
    // Counting months from day 1 keeps the month step away from days the target month lacks; the
    // remaining days are added afterwards and may roll over.
    const CalendarDate first = CalendarDate{date.year, date.month, 1}.addMonths(months);
    return first.addDays(date.day - 1);
}

// An unset task flag equals false here. takeRuleTimes stores false as unset, so an occurrence it
// has just filled does not count as changed on the next pass.
bool retimed(const Entry& occurrence, const Recurrence& rule) {
    return occurrence.timeStart != rule.timeStart || occurrence.timeEnd != rule.timeEnd ||
           occurrence.isTask.value_or(false) != rule.isTask.value_or(false);
}

void takeRuleTimes(Entry& occurrence, const Recurrence& rule) {
    occurrence.timeStart = rule.timeStart;
    occurrence.timeEnd = rule.timeEnd;
    occurrence.isTask = rule.isTask.value_or(false) ? std::optional(true) : std::nullopt;
}

// Adds one note's differences to the plan and leaves the store as it is. Without a rule the date
// list is empty, so the rule is never dereferenced and unwritten occurrences fall to removal.
void planNote(const Store& store, std::string_view noteId, const std::optional<Recurrence>& rule,
              OccurrenceChanges& plan) {
    const std::string prefix = occurrenceId(noteId, "");
    std::map<std::string, EntryPtr> occurrences;
    std::set<std::string> ordinaryDates;
    for (const EntryPtr& entry : store.entriesOfNote(noteId)) {
        if (entry->id.starts_with(prefix)) {
            occurrences.emplace(entry->date, entry);
        } else if (!entry->date.empty()) {
            ordinaryDates.insert(entry->date);
        }
    }
    const std::vector<std::string> dates =
        rule ? recurrenceDates(*rule, store.clock().today()) : std::vector<std::string>{};
    const std::set<std::string> onRule(dates.begin(), dates.end());
    for (const auto& [date, occurrence] : occurrences) {
        if (!onRule.contains(date) && !hasContent(occurrence->content)) {
            plan.removed.insert(occurrence->id);
        }
    }
    for (const auto& date : dates) {
        const auto found = occurrences.find(date);
        if (found != occurrences.end()) {
            if (!hasContent(found->second->content) && retimed(*found->second, *rule)) {
                Entry next = *found->second;
                takeRuleTimes(next, *rule);
                plan.retimed.push_back(std::move(next));
            }
            continue;
        }
        if (ordinaryDates.contains(date)) {
            continue;
        }
        Entry occurrence;
        occurrence.id = occurrenceId(noteId, date);
        occurrence.noteId = std::string(noteId);
        occurrence.date = date;
        occurrence.label = base::defaultEntryLabel(date);
        occurrence.generated = true;
        takeRuleTimes(occurrence, *rule);
        plan.added.push_back(std::move(occurrence));
    }
}

// Removals must come first, because one id can be both removed and added. If the unwritten
// occurrence made for 1 May now has the date 2 May, off the rule, its id is removed while 1 May is
// planned anew under that same id; adding first would let the removal delete the new entry.
void apply(Store& store, OccurrenceChanges plan) {
    if (!plan.removed.empty()) {
        store.removeEntries(plan.removed);
    }
    for (Entry& entry : plan.retimed) {
        store.putEntry(std::move(entry));
    }
    for (Entry& entry : plan.added) {
        store.putEntry(std::move(entry));
    }
}

} // namespace

std::string occurrenceId(std::string_view noteId, std::string_view date) {
    return std::string(noteId) + "__recur__" + std::string(date);
}

std::vector<std::string> recurrenceDates(const Recurrence& rule, CalendarDate today) {
    const auto start = CalendarDate::parse(rule.startDate);
    if (!start) {
        return {};
    }
    // With today at 31 May 2024 the window opens on 2 March 2024, 30 days after 1 February, and
    // closes on 31 May 2025.
    CalendarDate from = std::max(*start, shiftMonthsOverflowing(today, -3));
    CalendarDate to = shiftMonthsOverflowing(today, 12);
    if (rule.until) {
        if (const auto until = CalendarDate::parse(*rule.until)) {
            to = std::min(to, *until);
        }
    }
    std::vector<std::string> dates;
    if (from > to) {
        return dates;
    }
    switch (rule.freq) {
    case RecurrenceFreq::Daily:
        for (CalendarDate day = from; day <= to; day = day.addDays(1)) {
            dates.push_back(day.toString());
        }
        break;
    case RecurrenceFreq::Weekly: {
        // Only an unset list falls back to the start date's weekday; a list that is set but empty
        // matches no day.
        const std::vector<int> weekdays = rule.days.value_or(std::vector<int>{start->weekday()});
        for (CalendarDate day = from; day <= to; day = day.addDays(1)) {
            if (std::find(weekdays.begin(), weekdays.end(), day.weekday()) != weekdays.end()) {
                dates.push_back(day.toString());
            }
        }
        break;
    }
    case RecurrenceFreq::Monthly: {
        std::vector<int> monthDays = rule.monthDays.value_or(std::vector<int>{start->day});
        // Sorting keeps the dates in order within each month. Without dropping duplicates, a list
        // such as 15, 15 would give the date twice, and planNote would add the same occurrence
        // twice.
        std::sort(monthDays.begin(), monthDays.end());
        monthDays.erase(std::unique(monthDays.begin(), monthDays.end()), monthDays.end());
        // The walk starts on the first of the month, possibly before the window, so each day is
        // checked against both ends: from 10 May, day 5 is skipped in May but kept in June.
        for (CalendarDate month = from.firstOfMonth(); month <= to; month = month.addMonths(1)) {
            for (const int dayNumber : monthDays) {
                const CalendarDate day{month.year, month.month, dayNumber};
                // A day the month lacks (the 31st of April) is skipped, not moved.
                if (day.isValid() && from <= day && day <= to) {
                    dates.push_back(day.toString());
                }
            }
        }
        break;
    }
    }
    return dates;
}

void reconcileRecurringEntries(Store& store, std::string_view noteId) {
    const NotePtr note = store.noteById(noteId);
    if (!note) {
        return;
    }
    OccurrenceChanges plan;
    // The rule is passed on even when unset, which clears unwritten occurrences once a note stops
    // repeating; plannedOccurrences skips notes without a rule.
    planNote(store, noteId, note->recurrence, plan);
    apply(store, std::move(plan));
}

void reconcileAllRecurringEntries(Store& store) {
    apply(store, plannedOccurrences(store));
}

base::Result<std::string> ensureOccurrence(Store& store, std::string_view noteId, std::string_view date) {
    const std::string id = occurrenceId(noteId, date);
    if (store.entryById(id)) {
        return id;
    }
    const NotePtr note = store.noteById(noteId);
    if (!note || !note->recurrence) {
        return base::Error{"no repeating note " + std::string(noteId)};
    }
    // Plans the whole note but stores only the addition with the wanted id; other changes in the
    // plan are dropped. Dates outside the window of recurrenceDates are never planned, so even a
    // daily rule fails for a day two years ahead.
    OccurrenceChanges plan;
    planNote(store, noteId, note->recurrence, plan);
    for (Entry& added : plan.added) {
        if (added.id == id) {
            store.putEntry(std::move(added));
            return id;
        }
    }
    return base::Error{"the note does not repeat on " + std::string(date)};
}

OccurrenceChanges plannedOccurrences(const Store& store) {
    OccurrenceChanges plan;
    const std::function<void(const NoteTree&)> walk = [&](const NoteTree& level) {
        for (const NotePtr& note : level) {
            if (note->recurrence) {
                planNote(store, note->id, note->recurrence, plan);
            }
            walk(note->children);
        }
    };
    walk(store.notes());
    return plan;
}

} // namespace tamble::model
