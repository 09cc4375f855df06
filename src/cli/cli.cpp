#include "cli/cli.h"
#include <chrono> // TEMPTIMER
#include <cstdlib> // TEMPTIMER

#include "cli/sarif.h"

#include "filehost/fileio.h"
#include "text/codepage.h"

#include <cstdio>
#include <filesystem>
#include <set>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tolvane::cli {

std::string out(std::string_view cp1252)
{
    return cp1252ToUtf8(cp1252);
}

void addCommonOptions(CLI::App &cmd, CommonOptions &options, bool selection, bool writes, bool json)
{
    cmd.add_option(
           "PATH", options.paths,
           "A project (.vbp), a group (.vbg), a folder, or module files (.bas .cls .frm .ctl "
           ".pag .dob .dsr)")
        ->required();
    if (selection)
        // One name per occurrence: a list option would otherwise take the paths written after
        // it ("-c modB modA.bas modB.bas") as more component names.
        cmd.add_option("-c,--component", options.components,
                       "Process only this component (repeatable: -c A -c B; letter case ignored). "
                       "Default: all")
            ->type_name("NAME")
            ->expected(1)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    if (writes) {
        cmd.add_flag("--dry-run", options.dryRun, "Run, but write nothing");
        cmd.add_flag("--diff", options.diff,
                     "Print a unified diff of the changes and write nothing");
        cmd.add_flag("--check", options.check,
                     "Write nothing; exit 1 when the run would change a file or reports a problem");
    }
    if (json)
        cmd.add_flag("--json", options.json, "Print the result as JSON on standard output");
    cmd.add_flag("-q,--quiet", options.quiet, "No progress line on standard error");
    addEncodingOption(cmd, options.encoding);
}

void addEncodingOption(CLI::App &cmd, TextEncoding &encoding)
{
    cmd.add_option_function<std::string>(
           "--encoding",
           [&encoding](const std::string &name) {
               encoding = name == "ansi" ? TextEncoding::Ansi : TextEncoding::Utf8;
           },
           "How module files are read: ansi (Windows-1252, as VB6 and the VBA editor export; the "
           "default) or utf-8 (for exporters that write UTF-8 without a byte order mark). A file "
           "that starts with the UTF-8 byte order mark is read as UTF-8 either way; files are "
           "written back in the encoding they came in")
        ->type_name("ansi|utf-8")
        ->transform(CLI::IsMember({"ansi", "utf-8"}, CLI::ignore_case));
}

// --- TerminalRun -------------------------------------------------------------------------------

#ifndef _WIN32
bool stderrIsTerminal()
{
    return ::isatty(STDERR_FILENO);
}
#endif

TerminalRun::TerminalRun(bool quiet, bool json, bool diff)
    : m_progress(!quiet && stderrIsTerminal()), m_json(json), m_out(diff ? stderr : stdout)
{}

TerminalRun::~TerminalRun()
{
    clearProgress();
    std::fflush(stdout);
}

void TerminalRun::clearProgress()
{
    if (m_progressShown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_progressShown = false;
    }
}

void TerminalRun::setStatus(std::string_view text)
{
    if (!m_progress)
        return;
    // The status changes once per line: redraw at most ten times a second.
    if ((++m_calls & 255) != 1 && m_progressShown)
        return;
    auto now = std::chrono::steady_clock::now();
    if (m_progressShown && now - m_lastDraw < std::chrono::milliseconds(100))
        return;
    m_lastDraw = now;
    std::string line(text.substr(0, 100));
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    m_progressShown = !text.empty();
}

void TerminalRun::endBusy()
{
    clearProgress();
}

namespace {
std::string withLf(std::string_view text)
{
    std::string s;
    s.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        s += text[i];
    }
    return s;
}
} // namespace

void TerminalRun::messageBox(std::string_view text, std::string_view, MsgIcon icon)
{
    clearProgress();
    if (icon == MsgIcon::Exclamation) {
        ++m_errorBoxes;
        m_errorTexts.push_back(withLf(text));
        std::fflush(stdout);
        std::fprintf(stderr, "error: %s\n", withLf(text).c_str());
        return;
    }
    if (m_json)
        return;
    std::string s = withLf(text);
    s += '\n';
    std::fwrite(s.data(), 1, s.size(), m_out);
}

void TerminalRun::appendLog(std::string_view line)
{
    if (m_json)
        return;
    clearProgress();
    std::fwrite(line.data(), 1, line.size(), m_out);
    std::fputc('\n', m_out);
}

// --- runTool -----------------------------------------------------------------------------------

