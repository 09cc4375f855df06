// Helpers of the numbering tests: an in-memory project of one module, a recording run, and the
// module text in a readable form ("\n" between lines).
#pragma once

#include "filehost/fileproject.h"
#include "numbering/numbering.h"
#include "vbide/addin.h"
#include "vbide/runconventions.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::testing {

/// Run conventions that record what a tool shows.
class RecordingRun : public RunConventions {
public:
    struct Box {
        std::string text, title;
        MsgIcon icon;
    };
    void setStatus(std::string_view text) override { statuses.emplace_back(text); }
    void beginBusy() override
    {
        ++busyDepth;
        ++busyRuns;
    }
    void endBusy() override
    {
        --busyDepth;
        busyEndedBeforeBox = boxes.empty();
    }
    void yield() override { ++yields; }
    void messageBox(std::string_view text, std::string_view title, MsgIcon icon) override
    {
        boxes.push_back({std::string(text), std::string(title), icon});
    }
    void appendLog(std::string_view line) override { log.emplace_back(line); }
    void showLog() override {}

    std::vector<std::string> statuses, log;
    std::vector<Box> boxes;
    int busyDepth = 0, busyRuns = 0;
    bool busyEndedBeforeBox = false;
    long yields = 0;
};

/// Lines joined by "\n", as the tests write snippets.
inline std::string lines(std::initializer_list<std::string_view> list)
{
    std::string text;
    bool first = true;
    for (std::string_view line : list) {
        if (!first)
            text += '\n';
        text += line;
        first = false;
    }
    return text;
}

/// "\n" between lines, as the tests write snippets, to "\r\n" as the files have them.
inline std::string crlf(std::string_view text)
{
    std::string result;
    for (char c : text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

inline std::string lf(std::string_view text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            result += text[i];
    return result;
}

/// One project in memory; components are .bas modules given as (name, code without the
/// VB_Name line, "\n" between lines).
struct MemoryProject {
    explicit MemoryProject(const std::vector<std::pair<std::string, std::string>> &modules)
    {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto &[name, code] : modules) {
            files.emplace_back(name + ".bas",
                               crlf("Attribute VB_Name = \"" + name + "\"\n" + code));
            names.push_back(name);
        }
        vbe = projectFromTexts(files);
        addIn.CurrentProjectKey = vbe->VBProjects().Item(1).KeyText();
    }

    std::string code(const std::string &name)
    {
        CodeModule &module = vbe->VBProjects().Item(1).VBComponents().Item(name).CodeModule();
        long count = module.CountOfLines();
        return count == 0 ? std::string() : lf(module.Lines(1, count));
    }

    bool number(RunConventions &run) { return pAddLineNumbers(*vbe, addIn, names, run); }
    bool unnumber(RunConventions &run) { return pDelLineNumbers(*vbe, addIn, names, run); }

    std::unique_ptr<FileVBE> vbe;
    AddIn addIn;
    std::vector<std::string> names;
};

/// The code of module "modA" after adding line numbers to it.
inline std::string numbered(const std::string &code)
{
    MemoryProject project({{"modA", code}});
    RecordingRun run;
    project.number(run);
    return project.code("modA");
}

/// The code of module "modA" after removing its line numbers.
inline std::string unnumbered(const std::string &code)
{
    MemoryProject project({{"modA", code}});
    RecordingRun run;
    project.unnumber(run);
    return project.code("modA");
}

} // namespace tolvane::testing
