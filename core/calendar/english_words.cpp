/*
 * Cuts a lower-cased UTF-8 line into word, number and symbol tokens, and looks single words up in
 * fixed tables of English calendar vocabulary. `tokenize` and `letterAt` both rest on
 * `characterAt`, so they agree on what a letter is. The lookups compare exact bytes against
 * lower-case tables, so a word has to be lowered before it is asked about. Tokens own no text:
 * they are views into the caller's line or, for one kind of apostrophe, into a constant here.
 */
#include "core/calendar/english_words.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <utility>

namespace tamble::calendar {

namespace {

constexpr std::string_view kEnDash = "\xE2\x80\x93";
constexpr std::string_view kEmDash = "\xE2\x80\x94";
// Has static storage, so a token may keep a view of it after `tokenize` returns.
constexpr std::string_view kApostrophe = "'";

// How a character of a line takes part in its tokens.
enum class CharClass { Blank, Letter, Digit, Other };

// `length` counts bytes, not characters, because callers add it to an offset to reach the next
// character.
struct Character {
    CharClass kind = CharClass::Other;
    std::size_t length = 1;
    UChar32 codePoint = 0;
};

// The offset has to lie inside the text, as the first byte is read unchecked. ASCII is settled by
// plain comparisons, and ICU is asked only about bytes from 0x80 up.
Character characterAt(std::string_view text, std::size_t offset) {
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (byte < 0x80) {
        if (isBlankByte(static_cast<char>(byte))) {
            return {CharClass::Blank, 1, byte};
        }
        if (byte >= '0' && byte <= '9') {
            return {CharClass::Digit, 1, byte};
        }
        const bool letter = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
        return {letter ? CharClass::Letter : CharClass::Other, 1, byte};
    }
    int32_t at = static_cast<int32_t>(offset);
    UChar32 codePoint = 0;
    // The macro moves `at` past the sequence it read, even a malformed one, so the length is at
    // least 1 and a scan that adds it moves forward.
    U8_NEXT(text.data(), at, static_cast<int32_t>(text.size()), codePoint);
    const std::size_t length = static_cast<std::size_t>(at) - offset;
    // A malformed sequence gives a negative code point. It becomes a sign of its own, so bad bytes
    // split words but do not stop the scan.
    if (codePoint < 0) {
        return {CharClass::Other, length, 0xFFFD};
    }
    // This catches blanks outside ASCII, such as the no-break space U+00A0, which `isBlankByte`
    // does not know.
    if (u_isUWhiteSpace(codePoint)) {
        return {CharClass::Blank, length, codePoint};
    }
    // Letters with their combining marks stay one word, so "café" is never "caf" and a sign.
    if (u_isalpha(codePoint) || (U_GET_GC_MASK(codePoint) & U_GC_M_MASK) != 0) {
        return {CharClass::Letter, length, codePoint};
    }
    return {CharClass::Other, length, codePoint};
}

constexpr std::array<std::string_view, 7> kWeekdayNames = {"sunday",   "monday", "tuesday", "wednesday",
                                                           "thursday", "friday", "saturday"};

// The day is stored beside each name because several spellings share one, as "thu", "thur" and
// "thurs" all give 4.
constexpr std::array<std::pair<std::string_view, int>, 11> kShortWeekdays = {{{"sun", 0},
                                                                              {"mon", 1},
                                                                              {"tue", 2},
                                                                              {"tues", 2},
                                                                              {"wed", 3},
                                                                              {"weds", 3},
                                                                              {"thu", 4},
                                                                              {"thur", 4},
                                                                              {"thurs", 4},
                                                                              {"fri", 5},
                                                                              {"sat", 6}}};

// The order matters twice: the position plus one is the month's number, and the first three
// letters of each name serve as its short form.
constexpr std::array<std::string_view, 12> kMonthNames = {"january",   "february", "march",    "april",
                                                          "may",       "june",     "july",     "august",
                                                          "september", "october",  "november", "december"};

constexpr std::array<std::string_view, 12> kNumberWords = {
    "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven", "twelve"};

struct UnitSpelling {
    std::string_view word;
    TimeUnit unit;
    // One-letter forms read as a unit only when they touch their number ("2h"), never alone.
    bool needsGlue = false;
};

// "m" means minutes, so months start at "mo". The entries flagged true are the one-letter ones.
constexpr std::array<UnitSpelling, 31> kUnitSpellings = {{
    {"sec", TimeUnit::Second},     {"secs", TimeUnit::Second},    {"second", TimeUnit::Second},
    {"seconds", TimeUnit::Second}, {"m", TimeUnit::Minute, true}, {"min", TimeUnit::Minute},
    {"mins", TimeUnit::Minute},    {"minute", TimeUnit::Minute},  {"minutes", TimeUnit::Minute},
    {"h", TimeUnit::Hour, true},   {"hr", TimeUnit::Hour},        {"hrs", TimeUnit::Hour},
    {"hour", TimeUnit::Hour},      {"hours", TimeUnit::Hour},     {"d", TimeUnit::Day, true},
    {"day", TimeUnit::Day},        {"days", TimeUnit::Day},       {"w", TimeUnit::Week, true},
    {"wk", TimeUnit::Week},        {"wks", TimeUnit::Week},       {"week", TimeUnit::Week},
    {"weeks", TimeUnit::Week},     {"mo", TimeUnit::Month},       {"mos", TimeUnit::Month},
    {"month", TimeUnit::Month},    {"months", TimeUnit::Month},   {"y", TimeUnit::Year, true},
    {"yr", TimeUnit::Year},        {"yrs", TimeUnit::Year},       {"year", TimeUnit::Year},
    {"years", TimeUnit::Year},
}};

} // namespace

std::string lowerAscii(std::string_view text) {
    std::string lowered(text);
    for (char& byte : lowered) {
        if (byte >= 'A' && byte <= 'Z') {
            byte = static_cast<char>(byte - 'A' + 'a');
        }
    }
    return lowered;
}

std::vector<Token> tokenize(std::string_view lowered) {
    std::vector<Token> tokens;
    // Starts true so that the first token counts as having a blank before it, and is never glued
    // to anything.
    bool blank = true;
    std::size_t offset = 0;
    while (offset < lowered.size()) {
        const Character first = characterAt(lowered, offset);
        if (first.kind == CharClass::Blank) {
            blank = true;
            offset += first.length;
            continue;
        }
        Token token;
        token.start = offset;
        token.blankBefore = blank;
        blank = false;
        std::size_t end = offset + first.length;
        if (first.kind == CharClass::Letter || first.kind == CharClass::Digit) {
            // A run goes on only while the kind stays the same, so "2h" becomes the number "2" and
            // the word "h", the latter with `blankBefore` false. Signs skip this loop, so "--" is
            // two tokens.
            while (end < lowered.size()) {
                const Character next = characterAt(lowered, end);
                if (next.kind != first.kind) {
                    break;
                }
                end += next.length;
            }
            token.kind = first.kind == CharClass::Letter ? TokenKind::Word : TokenKind::Number;
            token.text = lowered.substr(offset, end - offset);
            // Nine digits reach at most 999999999, which fits even a 32-bit `long`, so `std::stol`
            // cannot throw here. Longer runs keep -1 but still carry their digits in `text`.
            if (token.kind == TokenKind::Number && token.text.size() <= 9) {
                token.number = std::stol(std::string(token.text));
            }
        } else {
            token.kind = TokenKind::Symbol;
            // For U+2019 the text is one byte while `end - start` is three, so a token's place in
            // the line must come from its offsets, not from its text's size.
            token.text = first.codePoint == 0x2019 ? kApostrophe : lowered.substr(offset, end - offset);
        }
        token.end = end;
        tokens.push_back(token);
        offset = end;
    }
    return tokens;
}

// An offset in the middle of a multi-byte character decodes as malformed and answers no, so
// callers pass the start of a character.
bool letterAt(std::string_view text, std::size_t offset) {
    return offset < text.size() && characterAt(text, offset).kind == CharClass::Letter;
}

bool isDash(const Token& token) {
    return token.kind == TokenKind::Symbol &&
           (token.text == "-" || token.text == kEnDash || token.text == kEmDash);
}

std::optional<int> weekdayOfName(std::string_view word) {
    for (std::size_t day = 0; day < kWeekdayNames.size(); ++day) {
        if (word == kWeekdayNames[day]) {
            return static_cast<int>(day);
        }
    }
    for (const auto& [name, day] : kShortWeekdays) {
        if (word == name) {
            return day;
        }
    }
    return std::nullopt;
}

// Only full names have plurals here: "mondays" gives 1, but "tues" strips to "tue" and gives
// nothing.
std::optional<int> weekdayOfPlural(std::string_view word) {
    if (word.size() > 1 && word.back() == 's') {
        const std::string_view single = word.substr(0, word.size() - 1);
        for (std::size_t day = 0; day < kWeekdayNames.size(); ++day) {
            if (single == kWeekdayNames[day]) {
                return static_cast<int>(day);
            }
        }
    }
    return std::nullopt;
}

std::optional<int> monthOfName(std::string_view word) {
    for (std::size_t month = 0; month < kMonthNames.size(); ++month) {
        // "march" and "mar" both match index 2 and give 3.
        if (word == kMonthNames[month] || word == kMonthNames[month].substr(0, 3)) {
            return static_cast<int>(month) + 1;
        }
    }
    // Four letters long, so the three-letter comparison above misses it.
    if (word == "sept") {
        return 9;
    }
    return std::nullopt;
}

// "may" is its own short form and counts as full.
bool isFullMonthName(std::string_view word) {
    for (std::string_view name : kMonthNames) {
        if (word == name) {
            return true;
        }
    }
    return false;
}

std::optional<int> numberOfWord(std::string_view word) {
    for (std::size_t index = 0; index < kNumberWords.size(); ++index) {
        if (word == kNumberWords[index]) {
            return static_cast<int>(index) + 1;
        }
    }
    return std::nullopt;
}

// Looks at the spelling alone and not at the number before it.
bool isOrdinalSuffix(std::string_view word) {
    return word == "st" || word == "nd" || word == "rd" || word == "th";
}

std::optional<TimeUnit> timeUnitOfWord(std::string_view word, bool glued) {
    for (const UnitSpelling& spelling : kUnitSpellings) {
        // With `glued` false, "h" finds nothing while "hrs" still gives hours; with it true, both
        // do.
        if (word == spelling.word && (glued || !spelling.needsGlue)) {
            return spelling.unit;
        }
    }
    return std::nullopt;
}

} // namespace tamble::calendar