namespace {

/// The error that ends a run, as printed, for the reports that carry it.
void noteError(RunDiagnostics *diagnostics, const std::string &text)
{
    if (diagnostics)
        diagnostics->error = text;
}

void printWarnings(const std::vector<std::string> &warnings)
{
    for (const auto &w : warnings)
        std::fprintf(stderr, "warning: %s\n", w.c_str());
}

/// Opens the paths, printing what was skipped or read with a warning; nullptr (the error
/// printed) when they cannot be read.
std::unique_ptr<FileVBE> openForRun(const CommonOptions &options, RunDiagnostics *diagnostics)
{
    std::vector<fs::path> paths;
    for (const std::string &path : options.paths)
        paths.push_back(pathFromUtf8(path));
    std::vector<std::string> warnings;
    std::unique_ptr<FileVBE> vbe;
    try {
        vbe = openProjects(paths, warnings, options.encoding);
    } catch (const LoadError &e) {
        printWarnings(warnings);
        std::fprintf(stderr, "error: %s\n", e.what());
        if (diagnostics)
            diagnostics->warnings = warnings;
        noteError(diagnostics, e.what());
        return nullptr;
    }
    printWarnings(warnings);
    if (diagnostics)
        diagnostics->warnings = warnings;
    // An interrupted save may have left its temporary and backup files beside the files.
    if (!options.dryRun && !options.diff && !options.check)
        for (const std::string &note : vbe->removeLeftovers())
            std::fprintf(stderr, "note: %s\n", note.c_str());
    // A run that ends in its error trap writes nothing here, so the modules may be edited all
    // at once; the progress line is then not shown module by module.
    vbe->allowParallelEdits(true);
    return vbe;
}

/// The names given with -c, in Windows-1252 as the files write them (the command line gives
/// UTF-8). Every one must be a component of some project: false (the error printed, with the
/// components there are) when one is not.
bool readWantedNames(const CommonOptions &options, FileProjects &projects,
                     std::vector<std::string> &wantedNames, RunDiagnostics *diagnostics)
{
    for (const std::string &wanted : options.components)
        wantedNames.push_back(utf8ToCp1252(wanted));
    for (std::size_t w = 0; w < wantedNames.size(); ++w) {
        const std::string &wanted = options.components[w];
        const std::string &wanted1252 = wantedNames[w];
        bool known = false;
        for (long p = 1; p <= projects.Count() && !known; ++p) {
            auto &components = projects.Item(p).VBComponents();
            for (long c = 1; c <= components.Count() && !known; ++c)
                known = equalsNoCase1252(components.Item(c).Name(), wanted1252);
        }
        if (!known) {
            std::string list;
            for (long p = 1; p <= projects.Count(); ++p) {
                auto &components = projects.Item(p).VBComponents();
                for (long c = 1; c <= components.Count(); ++c)
                    list += "\n  " + out(components.Item(c).Name());
            }
            std::fprintf(stderr, "error: unknown component '%s'; the components are:%s\n",
                         wanted.c_str(), list.c_str());
            noteError(diagnostics,
                      "unknown component '" + wanted + "'; the components are:" + list);
            return false;
        }
    }
    return true;
}

/// A SARIF log names its files relative to the source root: a file outside it could only be
/// named by a path of this machine, which means nothing where the log is shown. False (the
/// error printed) when a component's file lies outside it.
bool checkSarifRoot(const CommonOptions &options, FileProjects &projects,
                    RunDiagnostics *diagnostics)
{
    if (!options.sarif)
        return true;
    const fs::path root = sarifSourceRoot(options);
    for (long p = 1; p <= projects.Count(); ++p) {
        auto &components = projects.Item(p).VBComponents();
        for (long c = 1; c <= components.Count(); ++c) {
            const fs::path &file = components.Item(c).path();
            if (!pathInsideRoot(file, root).empty())
                continue;
            const std::string text =
                pathText(file) + " is outside the SARIF source root " + pathText(root) +
                (options.sarifRoot.empty() ? " (the top of the git work tree, else the "
                                             "current folder); give --sarif-root with a "
                                             "folder that holds every file of the projects"
                                           : " (--sarif-root)");
            std::fprintf(stderr, "error: %s\n", text.c_str());
            noteError(diagnostics, text);
            return false;
        }
    }
    return true;
}

/// Runs the tool over each project in turn, with the components selected by -c (all without
/// it). ExitOk or ExitFound when every run completed, ExitToolFailed (the error printed) at the
/// first that did not: the projects after it are not run.
int runProjects(const CommonOptions &options, const ToolFn &tool, FileVBE &vbe,
                const std::vector<std::string> &wantedNames, RunDiagnostics *diagnostics)
{
    FileProjects &projects = vbe.VBProjects();
    bool found = false;
    TerminalRun run(options.quiet, options.json || options.sarif, options.diff);
    for (long p = 1; p <= projects.Count(); ++p) {
        Session session;
        session.vbe = &vbe;
        session.project = &projects.Item(p);
        session.addIn.CurrentProjectKey = session.project->KeyText();
        session.run = &run;
        session.options = &options;
        auto &components = session.project->VBComponents();
        for (long c = 1; c <= components.Count(); ++c) {
            std::string name = components.Item(c).Name();
            bool selected = wantedNames.empty();
            for (const std::string &wanted : wantedNames)
                selected = selected || equalsNoCase1252(name, wanted);
            if (selected)
                session.selected.push_back(name);
        }
        ToolOutcome outcome;
        try {
            outcome = tool(session);
        } catch (const std::exception &e) {
            std::fflush(stdout);
            std::fprintf(stderr, "error: %s\n", e.what());
            noteError(diagnostics, e.what());
            return ExitToolFailed;
        }
        if (!outcome.completed) {
            std::fflush(stdout);
            std::fprintf(stderr, "error: the run ended in its error trap; no file was written\n");
            noteError(diagnostics, run.errorTexts().empty() ? "the run ended in its error trap"
                                                            : run.errorTexts().back());
            return ExitToolFailed;
        }
        found = found || outcome.foundProblem;
    }
    return found ? ExitFound : ExitOk;
}

/// --diff: the changed files' unified diffs on standard output, with paths relative to the
/// current folder.
void printDiffs(const std::vector<FileComponent *> &changed)
{
    fs::path here = fs::current_path();
    std::set<std::string> shownFiles; // a module shared by several projects shows once
    for (FileComponent *c : changed) {
        std::error_code ec;
        if (!shownFiles.insert(pathText(fs::weakly_canonical(c->path(), ec))).second)
            continue;
        std::string shown = genericPathText(c->path().lexically_normal().lexically_proximate(here));
        std::string diff = c->unifiedDiff(shown);
        std::fwrite(diff.data(), 1, diff.size(), stdout);
    }
    std::fflush(stdout);
}

/// Saves what the runs changed; the exit status of the command.
int saveChanges(FileVBE &vbe, RunDiagnostics *diagnostics)
{
    std::vector<std::string> notes;
    try {
        auto t0 = std::chrono::steady_clock::now(); // TEMPTIMER
        vbe.save(&notes);
        if (std::getenv("TEMPTIMER")) std::fprintf(stderr, "save %.1f ms\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count()); // TEMPTIMER
    } catch (const SaveInterrupted &e) {
        std::fflush(stdout);
        std::fprintf(stderr, "error: %s\n", e.what());
        return 128 + e.signal(); // as a shell reports a process ended by the signal
    } catch (const SaveError &e) {
        std::fflush(stdout);
        printWarnings(notes);
        std::fprintf(stderr, "error: %s\n", e.what());
        noteError(diagnostics, e.what());
        return ExitBadInput;
    }
    printWarnings(notes);
    return ExitOk;
}

} // namespace

int runTool(const CommonOptions &options, const ToolFn &tool, RunDiagnostics *diagnostics)
{
    // 1. Open the paths.
    std::unique_ptr<FileVBE> vbe = openForRun(options, diagnostics);
    if (!vbe)
        return ExitBadInput;
    // 2. Check the components named with -c.
    std::vector<std::string> wantedNames;
    if (!readWantedNames(options, vbe->VBProjects(), wantedNames, diagnostics))
        return ExitBadInput;
    if (!checkSarifRoot(options, vbe->VBProjects(), diagnostics))
        return ExitBadInput;
    // 3. Run the tool over each project.
    const int ran = runProjects(options, tool, *vbe, wantedNames, diagnostics);
    if (ran == ExitToolFailed)
        return ran;
    // 4. Show, check or save what changed.
    if (options.dryRun && !options.diff && !options.check)
        return ExitOk;
    std::vector<FileComponent *> changed = vbe->changedComponents();
    if (options.diff)
        printDiffs(changed);
    if (options.check)
        return ran == ExitFound || !changed.empty() ? ExitFound : ExitOk;
    if (options.diff || options.dryRun)
        return ExitOk;
    return saveChanges(*vbe, diagnostics);
}

} // namespace tolvane::cli
