/// \file Times the unused-declaration analysis inside one process, apart from opening the
/// project, and splits out what the object model's indexes cost.
///
/// unused_phases PATH...
///
/// Prints, in seconds: opening the project; the line count over it (the reference the
/// analysis is compared with); the analysis on the freshly opened project (the code modules
/// build their word index and procedure table on first use); the analysis again on the same
/// project (indexes built).
#include "analysis/analysis.h"
#include "host/addin.h"
#include "host/fileproject.h"
#include "linecount/linecount.h"
#include "ui/runconventions.h"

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

std::size_t unusedCount(const tolvane::AddIn &a)
{
    return a.UnusedPublicVars.size() + a.UnusedPublicConsts.size() + a.UnusedModuleVars.size() +
           a.UnusedModuleConsts.size() + a.UnusedLocalVars.size() + a.UnusedLocalConsts.size();
}

std::size_t collectedCount(const tolvane::AddIn &a)
{
    return a.PublicVars.size() + a.PublicConsts.size() + a.ModuleVars.size() +
           a.ModuleConsts.size() + a.LocalVars.size() + a.LocalConsts.size();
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

    std::printf("components %zu, code lines %ld, declarations %zu, unused %zu%s\n", files.size(),
                lines, collectedCount(addIn), unusedCount(addIn),
                first && second ? "" : " (error trap)");
    std::printf("open %.3f s\ncount %.3f s\nanalysis %.3f s (%.1f x count)\n"
                "analysis again, indexes built %.3f s (%.1f x count)\n",
                open, count, cold, cold / count, warm, warm / count);
    return first && second ? 0 : 3;
}
