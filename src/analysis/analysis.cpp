#include "analysis/analysis.h"

#include "analysis/declline.h"
#include "analysis/unusedlists.h"
#include "text/codepage.h"
#include "text/linerules.h"
#include "vbide/addin.h"
#include "vbide/moduleswork.h"
#include "vbide/runconventions.h"
#include "vbide/vberror.h"
#include "vbide/vbide.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tolvane {

namespace {

/// Declaration lists, component positions and line indexes are as wide as the object model's
/// line indexes: a project of any size VB6 can hold fits (the 16-bit positions of the original
/// add-in ended large projects in an overflow).
void appendEntry(std::vector<DeclEntry> &list, DeclEntry entry)
{
    list.push_back(std::move(entry));
}

bool isTypeChar(char c)
{
    return c == '%' || c == '&' || c == '!' || c == '#' || c == '@' || c == '$';
}

/// Words that can stand where the declared name is read but never are one: "Public Event
/// Changed(...)" declares an event, "Public Type T" a type, and so on.
bool isReservedWord(std::string_view upperWord)
{
    static constexpr std::array<std::string_view, 19> kReserved = {
        "EVENT",  "WITHEVENTS", "DECLARE", "CONST",      "SUB",    "FUNCTION", "PROPERTY",
        "TYPE",   "ENUM",       "STATIC",  "DIM",        "PUBLIC", "PRIVATE",  "GLOBAL",
        "FRIEND", "AS",         "NEW",     "IMPLEMENTS", "OPTION"};
    for (std::string_view k : kReserved)
        if (upperWord == k)
            return true;
    return false;
}

/// The name as it is stored and searched: "A," of "Dim a, b As Long" is A, "S$" is S.
std::string cleanIdentifier(std::string word)
{
    if (!word.empty() && word.back() == ',')
        word.pop_back();
    if (!word.empty() && isTypeChar(word.back()))
        word.pop_back();
    return word;
}

/// The first three words of a trimmed line, split on single spaces (two spaces in a row give
/// an empty word); the second and third are cut before a "(". All upper-cased.
struct Words {
    std::string w1, w2, w3;
};

Words splitWords(std::string_view text)
{
    Words words;
    std::size_t p1 = text.find(' ');
    words.w1 = upper1252(text.substr(0, p1));
    if (p1 == std::string_view::npos)
        return words;
    std::size_t p2 = text.find(' ', p1 + 1);
    std::string_view w2 =
        text.substr(p1 + 1, p2 == std::string_view::npos ? std::string_view::npos : p2 - p1 - 1);
    words.w2 = upper1252(w2.substr(0, w2.find('(')));
    if (p2 == std::string_view::npos)
        return words;
    std::size_t p3 = text.find(' ', p2 + 1);
    std::string_view w3 =
        text.substr(p2 + 1, p3 == std::string_view::npos ? std::string_view::npos : p3 - p2 - 1);
    words.w3 = upper1252(w3.substr(0, w3.find('(')));
    return words;
}

/// Position of the first occurrence of `upperWord` in `text` upper-cased, or npos.
std::size_t findUpper(std::string_view text, std::string_view upperWord)
{
    auto up = [](char c) { return upper1252(c); };
    if (upperWord.empty())
        return 0;
    if (upperWord.size() > text.size())
        return std::string_view::npos;
    const char first = upperWord.front();
    const std::size_t lastStart = text.size() - upperWord.size();
    for (std::size_t at = 0; at <= lastStart; ++at) {
        if (up(text[at]) != first)
            continue;
        std::size_t n = 1;
        while (n < upperWord.size() && up(text[at + n]) == upperWord[n])
            ++n;
        if (n == upperWord.size())
            return at;
    }
    return std::string_view::npos;
}

/// The first letter of DIM, CONST, PUBLIC, GLOBAL and PRIVATE, the only first words collected.
bool mayOpenDeclaration(char c)
{
    switch (upper1252(c)) {
    case 'D':
    case 'C':
    case 'P':
    case 'G': return true;
    default: return false;
    }
}

/// True when the first word of a line is DIM, CONST, PUBLIC, GLOBAL or PRIVATE (any case): the
/// lines of any other first word declare nothing that is collected.
bool isDeclarationKeyword(std::string_view word)
{
    switch (word.size()) {
    case 3: return equalsNoCase1252(word, "DIM");
    case 5: return equalsNoCase1252(word, "CONST");
    case 6: return equalsNoCase1252(word, "PUBLIC") || equalsNoCase1252(word, "GLOBAL");
    case 7: return equalsNoCase1252(word, "PRIVATE");
    default: return false;
    }
}

bool containsAs(std::string_view text)
{
    return text.find(" As ") != std::string_view::npos;
}
bool containsEquals(std::string_view text)
{
    return text.find('=') != std::string_view::npos;
}

/// Calls visit with each run of word characters of an upper-cased line: an identifier made of
/// word characters stands on the line as a whole word exactly when it is one of these runs.
template <typename Visit>
void forEachWord(std::string_view upper, Visit visit)
{
    std::size_t i = 0;
    while (i < upper.size()) {
        while (i < upper.size() && !isWordChar1252(upper[i]))
            ++i;
        std::size_t start = i;
        while (i < upper.size() && isWordChar1252(upper[i]))
            ++i;
        if (i > start)
            visit(upper.substr(start, i - start));
    }
}

/// True when `upperWord` (upper-cased) stands in `text` with no word character on either side,
/// letter case ignored.
bool hasWholeWord(std::string_view text, std::string_view upperWord)
{
    if (upperWord.empty())
        return false;
    std::string upper = upper1252(text);
    for (std::size_t at = upper.find(upperWord); at != std::string::npos;
         at = upper.find(upperWord, at + 1)) {
        std::size_t after = at + upperWord.size();
        bool before = at > 0 && isWordChar1252(upper[at - 1]);
        bool next = after < upper.size() && isWordChar1252(upper[after]);
        if (!before && !next)
            return true;
    }
    return false;
}

/// The six lists the collection fills: the session's own, or one module's share of them.
struct DeclLists {
    std::vector<DeclEntry> &publicVars, &publicConsts, &moduleVars, &moduleConsts, &localVars,
        &localConsts;
};

/// One module's declarations, collected on its own thread.
struct ModuleDecls {
    std::vector<DeclEntry> publicVars, publicConsts, moduleVars, moduleConsts, localVars,
        localConsts;
    DeclLists lists()
    {
        return {publicVars, publicConsts, moduleVars, moduleConsts, localVars, localConsts};
    }
};

class CleanProject {
public:
    CleanProject(VBE &vbe, AddIn &addIn, RunConventions &run)
        : m_vbe(vbe), m_addIn(addIn), m_run(run)
    {}

