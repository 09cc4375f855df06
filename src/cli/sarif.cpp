/*
 * Builds SARIF 2.1.0 logs for the tools: each tool has its own rule table, notifications share one
 * table, and a SarifLog collects findings through add() and writes them once through render().
 * add() drops results with an unknown rule id and maps the code-module line to the line as read
 * from the file. It computes each file's URI once, relative to the source root when it can, skips
 * exact duplicates, and hashes a line-free key into a stable fingerprint. render() puts the rules
 * in English in the driver and in Portuguese in a pt-BR translation. It derives the invocation's
 * success and notifications from the exit code and the run's diagnostics.
 */
#include "cli/sarif.h"

#include "analysis/unusedlists.h"
#include "filehost/fileio.h"
#include "filehost/fileproject.h"
#include "filehost/sourcetext.h"
#include "text/linerules.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace fs = std::filesystem;

namespace tolvane::cli {

namespace {

using Json = nlohmann::ordered_json;

// Rule ids never change once published: results are matched across runs by them.
const std::vector<SarifRule> kStackRules = {
    {"missing-pop", "MissingPop",
     "A procedure calls qvPUSH at its start but no qvPOP follows before the next procedure.",
     "A rotina chama qvPUSH no início, mas nenhum qvPOP vem antes da próxima rotina.", "error"},
    {"missing-push", "MissingPush", "A procedure calls qvPOP with no qvPUSH before it.",
     "A rotina chama qvPOP sem um qvPUSH antes dele.", "error"},
    {"mismatched-pop", "MismatchedPop",
     "The first two arguments of qvPOP differ from those of the procedure's qvPUSH; the stack "
     "check comments the pop out and writes a pop with the push's arguments above it.",
     "Os dois primeiros argumentos do qvPOP diferem dos do qvPUSH da rotina; a verificação da "
     "pilha comenta o qvPOP e escreve acima dele um qvPOP com os argumentos do qvPUSH.",
     "error"},
};

/// The rules of the unused lists, one per list: the variables' rules, then the constants'.
/// Each description is its scope's sentence with the kind put in.
class UnusedRules {
public:
    // Six rules come out, variables first and then constants, each in the order Public, Module,
    // Local, with names such as "UnusedPublicVariable". m_rules is built in a second loop only
    // after m_texts is complete, because each SarifRule holds c_str() pointers into m_texts, and
    // pushing into m_texts afterwards could reallocate it and leave those pointers dangling.
    UnusedRules()
    {
        for (DeclKind kind : {DeclKind::Variable, DeclKind::Constant}) {
            for (DeclScope scope : {DeclScope::Public, DeclScope::Module, DeclScope::Local}) {
                // kScopeWords is indexed by tab, so its entries must stay in the order tabOf gives
                // Public, Module and Local.
                const Words &s = kScopeWords[tabOf(scope)];
                // The bool indexes the table: false picks "Variable", true picks "Constant".
                const Words &k = kKindWords[kind == DeclKind::Constant];
                m_texts.push_back({std::string(unusedList(scope, kind).sarifRule),
                                   "Unused" + std::string(s.name) + std::string(k.name),
                                   filled(s.english, k.english),
                                   filled(s.portuguese, k.portuguese)});
            }
        }
        for (const Texts &t : m_texts)
            m_rules.push_back(
                {t.id.c_str(), t.name.c_str(), t.english.c_str(), t.portuguese.c_str(), "warning"});
    }
    const std::vector<SarifRule> &rules() const { return m_rules; }

private:
    struct Words {
        std::string_view name, english, portuguese;
    };
    // "{}" stands for the kind.
    static constexpr Words kScopeWords[] = {
        {"Public", "A public {} is declared but never used in the project.",
         "{} pública declarada e não utilizada no projeto."},
        {"Module", "A module-level {} is declared but never used in its module.",
         "{} de módulo declarada e não utilizada no seu módulo."},
        {"Local", "A {} declared in a procedure is never used in it.",
         "{} declarada na rotina e não utilizada nela."},
    };
    static constexpr Words kKindWords[] = {{"Variable", "variable", "Variável"},
                                           {"Constant", "constant", "Constante"}};
    // Only the first "{}" is replaced; for example, "A {} declared in a procedure is never used in
    // it." with "variable" gives "A variable declared in a procedure is never used in it.".
    static std::string filled(std::string_view sentence, std::string_view kind)
    {
        const std::size_t at = sentence.find("{}");
        return std::string(sentence.substr(0, at)) + std::string(kind) +
               std::string(sentence.substr(at + 2));
    }

