#include "core/model/calendar_days.hpp"

#include "core/base/date_names.hpp"
#include "core/model/occurrences.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace tamble::model {

namespace {

// The note and every note under it.
void addWithDescendants(const Note& note, std::set<std::string>& into) {
    into.insert(note.id);
    for (const NotePtr& child : note.children) {
        addWithDescendants(*child, into);
    }
}

// Untimed entries first, then by start time, then by label.
bool dayOrder(const EntryPtr& left, const EntryPtr& right) {
    const bool leftTimed = left->timeStart.has_value();
    const bool rightTimed = right->timeStart.has_value();
    if (leftTimed != rightTimed) {
        return !leftTimed;
    }
    if (leftTimed && *left->timeStart != *right->timeStart) {
        return *left->timeStart < *right->timeStart;
    }
    return left->label.value_or("") < right->label.value_or("");
}

// The first and last day an entry covers; an end before its start is no end.
std::optional<std::pair<base::CalendarDate, base::CalendarDate>> coveredSpan(const Entry& entry) {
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

std::function<bool(std::string_view)> calNoteFilter(const Store& store, const CalendarFilter& filter) {
    if (filter.picks.empty()) {
        return [hidden = filter.hidden](std::string_view noteId) {
            return !hidden.contains(std::string(noteId));
        };
    }
    std::set<std::string> widened;
    for (const std::string& pick : filter.picks) {
        if (const NotePtr note = store.noteById(pick)) {
            addWithDescendants(*note, widened);
        } else {
            widened.insert(pick);
        }
    }
    return [widened = std::move(widened), filter](std::string_view noteId) {
        const std::string id(noteId);
        if (filter.mode == SoloMode::Out) {
            return !widened.contains(id) && !filter.hidden.contains(id);
        }
        return widened.contains(id) && (filter.picks.contains(id) || !filter.hidden.contains(id));
    };
}

std::vector<base::CalendarDate> coveredDays(const Entry& entry) {
    std::vector<base::CalendarDate> days;
    if (const auto span = coveredSpan(entry)) {
        for (base::CalendarDate day = span->first; day <= span->second; day = day.addDays(1)) {
            days.push_back(day);
        }
    }
    return days;
}

std::vector<CalendarDay> entriesOnDays(const Store& store, base::CalendarDate first, base::CalendarDate last,
                                       const std::function<bool(std::string_view)>& showsNote) {
    std::vector<CalendarDay> days;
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
        if (entry->date.empty() || entry->date > lastText || (!entry->dateEnd && entry->date < firstText) ||
            !showsNote(entry->noteId)) {
            return;
        }
        const auto span = coveredSpan(*entry);
        if (!span) {
            return;
        }
        const base::CalendarDate from = std::max(span->first, first);
        const base::CalendarDate to = std::min(span->second, last);
        for (base::CalendarDate day = from; day <= to; day = day.addDays(1)) {
            days[static_cast<std::size_t>(day.toDays() - firstDay)].entries.push_back(entry);
        }
    };
    // The repeats as the notes' rules make them today, without storing them.
    OccurrenceChanges repeats = plannedOccurrences(store);
    std::map<std::string, EntryPtr> retimed;
    for (Entry& entry : repeats.retimed) {
        std::string id = entry.id;
        retimed.emplace(std::move(id), std::make_shared<const Entry>(std::move(entry)));
    }
    for (const EntryPtr& entry : store.entries()) {
        if (repeats.removed.contains(entry->id)) {
            continue;
        }
        const auto changed = retimed.empty() ? retimed.end() : retimed.find(entry->id);
        place(changed != retimed.end() ? changed->second : entry);
    }
    for (Entry& entry : repeats.added) {
        if (entry.date >= firstText && entry.date <= lastText) {
            place(std::make_shared<const Entry>(std::move(entry)));
        }
    }
    for (CalendarDay& day : days) {
        std::stable_sort(day.entries.begin(), day.entries.end(), dayOrder);
    }
    return days;
}

base::Json calendarJson(const Store& store, const std::vector<CalendarDay>& days) {
    const auto titleOf = [&](const std::string& noteId) {
        const NotePtr note = store.noteById(noteId);
        return note ? note->title : noteId;
    };
    base::Json list = base::Json::array();
    for (const CalendarDay& day : days) {
        base::Json entries = base::Json::array();
        for (const EntryPtr& entry : day.entries) {
            const std::string label = entry->label.value_or("");
            const std::string noteTitle = titleOf(entry->noteId);
            // A label that only says the date names nothing the day does not show already.
            const bool named = !label.empty() && label != base::defaultEntryLabel(entry->date);
            base::Json json{{"id", entry->id},
                            {"noteId", entry->noteId},
                            {"noteTitle", noteTitle},
                            {"label", label},
                            {"title", named ? label : noteTitle},
                            {"date", entry->date},
                            {"generated", entry->generated.value_or(false)}};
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
            entries.push_back(std::move(json));
        }
        list.push_back({{"date", day.date.toString()}, {"entries", std::move(entries)}});
    }
    return {{"from", days.empty() ? "" : days.front().date.toString()},
            {"to", days.empty() ? "" : days.back().date.toString()},
            {"days", std::move(list)}};
}

} // namespace tamble::model
