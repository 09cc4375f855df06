/// \file The lines-of-code count ("Total de linhas de código").
#pragma once

#include <string>
#include <vector>

namespace tolvane {

class VBE;
struct AddIn;
class RunConventions;

/// Per-component figures of the last count, for the command line's JSON.
struct LinesOfCodeEntry {
    std::string name;
    long lines = 0;
    long nonBlank = 0;
};

/// Counts all lines and non-blank lines of the components listed in `files` (every entry of
/// the main window's list, selection ignored), logs them and leaves "Total de linhas de
/// código: {nonBlank}" in the status line. Returns nonBlank, or 0 when the run ended in its
/// error trap (then *completed is false). `breakdown`, when given, gets one entry per component.
long fLinesOfCode(VBE &vbe, const AddIn &addIn, const std::vector<std::string> &files,
                  RunConventions &run, bool *completed = nullptr,
                  std::vector<LinesOfCodeEntry> *breakdown = nullptr);

} // namespace tolvane
