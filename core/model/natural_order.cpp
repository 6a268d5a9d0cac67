#include "core/model/natural_order.hpp"

#include "core/base/unicode.hpp"

namespace tamble::model {

namespace {

bool isDigit(char byte) {
    return byte >= '0' && byte <= '9';
}

} // namespace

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
