#include "core/calendar/place_phrases.hpp"

#include "core/base/unicode.hpp"
#include "core/calendar/english_words.hpp"

#include <array>
#include <string>

namespace tamble::calendar {

namespace {

// "at" after these says where someone looks or what they are good at, not where they meet.
constexpr std::array<std::string_view, 5> kLookingStems = {"look", "laugh", "point", "glanc", "aim"};
constexpr std::array<std::string_view, 9> kJudgingWords = {"stare", "stares", "stared", "staring", "good",
                                                           "bad",   "great",  "better", "worse"};

// Words that end a place: what comes after them is about the meeting, not where it is.
constexpr std::array<std::string_view, 10> kStopWords = {"with",   "for",   "about", "re",   "regarding",
                                                         "before", "after", "to",    "then", "at"};

constexpr std::array<std::string_view, 11> kArticles = {"the", "a",   "an",    "my",   "our", "your",
                                                        "his", "her", "their", "this", "that"};

// What "at" also begins when it names a time or a degree ("at least", "at lunch time", "at the
// latest").
constexpr std::array<std::string_view, 43> kTimeAndDegreeWords = {
    "least",       "all",           "once",          "first",           "last",           "most",
    "best",        "worst",         "times",         "night",           "nite",           "noon",
    "midnight",    "dawn",          "dusk",          "lunch",           "lunchtime",      "dinner",
    "dinnertime",  "breakfast",     "brunch",        "bedtime",         "random",         "risk",
    "ease",        "heart",         "large",         "some point",      "this point",     "that point",
    "any time",    "anytime",       "the latest",    "the earliest",    "the moment",     "the end",
    "the start",   "the beginning", "the same time", "the last minute", "the very least", "lunch time",
    "dinner time",
};

bool isAsciiLetter(char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

// Letters and digits of any script count as word characters; a byte past ASCII is part of one.
bool isWordByte(char byte) {
    return isAsciiLetter(byte) || (byte >= '0' && byte <= '9') || static_cast<unsigned char>(byte) >= 0x80;
}

// Whether the text holds the word at the offset, not followed by another letter.
bool wordAt(std::string_view text, std::size_t at, std::string_view word) {
    return text.substr(at).starts_with(word) &&
           (at + word.size() == text.size() || !isWordByte(text[at + word.size()]));
}

bool startsWithDash(std::string_view text) {
    return text.starts_with("-") || text.starts_with("\xE2\x80\x93") || text.starts_with("\xE2\x80\x94");
}

// The word just before the offset, skipping blanks; empty when there is none.
std::string_view wordBefore(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end > 0 && isBlankByte(text[end - 1])) {
        --end;
    }
    std::size_t start = end;
    while (start > 0 && isAsciiLetter(text[start - 1])) {
        --start;
    }
    return text.substr(start, end - start);
}

bool saysWhereSomeoneLooks(std::string_view before) {
    for (std::string_view stem : kLookingStems) {
        if (before.starts_with(stem)) {
            return true;
        }
    }
    for (std::string_view word : kJudgingWords) {
        if (before == word) {
            return true;
        }
    }
    return false;
}

// Where the place starting at `start` ends: at a piece already read, a sign that ends a clause,
// a dash between blanks, or a blank before a word that goes on about something else.
std::size_t placeEnd(std::string_view text, const std::vector<bool>& taken, std::size_t start) {
    std::size_t at = start;
    for (; at < text.size(); ++at) {
        if (taken[at]) {
            break;
        }
        const char byte = text[at];
        if (byte == ',' || byte == ';' || byte == '!' || byte == '?' || byte == '(' || byte == ')' ||
            byte == '[' || byte == ']' || byte == '{' || byte == '}') {
            break;
        }
        if (!isBlankByte(byte)) {
            continue;
        }
        const std::string_view rest = text.substr(at + 1);
        if (startsWithDash(rest)) {
            const std::size_t dashLength = rest.starts_with("-") ? 1 : 3;
            if (rest.size() > dashLength && isBlankByte(rest[dashLength])) {
                break;
            }
        }
        if (rest.starts_with("w/") || rest.starts_with("@")) {
            break;
        }
        bool stop = false;
        for (std::string_view word : kStopWords) {
            stop = stop || wordAt(text, at + 1, word);
        }
        if (stop) {
            break;
        }
    }
    while (at > start && (isBlankByte(text[at - 1]) || text[at - 1] == '.')) {
        --at;
    }
    return at;
}

bool isPlace(std::string_view lowered) {
    if (lowered.empty()) {
        return false;
    }
    const std::string place = base::collapseWhitespace(lowered);
    for (std::string_view article : kArticles) {
        if (place == article) {
            return false;
        }
    }
    for (std::string_view word : kTimeAndDegreeWords) {
        if (wordAt(place, 0, word)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<PlacePhrase> findPlacePhrases(std::string_view line, const std::vector<bool>& taken) {
    std::string text = lowerAscii(line);
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (taken[at]) {
            text[at] = ' ';
        }
    }
    std::vector<PlacePhrase> places;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool wordStart = at == 0 || !isWordByte(text[at - 1]);
        std::size_t start = 0;
        if (wordStart && text.compare(at, 2, "at") == 0 && at + 2 < text.size() &&
            isBlankByte(text[at + 2])) {
            start = at + 2;
        } else if (wordStart && text[at] == '@') {
            start = at + 1;
        } else {
            continue;
        }
        if (saysWhereSomeoneLooks(wordBefore(text, at))) {
            continue;
        }
        while (start < text.size() && isBlankByte(text[start]) && !taken[start]) {
            ++start;
        }
        const std::size_t end = placeEnd(text, taken, start);
        if (isPlace(std::string_view(text).substr(start, end - start))) {
            places.push_back({start, end});
            at = end > at ? end - 1 : at;
        }
    }
    return places;
}

} // namespace tamble::calendar
