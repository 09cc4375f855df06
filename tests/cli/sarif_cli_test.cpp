// --sarif end to end: rule ids, paths and file lines on a copy of the sample project, the
// invocation's outcome on failed runs, and every log checked against the SARIF 2.1.0 schema
// (tests/sarif, validated by Debian's python3-jsonschema).
#include "support/testfiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tolvane::test::readFile;
using tolvane::test::writeFile;

struct CliRun {
    int status = -1;
    std::string out, err;
    json log; ///< standard output parsed; null when it is not JSON
};

/// One result as the tests compare it.
struct Finding {
    std::string rule, uri;
    long line;
    bool operator==(const Finding &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Finding &f)
{
    return os << "{" << f.rule << ", " << f.uri << ", " << f.line << "}";
}

class SarifCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("tolvane_sarif_cli_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        fs::copy(fs::path(TOLVANE_SOURCE_DIR) / "examples" / "Vendas", m_dir / "Vendas",
                 fs::copy_options::recursive);
    }
    void TearDown() override
    {
        // Every log a test produced must be valid SARIF 2.1.0.
        if (!m_logs.empty()) {
            std::string command = "/usr/bin/python3 '" + std::string(TOLVANE_SOURCE_DIR) +
                                  "/tests/sarif/validate_sarif.py'";
            for (const fs::path &log : m_logs)
                command += " '" + log.string() + "'";
            command += " > '" + (m_dir / "schema.txt").string() + "' 2>&1";
            int raw = std::system(command.c_str());
            EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << readFile(m_dir / "schema.txt");
        }
        fs::remove_all(m_dir);
    }

    /// Runs tolvane in folder `cwd` (relative to the test folder); a log on standard output is
    /// kept for the schema check.
    CliRun run(const std::string &arguments, const std::string &cwd = ".")
    {
        fs::path out = m_dir / "stdout.txt", err = m_dir / "stderr.txt";
        std::string command = "cd '" + (m_dir / cwd).string() + "' && '" + TOLVANE_CLI_PATH + "' " +
                              arguments + " > '" + out.string() + "' 2> '" + err.string() +
                              "' < /dev/null";
        int raw = std::system(command.c_str());
        CliRun r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = readFile(out);
        r.err = readFile(err);
        r.log = json::parse(r.out, nullptr, false);
        if (r.log.is_discarded())
            r.log = nullptr;
        if (r.log.is_object()) {
            fs::path kept = m_dir / ("log" + std::to_string(m_logs.size()) + ".sarif");
            writeFile(kept, r.out);
            m_logs.push_back(kept);
        }
        return r;
    }

    static std::vector<Finding> findings(const json &log)
    {
        std::vector<Finding> list;
        for (const json &r : log["runs"][0]["results"]) {
            const json &physical = r["locations"][0]["physicalLocation"];
            list.push_back({r["ruleId"], physical["artifactLocation"]["uri"],
                            physical["region"]["startLine"]});
        }
        return list;
    }

    /// Line `line` (1-based) of a file of the test folder, as bytes.
    std::string fileLine(const std::string &uri, long line) const
    {
        std::istringstream in(readFile(m_dir / uri));
        std::string text;
        for (long i = 0; i < line && std::getline(in, text); ++i) {
        }
        return text;
    }

    fs::path m_dir;
    std::vector<fs::path> m_logs;
};

