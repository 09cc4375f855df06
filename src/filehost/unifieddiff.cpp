#include "filehost/unifieddiff.h"

#include "text/codepage.h"

#include <algorithm>

namespace tolvane {

namespace {

/// One step of the edit script: ' ' a line of both texts, '-' of the old only, '+' of the new
/// only; indexes are 0-based.
struct Op {
    char type;
    long oldIdx;
    long newIdx;
};

/// The edit script from the old text to the new, from where each new line came from (its old
/// index, or -1 for an inserted line); in each run of changes the '-' lines come first.
std::vector<Op> editScript(const std::vector<std::string_view> &oldLines,
                           const std::vector<std::string_view> &newLines,
                           const std::vector<long> &origin)
{
    std::vector<Op> ops;
    long nextOld = 0;
    for (long k = 0; k < static_cast<long>(newLines.size()); ++k) {
        long o = origin[static_cast<std::size_t>(k)];
        if (o < 0) {
            ops.push_back({'+', nextOld, k});
            continue;
        }
        while (nextOld < o)
            ops.push_back({'-', nextOld++, k});
        if (oldLines[static_cast<std::size_t>(o)] == newLines[static_cast<std::size_t>(k)]) {
            ops.push_back({' ', o, k});
        } else {
            ops.push_back({'-', o, k});
            ops.push_back({'+', o + 1, k});
        }
        nextOld = o + 1;
    }
    while (nextOld < static_cast<long>(oldLines.size()))
        ops.push_back({'-', nextOld++, static_cast<long>(newLines.size())});
    for (std::size_t a = 0; a < ops.size();) {
        if (ops[a].type == ' ') {
            ++a;
            continue;
        }
        std::size_t b = a;
        while (b < ops.size() && ops[b].type != ' ')
            ++b;
        std::stable_partition(ops.begin() + a, ops.begin() + b,
                              [](const Op &op) { return op.type == '-'; });
        a = b;
    }
    return ops;
}

/// The last change of the hunk whose first change is ops[i]: the hunk goes on while changes
/// are closer than 2 * context lines apart.
std::size_t lastChangeOfHunk(const std::vector<Op> &ops, std::size_t i, std::size_t context)
{
    std::size_t last = i;
    std::size_t k = i;
    while (k < ops.size()) {
        if (ops[k].type != ' ') {
            last = k;
            ++k;
            continue;
        }
        std::size_t run = k;
        while (run < ops.size() && ops[run].type == ' ')
            ++run;
        if (run < ops.size() && run - k <= 2 * context) {
            k = run;
            continue;
        }
        break;
    }
    return last;
}

/// Appends the hunk of ops[first, end): its "@@ -a,b +c,d @@" header, then its lines.
void writeHunk(std::string &out, const std::vector<Op> &ops, std::size_t first, std::size_t end,
               const std::vector<std::string_view> &oldLines,
               const std::vector<std::string_view> &newLines)
{
    long oldStart = -1, newStart = -1, oldCount = 0, newCount = 0;
    for (std::size_t m = first; m < end; ++m) {
        const Op &op = ops[m];
        if (op.type != '+') {
            if (oldStart < 0)
                oldStart = op.oldIdx;
            ++oldCount;
        }
        if (op.type != '-') {
            if (newStart < 0)
                newStart = op.newIdx;
            ++newCount;
        }
    }
    if (oldStart < 0)
        oldStart = ops[first].oldIdx;
    if (newStart < 0)
        newStart = ops[first].newIdx;
    out += "@@ -" + std::to_string(oldCount ? oldStart + 1 : oldStart) + "," +
           std::to_string(oldCount) + " +" + std::to_string(newCount ? newStart + 1 : newStart) +
           "," + std::to_string(newCount) + " @@\n";
    for (std::size_t m = first; m < end; ++m) {
        const Op &op = ops[m];
        std::string_view text = op.type == '+' ? newLines[static_cast<std::size_t>(op.newIdx)]
                                               : oldLines[static_cast<std::size_t>(op.oldIdx)];
        out += op.type;
        out += cp1252ToUtf8(text);
        out += '\n';
    }
}

} // namespace

std::string unifiedDiff(const std::vector<std::string_view> &oldLines,
                        const std::vector<std::string_view> &newLines,
                        const std::vector<long> &origin, const std::string &displayPath)
{
    const std::vector<Op> ops = editScript(oldLines, newLines, origin);
    std::string out = "--- a/" + displayPath + "\n+++ b/" + displayPath + "\n";
    const std::size_t context = 3;
    std::size_t i = 0;
    while (i < ops.size()) {
        while (i < ops.size() && ops[i].type == ' ')
            ++i;
        if (i >= ops.size())
            break;
        std::size_t first = i >= context ? i - context : 0;
        while (first < i && ops[first].type != ' ')
            ++first;
        const std::size_t last = lastChangeOfHunk(ops, i, context);
        std::size_t end = std::min<std::size_t>(ops.size(), last + 1 + context);
        for (std::size_t m = last + 1; m < end; ++m)
            if (ops[m].type != ' ') {
                end = m;
                break;
            }
        writeHunk(out, ops, first, end, oldLines, newLines);
        i = end;
    }
    return out;
}

} // namespace tolvane
