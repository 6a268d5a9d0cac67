// Our English date reader against one nobody here wrote: chrono-node reads the same event lines
// with the same reference moment, and both first dates are compared as an event takes them (all
// day without a stated hour, a bare hour from 1 to 7 in the afternoon). Every difference is either
// a fault to mend or listed, with its reason, in fixtures/event_text/deliberate_differences.json.
#include "core/base/json.hpp"
#include "core/calendar/english_dates.hpp"
#include "core/program_output.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tamble::calendar {
namespace {

using base::Json;

// Both readers work from this one text: it is sent to the helper as it stands and parsed into the
// options of our reader. It must be a valid local time, because the test dereferences the parsed
// value unchecked.
constexpr std::string_view kReference = "2025-03-12T10:00";
// Relative, so the test has to run from the folder that holds fixtures.
const std::filesystem::path kFolder = "fixtures/event_text";

std::string node() {
    return std::filesystem::exists("/usr/bin/node") ? "/usr/bin/node" : "node";
}

std::vector<std::string> phrases() {
    // A file that cannot be opened yields no lines, which the test's minimum of 300 catches. The
    // order is kept, because answers are matched to phrases by position.
    std::ifstream file(kFolder / "phrases.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line[0] != '#') {
            lines.push_back(line);
        }
    }
    return lines;
}

// What chrono-node answers for each phrase (see the helper's own description).
Json askChrono(const std::vector<std::string>& lines) {
    // The process id keeps test processes running at the same time from writing to one another's
    // request.
    const std::filesystem::path request =
        std::filesystem::temp_directory_path() / ("tamble-chrono-" + std::to_string(getpid()) + ".json");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the helper is started to read it.
    std::ofstream(request) << Json{{"reference", kReference}, {"dayFirst", false}, {"phrases", lines}}.dump();
    const std::string command =
        "TZ=UTC " + node() + " " + (kFolder / "chrono_reader.mjs").string() + " " + request.string();
    const programs::ProgramOutput output = programs::runProgram(command);
    // EXPECT and not ASSERT: a failed run must still reach the removal of the request file.
    EXPECT_EQ(output.status, 0) << command;
    std::filesystem::remove(request);
    // With exceptions off, unreadable output becomes a discarded value. That is no array, so the
    // test's own check reports it.
    return Json::parse(output.text, nullptr, false);
}

// chrono-node's start of a phrase as our components: the parts it gave, stated where it was
// certain; a weekday or meridiem it left out follows from the rest.
DateComponents fromChrono(const Json& start) {
    DateComponents components;
    const std::pair<const char*, DatePart> parts[] = {
        {"year", DatePart::Year},        {"month", DatePart::Month}, {"day", DatePart::Day},
        {"weekday", DatePart::Weekday},  {"hour", DatePart::Hour},   {"minute", DatePart::Minute},
        {"meridiem", DatePart::Meridiem}};
    for (const auto& [name, part] : parts) {
        if (const auto found = start.find(name); found != start.end()) {
            const int value = (*found)["value"].get<int>();
            (*found)["stated"].get<bool>() ? components.state(part, value) : components.imply(part, value);
        }
    }
    // Comes after the loop because the weekday is worked out from the year, month and day set
    // there.
    if (!start.contains("weekday")) {
        components.imply(DatePart::Weekday, components.date().weekday());
    }
    if (!start.contains("meridiem")) {
        // An hour of 15 without a meridiem implies pm, one of 11 am. It is implied, not stated, so
        // it does not pass for something the phrase said.
        components.imply(DatePart::Meridiem, components.value(DatePart::Hour) >= 12 ? kPm : kAm);
    }
    return components;
}

// "2025-03-14 15:00" as an event takes it, or "none".
std::string eventReading(const std::optional<DateComponents>& start) {
    if (!start) {
        return "none";
    }
    // Both readers' answers go through the same adjustment, so a bare 3 becomes 15:00 on either
    // side and is no difference. It goes by which parts were stated, which is why fromChrono keeps
    // that distinction.
    const DateComponents adjusted = adjustedForEvents(*start);
    return adjusted.date().toString() + " " + adjusted.time().toString();
}

