#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::calendar {

/// What a piece of typed English is: letters, digits, or one other character.
enum class TokenKind { Word, Number, Symbol };

/// One word, number or sign of a line, found by `tokenize`. Offsets are bytes of the UTF-8 line,
/// so every reader above this one reports positions in the line as typed.
struct Token {
    TokenKind kind = TokenKind::Symbol;
    std::size_t start = 0;
    std::size_t end = 0;
    /// The token lower-cased (ASCII only, so lengths never change); en and em dashes read as
    /// themselves, a typographic apostrophe as "'".
    std::string_view text;
    /// A number's value, or -1 when it has more than nine digits.
    long number = -1;
    /// Whether white space comes between this token and the one before.
    bool blankBefore = true;
};

/// The line cut into tokens: runs of letters (any script), runs of ASCII digits, and single other
/// characters; white space only separates. `lowered` must outlive the tokens: it is the line with
/// ASCII letters lower-cased, which `lowerAscii` makes.
std::vector<Token> tokenize(std::string_view lowered);

/// The text with ASCII letters lower-cased and every other byte kept, so offsets still match.
std::string lowerAscii(std::string_view text);

/// Whether the UTF-8 text holds a letter at the byte offset (of any script).
bool letterAt(std::string_view text, std::size_t offset);

/// Whether the byte is white space as typed lines hold it (the ASCII blanks).
inline bool isBlankByte(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f' || byte == '\v';
}

/// Whether a token is one of the three dashes people type between two ends of a range.
bool isDash(const Token& token);

/// Questions asked of a line's tokens by position; a position past the end answers no.
class TokenView {
  public:
    explicit TokenView(const std::vector<Token>& tokens) : tokens_(tokens) {}

    std::size_t size() const { return tokens_.size(); }
    const Token& operator[](std::size_t i) const { return tokens_[i]; }

    bool word(std::size_t i, std::string_view text) const {
        return i < tokens_.size() && tokens_[i].kind == TokenKind::Word && tokens_[i].text == text;
    }
    bool symbol(std::size_t i, std::string_view text) const {
        return i < tokens_.size() && tokens_[i].kind == TokenKind::Symbol && tokens_[i].text == text;
    }
    bool dash(std::size_t i) const { return i < tokens_.size() && isDash(tokens_[i]); }
    /// Whether the token touches the one before it, with no blank between.
    bool glued(std::size_t i) const { return i < tokens_.size() && !tokens_[i].blankBefore; }
    /// The word at the position, or nothing when it is no word.
    std::string_view wordAt(std::size_t i) const {
        return i < tokens_.size() && tokens_[i].kind == TokenKind::Word ? tokens_[i].text
                                                                        : std::string_view();
    }
    /// The number at the position when it has at most `maxDigits` digits.
    const Token* number(std::size_t i, std::size_t maxDigits = 2) const {
        return i < tokens_.size() && tokens_[i].kind == TokenKind::Number &&
                       tokens_[i].text.size() <= maxDigits
                   ? &tokens_[i]
                   : nullptr;
    }

  private:
    const std::vector<Token>& tokens_;
};

/// The weekday (0 for Sunday) a full or short English name gives: "friday", "fri", "tues",
/// "thurs", "weds". Nothing for any other word.
std::optional<int> weekdayOfName(std::string_view word);

/// The weekday of a plural name as in "on mondays": "sundays" … "saturdays".
std::optional<int> weekdayOfPlural(std::string_view word);

/// The month (1-12) a full or short English name gives: "march", "mar", "sept". Nothing else.
std::optional<int> monthOfName(std::string_view word);

/// Whether the word is a month's full name rather than its short form.
bool isFullMonthName(std::string_view word);

/// The value of a number word from "one" to "twelve".
std::optional<int> numberOfWord(std::string_view word);

/// Whether the word is an English ordinal suffix, as in "3rd".
bool isOrdinalSuffix(std::string_view word);

/// Units an amount of time is counted in.
enum class TimeUnit { Second, Minute, Hour, Day, Week, Month, Year };

/// The unit a word names in any usual spelling ("hrs", "mins", "wk"); the one-letter forms ("2h",
/// "30m") only when `glued` says the word touches its number.
std::optional<TimeUnit> timeUnitOfWord(std::string_view word, bool glued);

} // namespace tamble::calendar