    void collect();
    void searchUses();

private:
    void collectAtOnce(VBComponents &components, DeclLists &into);
    static void collectLine(CodeModule &module, long index, std::string_view raw,
                            const std::string &file, DeclLists &into);
    static void add(std::vector<DeclEntry> &list, const std::string &identifier, long index,
                    const std::string &file, const std::string &routine = {});

    long firstCodeLine(long position, CodeModule &module);
    bool find(CodeModule &module, const std::string &identifier, long from);
    bool componentUses(long position, const DeclEntry &entry);
    void locateWords();
    const std::vector<VBComponents::WordPlace> *placesOf(const DeclEntry &entry) const;
    bool ownComponentUses(long position, const DeclEntry &entry,
                          const std::vector<VBComponents::WordPlace> &places);
    long firstUse(const DeclEntry &entry, long count);
    const std::vector<long> &positionsNamed(const std::string &name);
    bool usedAbove(long position, CodeModule &module, const DeclEntry &entry);
    bool procedureUses(CodeModule &module, const DeclEntry &entry);
    long procedureEnd(CodeModule &module, const std::string &routine, long body);

    void searchPublic(const std::vector<DeclEntry> &list, std::vector<DeclEntry> &unused,
                      std::string_view format);
    void searchModule(const std::vector<DeclEntry> &list, std::vector<DeclEntry> &unused,
                      std::string_view format);
    long componentCount();
    void searchLocal(const std::vector<DeclEntry> &list, std::vector<DeclEntry> &unused);

