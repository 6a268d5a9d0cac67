/*
 * Splits two texts into lines, works out which to keep, remove and add, and prints those steps as
 * hunks. unifiedDiff drives it: splitLines feeds editSteps, whose steps are read from front to
 * back while two counters follow the line numbers of the old and the new text. The lines are views
 * into the caller's strings, so both texts must outlive the steps.
 */
#include "cli/unified_diff.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace tamble::cli {

namespace {

constexpr std::size_t kContext = 3;
// Above this many cells the middle of two texts is shown as replaced whole rather than matched.
constexpr std::size_t kMaxTableCells = 16'000'000;

// Each line keeps its newline, so "a\n" and "a" differ and a change to the final newline alone
// shows up. An empty text gives no lines.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start + 1));
        start = end + 1;
    }
    return lines;
}

enum class Op { Keep, Remove, Add };
struct Step {
    Op op;
    std::string_view line;
};

// The edit steps between two line lists: common ends kept, the middle matched by longest common
// subsequence when small enough.
std::vector<Step> editSteps(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) {
        ++head;
    }
    // The tail stops where the head ended, so no line is counted twice: from one line x to two
    // lines x, head is 1 and tail 0, which leaves one added line.
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
        ++tail;
    }
    std::vector<Step> steps;
    for (std::size_t idx = 0; idx < head; ++idx) {
        steps.push_back({Op::Keep, a[idx]});
    }
    const std::size_t n = a.size() - head - tail;
    const std::size_t m = b.size() - head - tail;
    if (n * m <= kMaxTableCells) {
        // lcs[i][j]: the longest common subsequence of a's middle from i and b's from j.
        std::vector<std::vector<unsigned>> lcs(n + 1, std::vector<unsigned>(m + 1, 0));
        // Filled from the end, because each cell reads the row below and the column to its right;
        // the extra last row and column stay 0.
        for (std::size_t i = n; i-- > 0;) {
            for (std::size_t j = m; j-- > 0;) {
                lcs[i][j] = a[head + i] == b[head + j] ? lcs[i + 1][j + 1] + 1
                                                       : std::max(lcs[i + 1][j], lcs[i][j + 1]);
            }
        }
        std::size_t i = 0;
        std::size_t j = 0;
        // Without a match, the step that leaves the longer common rest is taken. A tie adds first,
        // so replacing x by y gives +y and then -x. The i == n test comes before the table read to
        // keep row i + 1 in range.
        while (i < n || j < m) {
            if (i < n && j < m && a[head + i] == b[head + j]) {
                steps.push_back({Op::Keep, a[head + i]});
                ++i;
                ++j;
            } else if (j < m && (i == n || lcs[i][j + 1] >= lcs[i + 1][j])) {
                steps.push_back({Op::Add, b[head + j++]});
            } else {
                steps.push_back({Op::Remove, a[head + i++]});
            }
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            steps.push_back({Op::Remove, a[head + i]});
        }
        for (std::size_t j = 0; j < m; ++j) {
            steps.push_back({Op::Add, b[head + j]});
        }
    }
    for (std::size_t idx = a.size() - tail; idx < a.size(); ++idx) {
        steps.push_back({Op::Keep, a[idx]});
    }
    return steps;
}

void appendLine(std::string& out, char sign, std::string_view line) {
    out += sign;
    out += line;
    if (!line.ends_with('\n')) {
        out += "\n\\ No newline at end of file\n";
    }
}

} // namespace

std::string unifiedDiff(const std::string& path, const std::string& before, const std::string& after) {
    if (before == after) {
        return "";
    }
    const std::vector<Step> steps = editSteps(splitLines(before), splitLines(after));
    std::string out = "--- a/" + path + "\n+++ b/" + path + "\n";
    std::size_t idx = 0;
    std::size_t oldLine = 1;
    std::size_t newLine = 1;
    while (idx < steps.size()) {
        // Find the next change, then the hunk around it: changes closer than twice the context join.
        std::size_t change = idx;
        while (change < steps.size() && steps[change].op == Op::Keep) {
            ++change;
        }
        if (change == steps.size()) {
            break;
        }
        // Leading context reaches back no further than idx, where the last hunk ended, so no line
        // is printed twice.
        const std::size_t start = change - std::min(kContext, change - idx);
        for (std::size_t skip = idx; skip < start; ++skip) {
            ++oldLine;
            ++newLine;
        }
        std::size_t end = change;
        std::size_t quiet = 0;
        // Runs until seven kept lines in a row or the end of the steps, then gives back all but
        // three of them: a quiet of 7 moves end back by 4. Six kept lines between two changes
        // therefore stay in one hunk.
        while (end < steps.size() && quiet <= 2 * kContext) {
            quiet = steps[end].op == Op::Keep ? quiet + 1 : 0;
            ++end;
        }
        if (quiet > kContext) {
            end -= quiet - kContext;
        }
        std::size_t oldCount = 0;
        std::size_t newCount = 0;
        std::string body;
        for (std::size_t at = start; at < end; ++at) {
            const Step& step = steps[at];
            if (step.op == Op::Keep) {
                appendLine(body, ' ', step.line);
                ++oldCount;
                ++newCount;
            } else if (step.op == Op::Remove) {
                appendLine(body, '-', step.line);
                ++oldCount;
            } else {
                appendLine(body, '+', step.line);
                ++newCount;
            }
        }
        // A side without lines names the line before it, so text added to an empty file starts
        // with "-0,0".
        out += "@@ -" + std::to_string(oldCount == 0 ? oldLine - 1 : oldLine) + "," +
               std::to_string(oldCount) + " +" + std::to_string(newCount == 0 ? newLine - 1 : newLine) + "," +
               std::to_string(newCount) + " @@\n" + body;
        oldLine += oldCount;
        newLine += newCount;
        idx = end;
    }
    return out;
}

} // namespace tamble::cli
