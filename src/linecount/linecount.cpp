#include "linecount/linecount.h"

#include "text/codepage.h"
#include "text/linerules.h"
#include "vbide/addin.h"
#include "vbide/runconventions.h"
#include "vbide/vberror.h"
#include "vbide/vbide.h"

#include <cstdint>
#include <cstring>

namespace tolvane {
namespace {

/// True when the trimmed line is empty: the line holds nothing but spaces (a tab is text).
/// Indentation is read eight bytes at a time: the count does little else per line.
bool isSpacesOnly(std::string_view line)
{
    constexpr std::uint64_t kSpaces = 0x2020202020202020ULL;
    const char *p = line.data();
    std::size_t n = line.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        if (chunk != kSpaces)
            return false;
    }
    for (; n > 0; ++p, --n)
        if (*p != ' ')
            return false;
    return true;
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
        for (const std::string &file : files) {
            const std::string processing = "Processando " + cp1252ToUtf8(file) + "...";
            run.appendLog(processing);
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
