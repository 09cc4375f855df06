// Fuzz target: numbering and removing numbers over arbitrary module texts. Promises: no crash;
// only the code lines a run changes differ in the file (header, hidden attribute lines, line
// ends and every other line stay byte for byte); numbering twice gives the text of numbering
// once; on a text without line numbers, removing the numbers after numbering and numbering
// again gives the text of numbering once.
#include "fuzzsupport.h"

#include "numbering/numbering.h"

using namespace tolvane;
using namespace tolvane::fuzz;

namespace {

enum class Tool { Number, Unnumber };

/// Runs a tool over every component and checks that it touched only the lines it changed.
bool runChecked(FileVBE &vbe, Tool tool)
{
    std::vector<Snapshot> before = snapshot(vbe);
    AddIn addIn = addInFor(vbe);
    SilentRun run;
    bool ok = tool == Tool::Number ? pAddLineNumbers(vbe, addIn, componentNames(vbe), run)
                                   : pDelLineNumbers(vbe, addIn, componentNames(vbe), run);
    std::vector<Snapshot> after = snapshot(vbe);
    for (std::size_t c = 0; c < before.size(); ++c)
        checkOnlyChangedLinesDiffer(before[c], after[c],
                                    tool == Tool::Number ? "number" : "unnumber");
    return ok;
}

std::vector<std::string> bytesOf(FileVBE &vbe)
{
    std::vector<std::string> all;
    for (Snapshot &s : snapshot(vbe))
        all.push_back(std::move(s.bytes));
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::unique_ptr<FileVBE> vbe = projectFromFuzz(data, size);
    if (!vbe)
        return 0;
    const std::vector<std::string> original = bytesOf(*vbe);

    // Removing numbers from the text as it came.
    std::unique_ptr<FileVBE> plain = projectFromFuzz(data, size);
    const bool hadNoNumbers = runChecked(*plain, Tool::Unnumber) && bytesOf(*plain) == original;

    if (!runChecked(*vbe, Tool::Number))
        return 0; // ended in its error trap (bad nesting and the like): nothing more promised
    const std::vector<std::string> numbered = bytesOf(*vbe);

    FUZZ_CHECK(runChecked(*vbe, Tool::Number), "numbering a numbered text failed");
    FUZZ_CHECK(bytesOf(*vbe) == numbered, "numbering twice differs from numbering once");

    if (hadNoNumbers) {
        FUZZ_CHECK(runChecked(*vbe, Tool::Unnumber), "removing numbers failed");
        FUZZ_CHECK(runChecked(*vbe, Tool::Number), "numbering again failed");
        FUZZ_CHECK(bytesOf(*vbe) == numbered, "number, unnumber, number differs from number");
    }
    return 0;
}