std::string upper(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

const json &invocation(const CliRun &r)
{
    return r.log["runs"][0]["invocations"][0];
}

TEST_F(SarifCli, SampleProjectFindingsOnTheLinesOfTheFiles)
{
    const std::string pedidos = "Vendas/Modulos/modPedidos.bas";
    const std::string geral = "Vendas/Modulos/modGeral.bas";
    const std::string cliente = "Vendas/Classes/clsCliente.cls";
    const std::string principal = "Vendas/Telas/frmPrincipal.frm";
    struct Case {
        std::string arguments;
        int status;
        std::vector<Finding> expected; ///< all results, or (contains) some of them
        bool all;
    };
    const Case cases[] = {
        // The repaired pop is reported on the old pop's line, the missing pop on the push.
        {"stack --check --sarif Vendas",
         1,
         {{"mismatched-pop", pedidos, 117}, {"missing-pop", pedidos, 144}},
         true},
        {"stack --check --sarif -c modGeral Vendas", 0, {}, true},
        // The form's designer block and the class's header and member attributes are counted.
        {"unused --sarif Vendas",
         0,
         {{"unused-public-variable", geral, 13},
          {"unused-public-constant", geral, 17},
          {"unused-module-variable", principal, 141},
          {"unused-module-constant", pedidos, 8},
          {"unused-local-variable", geral, 79},
          {"unused-local-variable", cliente, 43},
          {"unused-local-constant", pedidos, 29}},
         true},
        {"unused --check --sarif Vendas/Vendas.vbp",
         1,
         {{"unused-local-variable", cliente, 43}},
         false},
        {"number --check --sarif Vendas",
         1,
         {{"unnumbered-line", principal, 144},
          {"misindented-line", cliente, 34},  // comment above Property Get Nome
          {"unnumbered-line", cliente, 38},   // below its two hidden attributes
          {"misnumbered-line", pedidos, 126}, // "10" of pCalcularTotal
          {"misnumbered-line", pedidos, 137}},
         false},
        {"unnumber --check --sarif Vendas",
         1,
         {{"numbered-line", pedidos, 126},
          {"numbered-line", pedidos, 127},
          {"numbered-line", pedidos, 129},
          {"numbered-line", pedidos, 130},
          {"numbered-line", pedidos, 131},
          {"numbered-line", pedidos, 132},
          {"numbered-line", pedidos, 133},
          {"numbered-line", pedidos, 134},
          {"numbered-line", pedidos, 135},
          {"numbered-line", pedidos, 136},
          {"numbered-line", pedidos, 137}},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        CliRun r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.err;
        ASSERT_TRUE(r.log.is_object()) << r.out;
        EXPECT_TRUE(invocation(r)["executionSuccessful"].get<bool>());
        EXPECT_EQ(invocation(r)["exitCode"], c.status);
        std::vector<Finding> got = findings(r.log);
        if (c.all) {
            EXPECT_EQ(got, c.expected);
        } else {
            for (const Finding &f : c.expected)
                EXPECT_NE(std::find(got.begin(), got.end(), f), got.end()) << f;
        }
        const json &rules = r.log["runs"][0]["tool"]["driver"]["rules"];
        for (const json &result : r.log["runs"][0]["results"]) {
            // Each result names a rule of the driver at its index, with a relative path.
            std::size_t index = result["ruleIndex"];
            ASSERT_LT(index, rules.size());
            EXPECT_EQ(rules[index]["id"], result["ruleId"]);
            const json &artifact = result["locations"][0]["physicalLocation"]["artifactLocation"];
            EXPECT_EQ(artifact["uriBaseId"], "%SRCROOT%");
            // The line is code, never a header or hidden Attribute line.
            std::string line = fileLine(
                artifact["uri"], result["locations"][0]["physicalLocation"]["region"]["startLine"]);
            EXPECT_NE(line.rfind("Attribute ", 0), 0u) << line;
            EXPECT_NE(line.find_first_not_of(" \r"), std::string::npos);
        }
    }
    // Nothing was written by the checks and the listing.
    EXPECT_EQ(readFile(m_dir / pedidos),
              readFile(fs::path(TOLVANE_SOURCE_DIR) / "examples" / pedidos));
}

TEST_F(SarifCli, MessagesAreTheToolsOwnWords)
{
    CliRun stack = run("stack --check --sarif Vendas");
    const json &results = stack.log["runs"][0]["results"];
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]["message"]["text"], "ALTERAÇÃO: Rotina 'pGravarPedido' em 'modPedidos'");
    EXPECT_EQ(results[1]["message"]["text"],
              "Verificar rotina pImprimirPedido em modPedidos. Faltando qvPOP no fim da rotina.");
    EXPECT_EQ(results[1]["locations"][0]["logicalLocations"][0]["fullyQualifiedName"],
              "modPedidos.pImprimirPedido");
    EXPECT_NE(fileLine("Vendas/Modulos/modPedidos.bas", 117)
                  .find("qvPOP \"modPedidos\", "
                        "\"pCalcularTotal\""),
              std::string::npos);

    CliRun unused = run("unused --sarif Vendas");
    for (const json &result : unused.log["runs"][0]["results"]) {
        // The declaring line holds the name the message gives.
        std::string text = result["message"]["text"];
        std::size_t colon = text.find(": "), paren = text.find(" (");
        std::string name = text.substr(colon + 2, paren - colon - 2);
        const json &physical = result["locations"][0]["physicalLocation"];
        EXPECT_NE(
            upper(fileLine(physical["artifactLocation"]["uri"], physical["region"]["startLine"]))
                .find(name),
            std::string::npos)
            << text;
    }
    EXPECT_EQ(unused.log["runs"][0]["results"][5]["message"]["text"],
              "Variável não utilizada: SRASCUNHO (Rotina, Nome:clsCliente)");

    // Rules carry their descriptions in English and, in the translation, in pt-BR.
    const json &run0 = unused.log["runs"][0];
    EXPECT_EQ(run0["language"], "pt-BR");
    EXPECT_EQ(run0["tool"]["driver"]["rules"].size(), 6u);
    EXPECT_EQ(run0["translations"][0]["language"], "pt-BR");
    EXPECT_EQ(run0["translations"][0]["rules"][0]["shortDescription"]["text"],
              "Variável pública declarada e não utilizada no projeto.");

    CliRun number = run("number --check --sarif -c clsCliente Vendas");
    const json &first = number.log["runs"][0]["results"][0];
    EXPECT_EQ(first["message"]["text"],
              "Linha sem número na rotina Codigo em clsCliente: a numeração dá a ela o número 10.");
}

