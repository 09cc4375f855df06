// Fuzz target: the stack check, the unused declarations analysis with its delete and comment
// actions, and the line count, over arbitrary module texts. Promises: no crash; the count and
// the analysis change nothing; delete and comment never change a module's line count and
// change only the lines they edit; the stack repair keeps the header, the hidden attribute
// lines and every line it does not edit, and a repaired text needs no further repair.
#include "fuzzsupport.h"

#include "analysis/analysis.h"
#include "analysis/resultmodel.h"
#include "linecount/linecount.h"
#include "stackcheck/stackcheck.h"

#include <algorithm>

using namespace tolvane;
using namespace tolvane::fuzz;

namespace {

std::size_t repairsIn(const std::vector<StackReport> &reports, const std::string &component)
{
    return static_cast<std::size_t>(
        std::count_if(reports.begin(), reports.end(), [&](const StackReport &r) {
            return r.kind == StackReport::Kind::Repaired && r.component == component;
        }));
}

void checkCount(FileVBE &vbe)
{
    const std::vector<Snapshot> before = snapshot(vbe);
    AddIn addIn = addInFor(vbe);
    SilentRun run;
    bool completed = false;
    std::vector<LinesOfCodeEntry> breakdown;
    long total = fLinesOfCode(vbe, addIn, componentNames(vbe), run, &completed, &breakdown);
    const std::vector<Snapshot> after = snapshot(vbe);
    for (std::size_t c = 0; c < before.size(); ++c)
        FUZZ_CHECK(before[c].bytes == after[c].bytes, "count changed a file");
    if (!completed)
        return;
    long nonBlank = 0;
    for (std::size_t c = 0; c < breakdown.size(); ++c) {
        FUZZ_CHECK(breakdown[c].nonBlank <= breakdown[c].lines);
        nonBlank += breakdown[c].nonBlank;
    }
    FUZZ_CHECK(nonBlank == total);
}

void checkStack(FileVBE &vbe)
{
    const std::vector<Snapshot> before = snapshot(vbe);
    AddIn addIn = addInFor(vbe);
    SilentRun run;
    std::vector<StackReport> reports;
    bool ok = pCheckQuorvelStack(vbe, addIn, componentNames(vbe), run, &reports);
    const std::vector<Snapshot> after = snapshot(vbe);
    auto &components = theProject(vbe).VBComponents();
    for (long c = 1; c <= components.Count(); ++c) {
        const std::size_t k = static_cast<std::size_t>(c - 1);
        std::size_t repairs = repairsIn(reports, components.Item(c).Name());
        checkRepairsOnly(components.Item(c), before[k].bytes, after[k].bytes, repairs);
    }
    if (!ok)
        return;
    std::vector<StackReport> again;
    FUZZ_CHECK(pCheckQuorvelStack(vbe, addIn, componentNames(vbe), run, &again),
               "second check failed");
    for (const StackReport &r : again)
        FUZZ_CHECK(r.kind != StackReport::Kind::Repaired,
                   "a repaired text was repaired again: " + r.routine);
    const std::vector<Snapshot> last = snapshot(vbe);
    for (std::size_t c = 0; c < after.size(); ++c)
        FUZZ_CHECK(after[c].bytes == last[c].bytes, "second check changed a file");
}

/// Runs the analysis, then the action on each of the three tabs (twice for comment, so that
/// a line already acted on is met again).
void checkUnused(FileVBE &vbe, bool comment)
{
    const std::vector<Snapshot> before = snapshot(vbe);
    AddIn addIn = addInFor(vbe);
    SilentRun run;
    if (!pCleanProject(vbe, addIn, run))
        return;
    std::vector<Snapshot> last = snapshot(vbe);
    for (std::size_t c = 0; c < before.size(); ++c)
        FUZZ_CHECK(before[c].bytes == last[c].bytes, "the analysis changed a file");
    const char *tool = comment ? "comment" : "delete";
    for (int round = 0; round < (comment ? 2 : 1); ++round) {
        for (int tab = 0; tab < ResultModel::kTabCount; ++tab) {
            ResultModel model(addIn);
            if (comment)
                model.commentDeclarations(tab, run);
            else
                model.deleteDeclarations(tab, run);
            std::vector<Snapshot> now = snapshot(vbe);
            for (std::size_t c = 0; c < now.size(); ++c)
                checkOnlyChangedLinesDiffer(last[c], now[c], tool);
            last = std::move(now);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::unique_ptr<FileVBE> vbe = projectFromFuzz(data, size);
    if (!vbe)
        return 0;
    checkCount(*vbe);
    checkStack(*vbe);
    checkUnused(*vbe, false);
    std::unique_ptr<FileVBE> other = projectFromFuzz(data, size);
    checkUnused(*other, true);
    return 0;
}
