#include "vbide/modulejournal.h"

#include "text/codepage.h"
#include "vbide/vberror.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <utility>

namespace tolvane {

namespace {

/// One wrapper per host object, kept as long as the journal.
template <typename W, typename H, typename... A>
W &wrapperOf(std::map<H *, std::unique_ptr<W>> &table, H &host, A &&...args)
{
    auto it = table.find(&host);
    if (it == table.end())
        it = table.emplace(&host, std::make_unique<W>(host, std::forward<A>(args)...)).first;
    return *it->second;
}

/// The lines of a module: read in one call and split where the host joined them (CR LF; a lone
/// CR belongs to its line), or line by line when the split does not give the count.
std::vector<std::string> readAll(const CodeModule &module)
{
    const long count = module.CountOfLines();
    std::vector<std::string> lines;
    if (count <= 0)
        return lines;
    const std::string all = module.Lines(1, count);
    for (std::size_t start = 0;;) {
        std::size_t end = all.find("\r\n", start);
        lines.push_back(all.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    if (static_cast<long>(lines.size()) != count) {
        lines.clear();
        for (long i = 1; i <= count; ++i)
            lines.push_back(module.Lines(i, 1));
    }
    return lines;
}

} // namespace

/// A code module whose edits are journaled.
class JournalCodeModule final : public CodeModule {
public:
    JournalCodeModule(CodeModule &host, ModuleJournal &journal, VBComponent &component)
        : m_host(host), m_journal(journal), m_component(component)
    {}

    long CountOfLines() const override { return m_host.CountOfLines(); }
    std::string Lines(long startLine, long count) const override
    {
        return m_host.Lines(startLine, count);
    }
    std::string_view lineText(long line, std::string &buffer) const override
    {
        return m_host.lineText(line, buffer);
    }
    std::string ProcOfLine(long line, ProcKind &kind) const override
    {
        return m_host.ProcOfLine(line, kind);
    }
    long ProcBodyLine(std::string_view procName, ProcKind kind) const override
    {
        return m_host.ProcBodyLine(procName, kind);
    }
    bool Find(std::string_view target, long &startLine, long &startColumn, long &endLine,
              long &endColumn, bool wholeWord, bool matchCase, bool patternSearch) const override
    {
        return m_host.Find(target, startLine, startColumn, endLine, endColumn, wholeWord, matchCase,
                           patternSearch);
    }
    class CodePane &CodePane() override { return m_host.CodePane(); }

    void ReplaceLine(long line, std::string_view text) override
    {
        begin();
        // Whether the host took the text or not when it fails, the line holds one of the two:
        // the run's text is remembered first, so that undo puts the old one back either way.
        const bool tracked = line >= 1 && line <= static_cast<long>(m_now.size());
        if (tracked)
            m_now[idx(line)] = std::string(text);
        m_host.ReplaceLine(line, text);
        if (tracked)
            readBack(line);
    }

    void InsertLines(long line, std::string_view text) override
    {
        begin();
        // Remembered first as a line the host may or may not hold: a call that fails may have
        // inserted it all the same.
        const bool tracked = line >= 1 && line <= static_cast<long>(m_now.size()) + 1;
        if (tracked) {
            m_now.insert(m_now.begin() + (line - 1), std::string(text));
            m_origin.insert(m_origin.begin() + (line - 1), kMaybeInserted);
        }
        m_host.InsertLines(line, text);
        if (tracked) {
            m_origin[idx(line)] = kInserted;
            readBack(line);
        }
    }

    void DeleteLines(long startLine, long count) override
    {
        begin();
        m_host.DeleteLines(startLine, count);
        if (startLine >= 1 && count >= 0 &&
            startLine + count - 1 <= static_cast<long>(m_now.size())) {
            m_now.erase(m_now.begin() + (startLine - 1), m_now.begin() + (startLine - 1 + count));
            m_origin.erase(m_origin.begin() + (startLine - 1),
                           m_origin.begin() + (startLine - 1 + count));
        }
    }

    const std::string &name() const { return m_name; }

    /// Puts the module back (see the file comment of the header). Throws what the host raises.
    void undo(UndoReport &report);

private:
    static std::size_t idx(long line) { return static_cast<std::size_t>(line - 1); }
    static constexpr long kInserted = 0;       ///< m_origin of a line the run inserted
    static constexpr long kMaybeInserted = -1; ///< ... of one whose InsertLines failed

    /// Before the first edit: the module as the run found it.
    void begin()
    {
        if (m_begun)
            return;
        m_name = m_component.Name();
        m_before = readAll(m_host);
        m_now = m_before;
        m_origin.resize(m_before.size());
        for (std::size_t i = 0; i < m_origin.size(); ++i)
            m_origin[i] = static_cast<long>(i + 1);
        m_begun = true;
        m_journal.changing(*this);
    }

    void readBack(long line)
    {
        if (m_journal.userEdits())
            m_now[idx(line)] = m_host.Lines(line, 1);
    }

    CodeModule &m_host;
    ModuleJournal &m_journal;
    VBComponent &m_component;
    bool m_begun = false;
    std::string m_name;
    std::vector<std::string> m_before; ///< the module before the run's first edit
    std::vector<std::string> m_now;    ///< what the run left in it
    std::vector<long> m_origin;        ///< per line of m_now: its line in m_before, or kInserted...
};

namespace {

/// Pairs of (line in `now`, line in `actual`), 0-based, of the lines that match: equal lines
/// at both ends, then the longest common subsequence of what lies between (when it is small
/// enough to work out; otherwise the lines between stay unpaired).
std::vector<std::pair<std::size_t, std::size_t>> alignLines(const std::vector<std::string> &now,
                                                            const std::vector<std::string> &actual)
{
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    if (now.size() == actual.size()) {
        for (std::size_t i = 0; i < now.size(); ++i)
            pairs.emplace_back(i, i);
        return pairs;
    }
    std::size_t head = 0;
    while (head < now.size() && head < actual.size() && now[head] == actual[head])
        ++head;
    std::size_t tail = 0;
    while (tail < now.size() - head && tail < actual.size() - head &&
           now[now.size() - 1 - tail] == actual[actual.size() - 1 - tail])
        ++tail;
    for (std::size_t i = 0; i < head; ++i)
        pairs.emplace_back(i, i);
    const std::size_t n = now.size() - head - tail, m = actual.size() - head - tail;
    if (n > 0 && m > 0 && n * m <= 4'000'000) {
        // lcs[i][j]: the longest common subsequence of now[head+i..] and actual[head+j..].
        std::vector<std::uint32_t> lcs((n + 1) * (m + 1), 0);
        auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t & {
            return lcs[i * (m + 1) + j];
        };
        for (std::size_t i = n; i-- > 0;)
            for (std::size_t j = m; j-- > 0;)
                at(i, j) = now[head + i] == actual[head + j] ? at(i + 1, j + 1) + 1
                                                             : std::max(at(i + 1, j), at(i, j + 1));
        for (std::size_t i = 0, j = 0; i < n && j < m;) {
            if (now[head + i] == actual[head + j]) {
                pairs.emplace_back(head + i, head + j);
                ++i;
                ++j;
            } else if (at(i + 1, j) >= at(i, j + 1)) {
                ++i;
            } else {
                ++j;
            }
        }
    }
    for (std::size_t t = tail; t-- > 0;)
        pairs.emplace_back(now.size() - 1 - t, actual.size() - 1 - t);
    return pairs;
}

} // namespace

void JournalCodeModule::undo(UndoReport &report)
{
    const std::vector<std::string> actual = readAll(m_host);
    const auto pairs = alignLines(m_now, actual);
    struct Step {
        long line;        // 1-based in the module as it stands
        bool remove;      // a line the run inserted
        std::string text; // the old text otherwise
    };
    std::vector<Step> steps;
    std::vector<long> keptAt; // 1-based, in the module as it stands
    auto runChanged = [&](std::size_t k) {
        return m_origin[k] <= kInserted || m_now[k] != m_before[idx(m_origin[k])];
    };
    std::vector<bool> paired(m_now.size(), false);
    for (auto [k, a] : pairs) {
        paired[k] = true;
        const long line = static_cast<long>(a + 1);
        // Without the user, a line that is not the run's text is the host's formatting of it.
        if (actual[a] == m_now[k] || (!m_journal.userEdits() && runChanged(k))) {
            if (m_origin[k] <= kInserted)
                steps.push_back({line, true, {}});
            else if (runChanged(k))
                steps.push_back({line, false, m_before[idx(m_origin[k])]});
        } else if (runChanged(k) &&
                   (m_origin[k] <= kInserted || actual[a] != m_before[idx(m_origin[k])])) {
            // Neither the run's text nor the old one: the user changed it while the run
            // yielded. (A failed edit leaves one of the two.)
            keptAt.push_back(line);
        }
    }
    // A changed line the user's edits moved out of reach: named where it would stand, after
    // the last paired line above it.
    std::size_t p = 0;
    long standsAt = 0;
    for (std::size_t k = 0; k < m_now.size(); ++k) {
        while (p < pairs.size() && pairs[p].first <= k)
            standsAt = static_cast<long>(pairs[p++].second + 1);
        // (A line whose InsertLines failed and is not there was never inserted.)
        if (!paired[k] && runChanged(k) && m_origin[k] != kMaybeInserted)
            keptAt.push_back(standsAt + 1);
    }
    // From the last line up: a line removed below does not move the lines above it.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Step &x, const Step &y) { return x.line > y.line; });
    for (const Step &step : steps) {
        if (step.remove)
            m_host.DeleteLines(step.line, 1);
        else
            m_host.ReplaceLine(step.line, step.text);
    }
    // The kept lines as numbered once the inserted lines above them are gone.
    std::sort(keptAt.begin(), keptAt.end());
    for (long line : keptAt) {
        long removedAbove = 0;
        for (const Step &step : steps)
            removedAbove += step.remove && step.line < line ? 1 : 0;
        report.kept.push_back({m_name, line - removedAbove});
    }
    report.restored.push_back(m_name);
}

/// The wrappers above the code module: each hands out wrappers of what its host object gives.
class JournalComponent final : public VBComponent {
public:
    JournalComponent(VBComponent &host, ModuleJournal &journal) : m_host(host), m_journal(journal)
    {}
    std::string Name() const override { return m_host.Name(); }
    class CodeModule &CodeModule() override
    {
        return wrapperOf(m_modules, m_host.CodeModule(), m_journal, m_host);
    }

private:
    VBComponent &m_host;
    ModuleJournal &m_journal;
    std::map<tolvane::CodeModule *, std::unique_ptr<JournalCodeModule>> m_modules;
};

class JournalComponents final : public VBComponents {
public:
    JournalComponents(VBComponents &host, ModuleJournal &journal) : m_host(host), m_journal(journal)
    {}
    long Count() const override { return m_host.Count(); }
    VBComponent &Item(long index) override
    {
        return wrapperOf(m_items, m_host.Item(index), m_journal);
    }
    VBComponent &Item(std::string_view name) override
    {
        return wrapperOf(m_items, m_host.Item(name), m_journal);
    }
    tolvane::VBComponents &host() { return m_host; }

private:
    VBComponents &m_host;
    ModuleJournal &m_journal;
    std::map<VBComponent *, std::unique_ptr<JournalComponent>> m_items;
};

class JournalProject final : public VBProject {
public:
    JournalProject(VBProject &host, ModuleJournal &journal) : m_host(host), m_journal(journal) {}
    std::string Name() const override { return m_host.Name(); }
    int Protection() const override { return m_host.Protection(); }
    std::string KeyText() const override { return m_host.KeyText(); }
    class VBComponents &VBComponents() override
    {
        return wrapperOf(m_components, m_host.VBComponents(), m_journal);
    }
    JournalComponents *find(tolvane::VBComponents *wrapper)
    {
        for (auto &[host, w] : m_components)
            if (w.get() == wrapper)
                return w.get();
        return nullptr;
    }

private:
    VBProject &m_host;
    ModuleJournal &m_journal;
    std::map<tolvane::VBComponents *, std::unique_ptr<JournalComponents>> m_components;
};

class JournalProjects final : public VBProjects {
public:
    JournalProjects(VBProjects &host, ModuleJournal &journal) : m_host(host), m_journal(journal) {}
    long Count() const override { return m_host.Count(); }
    VBProject &Item(long index) override
    {
        return wrapperOf(m_items, m_host.Item(index), m_journal);
    }
    VBProject &Item(std::string_view key) override
    {
        return wrapperOf(m_items, m_host.Item(key), m_journal);
    }
    tolvane::VBProjects &host() { return m_host; }
    VBProject &wrap(VBProject &project) { return wrapperOf(m_items, project, m_journal); }
    JournalComponents *find(tolvane::VBComponents *wrapper)
    {
        for (auto &[host, project] : m_items)
            if (JournalComponents *found = project->find(wrapper))
                return found;
        return nullptr;
    }

private:
    VBProjects &m_host;
    ModuleJournal &m_journal;
    std::map<VBProject *, std::unique_ptr<JournalProject>> m_items;
};

ModuleJournal::ModuleJournal(VBE &host, bool userEdits) : m_host(&host), m_userEdits(userEdits)
{}
ModuleJournal::ModuleJournal() : m_host(nullptr), m_userEdits(false)
{}
ModuleJournal::~ModuleJournal() = default;

VBProjects &ModuleJournal::VBProjects()
{
    if (!m_host)
        throw VBError(91);
    tolvane::VBProjects &host = m_host->VBProjects();
    if (!m_projects || &m_projects->host() != &host)
        m_projects = std::make_unique<JournalProjects>(host, *this);
    return *m_projects;
}

VBProject *ModuleJournal::ActiveVBProject()
{
    VBProject *active = m_host ? m_host->ActiveVBProject() : nullptr;
    if (!active)
        return nullptr;
    VBProjects();
    return &m_projects->wrap(*active);
}

void ModuleJournal::changing(JournalCodeModule &module)
{
    m_changed.push_back(&module);
}

UndoReport ModuleJournal::undo()
{
    UndoReport report;
    // The modules in the order the run reached them; each on its own, so that one module the
    // host refuses does not keep the others as the run left them.
    for (JournalCodeModule *module : std::exchange(m_changed, {})) {
        try {
            module->undo(report);
        } catch (const std::exception &error) {
            report.failed.push_back({module->name(), errorText(error)});
        } catch (...) {
            report.failed.push_back({module->name(), vbErrorText(0)});
        }
    }
    return report;
}

VBComponents *ModuleJournal::hostComponents(tolvane::VBComponents *components) const
{
    if (m_projects)
        if (JournalComponents *wrapper = m_projects->find(components))
            return &wrapper->host();
    for (const auto &wrapper : m_collections)
        if (wrapper.get() == components)
            return &wrapper->host();
    return components;
}

VBComponents &ModuleJournal::components(tolvane::VBComponents &host)
{
    for (const auto &wrapper : m_collections)
        if (&wrapper->host() == &host)
            return *wrapper;
    m_collections.push_back(std::make_unique<JournalComponents>(host, *this));
    return *m_collections.back();
}

std::string UndoReport::text() const
{
    if (restored.empty() && failed.empty())
        return {};
    std::string text = failed.empty() ? "As alterações desta execução foram desfeitas."
                                      : "As alterações desta execução foram desfeitas em parte.";
    for (const KeptLine &kept : kept)
        text += "\r\nLinha " + std::to_string(kept.line) + " de " + cp1252ToUtf8(kept.module) +
                " alterada durante a execução: mantida como está.";
    for (const Failed &f : failed)
        text += "\r\nNão foi possível desfazer as alterações em " + cp1252ToUtf8(f.module) + ": " +
                f.error;
    return text;
}

void UndoingRun::messageBox(std::string_view text, std::string_view title, MsgIcon icon)
{
    // The error trap's box: the run ends here, undone before the user reads it.
    if (!m_undone && title == kTitleError && icon == MsgIcon::Exclamation &&
        m_journal.changedAny()) {
        m_undone = true;
        const std::string undone = m_journal.undo().text();
        m_front.messageBox(std::string(text) + "\r\n\r\n" + undone, title, icon);
        return;
    }
    m_front.messageBox(text, title, icon);
}

void UndoingRun::finish(bool completed)
{
    if (completed) {
        m_journal.keep();
    } else if (!m_undone && m_journal.changedAny()) {
        m_undone = true;
        m_journal.undo();
    }
}

} // namespace tolvane
