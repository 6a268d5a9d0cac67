/*
 * Checks the arguments and turns the view and date text into a first and last day, both included,
 * before it opens the vault, so a bad command line never gets as far as the folder. The model then
 * gives the entries of those days, printed as JSON or as a heading per day with its entries
 * indented below. Wrong arguments end with status 2, a vault that does not open with 1.
 */
#include "cli/cal_command.hpp"

#include "cli/cli_commands.hpp"

#include "cli/opened_vault.hpp"
#include "core/model/calendar_days.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::cli {

namespace {

constexpr int kUsageError = 2;
constexpr int kFailure = 1;

int usage() {
    return printCommandUsage("cal");
}

// Indexed directly by `weekday()`, so the order must match its numbering.
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// An end equal to the start counts as no end: 09:00 to 09:00 prints "09:00", 09:00 to 10:30 prints
// both. An end without a start is ignored.
std::string timeText(const model::Entry& entry) {
    if (!entry.timeStart) {
        return "all day";
    }
    if (entry.timeEnd && *entry.timeEnd != *entry.timeStart) {
        return *entry.timeStart + "–" + *entry.timeEnd;
    }
    return *entry.timeStart;
}

// Falls back to the id when the store has no such note, so the line still names something.
std::string noteTitle(const model::Store& store, const std::string& noteId) {
    const model::NotePtr note = store.noteById(noteId);
    return note ? note->title : noteId;
}

void printDays(const model::Store& store, const std::vector<model::CalendarDay>& days, bool json) {
    if (json) {
        std::printf("%s\n", model::calendarJson(store, days).dump(2).c_str());
        return;
    }
    for (const model::CalendarDay& day : days) {
        std::printf("%s %s\n", kWeekdays[day.date.weekday()], day.date.toString().c_str());
        for (const model::EntryPtr& entry : day.entries) {
            const std::string label = entry->label.value_or("");
            std::string line = "  " + timeText(*entry) + "  ";
            line += label.empty() ? noteTitle(store, entry->noteId)
                                  : label + " · " + noteTitle(store, entry->noteId);
            if (entry->dateEnd && *entry->dateEnd != entry->date) {
                line += " (" + entry->date + " – " + *entry->dateEnd + ")";
            }
            if (entry->generated.value_or(false)) {
                line += " (repeats)";
            }
            std::printf("%s\n", line.c_str());
        }
    }
}

} // namespace

int runCalCommand(int argc, char** argv) {
    if (argc < 4) {
        return usage();
    }
    const std::string_view view = argv[1];
    bool json = false;
    int startDay = 0;
    for (int idx = 4; idx < argc; ++idx) {
        const std::string_view option = argv[idx];
        if (option == "--json") {
            json = true;
        } else if (option == "--week-start" && view == "week" && idx + 1 < argc) {
            // Steps past the value so that the loop does not read it as an option; text that is
            // not a number gives 0.
            startDay = std::atoi(argv[++idx]);
        } else {
            return usage();
        }
    }
    const std::string when = argv[3];
    std::optional<base::CalendarDate> first;
    std::optional<base::CalendarDate> last;
    if (view == "month") {
        // The added day lets the date parser check a month: "2026-11" gives 2026-11-01 to
        // 2026-11-30. The length test rejects other spellings.
        if (const auto day = base::CalendarDate::parse(when + "-01"); day && when.size() == 7) {
            first = day;
            last = day->lastOfMonth();
        }
    } else if (view == "week" || view == "day") {
        if (const auto day = base::CalendarDate::parse(when)) {
            // With weeks from Sunday, 2026-11-04 gives 2026-11-01 to 2026-11-07.
            first = view == "week" ? model::startOfWeek(*day, model::weekStartFromDay(startDay)) : *day;
            last = view == "week" ? first->addDays(6) : *day;
        }
    } else {
        return usage();
    }
    if (!first) {
        std::fprintf(stderr, "not a %s: %s\n", view == "month" ? "month (YYYY-MM)" : "date (YYYY-MM-DD)",
                     when.c_str());
        return kUsageError;
    }
    const std::unique_ptr<OpenedVault> opened = openVaultNamed(argv[2]);
    if (!opened) {
        return kFailure;
    }
    const model::Store& store = opened->store();
    const auto days = model::entriesOnDays(store, *first, *last, model::calNoteFilter(store, {}));
    printDays(store, days, json);
    return 0;
}

} // namespace tamble::cli