    struct Texts {
        std::string id, name, english, portuguese;
    };
    std::vector<Texts> m_texts; // what m_rules points into; filled once, never grown after
    std::vector<SarifRule> m_rules;
};

const std::vector<SarifRule> kNumberRules = {
    {"unnumbered-line", "UnnumberedLine",
     "A statement inside a procedure has no line number; numbering gives it one.",
     "Instrução dentro de rotina sem número de linha; a numeração dá um número a ela.", "warning"},
    {"misnumbered-line", "MisnumberedLine",
     "A line carries another line number than the one numbering gives it (10, 20, 30, ... "
     "through each component).",
     "Linha com número diferente do que a numeração dá a ela (10, 20, 30, ... em cada "
     "componente).",
     "warning"},
    {"misindented-line", "MisindentedLine",
     "A line inside a procedure is not laid out as numbering lays it out: an eight-column field "
     "for the number, then four columns per block level.",
     "Linha dentro de rotina fora do leiaute da numeração: oito colunas para o número, depois "
     "quatro colunas por nível de bloco.",
     "warning"},
};

const std::vector<SarifRule> kUnnumberRules = {
    {"numbered-line", "NumberedLine", "A line inside a procedure carries a line number.",
     "Linha dentro de rotina com número de linha.", "warning"},
};

// Notifications of the invocation (not findings).
const std::vector<SarifRule> kNotifications = {
    {"error-trap", "ErrorTrap", "A tool's error trap ended the run; no file was written.",
     "O tratamento de erro da ferramenta encerrou a execução; nenhum arquivo foi gravado.",
     "error"},
    {"bad-input", "BadInput",
     "The input could not be read, a component named on the command line was not found, or a "
     "file could not be saved; nothing was written.",
     "A entrada não pôde ser lida, um componente pedido na linha de comando não existe ou um "
     "arquivo não pôde ser gravado; nada foi gravado.",
     "error"},
    {"input-warning", "InputWarning", "A file of the project was skipped or read with a warning.",
     "Um arquivo do projeto foi ignorado ou lido com um aviso.", "warning"},
};

// The driver's English descriptors carry the name and the default level as well; the translation's
// Portuguese ones carry only the id and the short description text.
Json descriptors(const std::vector<SarifRule> &rules, bool english)
{
    Json list = Json::array();
    for (const SarifRule &rule : rules) {
        Json d;
        d["id"] = rule.id;
        if (english)
            d["name"] = rule.name;
        d["shortDescription"] = {{"text", english ? rule.english : rule.portuguese}};
        if (english)
            d["defaultConfiguration"] = {{"level", rule.level}};
        list.push_back(std::move(d));
    }
    return list;
}

// These are the RFC 3986 unreserved characters plus '/', kept literal so the path's separators
// survive.
bool unreservedUriByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

// Every other byte becomes "%" and two uppercase hex digits, one byte at a time, so a space gives
// "%20" and the UTF-8 bytes of "é" give "%C3%A9".
std::string percentEncoded(const std::string &path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string uri;
    for (unsigned char c : path) {
        if (unreservedUriByte(c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

/// "file://" and the absolute path; a path with a drive letter ("C:/x") gets the empty
/// authority's slash too ("file:///C:/x").
std::string fileUri(const fs::path &absolute)
{
    std::string path = absolute.lexically_normal().generic_string();
    // The slash is added before encoding, so a POSIX path such as "/home/x" passes through
    // unchanged.
    if (path.empty() || path.front() != '/')
        path.insert(path.begin(), '/');
    return "file://" + percentEncoded(path);
}

std::string folderUri(const fs::path &folder)
{
    std::string uri = fileUri(folder);
    if (uri.back() != '/')
        uri += '/';
    return uri;
}

/// An absolute path with its folder's symbolic links resolved; a linked file keeps its own name
/// (a module linked into the tree is reported where the project lists it).
fs::path resolvedPath(const fs::path &path)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec).lexically_normal();
    // When the absolute path cannot be formed, the path as given is returned, only normalized.
    if (ec)
        return path.lexically_normal();
    // A path ending in a separator, such as "a/b/", has no filename; dropping to "a/b" makes "b"
    // the name that keeps its own spelling.
    if (!absolute.has_filename())
        absolute = absolute.parent_path();
    // weakly_canonical resolves links only in the folder's part; on an error the unresolved
    // absolute path is used instead.
    fs::path folder = fs::weakly_canonical(absolute.parent_path(), ec);
    return ec ? absolute : folder / absolute.filename();
}

/// FNV-1a, 64 bits, as 16 hexadecimal digits: the same on every platform and build, which a
/// fingerprint compared across runs needs; the occurrence index keeps equal keys apart.
std::string fingerprintHash(std::string_view text)
{
    // These are FNV-1a's 64-bit offset basis and prime: each byte is XORed in first, then the hash
    // is multiplied.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    char hex[17];
    // The 16 digits and the terminating NUL exactly fill the 17-byte buffer.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

} // namespace

const std::vector<SarifRule> &stackRules()
{
    return kStackRules;
}
const std::vector<SarifRule> &unusedRules()
{
    // The rules are built on the first call and live to the end of the program, so the pointers in
    // the returned SarifRule entries stay valid.
    static const UnusedRules rules;
    return rules.rules();
}
const std::vector<SarifRule> &numberRules()
{
    return kNumberRules;
}
const std::vector<SarifRule> &unnumberRules()
{
    return kUnnumberRules;
}

void addSarifOption(CLI::App &cmd, CommonOptions &options, bool needsCheck)
{
    CLI::Option *sarif = cmd.add_flag(
        "--sarif", options.sarif,
        "Print a SARIF 2.1.0 log on standard output instead of the log: one result per finding, "
        "with a stable rule id, the file's path relative to the source root (%SRCROOT%: the top "
        "of the git work tree, else the current folder; a file outside it is refused), the line "
        "of the file as it was read (1-based, the header and the hidden Attribute lines "
        "counted, as an editor or a code-scanning service numbers them) and a fingerprint that "
        "numbering, unnumbering and edits above the finding leave unchanged. A run that ends "
        "in its error trap or on bad input gives a log whose invocation is not successful. "
        "Exit statuses are unchanged");
    cmd.add_option("--sarif-root", options.sarifRoot,
                   "The folder the SARIF log's file paths are relative to (default: the top of "
                   "the git work tree, else the current folder); every file of the projects "
                   "must be inside it")
        ->type_name("FOLDER")
        ->check(CLI::ExistingDirectory)
        ->needs(sarif);
    // get_option_no_throw gives null on a command without the option, so the exclusion is set only
    // where --json or --diff exists.
    if (CLI::Option *json = cmd.get_option_no_throw("--json"))
        sarif->excludes(json);
    if (CLI::Option *diff = cmd.get_option_no_throw("--diff"))
        sarif->excludes(diff);
    // On commands that ask for it, --sarif is refused unless --check is also given.
    if (needsCheck)
        sarif->needs(cmd.get_option("--check"));
}

fs::path sarifSourceRoot(const CommonOptions &options)
{
    if (!options.sarifRoot.empty())
        return resolvedPath(pathFromUtf8(options.sarifRoot));
    std::error_code ec;
    const fs::path here = resolvedPath(fs::current_path());
    // The walk goes up from the resolved current folder, and the first folder holding ".git"
    // becomes the root.
    for (fs::path dir = here;; dir = dir.parent_path()) {
        // A work tree has a .git folder, a linked work tree or submodule a .git file.
        if (fs::exists(dir / ".git", ec))
            return dir;
        // The file system root is its own parent, which ends the walk; the current folder is then
        // the root.
        if (dir == dir.parent_path())
            break;
    }
    return here;
}

fs::path pathInsideRoot(const fs::path &file, const fs::path &root)
{
    // An empty result means outside: for example, root "/r" with file "/r/../x" gives "../x", the
    // root itself gives ".", and paths on different roots (drives) give an empty path.
    fs::path relative = resolvedPath(file).lexically_relative(resolvedPath(root));
    if (relative.empty() || *relative.begin() == ".." || relative == ".")
        return {};
    return relative;
}

std::string statementIdentity(std::string_view line)
{
    std::string_view text = trimmedLine(line);
    // A statement commented out keeps its number behind the apostrophe ("'580     qvPOP ...").
    std::string identity;
    // The apostrophe stays in the identity, so a commented-out statement never matches its live
    // form.
    if (!text.empty() && text.front() == '\'') {
        identity = "'";
        text = trimmedLine(text.substr(1));
    }
    const std::string head = lineHead(text);
    // The numeric label and the blanks after it are dropped, so "120   x = 1" and "x = 1" give the
    // same identity, and numbering or unnumbering the line leaves its fingerprint alone.
    if (isNumericHead(head))
        text = trimmedLine(text.substr(head.size()));
    return identity.append(text);
}

bool artifactUri(const fs::path &file, const fs::path &base, std::string &uri)
{
    // On success the URI is the percent-encoded relative path, and true tells the caller to add
    // the %SRCROOT% base; otherwise it is an absolute file URI.
    if (fs::path relative = pathInsideRoot(file, base); !relative.empty()) {
        uri = percentEncoded(relative.generic_string());
        return true;
    }
    uri = fileUri(resolvedPath(file));
    return false;
}

SarifLog::SarifLog(const std::vector<SarifRule> &rules, const CommonOptions &options)
    : m_rules(rules), m_base(options.sarif ? sarifSourceRoot(options) : fs::current_path())
{}

void SarifLog::add(std::string_view ruleId, const std::string &message,
                   const FileComponent &component, long codeLine, std::string_view routine,
                   std::string_view identity)
{
    std::size_t rule = 0;
    while (rule < m_rules.size() && ruleId != m_rules[rule].id)
        ++rule;
    // A rule id missing from this log's table drops the finding without any notice.
    if (rule == m_rules.size())
        return;
    // Each component's table of file lines is built once and kept, keyed by the component's
    // address.
    auto table = m_lineTables.find(&component);
    if (table == m_lineTables.end())
        table = m_lineTables.emplace(&component, component.CodeModule().text().lineNumbersAsRead())
                    .first;
    // The table maps a 1-based code-module line to its line in the file as read; a line out of
    // range gives 0, which render writes with no region.
    long line = codeLine >= 1 && codeLine <= static_cast<long>(table->second.size())
                    ? table->second[static_cast<std::size_t>(codeLine - 1)]
                    : 0;
    Result result;
    result.rule = rule;
    result.message = message;
    // One URI per file: resolving its folder's links is a walk through the file system.
    auto uri = m_uris.find(&component);
    if (uri == m_uris.end()) {
        std::string text;
        const bool relative = artifactUri(component.path(), m_base, text);
        uri = m_uris.emplace(&component, std::make_pair(std::move(text), relative)).first;
    }
    result.uri = uri->second.first;
    result.relative = uri->second.second;
    result.line = line;
    result.component = out(component.Name());
    result.routine = out(routine);
    // An exact repeat of rule, URI, line and message is dropped here, before counting occurrences,
    // so repeats never shift the occurrence index of later findings.
    if (!m_seen.emplace(rule, result.uri, line, message).second)
        return;
    // What identifies the finding without its line: the rule, the file, the procedure, the
    // declared name or the statement, and how many such findings came before it.
    std::string key = std::string(ruleId) + '\0' + result.uri + '\0' + result.routine + '\0';
    // A declared name given by the caller wins; otherwise the statement text with its line number
    // stripped is used, and with neither the key ends at the routine.
    if (!identity.empty())
        key += out(identity);
    else if (codeLine >= 1 && codeLine <= component.CodeModule().CountOfLines())
        key += out(statementIdentity(component.CodeModule().lineView(codeLine)));
    // Occurrences count from 0 per key in the order add() is called, so two equal declarations in
    // one procedure get indexes 0 and 1, and the fingerprint depends on that order.
    const long occurrence = m_occurrences[key]++;
    result.fingerprint = fingerprintHash(key + '\0' + std::to_string(occurrence));
    m_results.push_back(std::move(result));
}

std::string SarifLog::render(int exitCode, const RunDiagnostics &diagnostics) const
{
    Json driver;
    driver["name"] = "tolvane";
    driver["version"] = TOLVANE_VERSION;
    driver["semanticVersion"] = TOLVANE_VERSION;
    driver["language"] = "en-US";
    driver["rules"] = descriptors(m_rules, true);
    driver["notifications"] = descriptors(kNotifications, true);

    Json translation;
    translation["name"] = "tolvane";
    translation["language"] = "pt-BR";
    translation["contents"] = {"localizedData"};
    translation["associatedComponent"] = {{"name", "tolvane"}};
    translation["translationMetadata"] = {{"name", "tolvane pt-BR"}};
    translation["rules"] = descriptors(m_rules, false);
    translation["notifications"] = descriptors(kNotifications, false);

    Json notifications = Json::array();
    auto notify = [&](const char *descriptor, const char *level, const std::string &text) {
        notifications.push_back({{"level", level},
                                 {"message", {{"text", text}}},
                                 {"descriptor", {{"id", descriptor}}}});
    };
    for (const std::string &warning : diagnostics.warnings)
        notify("input-warning", "warning", warning);
    if (!diagnostics.error.empty())
        notify(exitCode == ExitToolFailed ? "error-trap" : "bad-input", "error", diagnostics.error);

    Json invocation;
    // ExitFound still counts as a successful run: findings are results, not failures.
    invocation["executionSuccessful"] = exitCode == ExitOk || exitCode == ExitFound;
    invocation["exitCode"] = exitCode;
    if (!notifications.empty())
        invocation["toolExecutionNotifications"] = std::move(notifications);
    invocation["workingDirectory"] = {{"uri", folderUri(resolvedPath(fs::current_path()))}};

    Json results = Json::array();
    for (const Result &r : m_results) {
        Json artifact = {{"uri", r.uri}};
        if (r.relative)
            artifact["uriBaseId"] = "%SRCROOT%";
        Json physical = {{"artifactLocation", std::move(artifact)}};
        if (r.line > 0)
            physical["region"] = {{"startLine", r.line}};
        // A finding in a procedure is named by its routine, with "Component.Routine" as its full
        // name and kind "function"; otherwise it is the component with kind "module".
        Json logical = {
            {"name", r.routine.empty() ? r.component : r.routine},
            {"fullyQualifiedName", r.routine.empty() ? r.component : r.component + "." + r.routine},
            {"kind", r.routine.empty() ? "module" : "function"}};
        Json result;
        result["ruleId"] = m_rules[r.rule].id;
        // The index points into m_rules, the same list and order render writes as the driver's
        // rules.
        result["ruleIndex"] = r.rule;
        result["level"] = m_rules[r.rule].level;
        result["message"] = {{"text", r.message}};
        result["locations"] =
            Json::array({{{"physicalLocation", std::move(physical)},
                          {"logicalLocations", Json::array({std::move(logical)})}}});
        result["partialFingerprints"] = {{kFingerprintKey, r.fingerprint}};
        results.push_back(std::move(result));
    }

    Json run;
    run["tool"] = {{"driver", std::move(driver)}};
    run["invocations"] = Json::array({std::move(invocation)});
    run["language"] = "pt-BR";
    run["translations"] = Json::array({std::move(translation)});
    // folderUri adds the trailing slash, so the relative artifact URIs resolve inside the root
    // folder.
    run["originalUriBaseIds"] = {{"%SRCROOT%", {{"uri", folderUri(m_base)}}}};
    run["defaultEncoding"] = "windows-1252";
    run["results"] = std::move(results);

    Json log;
    log["$schema"] = "https://json.schemastore.org/sarif-2.1.0-rtm.5.json";
    log["version"] = "2.1.0";
    log["runs"] = Json::array({std::move(run)});
    // Error texts may quote file names that are not UTF-8: such bytes become U+FFFD.
    return log.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace tolvane::cli
