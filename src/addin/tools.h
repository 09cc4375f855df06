/// \file The tools' batch interface of Tolvane.Connect (_ConnectTools.RunTool): one tool run
/// over the IDE's first project as its main window would run it, with what the tool showed
/// collected as a report instead of windows. The test host compares the add-in with the
/// command line through it.
#pragma once

#include <string>

namespace tolvane {
struct AddIn;
}

namespace tolvane::addin {

class ComVBE;

/// Runs `tool` ("number", "unnumber", "stack", "count", "unused") over the components named in
/// `components` (Windows-1252, one per line; none: every component of the first project), in
/// one run scope. The report is UTF-8, one tab-separated line per thing shown: "box" (title,
/// text), "log" (line), "showlog", then "unused" lines (rule id, module, routine, name, line)
/// after "unused", then "status", "completed" (0 or 1) and "invokes" (calls made on the IDE).
/// Throws VBError 5 for an unknown tool, and what the IDE raised outside the tool's own trap.
std::string runToolReport(ComVBE &vbe, AddIn &addIn, const std::string &tool,
                          const std::string &components);

} // namespace tolvane::addin