    /// "Verificando utilização das variáveis públicas - módulo ", followed by each component's
    /// name as the search of a public or module list goes through them.
    static std::string_view searchStatus(const UnusedList &list)
    {
        const bool vars = list.kind == DeclKind::Variable;
        if (list.scope == DeclScope::Public)
            return vars ? "Verificando utilização das variáveis públicas - módulo "
                        : "Verificando utilização das constantes públicas - módulo ";
        return vars ? "Verificando utilização das variáveis de módulo - módulo "
                    : "Verificando utilização das constantes de módulo - módulo ";
    }
    static std::string statusText(std::string_view format, const std::string &file)
    {
        std::string text(format);
        text += cp1252ToUtf8(file);
        text += " ...";
        return text;
    }
    void status(std::string_view format, const std::string &file)
    {
        m_run.setStatus(statusText(format, file));
    }

    VBE &m_vbe;
    AddIn &m_addIn;
    RunConventions &m_run;
    std::vector<long> m_firstCodeLine;  // by component position - 1; 0: not known
    std::vector<bool> m_hasNoProcedure; // worked out once: FirstCodeLine stays 0
    struct FirstWordLines {
        long linesRead = 0; ///< lines read above declaring lines so far
        bool built = false;
        std::unordered_map<std::string, long> first; ///< upper-cased word: first line holding it
    };
    std::vector<FirstWordLines> m_firstWordLines; // by component position - 1
    long m_startLine = 0;                         // the start line of every Find of the run
    // Component names by position. Phase 2 does not yield, so nothing renames a component
    // while it runs; the names are read again only when the count changes.
    std::vector<std::string> m_names;
    std::unordered_map<std::string, std::vector<long>> m_positions; // by name, ascending
    // Where each public and module-level name that is a word stands, when the host can tell
    // for all components in one pass (by upper-cased name); empty otherwise.
    std::unordered_map<std::string, std::vector<VBComponents::WordPlace>> m_places;
    // The procedure end worked out last (phase 2 edits nothing, so it stays true).
    const CodeModule *m_endModule = nullptr;
    long m_endBody = 0, m_end = 0;
    std::string m_endRoutine;
};

// --- Phase 1: collection ----------------------------------------------------------------------

void CleanProject::collect()
{
    m_run.setStatus("Verificando variáveis e constantes existentes...");
    VBComponents &components = m_vbe.VBProjects().Item(m_addIn.CurrentProjectKey).VBComponents();
    m_addIn.ProjectComponents = &components;

    DeclLists session{m_addIn.PublicVars,   m_addIn.PublicConsts, m_addIn.ModuleVars,
                      m_addIn.ModuleConsts, m_addIn.LocalVars,    m_addIn.LocalConsts};
    if (m_vbe.editsModulesInParallel()) {
        collectAtOnce(components, session);
        return;
    }
    long count = components.Count();
    for (long c = 1; c <= count; ++c) {
        VBComponent &component = components.Item(c);
        const std::string file = component.Name();
        status("Coletando variáveis e constantes - módulo ", file);
        CodeModule &module = component.CodeModule();
        long lines = module.CountOfLines();
        std::string buffer;
        for (long i = 1; i <= lines; ++i) {
            collectLine(module, i, module.lineText(i, buffer), file, session);
            m_run.yield();
        }
    }
}

/// The collection of every module at once, each into its own lists, appended to the session's
/// in the components' order: the lists, the status line and the error trap are those of a
/// collection in order.
void CleanProject::collectAtOnce(VBComponents &components, DeclLists &into)
{
    // The names of the components looked up, and of the one whose module could not be had.
    std::vector<std::string> names;
    const ModulesLookedUp looked = lookUpInOrder(
        static_cast<std::size_t>(components.Count()), [&](std::size_t k) -> CodeModule & {
            VBComponent &component = components.Item(static_cast<long>(k) + 1);
            names.push_back(component.Name());
            return component.CodeModule();
        });
    std::vector<ModuleDecls> found(looked.modules.size());
    std::vector<std::exception_ptr> failures(looked.modules.size());
    m_vbe.editModulesInParallel(looked.modules.size(), [&](std::size_t k) {
        DeclLists lists = found[k].lists();
        try {
            CodeModule &module = *looked.modules[k];
            const long lines = module.CountOfLines();
            std::string buffer;
            for (long i = 1; i <= lines; ++i)
                collectLine(module, i, module.lineText(i, buffer), names[k], lists);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    });
    auto append = [](std::vector<DeclEntry> &to, std::vector<DeclEntry> &from) {
        for (DeclEntry &entry : from)
            appendEntry(to, std::move(entry));
    };
    for (std::size_t k = 0; k < found.size(); ++k) {
        status("Coletando variáveis e constantes - módulo ", names[k]);
        append(into.publicVars, found[k].publicVars);
        append(into.publicConsts, found[k].publicConsts);
        append(into.moduleVars, found[k].moduleVars);
        append(into.moduleConsts, found[k].moduleConsts);
        append(into.localVars, found[k].localVars);
        append(into.localConsts, found[k].localConsts);
        if (failures[k])
            std::rethrow_exception(failures[k]);
    }
    if (looked.failure) {
        if (names.size() > looked.modules.size()) // the name was read, its module was not
            status("Coletando variáveis e constantes - módulo ", names.back());
        std::rethrow_exception(looked.failure);
    }
}

void CleanProject::collectLine(CodeModule &module, long index, std::string_view raw,
                               const std::string &file, DeclLists &into)
{
    // A numbered statement ("10      Dim a As Long") is read without its number.
    std::string unnumbered;
    std::string_view text = trimmedLine(raw);
    if (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        unnumbered = blankLabel(raw);
        text = trimmedLine(unnumbered);
    }
    if (text.empty() || !mayOpenDeclaration(text.front()) ||
        !isDeclarationKeyword(text.substr(0, text.find(' '))))
        return;
    Words w = splitWords(text);
    // The routine decides only where a declaration goes: it is asked for declaration lines.
    ProcKind kind = ProcKind::Proc;
    const std::string routine = module.ProcOfLine(index, kind);

    if (!routine.empty()) {
        if (w.w1 == "DIM" && containsAs(text))
            add(into.localVars, w.w2, index, file, routine);
        else if (w.w1 == "CONST" && containsEquals(text))
            add(into.localConsts, w.w2, index, file, routine);
        return;
    }

    auto declarationsSection = [&](std::vector<DeclEntry> &vars, std::vector<DeclEntry> &consts) {
        if (w.w2 == "CONST") {
            if (containsEquals(text))
                add(consts, w.w3, index, file);
        } else if (w.w2 != "DECLARE" && w.w2 != "EVENT" && containsAs(text)) {
            add(vars, w.w2 == "WITHEVENTS" ? w.w3 : w.w2, index, file);
        }
    };
    if (w.w1 == "PUBLIC" || w.w1 == "GLOBAL")
        declarationsSection(into.publicVars, into.publicConsts);
    else if (w.w1 == "PRIVATE" || w.w1 == "DIM")
        declarationsSection(into.moduleVars, into.moduleConsts);
    else if (w.w1 == "CONST" && containsEquals(text))
        add(into.moduleConsts, w.w2, index, file);
}

void CleanProject::add(std::vector<DeclEntry> &list, const std::string &identifier, long index,
                       const std::string &file, const std::string &routine)
{
    std::string name = cleanIdentifier(identifier);
    if (name.empty() || isReservedWord(name))
        return;
    appendEntry(list, DeclEntry{std::move(name), static_cast<std::int32_t>(index), file, routine});
}

// --- Phase 2: usage search --------------------------------------------------------------------

long CleanProject::firstCodeLine(long position, CodeModule &module)
{
    long &first = m_firstCodeLine.at(position - 1);
    if (first < 1 && !m_hasNoProcedure[position - 1]) {
        long lines = module.CountOfLines();
        std::string buffer;
        for (long i = 1; i <= lines; ++i) {
            ProcKind kind = ProcKind::Proc;
            if (!module.procOfLine(i, kind, buffer).empty()) {
                first = i;
                break;
            }
        }
        if (first < 1)
            m_hasNoProcedure[position - 1] = true;
    }
    return first;
}

bool CleanProject::find(CodeModule &module, const std::string &identifier, long from)
{
    m_startLine = from;
    long startColumn = 0, endLine = 0, endColumn = 0;
    return module.Find(identifier, m_startLine, startColumn, endLine, endColumn, true, false,
                       false);
}

long CleanProject::componentCount()
{
    VBComponents &components = *m_addIn.ProjectComponents;
    long count = components.Count();
    if (static_cast<long>(m_names.size()) != count) {
        m_names.clear();
        m_positions.clear();
        for (long c = 1; c <= count; ++c) {
            m_names.push_back(components.Item(c).Name());
            m_positions[m_names.back()].push_back(c);
        }
    }
    return count;
}

/// The positions of the components whose name is `name` (exactly), ascending.
const std::vector<long> &CleanProject::positionsNamed(const std::string &name)
{
    static const std::vector<long> none;
    auto it = m_positions.find(name);
    return it == m_positions.end() ? none : it->second;
}

/// Asks the host, once, where the public and module-level names stand in every component. A
/// name a host locates is then looked up instead of searched for with Find in each component;
/// the answers are the same (see VBComponents::wordPlaces).
void CleanProject::locateWords()
{
    m_places.clear();
    std::vector<std::string> words;
    for (const UnusedList &list : kUnusedLists) {
        if (list.scope == DeclScope::Local)
            continue;
        for (const DeclEntry &entry : m_addIn.*list.declared)
            if (isWord1252(entry.Identifier) && m_places.emplace(entry.Identifier, 0).second)
                words.push_back(entry.Identifier);
    }
    m_places.clear();
    std::vector<std::vector<VBComponents::WordPlace>> places;
    if (words.empty() || !m_addIn.ProjectComponents->wordPlaces(words, places))
        return;
    for (std::size_t w = 0; w < words.size(); ++w)
        m_places.emplace(std::move(words[w]), std::move(places[w]));
}

const std::vector<VBComponents::WordPlace> *CleanProject::placesOf(const DeclEntry &entry) const
{
    auto it = m_places.find(entry.Identifier);
    return it == m_places.end() ? nullptr : &it->second;
}

/// componentUses for the entry's own component, with the word's places known: Find from line s
/// is true exactly when the word's last line there is s or later, and a line above the
/// declaring one holds it exactly when its first line there is above it.
bool CleanProject::ownComponentUses(long position, const DeclEntry &entry,
                                    const std::vector<VBComponents::WordPlace> &places)
{
    auto it =
        std::lower_bound(places.begin(), places.end(), position,
                         [](const VBComponents::WordPlace &p, long c) { return p.component < c; });
    if (it == places.end() || it->component != position)
        return false;
    const long own = entry.LineIndex;
    auto foundFrom = [&](long from) { return it->lastLine >= std::max(from, 1L); };
    CodeModule &module = m_addIn.ProjectComponents->Item(position).CodeModule();
    const long first = firstCodeLine(position, module);
    if (first >= 1 && own < first) {
        if (foundFrom(first) || (own + 1 < first && foundFrom(own + 1)))
            return true;
    } else if (foundFrom(own + 1)) {
        return true;
    }
    return it->firstLine < own;
}

/// The position of the first component that uses the entry, or 0 when none does.
long CleanProject::firstUse(const DeclEntry &entry, long count)
{
    if (const auto *places = placesOf(entry)) {
        // Only components that hold the word can use it; any other than its own does.
        for (const VBComponents::WordPlace &p : *places) {
            if (m_names[p.component - 1] != entry.ModuleName ||
                ownComponentUses(p.component, entry, *places))
                return p.component;
        }
        return 0;
    }
    for (long c = 1; c <= count; ++c)
        if (componentUses(c, entry))
            return c;
    return 0;
}

/// Whole-word search of component `position` for a public or module-level entry. Uses in
/// declarations sections count as well as uses in procedure code (array bounds, other
/// constants, fixed-length strings and Type members name constants there); only the entry's
/// own declaring line is no use of it. In any other component one search from line 1 covers
/// both. In the entry's own component the procedure code is searched from its first
/// procedure line, then the declarations section after and before the declaring line.
bool CleanProject::componentUses(long position, const DeclEntry &entry)
{
    CodeModule &module = m_addIn.ProjectComponents->Item(position).CodeModule();
    if (m_names[position - 1] != entry.ModuleName)
        return find(module, entry.Identifier, 1);

    const long own = entry.LineIndex;
    const long first = firstCodeLine(position, module);
    if (first >= 1 && own < first) {
        if (find(module, entry.Identifier, first))
            return true;
        // Nothing from `first` on: a match after the declaring line lies before `first`.
        if (own + 1 < first && find(module, entry.Identifier, own + 1))
            return true;
    } else if (find(module, entry.Identifier, own + 1)) {
        return true; // a module without procedures is one declarations section
    }
    return usedAbove(position, module, entry);
}

/// Whether the entry's identifier stands as a whole word on a line above its declaring line.
/// Find searches from a line on, not before one: the lines above are read. A module declaring
/// thousands of names would read its top lines again for each of them, so once the lines read
/// in a module pass a few times its size, the first line of each of its words is worked out in
/// one pass instead.
bool CleanProject::usedAbove(long position, CodeModule &module, const DeclEntry &entry)
{
    const long own = entry.LineIndex;
    FirstWordLines &words = m_firstWordLines[static_cast<std::size_t>(position - 1)];
    if (!words.built && own > 1) {
        words.linesRead += own - 1;
        if (words.linesRead > 4 * module.CountOfLines() + 1024) {
            const long count = module.CountOfLines();
            std::string buffer;
            for (long i = count; i >= 1; --i) // from the end: the first line of a word is kept
                forEachWord(upper1252(module.lineText(i, buffer)), [&](std::string_view w) {
                    words.first.insert_or_assign(std::string(w), i);
                });
            words.built = true;
        }
    }
    if (words.built && isWord1252(entry.Identifier)) {
        auto at = words.first.find(entry.Identifier);
        return at != words.first.end() && at->second < own;
    }
    std::string buffer;
    for (long i = 1; i < own; ++i) {
        if (hasWholeWord(module.lineText(i, buffer), entry.Identifier))
            return true;
    }
    return false;
}

/// Procedure search: a substring search of the upper-cased lines of the entry's procedure,
/// from its header on, skipping the declaring line and occurrences inside a comment.
bool CleanProject::procedureUses(CodeModule &module, const DeclEntry &entry)
{
    // The property procedures of one property share a name: ask for the body of the one that
    // holds the declaration.
    ProcKind kind = ProcKind::Proc;
    module.ProcOfLine(entry.LineIndex, kind);
    long body = module.ProcBodyLine(entry.RoutineName, kind);
    long last = procedureEnd(module, entry.RoutineName, body);

    std::string buffer;
    for (long k = body; k <= last; ++k) {
        if (k == entry.LineIndex)
            continue;
        // Upper-casing is byte for byte and trimming moves nothing relative to the comment,
        // so the raw line is searched in place.
        std::string_view t = module.lineText(k, buffer);
        std::size_t at = findUpper(t, entry.Identifier);
        if (at == std::string::npos)
            continue;
        std::size_t comment = commentStart(t);
        if (comment != std::string::npos && at >= comment)
            continue;
        return true;
    }
    return false;
}

/// The last line the procedure search reads for the procedure whose header is at `body`: the
/// line before the first one, from `body` on, that belongs to another routine; never the
/// module's last line. Kept for the next entry, as a procedure's locals come one after another.
long CleanProject::procedureEnd(CodeModule &module, const std::string &routine, long body)
{
    if (&module == m_endModule && body == m_endBody && routine == m_endRoutine)
        return m_end;
    long lines = module.CountOfLines();
    long k = body;
    std::string buffer;
    for (; k < lines; ++k) {
        ProcKind kind = ProcKind::Proc;
        if (module.procOfLine(k, kind, buffer) != routine)
            break;
    }
    m_endModule = &module;
    m_endBody = body;
    m_endRoutine = routine;
    m_end = k - 1;
    return m_end;
}

/// Each entry is searched in components 1, 2, ... up to the first one that uses it, and is
/// unused when none does. Without the words' places, the components are the outer loop: each
/// component's word index is then walked while it is in the cache, instead of every index once
/// per entry. With them, each entry goes straight to the components that hold its name. The
/// searches made and their results are the same in any order (a search changes nothing); the
/// status line names the components in the order of the walk, up to the one where the last
/// entry was found used, and the unused entries are appended in list order.
void CleanProject::searchPublic(const std::vector<DeclEntry> &list, std::vector<DeclEntry> &unused,
                                std::string_view format)
{
    std::vector<char> used(list.size(), 0);
    long count = componentCount();
    if (!m_places.empty()) {
        long lastShown = 0;
        for (std::size_t e = 0; e < list.size(); ++e) {
            const long c = firstUse(list[e], count);
            used[e] = c > 0;
            lastShown = c > 0 ? std::max(lastShown, c) : count;
        }
        for (long c = 1; c <= lastShown; ++c)
            m_run.setStatus(statusText(format, m_names[c - 1]));
    } else {
        std::size_t pending = list.size();
        for (long c = 1; c <= count && pending > 0; ++c) {
            m_run.setStatus(statusText(format, m_names[c - 1]));
            for (std::size_t e = 0; e < list.size(); ++e) {
                if (!used[e] && componentUses(c, list[e])) {
                    used[e] = 1;
                    --pending;
                }
            }
        }
    }
    for (std::size_t e = 0; e < list.size(); ++e)
        if (!used[e])
            appendEntry(unused, list[e]);
}

void CleanProject::searchModule(const std::vector<DeclEntry> &list, std::vector<DeclEntry> &unused,
                                std::string_view format)
{
    for (const DeclEntry &entry : list) {
        bool used = false;
        componentCount();
        const auto *places = placesOf(entry);
        for (long c : positionsNamed(entry.ModuleName)) {
            status(format, m_names[c - 1]);
            used = places ? ownComponentUses(c, entry, *places) : componentUses(c, entry);
            if (used)
                break;
        }
        if (!used)
            appendEntry(unused, entry);
    }
}

void CleanProject::searchLocal(const std::vector<DeclEntry> &list, std::vector<DeclEntry> &unused)
{
    VBComponents &components = *m_addIn.ProjectComponents;
    for (const DeclEntry &entry : list) {
        componentCount();
        const std::vector<long> &positions = positionsNamed(entry.ModuleName);
        if (positions.empty())
            continue;
        const long c = positions.front();
        status("Verificando utilização das variáveis locais - módulo ", m_names[c - 1]);
        if (!procedureUses(components.Item(c).CodeModule(), entry))
            appendEntry(unused, entry);
    }
}

void CleanProject::searchUses()
{
    std::size_t count = static_cast<std::size_t>(m_addIn.ProjectComponents->Count());
    m_firstCodeLine.assign(count, 0);
    m_hasNoProcedure.assign(count, false);
    m_firstWordLines.assign(count, {});
    m_startLine = 0;
    locateWords();
    for (const UnusedList &list : kUnusedLists) {
        const std::vector<DeclEntry> &declared = m_addIn.*list.declared;
        std::vector<DeclEntry> &unused = m_addIn.*list.unused;
        switch (list.scope) {
        case DeclScope::Public: searchPublic(declared, unused, searchStatus(list)); break;
        case DeclScope::Module: searchModule(declared, unused, searchStatus(list)); break;
        case DeclScope::Local: searchLocal(declared, unused); break;
        }
    }
}

void clearLists(AddIn &a)
{
    for (const UnusedList &list : kUnusedLists) {
        (a.*list.declared).clear();
        (a.*list.unused).clear();
    }
}

} // namespace

bool pCleanProject(VBE &vbe, AddIn &addIn, RunConventions &run,
                   const std::function<void()> &showResult)
{
    clearLists(addIn);
    try {
        BusyCursor busy(run); // the error trap runs with the default pointer back
        CleanProject analysis(vbe, addIn, run);
        analysis.collect();
        analysis.searchUses();
    } catch (const std::exception &e) {
        run.messageBox(errorText(e), kTitleError, MsgIcon::Exclamation);
        return false;
    }
    run.setStatus("");
    if (showResult)
        showResult();
    return true;
}

} // namespace tolvane