TEST_F(SarifCli, RepairsWrittenAreReportedOnTheLinesAsRead)
{
    CliRun r = run("stack --sarif Vendas");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(findings(r.log),
              (std::vector<Finding>{{"mismatched-pop", "Vendas/Modulos/modPedidos.bas", 117},
                                    {"missing-pop", "Vendas/Modulos/modPedidos.bas", 144}}));
    // The file now holds the banner and the new pop where the old pop was.
    EXPECT_NE(fileLine("Vendas/Modulos/modPedidos.bas", 117).find("Atualizado por Tolvane"),
              std::string::npos);
}

TEST_F(SarifCli, PathsAreRelativeToTheSourceRoot)
{
    // Outside a git work tree the source root is the folder the command ran in.
    CliRun inside = run("unused --sarif .", "Vendas");
    EXPECT_EQ(findings(inside.log)[0].uri, "Modulos/modGeral.bas");
    EXPECT_EQ(inside.log["runs"][0]["originalUriBaseIds"]["%SRCROOT%"]["uri"],
              "file://" + (m_dir / "Vendas").string() + "/");

    // From a subfolder the other files are outside it: refused, nothing run, unless
    // --sarif-root names a folder that holds them.
    CliRun below = run("unused --sarif ..", "Vendas/Telas");
    EXPECT_EQ(below.status, 2);
    EXPECT_NE(below.err.find("is outside the SARIF source root"), std::string::npos) << below.err;
    EXPECT_NE(below.err.find("--sarif-root"), std::string::npos) << below.err;
    EXPECT_EQ(invocation(below)["toolExecutionNotifications"][0]["descriptor"]["id"], "bad-input");
    EXPECT_TRUE(below.log["runs"][0]["results"].empty());
    CliRun rooted = run("unused --sarif --sarif-root .. ..", "Vendas/Telas");
    EXPECT_EQ(rooted.status, 0) << rooted.err;
    EXPECT_EQ(findings(rooted.log)[0].uri, "Modulos/modGeral.bas");
    EXPECT_EQ(rooted.log["runs"][0]["originalUriBaseIds"]["%SRCROOT%"]["uri"],
              "file://" + (m_dir / "Vendas").string() + "/");
    EXPECT_EQ(invocation(rooted)["workingDirectory"]["uri"],
              "file://" + (m_dir / "Vendas/Telas").string() + "/");
    EXPECT_EQ(run("unused --sarif-root .. ..", "Vendas/Telas").status, 2); // needs --sarif
    EXPECT_EQ(run("unused --sarif --sarif-root nowhere ..", "Vendas/Telas").status, 2);

    // Inside a git work tree (a .git folder, or the .git file of a linked work tree) the root
    // is its top level, wherever the command runs.
    fs::create_directories(m_dir / "repo" / ".git");
    fs::create_directories(m_dir / "repo" / "app");
    fs::copy(m_dir / "Vendas", m_dir / "repo" / "app" / "Vendas", fs::copy_options::recursive);
    CliRun tree = run("unused --sarif ..", "repo/app/Vendas/Telas");
    EXPECT_EQ(tree.status, 0) << tree.err;
    EXPECT_EQ(findings(tree.log)[0].uri, "app/Vendas/Modulos/modGeral.bas");
    EXPECT_EQ(tree.log["runs"][0]["originalUriBaseIds"]["%SRCROOT%"]["uri"],
              "file://" + (m_dir / "repo").string() + "/");
    fs::remove_all(m_dir / "repo" / ".git");
    writeFile(m_dir / "repo" / "app" / ".git", "gitdir: /elsewhere/.git/worktrees/app\n");
    EXPECT_EQ(findings(run("unused --sarif Vendas", "repo/app").log)[0].uri,
              "Vendas/Modulos/modGeral.bas");

    // Blanks and letters beyond ASCII are percent-encoded (UTF-8 bytes).
    writeFile(m_dir / "Novo Módulo" / "modA.bas",
              "Attribute VB_Name = \"modA\"\r\nSub A()\r\n    qvPOP \"modA\", \"A\", \"\"\r\n"
              "End Sub\r\n");
    CliRun encoded = run("stack --check --sarif 'Novo Módulo/modA.bas'");
    EXPECT_EQ(findings(encoded.log),
              (std::vector<Finding>{{"missing-push", "Novo%20M%C3%B3dulo/modA.bas", 3}}));
}

