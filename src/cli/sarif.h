/// \file SARIF 2.1.0 logs of the command line (--sarif): one result per finding, on the line of
/// the file as it was read, for code-scanning services and editors. File URIs are relative to
/// the source root (%SRCROOT%), and each result carries a fingerprint that does not depend on
/// its line, so that a service matches it across commits that number, unnumber or edit the code
/// above it.
#pragma once

#include "cli/cli.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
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
    const char *level; ///< default level: "error", "warning" or "note"
};

/// The rules of each command.
const std::vector<SarifRule> &stackRules();
const std::vector<SarifRule> &unusedRules();
const std::vector<SarifRule> &numberRules();
const std::vector<SarifRule> &unnumberRules();

/// Adds --sarif and --sarif-root to a command; --sarif excludes --json and --diff (standard
/// output is the log's). With needsCheck it can only be given with --check.
void addSarifOption(CLI::App &cmd, CommonOptions &options, bool needsCheck);

/// The folder the log's URIs are relative to: --sarif-root when given, else the top level of
/// the git work tree holding the current folder (the nearest folder with a .git entry), else
/// the current folder. Absolute, symbolic links resolved.
std::filesystem::path sarifSourceRoot(const CommonOptions &options);

/// The file's path relative to `root`, both made absolute and their folders' links resolved;
/// empty when the file is not inside root.
std::filesystem::path pathInsideRoot(const std::filesystem::path &file,
                                     const std::filesystem::path &root);

/// The text a result's fingerprint is made from besides its rule, file and procedure when it
/// names no declaration: the statement's text without its line number and its indentation,
/// which numbering and unnumbering change.
std::string statementIdentity(std::string_view line);

class SarifLog {
public:
    /// The log of a command whose options are `options` (--sarif-root).
    SarifLog(const std::vector<SarifRule> &rules, const CommonOptions &options);

    /// A finding on code line `codeLine` of the component's code module as the module stands now;
    /// the log gives the line of the file as it was read. Call it once the run's edits are made:
    /// each component's line table is read on its first finding. `routine` is Windows-1252
    /// (empty in the declarations section); `message` is UTF-8. A finding already added (same
    /// rule, file, line and message: a module shared by two projects of a group) is dropped.
    /// `identity` (Windows-1252) is what the finding is about, for its fingerprint: the declared
    /// name; empty: the statement on the line (statementIdentity).
    void add(std::string_view ruleId, const std::string &message, const FileComponent &component,
             long codeLine, std::string_view routine, std::string_view identity = {});

    /// The log for a run that ended with `exitCode`: the findings, and the warnings and the
    /// error of `diagnostics` as notifications of the invocation.
    std::string render(int exitCode, const RunDiagnostics &diagnostics) const;

private:
    struct Result {
        std::size_t rule;
        std::string message;
        std::string uri;
        bool relative;                  ///< uri is relative to the folder the command ran in
        long line;                      ///< 0: the line is not in the file as read
        std::string component, routine; ///< UTF-8
        std::string fingerprint;        ///< partialFingerprints' value
    };
    const std::vector<SarifRule> &m_rules;
    std::filesystem::path m_base;
    std::vector<Result> m_results;
    std::set<std::tuple<std::size_t, std::string, long, std::string>> m_seen;
    std::map<const FileComponent *, std::vector<long>> m_lineTables;
    std::map<const FileComponent *, std::pair<std::string, bool>> m_uris; ///< artifactUri's
    /// Findings of one rule, file, procedure and identity so far: the next one's occurrence index.
    std::unordered_map<std::string, long> m_occurrences;
};

/// The key of the fingerprint in each result's partialFingerprints.
inline constexpr const char *kFingerprintKey = "tolvaneFindingHash/v1";

/// The URI of a file for an artifactLocation: relative to `base` (percent-encoded, "/"
/// separated) when the file is inside it (pathInsideRoot), else an absolute "file://" URI.
/// Returns whether it is relative.
bool artifactUri(const std::filesystem::path &file, const std::filesystem::path &base,
                 std::string &uri);

} // namespace tolvane::cli
