// Opening projects, groups, folders and module files: the lines of .vbp and .vbg files, the
// component files they list, and the rules a project must keep to be opened.
#include "filehost/fileio.h"
#include "filehost/fileproject.h"
#include "filehost/parallel.h"
#include "filehost/pathresolver.h"
#include "filehost/sourcetext.h"
#include "text/ansitext.h"
#include "text/codepage.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <set>

namespace fs = std::filesystem;

namespace tolvane {

namespace {

struct DiskState {
    long long size = 0;
    decltype(FileStat::st_mtim) mtime{};
};

/// What makes two paths (other letter case, "..", symbolic or hard links) one file.
struct FileId {
    decltype(FileStat::st_dev) dev = 0;
    decltype(FileStat::st_ino) ino = 0;
    auto operator<=>(const FileId &) const = default;
};

std::string readFile(const fs::path &path, DiskState *state, FileId *id = nullptr)
{
    std::string bytes, error;
    FileStat st{};
    if (!readWholeFile(path, bytes, st, error))
        throw LoadError(path, 0, error);
    if (state) {
        state->size = st.st_size;
        state->mtime = st.st_mtim;
    }
    if (id)
        *id = {st.st_dev, st.st_ino};
    return bytes;
}

std::optional<FileId> fileIdOf(const fs::path &path)
{
    FileStat st{};
    if (!statFile(path, st))
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

/// Project and group files are read as Windows-1252 key=value lines; another editor may have
/// saved them as Unicode, which VB6 would not open.
void rejectUnicodeProjectText(const fs::path &path, const std::string &bytes, const char *what)
{
    AnsiTextCheck check = checkAnsiText(bytes);
    const std::string notA = std::string("not a VB6 ") + what;
    switch (check.fault) {
    case AnsiTextFault::None: return;
    case AnsiTextFault::Utf16:
        throw LoadError(
            path, check.line,
            notA + ": the file is UTF-16 text; VB6 files are in the ANSI code page (Windows-1252)");
    case AnsiTextFault::Utf8:
        throw LoadError(
            path, check.line,
            notA + ": the file is UTF-8 text (it starts with a byte order mark); VB6 files "
                   "are in the ANSI code page (Windows-1252): save it as ANSI");
    case AnsiTextFault::Nul: throw LoadError(path, check.line, notA + ": it holds NUL bytes");
    case AnsiTextFault::BareCarriageReturn:
        throw LoadError(
            path, check.line,
            notA + ": the lines end in a carriage return alone (old Mac text); VB6 files end "
                   "lines with CR LF");
    }
}

/// The warning for a file a project or group lists that cannot be opened.
std::string skippedText(const char *what, const std::string &written, const std::string &why)
{
    if (why == "no such file")
        return std::string(what) + " file not found, skipped: " + cp1252ToUtf8(written);
    return std::string(what) + " file cannot be opened, skipped: " + cp1252ToUtf8(written) + ": " +
           why;
}

/// Why a path a project or group lists cannot be opened as a file; empty when it can.
std::string unusableFileReason(const fs::path &path)
{
    switch (pathKind(path)) {
    case PathKind::File: return {};
    case PathKind::BrokenLink: return "the symbolic link loops or its target is missing";
    case PathKind::Folder: return "it is a folder, not a file";
    case PathKind::Missing: return "no such file";
    case PathKind::Other: break;
    }
    return "not a regular file but a device or pipe";
}

/// Refuses, on Windows, a path with a name that ends in a dot or a space: the system's file
/// calls drop the ending, so the file read would be another than the one named, and the save
/// would write yet another. Elsewhere such names are files like any other.
void refuseDroppedEnding([[maybe_unused]] const fs::path &file, [[maybe_unused]] long line,
                         [[maybe_unused]] const fs::path &path)
{
#ifdef _WIN32
    const std::string name = nameEndingInDotOrSpace(path);
    if (!name.empty())
        throw LoadError(file, line,
                        "the name \"" + name +
                            "\" ends in a dot or a space, which Windows drops from names: it "
                            "would open another file; rename it");
#endif
}

std::string extensionOf(const fs::path &p)
{
    std::string ext = pathText(p.extension());
    for (char &c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool componentTypeOfExtension(const std::string &ext, ComponentType &type)
{
    static const std::map<std::string, ComponentType> types = {
        {".bas", ComponentType::Module},       {".cls", ComponentType::Class},
        {".frm", ComponentType::Form},         {".ctl", ComponentType::UserControl},
        {".pag", ComponentType::PropertyPage}, {".dob", ComponentType::UserDocument},
        {".dsr", ComponentType::Designer}};
    auto it = types.find(ext);
    if (it == types.end())
        return false;
    type = it->second;
    return true;
}

bool isModuleFile(const fs::path &p)
{
    ComponentType t;
    return componentTypeOfExtension(extensionOf(p), t);
}

std::string trimBoth(std::string_view s)
{
    std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string_view::npos)
        return {};
    std::size_t b = s.find_last_not_of(" \t\r");
    return std::string(s.substr(a, b - a + 1));
}

std::string unquote(std::string s)
{
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    return s;
}

/// A line of a project file that lists a component: "Module=modX; Modulos\modX.bas",
/// "Form=frmA.frm".
struct ComponentLine {
    ComponentType type;
    std::string name; ///< the name before ';' (modules and classes), or empty
    std::string path; ///< as written, quotes taken off
};

/// The component a project file's line lists, or nothing for any other line.
std::optional<ComponentLine> componentLine(const std::string &l)
{
    static const std::map<std::string, ComponentType> keys = {
        {"FORM", ComponentType::Form},
        {"MODULE", ComponentType::Module},
        {"CLASS", ComponentType::Class},
        {"USERCONTROL", ComponentType::UserControl},
        {"PROPERTYPAGE", ComponentType::PropertyPage},
        {"USERDOCUMENT", ComponentType::UserDocument},
        {"DESIGNER", ComponentType::Designer}};
    std::size_t eq = l.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
    auto it = keys.find(upper1252(trimBoth(std::string_view(l).substr(0, eq))));
    if (it == keys.end())
        return std::nullopt;
    ComponentLine entry{it->second, {}, trimBoth(std::string_view(l).substr(eq + 1))};
    if (std::size_t semi = entry.path.find(';'); semi != std::string::npos) {
        entry.name = trimBoth(std::string_view(entry.path).substr(0, semi));
        entry.path = trimBoth(std::string_view(entry.path).substr(semi + 1));
    }
    entry.path = unquote(entry.path);
    return entry;
}

/// The lines of a project file, numbered from 1, blanks trimmed at both ends.
std::vector<std::pair<long, std::string>> numberedTrimmedLines(const std::string &bytes)
{
    std::vector<std::pair<long, std::string>> lines;
    std::size_t pos = 0;
    long n = 0;
    while (pos < bytes.size()) {
        std::size_t nl = bytes.find('\n', pos);
        std::size_t end = nl == std::string::npos ? bytes.size() : nl;
        lines.emplace_back(++n, trimBoth(std::string_view(bytes).substr(pos, end - pos)));
        pos = end + 1;
    }
    return lines;
}

/// The project's Name= (empty when it has none), after checking that the file is a project
/// file: key=value lines with a Type= line.
std::string projectNameOf(const fs::path &path,
                          const std::vector<std::pair<long, std::string>> &lines)
{
    bool hasType = false;
    std::string projectName;
    for (const auto &[n, l] : lines) {
        if (l.empty() || l.front() == '[')
            continue;
        std::size_t eq = l.find('=');
        if (eq == std::string::npos) {
            if (!hasType)
                throw LoadError(
                    path, n,
                    "not a VB6 project file: expected key=value lines starting with Type=");
            continue;
        }
        std::string key = trimBoth(std::string_view(l).substr(0, eq));
        if (equalsNoCase1252(key, "Type"))
            hasType = true;
        else if (equalsNoCase1252(key, "Name"))
            projectName = unquote(trimBoth(std::string_view(l).substr(eq + 1)));
    }
    if (!hasType)
        throw LoadError(path, 0, "not a VB6 project file: it has no Type= line");
    return projectName;
}

} // namespace

/// Loader state shared by the opening functions.
class ProjectLoader {
public:
    ProjectLoader(FileVBE &vbe, std::vector<std::string> &warnings, TextEncoding encoding)
        : m_vbe(vbe), m_warnings(warnings), m_encoding(encoding)
    {}

    void openVbg(const fs::path &path);
    void openVbp(const fs::path &path);
    void openFolder(const fs::path &path);
    void openModules(const std::vector<fs::path> &files);

private:
    /// One component file to read, and what reading it gave.
    struct Load {
        fs::path path;
        ComponentType type = ComponentType::Module;
        std::string nameFromProject;
        bool skipBinary = false;
        TextEncoding encoding = TextEncoding::Ansi;
        std::unique_ptr<FileComponent> component; ///< null for a binary designer skipped
        FileId id;
        std::string warning;
        std::exception_ptr error;
        void run();
    };
    /// Reads every file of loads, several at a time; each keeps its result or its error.
    void loadAll(std::vector<Load> &loads) const;

    /// Where a component came from: the project line that lists it, or the file given itself.
    struct Origin {
        fs::path file;
        long line = 0;
        std::string text() const
        {
            return line > 0 ? pathText(file) + ":" + std::to_string(line) : pathText(file);
        }
    };
    /// The components of the project being opened, to refuse a file or a name given twice.
    struct Members {
        std::map<FileId, Origin> files;
        std::map<std::string, Origin> names; // upper-cased
    };
    void admit(FileProject &project, Members &members, std::unique_ptr<FileComponent> component,
               const FileId &id, const Origin &origin);
    void noteProjectOpened(const fs::path &path, const FileId &id);

    static bool startsWithVbGroup(const std::string &line);
    std::string nextKey(const std::string &base)
    {
        std::string key = base;
        int n = 1;
        while (m_keys.count(key))
            key = base + "#" + std::to_string(++n);
        m_keys.insert(key);
        return key;
    }

    FileVBE &m_vbe;
    std::vector<std::string> &m_warnings;
    PathResolver m_resolver;
    std::set<std::string> m_keys;
    std::map<FileId, fs::path> m_projectFiles; // every .vbp opened so far
    TextEncoding m_encoding;
};

/// The VB6 editor holds at most this many lines in one module.
constexpr long kEditorMaxLines = kMaxModuleLines;

void ProjectLoader::Load::run()
{
    try {
        DiskState state;
        std::string bytes = readFile(path, &state, &id);
        if (skipBinary && std::memchr(bytes.data(), 0, bytes.size())) {
            warning =
                pathText(path) + ": binary designer skipped (only text designers can be edited)";
            return;
        }
        auto text = SourceText::parse(pathText(path), std::move(bytes), type, encoding);
        // No VB6 project holds such a module; and the line numbers of the numbering tool, ten
        // apart in an eight-column field, run out of room in modules of a million statements.
        if (text->count() > kEditorMaxLines)
            throw LoadError(path, 0,
                            "the module has " + std::to_string(text->count()) +
                                " lines of code; the VB6 editor holds at most " +
                                std::to_string(kEditorMaxLines) + ", so this is no VB6 module");
        std::string name = text->vbName();
        if (name.empty())
            name = nameFromProject.empty() ? utf8ToCp1252(pathText(path.stem())) : nameFromProject;
        component = std::make_unique<FileComponent>(name, type, path, std::move(text));
        component->setDiskState({static_cast<long long>(state.size),
                                 static_cast<long long>(state.mtime.tv_sec),
                                 static_cast<long long>(state.mtime.tv_nsec)});
    } catch (...) {
        error = std::current_exception();
    }
}

void ProjectLoader::loadAll(std::vector<Load> &loads) const
{
    for (Load &load : loads)
        load.encoding = m_encoding;
    // Reading and parsing one file touches nothing shared; the results are taken in list order
    // afterwards, so messages and components come in the order of a reading one by one.
    forEachInParallel(loads.size(), [&](std::size_t k) { loads[k].run(); });
}

void ProjectLoader::admit(FileProject &project, Members &members,
                          std::unique_ptr<FileComponent> component, const FileId &id,
                          const Origin &origin)
{
    // One file reached by two paths would be edited twice, from the same original bytes. The
    // IDE opens a project that lists a file twice and keeps one component: so does this.
    auto [file, newFile] = members.files.emplace(id, origin);
    if (!newFile) {
        m_warnings.push_back(origin.text() + ": the file " + pathText(component->path()) +
                             " is listed again (first at " + file->second.text() +
                             "); the second listing is skipped");
        return;
    }
    // VB6 refuses a second component of the same name, in any letter case.
    auto [name, newName] = members.names.emplace(upper1252(component->Name()), origin);
    if (!newName)
        throw LoadError(origin.file, origin.line,
                        "the component name '" + cp1252ToUtf8(component->Name()) + "' of " +
                            pathText(component->path()) + " is taken by the component at " +
                            name->second.text() +
                            " (VB6 ignores letter case in names and refuses a second component of "
                            "the same name)");
    project.VBComponents().add(std::move(component));
}

void ProjectLoader::noteProjectOpened(const fs::path &path, const FileId &id)
{
    auto [it, inserted] = m_projectFiles.emplace(id, path);
    if (!inserted)
        throw LoadError(path, 0,
                        "the project is opened twice (also as " + pathText(it->second) +
                            "); give each project once");
}

void ProjectLoader::openVbp(const fs::path &path)
{
    FileId self;
    std::string bytes = readFile(path, nullptr, &self);
    rejectUnicodeProjectText(path, bytes, "project file");
    noteProjectOpened(path, self);
    const std::vector<std::pair<long, std::string>> lines = numberedTrimmedLines(bytes);
    const std::string projectName = projectNameOf(path, lines);

    auto project = std::make_unique<FileProject>(
        projectName.empty() ? utf8ToCp1252(pathText(path.stem())) : projectName,
        nextKey(pathText(fs::absolute(path).lexically_normal())), path);
    const fs::path baseDir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    // The lines are gone through first; the files they name are read together; then, in the
    // project's order, each warning is given and each component admitted. The first error in
    // that order ends the opening, as it would reading one file after another.
    struct Step {
        long line = 0;
        std::string warning;      ///< a file that cannot be used
        std::exception_ptr error; ///< a line that ends the opening
        std::size_t load = 0;     ///< else: index in loads
    };
    std::vector<Step> steps;
    std::vector<Load> loads;
    long listed = 0, missing = 0;
    bool inSection = false;
    for (const auto &[n, l] : lines) {
        if (!l.empty() && l.front() == '[') {
            inSection = true; // add-in sections at the end of the file hold no components
            continue;
        }
        if (inSection)
            continue;
        std::optional<ComponentLine> entry = componentLine(l);
        if (!entry)
            continue;
        ++listed;
        const std::string &value = entry->path;
        // A component that cannot be found is reported and the rest is loaded, as the IDE does.
        auto resolved = m_resolver.resolve(baseDir, value);
        std::string why = resolved ? unusableFileReason(*resolved) : "no such file";
        if (!why.empty()) {
            steps.push_back({n,
                             pathText(path) + ":" + std::to_string(n) + ": " +
                                 skippedText("component", value, why),
                             {},
                             0});
            missing += why == "no such file";
            continue;
        }
        try {
            refuseDroppedEnding(path, n, *resolved);
            if (fileIdOf(*resolved) == self)
                throw LoadError(path, n, "the project lists itself as a component");
            std::string ext = extensionOf(*resolved);
            if (ext == ".vbp" || ext == ".vbg")
                throw LoadError(path, n,
                                "the component " + cp1252ToUtf8(value) +
                                    " is a project or group file, not a module, class or form");
        } catch (const LoadError &) {
            steps.push_back({n, {}, std::current_exception(), 0});
            break;
        }
        Load load;
        load.path = std::move(*resolved);
        load.type = entry->type;
        load.nameFromProject = std::move(entry->name);
        load.skipBinary = entry->type == ComponentType::Designer;
        steps.push_back({n, {}, {}, loads.size()});
        loads.push_back(std::move(load));
    }
    loadAll(loads);
    Members members;
    for (Step &step : steps) {
        if (step.error)
            std::rethrow_exception(step.error);
        if (!step.warning.empty()) {
            m_warnings.push_back(std::move(step.warning));
            continue;
        }
        Load &load = loads[step.load];
        if (load.error)
            std::rethrow_exception(load.error);
        if (!load.warning.empty())
            m_warnings.push_back(std::move(load.warning));
        if (load.component)
            admit(*project, members, std::move(load.component), load.id, {path, step.line});
    }
    // Some missing files are normal; none found at all means a project file away from its folder.
    if (listed > 0 && missing == listed)
        throw LoadError(path, 0,
                        "none of the component files the project lists (" + std::to_string(listed) +
                            ") exists; is the project file in its own folder?");
    if (listed == 0)
        m_warnings.push_back(pathText(path) +
                             ": the project lists no components; there is nothing to process");
    m_vbe.VBProjects().add(std::move(project));
}

void ProjectLoader::openVbg(const fs::path &path)
{
    FileId self;
    std::string bytes = readFile(path, nullptr, &self);
    rejectUnicodeProjectText(path, bytes, "project group");
    std::size_t pos = 0;
    long n = 0;
    bool first = true;
    int opened = 0;
    const fs::path baseDir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    while (pos < bytes.size()) {
        std::size_t nl = bytes.find('\n', pos);
        std::size_t end = nl == std::string::npos ? bytes.size() : nl;
        std::string l = trimBoth(std::string_view(bytes).substr(pos, end - pos));
        pos = end + 1;
        ++n;
        if (first) {
            if (!startsWithVbGroup(l))
                throw LoadError(path, 1, "not a VB6 project group: it does not start with VBGROUP");
            first = false;
            continue;
        }
        std::size_t eq = l.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = trimBoth(std::string_view(l).substr(0, eq));
        if (!equalsNoCase1252(key, "StartupProject") && !equalsNoCase1252(key, "Project"))
            continue;
        std::string value = unquote(trimBoth(std::string_view(l).substr(eq + 1)));
        auto resolved = m_resolver.resolve(baseDir, value);
        std::string why = resolved ? unusableFileReason(*resolved) : "no such file";
        if (!why.empty()) {
            m_warnings.push_back(pathText(path) + ":" + std::to_string(n) + ": " +
                                 skippedText("project", value, why));
            continue;
        }
        refuseDroppedEnding(path, n, *resolved);
        std::optional<FileId> id = fileIdOf(*resolved);
        if (id == self)
            throw LoadError(path, n, "the group lists itself as a project");
        if (extensionOf(*resolved) != ".vbp")
            throw LoadError(path, n,
                            "the group lists " + cp1252ToUtf8(value) +
                                ", which is not a project file (.vbp)");
        if (id && m_projectFiles.count(*id))
            throw LoadError(path, n,
                            "the group lists the project " + cp1252ToUtf8(value) +
                                " twice, or a project that is opened already");
        openVbp(*resolved);
        ++opened;
    }
    if (first)
        throw LoadError(path, 0, "not a VB6 project group: the file is empty");
    if (opened == 0)
        throw LoadError(path, 0, "the group lists no project that could be opened");
}

void ProjectLoader::openModules(const std::vector<fs::path> &files)
{
    std::string name = files.size() == 1 ? utf8ToCp1252(pathText(files.front().stem())) : "Projeto";
    auto project = std::make_unique<FileProject>(
        name, nextKey("files:" + pathText(fs::absolute(files.front()))), fs::path());
    std::vector<Load> loads(files.size());
    for (std::size_t k = 0; k < files.size(); ++k) {
        loads[k].path = files[k];
        componentTypeOfExtension(extensionOf(files[k]), loads[k].type);
    }
    loadAll(loads);
    Members members;
    for (Load &load : loads) {
        if (load.error)
            std::rethrow_exception(load.error);
        admit(*project, members, std::move(load.component), load.id, {load.path, 0});
    }
    m_vbe.VBProjects().add(std::move(project));
}

void ProjectLoader::openFolder(const fs::path &path)
{
    std::vector<fs::path> vbg, vbp, modules, names;
    std::error_code ec;
    if (!folderNames(path, names, ec))
        throw LoadError(path, 0, "cannot read the folder: " + ec.message());
    for (const fs::path &name : names) {
        const fs::path file = path / name;
        std::string ext = extensionOf(file);
        const bool wanted = ext == ".vbg" || ext == ".vbp" || isModuleFile(file);
        if (!wanted || pathKind(file) != PathKind::File)
            continue;
        if (ext == ".vbg")
            vbg.push_back(file);
        else if (ext == ".vbp")
            vbp.push_back(file);
        else
            modules.push_back(file);
    }
    auto listOf = [](std::vector<fs::path> v) {
        std::sort(v.begin(), v.end());
        std::string s;
        for (auto &p : v)
            s += "\n  " + pathText(p);
        return s;
    };
    if (vbg.size() > 1)
        throw LoadError(path, 0,
                        "the folder holds several project groups; name one of them:" + listOf(vbg));
    if (vbg.size() == 1)
        return openVbg(vbg.front());
    if (vbp.size() > 1)
        throw LoadError(path, 0,
                        "the folder holds several projects; name one of them:" + listOf(vbp));
    if (vbp.size() == 1)
        return openVbp(vbp.front());
    if (modules.empty())
        throw LoadError(path, 0, "the folder holds no VB6 project, group or module file");
    std::sort(modules.begin(), modules.end());
    openModules(modules);
}

bool ProjectLoader::startsWithVbGroup(const std::string &line)
{
    return line.size() >= 7 && equalsNoCase1252(std::string_view(line).substr(0, 7), "VBGROUP");
}

std::unique_ptr<FileVBE> openProjects(const std::vector<fs::path> &paths,
                                      std::vector<std::string> &warnings, TextEncoding encoding)
{
    auto vbe = std::make_unique<FileVBE>();
    ProjectLoader loader(*vbe, warnings, encoding);
    if (paths.empty())
        throw LoadError(fs::path("."), 0, "no project, group, folder or module file given");
    std::vector<fs::path> modules;
    auto flushModules = [&] {
        if (!modules.empty())
            loader.openModules(modules);
        modules.clear();
    };
    for (const fs::path &p : paths) {
        refuseDroppedEnding(p, 0, p);
        const PathKind kind = pathKind(p);
        if (kind == PathKind::BrokenLink)
            throw LoadError(p, 0,
                            "the symbolic link leads nowhere (it loops or its target is missing)");
        if (kind == PathKind::Missing)
            throw LoadError(p, 0, "no such file or folder");
        if (kind == PathKind::Folder) {
            flushModules();
            loader.openFolder(p);
            continue;
        }
        std::string ext = extensionOf(p);
        if (ext == ".vbg") {
            flushModules();
            loader.openVbg(p);
        } else if (ext == ".vbp") {
            flushModules();
            loader.openVbp(p);
        } else if (isModuleFile(p)) {
            modules.push_back(p);
        } else {
            throw LoadError(
                p, 0,
                "not a VB6 file: expected .vbg, .vbp, .bas, .cls, .frm, .ctl, .pag, .dob or .dsr");
        }
    }
    flushModules();
    return vbe;
}

std::unique_ptr<FileVBE>
projectFromTexts(const std::vector<std::pair<std::string, std::string>> &files)
{
    auto vbe = std::make_unique<FileVBE>();
    auto project = std::make_unique<FileProject>("Projeto", "memory:1", fs::path());
    for (const auto &[fileName, bytes] : files) {
        ComponentType type = ComponentType::Module;
        componentTypeOfExtension(extensionOf(fileName), type);
        auto text = SourceText::parse(fileName, bytes, type);
        std::string name =
            text->vbName().empty() ? pathText(fs::path(fileName).stem()) : text->vbName();
        project->VBComponents().add(
            std::make_unique<FileComponent>(name, type, fs::path(), std::move(text)));
    }
    vbe->VBProjects().add(std::move(project));
    return vbe;
}

} // namespace tolvane