/// The fingerprints of a log's results, in order.
std::vector<std::string> fingerprints(const json &log)
{
    std::vector<std::string> list;
    for (const json &r : log["runs"][0]["results"])
        list.push_back(r["partialFingerprints"]["tolvaneFindingHash/v1"].get<std::string>());
    return list;
}

TEST_F(SarifCli, FingerprintsStayWhenTheCodeIsNumberedUnnumberedOrEditedAbove)
{
    // Code scanning matches results across commits by their fingerprints: numbering the
    // project, unnumbering it and adding lines above the findings move or rewrite their lines
    // but must not make them new findings.
    const char *commands[] = {"unused --sarif Vendas", "stack --check --sarif Vendas",
                              "number --check --sarif Vendas"};
    auto snapshot = [&](std::vector<std::vector<std::string>> &prints,
                        std::vector<std::vector<Finding>> &found) {
        prints.clear();
        found.clear();
        for (const char *command : commands) {
            CliRun r = run(command);
            EXPECT_LE(r.status, 1) << command << ": " << r.err;
            prints.push_back(fingerprints(r.log));
            found.push_back(findings(r.log));
        }
    };
    std::vector<std::vector<std::string>> before, after;
    std::vector<std::vector<Finding>> foundBefore, foundAfter;
    snapshot(before, foundBefore);
    for (std::size_t c = 0; c < before.size(); ++c) {
        EXPECT_FALSE(before[c].empty()) << commands[c];
        std::vector<std::string> sorted = before[c];
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
            << commands[c] << ": two results with one fingerprint";
    }

    ASSERT_EQ(run("number Vendas").status, 0);
    snapshot(after, foundAfter);
    EXPECT_EQ(after[0], before[0]) << "unused, after numbering";
    EXPECT_EQ(after[1], before[1]) << "stack, after numbering";
    EXPECT_TRUE(after[2].empty()) << "numbered code: nothing left to number";

    // Three lines above every finding of modPedidos, and one routine's body re-indented.
    const fs::path pedidos = m_dir / "Vendas/Modulos/modPedidos.bas";
    std::string text = readFile(pedidos);
    const std::string name = "Attribute VB_Name = \"modPedidos\"\r\n";
    ASSERT_EQ(text.rfind(name, 0), 0u);
    text.insert(name.size(), "' Pedidos\r\n' (c) Vendas\r\n\r\n");
    writeFile(pedidos, text);
    snapshot(after, foundAfter);
    EXPECT_EQ(after[0], before[0]) << "unused, after lines added above";
    EXPECT_EQ(after[1], before[1]) << "stack, after lines added above";
    bool moved = false;
    for (std::size_t i = 0; i < foundAfter[1].size(); ++i)
        moved = moved || foundAfter[1][i].line == foundBefore[1][i].line + 3;
    EXPECT_TRUE(moved) << "the stack findings of modPedidos are three lines lower";

    ASSERT_EQ(run("unnumber Vendas").status, 0);
    snapshot(after, foundAfter);
    EXPECT_EQ(after[0], before[0]) << "unused, after unnumbering";
    EXPECT_EQ(after[1], before[1]) << "stack, after unnumbering";
    // Unnumbered, the lines that lacked their numbers lack them again (with the lines that the
    // sample numbered by hand): the same findings.
    auto unnumbered = [](const std::vector<std::string> &prints,
                         const std::vector<Finding> &found) {
        std::vector<std::string> list;
        for (std::size_t i = 0; i < found.size(); ++i)
            if (found[i].rule == "unnumbered-line")
                list.push_back(prints[i]);
        std::sort(list.begin(), list.end());
        return list;
    };
    const std::vector<std::string> first = unnumbered(before[2], foundBefore[2]),
                                   last = unnumbered(after[2], foundAfter[2]);
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(std::includes(last.begin(), last.end(), first.begin(), first.end()))
        << "a line without its number is a new finding after numbering and unnumbering";
}