struct Difference {
    std::string ours;
    std::string chrono;
};

std::map<std::string, Difference> deliberateDifferences() {
    std::ifstream file(kFolder / "deliberate_differences.json");
    std::stringstream text;
    text << file.rdbuf();
    const Json listed = Json::parse(text.str(), nullptr, false);
    std::map<std::string, Difference> differences;
    EXPECT_TRUE(listed.is_array()) << "deliberate_differences.json is no list";
    // A file that is missing or no list has been reported just above; the loop then runs over an
    // empty array instead of a discarded value.
    for (const Json& entry : listed.is_array() ? listed : Json::array()) {
        EXPECT_FALSE(entry.value("reason", "").empty()) << entry.dump();
        // Keyed by the phrase, so of two entries for one phrase the later wins.
        differences[entry.value("phrase", "")] = {entry.value("ours", ""), entry.value("chrono", "")};
    }
    return differences;
}

TEST(IndependentReader, first_dates_agree_with_chrono_node_or_differ_on_purpose) {
    ASSERT_TRUE(std::filesystem::exists(kFolder / "node_modules/chrono-node/package.json"))
        << "chrono-node is missing: scripts/bootstrap.sh installs it (npm ci in tests/fixtures/event_text)";
    const std::vector<std::string> lines = phrases();
    ASSERT_GE(lines.size(), 300u);
    const Json answers = askChrono(lines);
    // The sizes must match, since the loop pairs phrase and answer by index.
    ASSERT_TRUE(answers.is_array() && answers.size() == lines.size()) << "chrono-node gave no answer";
    std::map<std::string, Difference> listed = deliberateDifferences();

    DateReaderOptions options;
    options.now = *LocalMoment::parse(kReference);
    std::size_t agree = 0;
    std::size_t deliberate = 0;
    for (std::size_t line_idx = 0; line_idx < lines.size(); ++line_idx) {
        const std::string& line = lines[line_idx];
        const auto found = readEnglishDates(line, options);
        // Compares the first date alone; a phrase without one reads "none", so finding nothing can
        // agree too.
        const std::string ours = eventReading(found.empty() ? std::nullopt : std::optional(found[0].start));
        const Json& theirs = answers[line_idx];
        const std::string chrono =
            eventReading(theirs.empty() ? std::nullopt : std::optional(fromChrono(theirs[0]["start"])));
        const auto entry = listed.find(line);
        if (ours == chrono) {
            // An entry must be needed: once both readers agree, a phrase still on the list fails
            // the test. An entry also has to match both readings exactly, so a listed phrase whose
            // reading changes again fails as well.
            ++agree;
            EXPECT_TRUE(entry == listed.end())
                << "\"" << line << "\" is listed as a difference, but both read " << ours
                << ": take it off the list";
        } else if (entry != listed.end() && entry->second.ours == ours && entry->second.chrono == chrono) {
            ++deliberate;
        } else {
            ADD_FAILURE() << "\"" << line << "\": we read " << ours << ", chrono-node " << chrono
                          << "; mend it or list it with its reason";
        }
        if (entry != listed.end()) {
            // What is left after the loop matches no phrase and is reported below. As the entry
            // goes at its first use, a phrase that differs may stand in phrases.txt just once.
            listed.erase(entry);
        }
    }
    for (const auto& [line, difference] : listed) {
        ADD_FAILURE() << "\"" << line << "\" is listed as a difference but is no phrase of the list";
    }
    std::cout << agree << " of " << lines.size() << " phrases agree with chrono-node; " << deliberate
              << " differ on purpose\n";
    // Puts the counts into the test's report as well as on the console.
    RecordProperty("agree", static_cast<int>(agree));
    RecordProperty("deliberate", static_cast<int>(deliberate));
}

} // namespace
} // namespace tamble::calendar
