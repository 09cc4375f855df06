/// \file Times the unused-declaration analysis inside one process, apart from opening the
/// project, and splits out what the object model's indexes cost.
///
/// unused_phases PATH...
///
/// Prints, in seconds: opening the project; the line count over it (the reference the
/// analysis is compared with); the analysis on the freshly opened project (the code modules
/// build their procedure table on first use, the names are located in one pass over all
/// modules); the analysis again on the same project (procedure tables built); then what the
/// object model's calls cost: the word index (one Find per component of a freshly opened
/// project) and, on built indexes, Find for every collected public name in every component,
/// and ProcOfLine on every line.
#include "analysis/analysis.h"
#include "analysis/unusedlists.h"
#include "filehost/fileproject.h"
#include "linecount/linecount.h"
#include "vbide/addin.h"
#include "vbide/runconventions.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class QuietRun : public tolvane::RunConventions {
public:
    void setStatus(std::string_view) override {}
    void beginBusy() override {}
    void endBusy() override {}
    void yield() override {}
    void messageBox(std::string_view text, std::string_view, tolvane::MsgIcon) override
    {
        std::fprintf(stderr, "message: %.*s\n", static_cast<int>(text.size()), text.data());
    }
    void appendLog(std::string_view) override {}
    void showLog() override {}
};

std::size_t collectedCount(const tolvane::AddIn &a)
{
    std::size_t count = 0;
    for (const tolvane::UnusedList &list : tolvane::kUnusedLists)
        count += (a.*list.declared).size();
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: unused_phases PATH...\n");
        return 2;
    }
    std::vector<std::filesystem::path> paths(argv + 1, argv + argc);
    std::vector<std::string> warnings;
    QuietRun run;

    auto start = Clock::now();
    auto vbe = tolvane::openProjects(paths, warnings);
    double open = since(start);

    tolvane::AddIn addIn;
    tolvane::VBProject &project = vbe->VBProjects().Item(1);
    addIn.CurrentProjectKey = project.KeyText();
    std::vector<std::string> files;
    long lines = 0;
    for (long c = 1; c <= project.VBComponents().Count(); ++c) {
        files.push_back(project.VBComponents().Item(c).Name());
        lines += project.VBComponents().Item(c).CodeModule().CountOfLines();
    }

    start = Clock::now();
    tolvane::fLinesOfCode(*vbe, addIn, files, run);
    double count = since(start);

    start = Clock::now();
    bool first = tolvane::pCleanProject(*vbe, addIn, run);
    double cold = since(start);

    start = Clock::now();
    bool second = tolvane::pCleanProject(*vbe, addIn, run);
    double warm = since(start);

    // The object model's calls alone.
    auto fresh = tolvane::openProjects(paths, warnings);
    auto &freshComponents = fresh->VBProjects().Item(1).VBComponents();
    start = Clock::now();
    for (long c = 1; c <= freshComponents.Count(); ++c) {
        long line = 1, col = 0, endLine = 0, endCol = 0;
        freshComponents.Item(c).CodeModule().Find("X", line, col, endLine, endCol, true, false,
                                                  false);
    }
    double index = since(start);

    auto &components = project.VBComponents();
    long finds = 0, found = 0;
    start = Clock::now();
    for (long c = 1; c <= components.Count(); ++c) {
        tolvane::CodeModule &module = components.Item(c).CodeModule();
        for (const auto *list : {&addIn.PublicVars, &addIn.PublicConsts}) {
            for (const tolvane::DeclEntry &e : *list) {
                long line = 1, col = 0, endLine = 0, endCol = 0;
                found += module.Find(e.Identifier, line, col, endLine, endCol, true, false, false);
                ++finds;
            }
        }
    }
    double findTime = since(start);

    long procCalls = 0;
    std::size_t nameBytes = 0;
    start = Clock::now();
    for (long c = 1; c <= components.Count(); ++c) {
        tolvane::CodeModule &module = components.Item(c).CodeModule();
        for (long i = 1; i <= module.CountOfLines(); ++i) {
            tolvane::ProcKind kind = tolvane::ProcKind::Proc;
            nameBytes += module.ProcOfLine(i, kind).size();
            ++procCalls;
        }
    }
    double procTime = since(start);

    std::printf("components %zu, code lines %ld, declarations %zu, unused %zu%s\n", files.size(),
                lines, collectedCount(addIn), unusedCount(addIn),
                first && second ? "" : " (error trap)");
    std::printf("open %.3f s\ncount %.3f s\nanalysis %.3f s (%.1f x count)\n"
                "analysis again, indexes built %.3f s (%.1f x count)\n",
                open, count, cold, cold / count, warm, warm / count);
    std::printf("word index build, all components %.3f s\n"
                "Find on built indexes: %ld calls, %.0f ns each (%ld found)\n"
                "ProcOfLine: %ld calls, %.0f ns each\n",
                index, finds, findTime / finds * 1e9, found, procCalls, procTime / procCalls * 1e9);
    (void)nameBytes;
    return first && second ? 0 : 3;
}