TEST_F(SarifCli, FailedRunsAreToolExecutionNotifications)
{
    // A closing keyword with no block open ends numbering in its error trap.
    writeFile(m_dir / "trap" / "modX.bas",
              "Attribute VB_Name = \"modX\"\r\nSub A()\r\n    x = 1\r\n    End If\r\nEnd Sub\r\n");
    CliRun trap = run("number --check --sarif trap/modX.bas");
    EXPECT_EQ(trap.status, 3);
    ASSERT_TRUE(trap.log.is_object()) << trap.out;
    EXPECT_FALSE(invocation(trap)["executionSuccessful"].get<bool>());
    EXPECT_EQ(invocation(trap)["exitCode"], 3);
    const json &note = invocation(trap)["toolExecutionNotifications"][0];
    EXPECT_EQ(note["level"], "error");
    EXPECT_EQ(note["descriptor"]["id"], "error-trap");
    EXPECT_EQ(note["message"]["text"].get<std::string>().rfind(
                  "Erro processando rotina A no arquivo modX\nDescrição: ", 0),
              0u);
    EXPECT_TRUE(trap.log["runs"][0]["results"].empty());

    CliRun missing = run("stack --sarif nothing.vbp");
    EXPECT_EQ(missing.status, 2);
    EXPECT_FALSE(invocation(missing)["executionSuccessful"].get<bool>());
    EXPECT_EQ(invocation(missing)["toolExecutionNotifications"][0]["descriptor"]["id"],
              "bad-input");

    // A file name that is not UTF-8 (Latin-1 "é") in the error: still a valid log.
    CliRun latin = run("stack --sarif \"$(printf 'm\\351.bas')\"");
    EXPECT_EQ(latin.status, 2);
    ASSERT_TRUE(latin.log.is_object()) << latin.out << latin.err;
    EXPECT_NE(invocation(latin)["toolExecutionNotifications"][0]["message"]["text"]
                  .get<std::string>()
                  .find("m\xEF\xBF\xBD.bas"),
              std::string::npos);

    CliRun unknown = run("stack --sarif -c modNada Vendas");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(invocation(unknown)["toolExecutionNotifications"][0]["message"]["text"]
                  .get<std::string>()
                  .find("modNada"),
              std::string::npos);

    // A component file that is missing is skipped with a warning; the run goes on.
    fs::remove(m_dir / "Vendas/Classes/clsCliente.cls");
    CliRun warned = run("unused --sarif Vendas");
    EXPECT_EQ(warned.status, 0) << warned.err;
    EXPECT_TRUE(invocation(warned)["executionSuccessful"].get<bool>());
    EXPECT_EQ(invocation(warned)["toolExecutionNotifications"][0]["descriptor"]["id"],
              "input-warning");
}

