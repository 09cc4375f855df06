#include "filehost/unifieddiff.h"

#include "text/codepage.h"

#include <algorithm>

namespace tolvane {

std::string unifiedDiff(const std::vector<std::string_view> &oldLines,
                        const std::vector<std::string_view> &newLines,
                        const std::vector<long> &origin, const std::string &displayPath)
{
    // Edit script: ' ' same, '-' old only, '+' new only.
    struct Op {
        char type;
        long oldIdx;
        long newIdx;
    };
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
    // Reorder each run of changes so that '-' lines come before '+' lines.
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

    std::string out = "--- a/" + displayPath + "\n+++ b/" + displayPath + "\n";
    const long context = 3;
    std::size_t i = 0;
    while (i < ops.size()) {
        while (i < ops.size() && ops[i].type == ' ')
            ++i;
        if (i >= ops.size())
            break;
        std::size_t first = i >= static_cast<std::size_t>(context) ? i - context : 0;
        while (first < i && ops[first].type != ' ')
            ++first;
        // Extend the hunk while changes are closer than 2*context lines apart.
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
            if (run < ops.size() && run - k <= static_cast<std::size_t>(2 * context)) {
                k = run;
                continue;
            }
            break;
        }
        std::size_t end = std::min<std::size_t>(ops.size(), last + 1 + context);
        for (std::size_t m = last + 1; m < end; ++m)
            if (ops[m].type != ' ') {
                end = m;
                break;
            }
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
               std::to_string(oldCount) + " +" +
               std::to_string(newCount ? newStart + 1 : newStart) + "," + std::to_string(newCount) +
               " @@\n";
        for (std::size_t m = first; m < end; ++m) {
            const Op &op = ops[m];
            std::string_view text = op.type == '+' ? newLines[static_cast<std::size_t>(op.newIdx)]
                                                   : oldLines[static_cast<std::size_t>(op.oldIdx)];
            out += op.type;
            out += cp1252ToUtf8(text);
            out += '\n';
        }
        i = end;
    }
    return out;
}

} // namespace tolvane
