// How fast a typed line is read as an event, which the add form does on every keystroke: lines as
// people type them (times, days, repeats, places, ranges), each read whole, against the least any
// reading must do: one pass over the line, lower-casing it.
//
//   tamble_event_text_bench [ROUNDS]

#include "core/base/unicode.hpp"
#include "core/calendar/event_text.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace tamble;
using Clock = std::chrono::steady_clock;

// Takes in the size of each result; being volatile, it keeps the optimiser from dropping readings
// whose results go nowhere else.
volatile std::size_t sink = 0;

// Every line weighs the same in the average, whether long, without a date or with characters
// beyond ASCII, so adding or removing lines shifts the figure.
const std::vector<std::string> kLines = {
    "Lunch with Sam tomorrow at noon at Blue Cafe",
    "lunch with Sam friday 1pm at Luigi's every week until march",
    "Gym every mon, wed and fri at 7",
    "Standup every weekday until june 30 at 9:15",
    "Trip june 3 to june 9 every week",
    "Dentist appt fri @ 3:30pm",
    "Conference June 3 through June 5 @ Moscone",
    "Meeting tomorrow from 3 to 4pm re: budget",
    "Pay rent on the 1st of every month",
    "Book club monthly on the 2nd and 16th at 7pm at Anna's",
    "Vacation Dec 24 – Jan 2",
    "Party at 5 Main St saturday 8pm - bring snacks",
    "Call mom in 2 hours",
    "Piano on tuesdays and thursdays at 4:30pm",
    "Look at the stars tonight",
    "Buy milk",
    "Café with Zoë tomorrow at 3pm 🎉",
    "Quarterly review with the whole product team next Wednesday at half past 10 in the big room",
};

// Sorts its own copy, so the caller's times keep their order. There must be at least one value;
// with an even count it takes the upper of the middle two, the third smallest of four.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds per line for the lines given: the median over rounds of reading each `repeat` times.
template <class Work>
double msPerLine(const std::vector<std::string>& lines, int rounds, int repeat, Work&& work) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        // The clock is read once around all the passes of a round, because a single reading is too
        // short to time well by itself.
        const auto start = Clock::now();
        for (int pass = 0; pass < repeat; ++pass) {
            for (const std::string& line : lines) {
                work(line);
            }
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // Eighteen lines read 200 times make 3,600 readings, so a round of 7.2 ms counts as 0.002
        // ms per line. The list must not be empty, as its size is part of the divisor.
        times.push_back(ms / static_cast<double>(repeat * lines.size()));
    }
    return median(times);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    constexpr int kRepeat = 200;
    calendar::EventTextOptions options;
    // A fixed moment, so that words such as "tomorrow" or "in 2 hours" mean the same in every run.
    options.now = {{2025, 3, 12}, 10, 0};
    const auto read = [&](const std::string& line) {
        const calendar::EventReading reading = calendar::parseEventText(line, options);
        sink = sink + reading.spans.size() + reading.title.size();
    };
    const double reading = msPerLine(kLines, rounds, kRepeat, read);
    double slowest = 0;
    std::string slowestLine;
    for (const std::string& line : kLines) {
        // Each line gets its own full set of rounds, in a list of one made before the clock
        // starts. On equal times the earlier line stays.
        if (const double ms = msPerLine({line}, rounds, kRepeat, read); ms > slowest) {
            slowest = ms;
            slowestLine = line;
        }
    }
    // Same lines, rounds and repeats as the reading above, so the ratio printed last compares like
    // with like.
    const double pass = msPerLine(kLines, rounds, kRepeat,
                                  [](const std::string& line) { sink = sink + base::toLower(line).size(); });
    std::printf("== reading a typed line as an event: %zu lines, %d times each, median of %d\n",
                kLines.size(), kRepeat, rounds);
    std::printf("read (repeat, dates and times, place, title)   %8.4f ms per line   (goal <= 0.2 ms)\n",
                reading);
    std::printf("the slowest line                               %8.4f ms   (%s)\n", slowest,
                slowestLine.c_str());
    std::printf("one pass lower-casing the line                 %8.4f ms per line\n", pass);
    std::printf("read / one pass: %.1fx\n", reading / pass);
    return 0;
}
