// Shared helpers of the analysis tests: a recording front end, module texts and a run of the
// analysis over an in-memory project.
#pragma once

#include "analysis/analysis.h"
#include "filehost/fileproject.h"
#include "vbide/addin.h"
#include "vbide/runconventions.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::test {

/// Records every status text and box a run shows, and the busy cursor depth.
class TracingRun : public RunConventions {
public:
    struct Box {
        std::string text, title;
        MsgIcon icon;
    };
    std::vector<std::string> statuses;
    std::vector<Box> boxes;
    int busyDepth = 0;
    int yields = 0;

    void setStatus(std::string_view text) override { statuses.emplace_back(text); }
    void beginBusy() override { ++busyDepth; }
    void endBusy() override { --busyDepth; }
    void yield() override { ++yields; }
    void messageBox(std::string_view text, std::string_view title, MsgIcon icon) override
    {
        boxes.push_back({std::string(text), std::string(title), icon});
    }
    void appendLog(std::string_view) override {}
    void showLog() override {}
    std::string timeText() override { return "12:00:00"; }
};

/// A .bas file of that name holding those lines (CRLF).
inline std::pair<std::string, std::string> bas(const std::string &name,
                                               const std::vector<std::string> &lines)
{
    std::string text = "Attribute VB_Name = \"" + name + "\"\r\n";
    for (const std::string &line : lines)
        text += line + "\r\n";
    return {name + ".bas", text};
}

/// An analysed in-memory project.
struct Analysed {
    std::unique_ptr<FileVBE> vbe;
    AddIn addIn;
    TracingRun run;
    bool completed = false;
    bool resultShown = false;

    CodeModule &module(const std::string &name)
    {
        return vbe->VBProjects().Item(1).VBComponents().Item(name).CodeModule();
    }
    std::string line(const std::string &name, long index) { return module(name).Lines(index, 1); }
};

/// `atOnce`: the host lets the modules be read on several threads at once.
inline std::unique_ptr<Analysed>
analyse(const std::vector<std::pair<std::string, std::string>> &files, bool atOnce = false)
{
    auto a = std::make_unique<Analysed>();
    a->vbe = projectFromTexts(files);
    a->vbe->allowParallelEdits(atOnce);
    a->addIn.CurrentProjectKey = a->vbe->VBProjects().Item(1).KeyText();
    a->completed = pCleanProject(*a->vbe, a->addIn, a->run, [&] { a->resultShown = true; });
    return a;
}

/// "IDENTIFIER@module:line" or "IDENTIFIER@routine:module:line" of each entry.
inline std::vector<std::string> described(const std::vector<DeclEntry> &list)
{
    std::vector<std::string> result;
    for (const DeclEntry &e : list) {
        std::string where =
            e.RoutineName.empty() ? e.ModuleName : e.RoutineName + ":" + e.ModuleName;
        result.push_back(e.Identifier + "@" + where + ":" + std::to_string(e.LineIndex));
    }
    return result;
}

inline std::vector<std::string> identifiers(const std::vector<DeclEntry> &list)
{
    std::vector<std::string> result;
    for (const DeclEntry &e : list)
        result.push_back(e.Identifier);
    return result;
}

} // namespace tolvane::test
