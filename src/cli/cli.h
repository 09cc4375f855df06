/// \file The command line's shared plumbing: common options, the terminal implementation of
/// the run conventions, and the open-run-save cycle every command goes through.
#pragma once

#include "filehost/fileproject.h"
#include "vbide/addin.h"
#include "vbide/runconventions.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tolvane::cli {

/// Exit statuses, documented in --help and the README.
enum ExitCode : int { ExitOk = 0, ExitFound = 1, ExitBadInput = 2, ExitToolFailed = 3 };

struct CommonOptions {
    std::vector<std::string> paths;
    std::vector<std::string> components; ///< -c/--component, empty = all
    bool dryRun = false;
    bool diff = false;
    bool check = false;
    bool json = false;
    bool sarif = false;    ///< --sarif: a SARIF log on standard output instead of the log
    std::string sarifRoot; ///< --sarif-root: the folder SARIF URIs are relative to (UTF-8)
    bool quiet = false;
    /// --encoding: how files without a byte order mark are read.
    TextEncoding encoding = TextEncoding::Ansi;
};

/// Adds PATH... and the options named in `which` ("c" selection, "write" for
/// --dry-run/--diff/--check, "json", "quiet" always) to a subcommand.
void addCommonOptions(CLI::App &cmd, CommonOptions &options, bool selection, bool writes,
                      bool json);

/// Adds --encoding (ansi or utf-8) to a command that reads module files.
void addEncodingOption(CLI::App &cmd, TextEncoding &encoding);

/// The run conventions on a terminal: log lines and message texts on standard output as they
/// happen, error boxes on standard error as "error: text", the status line as a live progress
/// line on standard error when it is a terminal. With json, standard output is left to the
/// command (log lines and message texts are not printed); with diff, it is left to the diff
/// (log lines and message texts go to standard error).
class TerminalRun : public RunConventions {
public:
    TerminalRun(bool quiet, bool json, bool diff = false);
    ~TerminalRun() override;
    void setStatus(std::string_view text) override;
    void beginBusy() override {}
    void endBusy() override;
    void yield() override {}
    void messageBox(std::string_view text, std::string_view title, MsgIcon icon) override;
    void appendLog(std::string_view line) override;
    void showLog() override {}

    /// Error boxes shown so far (a tool's error trap shows one).
    int errorBoxes() const { return m_errorBoxes; }
    /// Their texts (UTF-8, line ends as LF), in the order shown.
    const std::vector<std::string> &errorTexts() const { return m_errorTexts; }

private:
    void clearProgress();
    bool m_progress;
    bool m_json;
    FILE *m_out;
    int m_errorBoxes = 0;
    std::vector<std::string> m_errorTexts;
    unsigned m_calls = 0;
    bool m_progressShown = false;
    std::chrono::steady_clock::time_point m_lastDraw{};
};

/// What a tool reports back to the command.
struct ToolOutcome {
    bool completed = true;     ///< false: the run ended in the tool's error trap
    bool foundProblem = false; ///< a report that makes --check fail (unused names, stack faults)
};

/// One command run over every project the paths open. The tool runs once per project (the
/// session's CurrentProjectKey is that project's key) with the selected component names in
/// collection order.
struct Session {
    FileVBE *vbe = nullptr;
    FileProject *project = nullptr;
    AddIn addIn;
    std::vector<std::string> selected;
    TerminalRun *run = nullptr;
    const CommonOptions *options = nullptr;
};

using ToolFn = std::function<ToolOutcome(Session &)>;

/// What went wrong in a run besides its findings, for reports that carry it (SARIF).
struct RunDiagnostics {
    std::vector<std::string> warnings; ///< warnings printed while opening the paths
    std::string error; ///< the error that ended the run (exit 2 or 3), as printed; else empty
};

/// Opens the paths, runs the tool on each project, then writes, diffs or checks as the
/// options say. Prints errors as "error: ..." and returns the exit status. `diagnostics`, when
/// given, also receives the warnings and the error printed.
int runTool(const CommonOptions &options, const ToolFn &tool,
            RunDiagnostics *diagnostics = nullptr);

/// UTF-8 text of a Windows-1252 text, for output.
std::string out(std::string_view cp1252);

// Each command registers itself here; defined in cmd_<name>.cpp.
void registerCount(CLI::App &app, int &exitCode);
void registerNumbering(CLI::App &app, int &exitCode);
void registerStack(CLI::App &app, int &exitCode);
void registerUnused(CLI::App &app, int &exitCode);
void registerGui(CLI::App &app, int &exitCode);
#ifdef _WIN32
/// "register" and "unregister": the add-in's per-user installation (Windows only).
void registerAddInCommands(CLI::App &app, int &exitCode);
/// "doctor": what the machine has for the add-in, and the mends (Windows only).
void registerDoctorCommand(CLI::App &app, int &exitCode);
#endif

/// The add-in's registration arguments ("W", "/W", "-W", any letter case) given alone: registers
/// and sets exitCode. Returns false for any other command line. Defined in cmd_gui.cpp.
bool handleRegistrationArgument(int argc, char **argv, int &exitCode);

/// The command line's work once its arguments are UTF-8 (main, or wmain on Windows).
int runMain(int argc, char **argv);

/// True when standard error is an interactive terminal (a console on Windows), where the
/// progress line is drawn.
bool stderrIsTerminal();

#ifdef _WIN32
/// "tolvane.exe W" on Windows: writes the add-in list entry into vbaddin.ini in the Windows
/// folder with the system's profile writer; returns the exit status.
int registerInWindowsFolder();
#endif

} // namespace tolvane::cli
