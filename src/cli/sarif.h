/// \file SARIF 2.1.0 logs of the command line (--sarif): one result per finding, on the line of
/// the file as it was read, for code-scanning services and editors.
#pragma once

#include "cli/cli.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace tolvane {
class FileComponent;
}

namespace tolvane::cli {

/// One kind of finding. The id is stable: code-scanning services match results across runs by it.
struct SarifRule {
    const char *id;      ///< "missing-pop"
    const char *name;    ///< "MissingPop"
    const char *english; ///< short description
    const char *portuguese;
    const char *level;   ///< default level: "error", "warning" or "note"
};

/// The rules of each command.
const std::vector<SarifRule> &stackRules();
const std::vector<SarifRule> &unusedRules();
const std::vector<SarifRule> &numberRules();
const std::vector<SarifRule> &unnumberRules();

/// Adds --sarif to a command; it excludes --json and --diff (standard output is the log's).
/// With needsCheck it can only be given with --check.
void addSarifOption(CLI::App &cmd, CommonOptions &options, bool needsCheck);

class SarifLog {
public:
    explicit SarifLog(const std::vector<SarifRule> &rules);

    /// A finding on code line `codeLine` of the component's code module as the module stands now;
    /// the log gives the line of the file as it was read. Call it once the run's edits are made:
    /// each component's line table is read on its first finding. `routine` is Windows-1252
    /// (empty in the declarations section); `message` is UTF-8. A finding already added (same
    /// rule, file, line and message: a module shared by two projects of a group) is dropped.
    void add(std::string_view ruleId, const std::string &message, const FileComponent &component,
             long codeLine, std::string_view routine);

    /// The log for a run that ended with `exitCode`: the findings, and the warnings and the
    /// error of `diagnostics` as notifications of the invocation.
    std::string render(int exitCode, const RunDiagnostics &diagnostics) const;

private:
    struct Result {
        std::size_t rule;
        std::string message;
        std::string uri;
        bool relative; ///< uri is relative to the folder the command ran in
        long line;     ///< 0: the line is not in the file as read
        std::string component, routine; ///< UTF-8
    };
    const std::vector<SarifRule> &m_rules;
    std::filesystem::path m_base;
    std::vector<Result> m_results;
    std::set<std::tuple<std::size_t, std::string, long, std::string>> m_seen;
    std::map<const FileComponent *, std::vector<long>> m_lineTables;
};

/// The URI of a file for an artifactLocation: relative to `base` (percent-encoded, "/"
/// separated) when the file is inside it, else an absolute "file://" URI. Returns whether it
/// is relative.
bool artifactUri(const std::filesystem::path &file, const std::filesystem::path &base,
                 std::string &uri);

} // namespace tolvane::cli
