/*
 * Orders text so that runs of digits count as numbers, in two ways that must agree. One walks two
 * keys side by side; the other turns a single key into bytes that a plain byte comparison sorts
 * the same way. Both judge a digit run by its count of significant digits, then the digits, then
 * the leading zeros, so a change to that rule has to be made in both. Neither folds case or
 * accents itself; naturalKey does that beforehand.
 */
#include "core/model/natural_order.hpp"

#include "core/base/unicode.hpp"

#include <cstdint>

namespace tamble::model {

namespace {

bool isDigit(char byte) {
    return byte >= '0' && byte <= '9';
}

// A count in bytes that keep its order: one byte below 255, else 255 and eight bytes high first.
void appendCount(std::size_t count, std::string& out) {
    if (count < 0xFF) {
        out += static_cast<char>(count);
        return;
    }
    out += static_cast<char>(0xFF);
    for (int shift = 56; shift >= 0; shift -= 8) {
        out += static_cast<char>((static_cast<std::uint64_t>(count) >> shift) & 0xFF);
    }
}

} // namespace

// As an example, "item 007" becomes "item " and the hex bytes 30 01 70 02: the marker, one
// significant digit, the 7 in the high half, two leading zeros. "item 10" ends in 30 02 10 00, and
// its larger count sorts it later.
std::string naturalKeyBytes(std::string_view key) {
    std::string out;
    out.reserve(key.size() + 4);
    for (std::size_t at = 0; at < key.size();) {
        if (!isDigit(key[at])) {
            out += key[at];
            ++at;
            continue;
        }
        // The run starts with '0' so that, against a byte that is no digit, it orders as any
        // digit would; what follows it is only ever compared with another run's.
        std::size_t start = at;
        // A run of nothing but zeros is used up here and has no significant digits: "00" becomes
        // hex 30 00 02.
        while (start < key.size() && key[start] == '0') {
            ++start;
        }
        std::size_t end = start;
        while (end < key.size() && isDigit(key[end])) {
            ++end;
        }
        out += '0';
        appendCount(end - start, out);
        for (std::size_t digit = start; digit < end; digit += 2) {
            const int high = key[digit] - '0';
            // An odd last digit gets a zero low half. 5 and 50 both pack to hex 50, and the count
            // written before them keeps them apart.
            const int low = digit + 1 < end ? key[digit + 1] - '0' : 0;
            out += static_cast<char>((high << 4) | low);
        }
        appendCount(start - at, out);
        at = end;
    }
    return out;
}

std::string naturalKey(std::string_view text) {
    return base::foldCaseAndAccents(text);
}

int compareNaturalKeys(std::string_view left, std::string_view right) {
    std::size_t leftAt = 0;
    std::size_t rightAt = 0;
    while (leftAt < left.size() && rightAt < right.size()) {
        if (isDigit(left[leftAt]) && isDigit(right[rightAt])) {
            // Leading zeros do not make a number larger; of equal numbers the shorter run goes first.
            std::size_t leftStart = leftAt;
            std::size_t rightStart = rightAt;
            while (leftStart < left.size() && left[leftStart] == '0') {
                ++leftStart;
            }
            while (rightStart < right.size() && right[rightStart] == '0') {
                ++rightStart;
            }
            std::size_t leftEnd = leftStart;
            std::size_t rightEnd = rightStart;
            while (leftEnd < left.size() && isDigit(left[leftEnd])) {
                ++leftEnd;
            }
            while (rightEnd < right.size() && isDigit(right[rightEnd])) {
                ++rightEnd;
            }
            const std::size_t leftDigits = leftEnd - leftStart;
            const std::size_t rightDigits = rightEnd - rightStart;
            if (leftDigits != rightDigits) {
                return leftDigits < rightDigits ? -1 : 1;
            }
            // At equal lengths text order is number order, so no run is converted to an integer
            // and a long one cannot overflow.
            if (const int order =
                    left.substr(leftStart, leftDigits).compare(right.substr(rightStart, rightDigits));
                order != 0) {
                return order < 0 ? -1 : 1;
            }
            const std::size_t leftRun = leftEnd - leftAt;
            const std::size_t rightRun = rightEnd - rightAt;
            if (leftRun != rightRun) {
                return leftRun < rightRun ? -1 : 1;
            }
            leftAt = leftEnd;
            rightAt = rightEnd;
            continue;
        }
        // Plain char may be signed, which would sort bytes from 0x80 up before ASCII.
        const auto leftByte = static_cast<unsigned char>(left[leftAt]);
        const auto rightByte = static_cast<unsigned char>(right[rightAt]);
        if (leftByte != rightByte) {
            return leftByte < rightByte ? -1 : 1;
        }
        ++leftAt;
        ++rightAt;
    }
    if (leftAt < left.size()) {
        return 1;
    }
    return rightAt < right.size() ? -1 : 0;
}

} // namespace tamble::model
