#include "linecount/linecount.h"

#include "text/codepage.h"
#include "text/linerules.h"
#include "vbide/addin.h"
#include "vbide/moduleswork.h"
#include "vbide/runconventions.h"
#include "vbide/vberror.h"
#include "vbide/vbide.h"

#include <cstdint>
#include <exception>
#include <vector>

namespace tolvane {
namespace {

/// True when the trimmed line is empty: the line holds nothing but spaces (a tab is text).
bool isSpacesOnly(std::string_view line)
{
    return leadingSpaces(line) == line.size();
}

/// The lines and non-blank lines of one module.
struct ModuleCount {
    long lines = 0;
    long nonBlank = 0;
    std::exception_ptr failure;
};

/// Counts every module at once where the host lets its modules be read on several threads;
/// empty otherwise. The modules are looked up in order first: a lookup that fails leaves that
/// module and the ones after it uncounted, the failure kept for that module.
std::vector<ModuleCount> countAtOnce(VBE &vbe, VBComponents &components,
                                     const std::vector<std::string> &files)
{
    std::vector<ModuleCount> counts;
    if (!vbe.editsModulesInParallel())
        return counts;
    counts.resize(files.size());
    const ModulesLookedUp looked = lookUpInOrder(files.size(), [&](std::size_t k) -> CodeModule & {
        return components.Item(files[k]).CodeModule();
    });
    const std::vector<CodeModule *> &modules = looked.modules;
    if (looked.failure)
        counts[modules.size()].failure = looked.failure;
    vbe.editModulesInParallel(modules.size(), [&](std::size_t k) {
        ModuleCount &c = counts[k];
        try {
            CodeModule &module = *modules[k];
            c.lines = module.CountOfLines();
            std::string buffer;
            for (long i = 1; i <= c.lines; ++i)
                c.nonBlank += !isSpacesOnly(module.lineText(i, buffer));
        } catch (...) {
            c.failure = std::current_exception();
        }
    });
    return counts;
}

} // namespace

long fLinesOfCode(VBE &vbe, const AddIn &addIn, const std::vector<std::string> &files,
                  RunConventions &run, bool *completed, std::vector<LinesOfCodeEntry> *breakdown)
{
    // The counters are 32-bit, as the add-in keeps them.
    std::int32_t total = 0;
    std::int32_t nonBlank = 0;
    if (completed)
        *completed = false;
    if (breakdown)
        breakdown->clear();
    try {
        BusyCursor busy(run);
        run.appendLog("Iniciando contagem de linhas de código... (" + run.timeText() + ")");
        VBComponents &components = vbe.VBProjects().Item(addIn.CurrentProjectKey).VBComponents();
        // Counted all at once where the host allows it; the log and the totals still go module
        // by module in order, and a failure ends the run where a count in order would.
        const std::vector<ModuleCount> counted = countAtOnce(vbe, components, files);
        for (std::size_t k = 0; k < files.size(); ++k) {
            const std::string &file = files[k];
            const std::string processing = "Processando " + cp1252ToUtf8(file) + "...";
            run.appendLog(processing);
            if (!counted.empty()) {
                const ModuleCount &c = counted[k];
                if (c.failure)
                    std::rethrow_exception(c.failure);
                if (c.lines > 0) // as the count in order shows it, once per line
                    run.setStatus(processing);
                if (__builtin_add_overflow(total, c.lines, &total) ||
                    __builtin_add_overflow(nonBlank, c.nonBlank, &nonBlank))
                    throw VBError(vbErrOverflow);
                if (breakdown)
                    breakdown->push_back({file, c.lines, c.nonBlank});
                continue;
            }
            CodeModule &module = components.Item(file).CodeModule();
            const long count = module.CountOfLines();
            if (__builtin_add_overflow(total, count, &total))
                throw VBError(vbErrOverflow);
            long fileNonBlank = 0;
            std::string buffer;
            for (long i = 1; i <= count; ++i) {
                run.setStatus(processing);
                if (!isSpacesOnly(module.lineText(i, buffer))) {
                    if (__builtin_add_overflow(nonBlank, 1, &nonBlank))
                        throw VBError(vbErrOverflow);
                    ++fileNonBlank;
                }
                run.yield();
            }
            if (breakdown)
                breakdown->push_back({file, count, fileNonBlank});
        }
        run.appendLog("Counter=" + std::to_string(total) +
                      ", Counter2=" + std::to_string(nonBlank));
        run.appendLog("Concluído. (" + run.timeText() + ")");
    } catch (const std::exception &e) {
        run.messageBox("Erro: " + errorText(e), kTitleError, MsgIcon::Exclamation);
        return 0;
    }
    run.setStatus("Total de linhas de código: " + std::to_string(nonBlank));
    if (completed)
        *completed = true;
    run.showLog();
    return nonBlank;
}

} // namespace tolvane
