// The calendar's arithmetic checked against programs nobody here wrote: the month grids against
// Python's calendar module for every week start, the dates a repeat falls on against dateutil's
// rrule over the same window.
#include "core/model/calendar_days.hpp"
#include "core/model/occurrences.hpp"
#include "core/program_output.hpp"
#include "model_test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace tamble::model {
namespace {

using base::Json;

// Debian's own Python, where dateutil comes from the system's packages.
std::string python() {
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// What the independent program answers to a request (see its own description).
Json askPython(const Json& request) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tamble-calendar-" + std::to_string(getpid()) + ".json");
    std::ofstream(path) << request.dump();
    const std::string command = python() + " fixtures/calendar/independent_calendar.py " + path.string();
    const programs::ProgramOutput output = programs::runProgram(command);
    EXPECT_EQ(output.status, 0) << command;
    std::filesystem::remove(path);
    return Json::parse(output.text, nullptr, false);
}

TEST(IndependentCalendar, month_grids_match_pythons_calendar_for_every_week_start) {
    const Json answer = askPython(
        {{"grids", {{"from", 1900}, {"to", 2100}}}, {"today", "2025-01-15"}, {"rules", Json::array()}});
    ASSERT_TRUE(answer.is_object()) << "the independent calendar gave no answer";
    VirtualClock clock;
    const Store store(clock);
    const auto all = [](std::string_view) { return true; };
    std::size_t compared = 0;
    for (const auto& [key, rows] : answer["grids"].items()) {
        const std::string month = key.substr(0, 7);
        MonthLayoutOptions options;
        options.weekStart = weekStartFromDay(std::stoi(key.substr(8)));
        const auto laid = calendarMonthJson(store, month, all, options);
        ASSERT_TRUE(laid) << month;
        Json ours = Json::array();
        for (const Json& week : (*laid)["weeks"]) {
            Json row = Json::array();
            for (const Json& day : week["days"]) {
                row.push_back(day.is_string() ? std::stoi(day.get<std::string>().substr(8)) : 0);
            }
            ours.push_back(std::move(row));
        }
        ASSERT_EQ(ours, rows) << key;
        ++compared;
    }
    // Two centuries of months, three week starts each.
    EXPECT_EQ(compared, 201u * 12u * 3u);
}

TEST(IndependentCalendar, repeat_dates_match_dateutils_rrule_over_the_window) {
    // The window runs from three months before today to twelve after, and takes in February 2028.
    const base::CalendarDate today{2027, 12, 15};
    const Json rules = Json::array({
        {{"freq", "daily"}, {"startDate", "2025-01-01"}},
        {{"freq", "daily"}, {"startDate", "2028-01-20"}, {"until", "2028-03-02"}},
        {{"freq", "weekly"}, {"startDate", "2027-12-01"}},
        {{"freq", "weekly"}, {"startDate", "2026-01-01"}, {"days", {1, 3, 5}}},
        {{"freq", "weekly"}, {"startDate", "2027-10-10"}, {"days", {0, 6}}, {"until", "2028-05-31"}},
        {{"freq", "monthly"}, {"startDate", "2027-01-31"}},
        {{"freq", "monthly"}, {"startDate", "2027-11-20"}, {"monthDays", {1, 15}}},
        {{"freq", "monthly"}, {"startDate", "2020-02-29"}, {"monthDays", {29, 30, 31}}},
        {{"freq", "weekly"}, {"startDate", "2030-01-01"}},
        {{"freq", "daily"}, {"startDate", "2027-12-20"}, {"until", "2027-12-01"}},
    });
    const Json answer =
        askPython({{"grids", {{"from", 2027}, {"to", 2027}}}, {"today", today.toString()}, {"rules", rules}});
    ASSERT_TRUE(answer.is_object()) << "the independent calendar gave no answer";
    ASSERT_EQ(answer["rules"].size(), rules.size());
    for (std::size_t rule_idx = 0; rule_idx < rules.size(); ++rule_idx) {
        const auto rule = Recurrence::fromJson(rules[rule_idx]);
        ASSERT_TRUE(rule.ok()) << rules[rule_idx].dump();
        EXPECT_EQ(Json(recurrenceDates(rule.value(), today)), answer["rules"][rule_idx])
            << rules[rule_idx].dump();
    }
}

} // namespace
} // namespace tamble::model
