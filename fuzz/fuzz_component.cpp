// Fuzz target: component files (.bas, .cls, .frm, ...) from arbitrary bytes. Promises: the
// loader rejects bad input with a LoadError and nothing else; a file opened and saved without
// edits gives back its bytes; edits that restore a line's text leave the file unchanged; the
// procedure table is well formed.
#include "fuzzsupport.h"

#include <algorithm>

using namespace tolvane;
using namespace tolvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    auto files = filesFromFuzz(data, size);
    std::unique_ptr<FileVBE> vbe;
    try {
        vbe = projectFromTexts(files);
    } catch (const LoadError &) {
        return 0;
    }
    auto &components = theProject(*vbe).VBComponents();
    FUZZ_CHECK(components.Count() == static_cast<long>(files.size()));
    for (long c = 1; c <= components.Count(); ++c) {
        FileComponent &component = components.Item(c);
        FileCodeModule &module = component.CodeModule();
        const std::string &bytes = files[static_cast<std::size_t>(c - 1)].second;
        FUZZ_CHECK(component.originalBytes() == bytes);
        FUZZ_CHECK(!component.modified());
        FUZZ_CHECK(component.currentBytes() == bytes);

        // The procedure table: in order, each procedure's lines inside the module.
        const long count = module.CountOfLines();
        const auto &procs = module.text().procedures();
        long previousEnd = module.text().declarationsEnd();
        FUZZ_CHECK(previousEnd >= 0 && previousEnd <= count);
        for (const ProcInfo &p : procs) {
            FUZZ_CHECK(p.start > previousEnd && p.start <= p.header && p.header <= p.end &&
                           p.end <= count,
                       p.name + " " + std::to_string(p.start) + " " + std::to_string(p.header) +
                           " " + std::to_string(p.end));
            previousEnd = p.end;
        }
        for (long i = 1; i <= count; ++i) {
            ProcKind kind{};
            std::string name = module.ProcOfLine(i, kind);
            long index = module.text().procIndexOfLine(i);
            FUZZ_CHECK((index < 0) == name.empty(), std::to_string(i));
        }
        for (const ProcInfo &p : procs) {
            long body = module.ProcBodyLine(p.name, p.kind);
            FUZZ_CHECK(body >= 1 && body <= p.header);
        }

        // Writing every line back as it is, and changing a line then restoring it, give back
        // the same bytes.
        for (long i = 1; i <= count; ++i)
            module.ReplaceLine(i, std::string(module.lineView(i)));
        FUZZ_CHECK(!component.modified());
        if (count > 0) {
            const long mid = (count + 1) / 2;
            std::string old(module.lineView(mid));
            module.ReplaceLine(mid, old + " x");
            FUZZ_CHECK(component.modified());
            FUZZ_CHECK(!component.unifiedDiff("f").empty());
            module.ReplaceLine(mid, old);
        }
        FUZZ_CHECK(component.currentBytes() == bytes);
        FUZZ_CHECK(component.unifiedDiff("f").empty());
    }
    return 0;
}