TEST_F(SarifCli, SharedModuleOfAGroupIsReportedOnce)
{
    writeFile(m_dir / "g" / "Comum" / "modA.bas",
              "Attribute VB_Name = \"modA\"\r\nSub A()\r\n    qvPOP \"modA\", \"A\", \"\"\r\n"
              "End Sub\r\n");
    for (const char *p : {"P1", "P2"})
        writeFile(m_dir / "g" / p / (std::string(p) + ".vbp"),
                  "Type=Exe\r\nModule=modA; ..\\Comum\\modA.bas\r\nName=\"" + std::string(p) +
                      "\"\r\n");
    writeFile(m_dir / "g" / "G.vbg", "VBGROUP 5.0\r\nStartupProject=P1\\P1.vbp\r\n"
                                     "Project=P2\\P2.vbp\r\n");
    CliRun r = run("stack --check --sarif g/G.vbg");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(findings(r.log), (std::vector<Finding>{{"missing-push", "g/Comum/modA.bas", 3}}));
}

TEST_F(SarifCli, UsageErrors)
{
    EXPECT_EQ(run("stack --sarif --json Vendas").status, 2);
    EXPECT_EQ(run("unused --sarif --diff Vendas").status, 2);
    CliRun r = run("number --sarif Vendas"); // the log describes a check: it needs --check
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--check"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(m_dir / "Vendas/Modulos/modPedidos.bas"),
              readFile(fs::path(TOLVANE_SOURCE_DIR) / "examples/Vendas/Modulos/modPedidos.bas"));
}

TEST(SarifSchema, ValidatorRejectsAnInvalidLog)
{
    // The schema check must be able to fail: a result without a message, and a URI with a
    // blank, are both refused.
    fs::path file =
        fs::temp_directory_path() / ("tolvane_bad_" + std::to_string(getpid()) + ".sarif");
    writeFile(file, R"({"version": "2.1.0", "runs": [{"tool": {"driver": {"name": "t"}},
        "results": [{"ruleId": "x", "locations": [{"physicalLocation":
        {"artifactLocation": {"uri": "a b.bas"}}}]}]}]})");
    std::string command = "/usr/bin/python3 '" + std::string(TOLVANE_SOURCE_DIR) +
                          "/tests/sarif/validate_sarif.py' '" + file.string() + "' > '" +
                          file.string() + ".txt' 2>&1";
    int raw = std::system(command.c_str());
    std::string report = readFile(file.string() + ".txt");
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << report;
    EXPECT_NE(report.find("'message' is a required property"), std::string::npos) << report;
    EXPECT_NE(report.find("is not a 'uri-reference'"), std::string::npos) << report;
    fs::remove(file);
    fs::remove(file.string() + ".txt");
}

} // namespace
