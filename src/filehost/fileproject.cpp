#include "filehost/fileproject.h"

#include "filehost/fileio.h"
#include "filehost/sourcetext.h"
#include "text/codepage.h"
#include "text/linerules.h"
#include "vbide/vberror.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tolvane {

LoadError::LoadError(fs::path file, long line, const std::string &what)
    : std::runtime_error(pathText(file) + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + what),
      m_file(std::move(file)), m_line(line)
{
}

// --- components and collections ----------------------------------------------------------------

FileComponent::FileComponent(std::string name, ComponentType type, fs::path path,
                             std::unique_ptr<SourceText> text)
    : m_name(std::move(name)), m_type(type), m_path(std::move(path)), m_module(std::move(text))
{
}

bool FileComponent::modified() const
{
    return m_module.text().differsFromOriginal();
}

const std::string &FileComponent::originalBytes() const
{
    return m_module.text().original();
}

std::string FileComponent::currentBytes() const
{
    return m_module.text().render();
}

std::string FileComponent::unifiedDiff(const std::string &displayPath) const
{
    return m_module.text().unifiedDiff(displayPath);
}

FileComponent &FileComponents::Item(long index)
{
    if (index < 1 || index > Count())
        throw VBError(vbErrSubscript);
    return *m_items[static_cast<std::size_t>(index - 1)];
}

FileComponent &FileComponents::Item(std::string_view name)
{
    auto it = m_byName.find(upper1252(name));
    if (it == m_byName.end())
        throw VBError(vbErrSubscript);
    return *m_items[it->second];
}

void FileComponents::add(std::unique_ptr<FileComponent> component)
{
    m_byName.emplace(upper1252(component->Name()), m_items.size()); // the first of a name wins
    m_items.push_back(std::move(component));
}

FileProject::FileProject(std::string name, std::string key, fs::path path)
    : m_name(std::move(name)), m_key(std::move(key)), m_path(std::move(path))
{
}

FileProject &FileProjects::Item(long index)
{
    if (index < 1 || index > Count())
        throw VBError(vbErrSubscript);
    return *m_items[static_cast<std::size_t>(index - 1)];
}

FileProject &FileProjects::Item(std::string_view key)
{
    for (auto &p : m_items)
        if (p->KeyText() == key)
            return *p;
    throw VBError(vbErrSubscript);
}

void FileProjects::add(std::unique_ptr<FileProject> project)
{
    m_items.push_back(std::move(project));
}

// --- opening -----------------------------------------------------------------------------------

namespace {

struct DiskState {
    long long size = 0;
    decltype(FileStat::st_mtim) mtime {};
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
    FileStat st {};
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
    FileStat st {};
    if (!statFile(path, st))
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

/// Project and group files are read as Windows-1252 key=value lines; another editor may have
/// saved them as Unicode, which VB6 would not open.
void rejectUnicodeProjectText(const fs::path &path, const std::string &bytes, const char *what)
{
    auto starts = [&](std::string_view mark) { return std::string_view(bytes).starts_with(mark); };
    if (starts("\xFF\xFE") || starts("\xFE\xFF"))
        throw LoadError(path, 1, std::string("not a VB6 ") + what +
                                     ": the file is UTF-16 text; VB6 files are in the ANSI code page (Windows-1252)");
    if (starts("\xEF\xBB\xBF"))
        throw LoadError(path, 1, std::string("not a VB6 ") + what +
                                     ": the file is UTF-8 text (it starts with a byte order mark); VB6 files "
                                     "are in the ANSI code page (Windows-1252): save it as ANSI");
    if (const void *nul = std::memchr(bytes.data(), 0, bytes.size())) {
        std::size_t at = static_cast<const char *>(nul) - bytes.data();
        long line = 1 + static_cast<long>(std::count(bytes.begin(), bytes.begin() + static_cast<long>(at), '\n'));
        throw LoadError(path, line, std::string("not a VB6 ") + what + ": it holds NUL bytes");
    }
    if (std::size_t at = lineWithBareCarriageReturn(bytes))
        throw LoadError(path, static_cast<long>(at), std::string("not a VB6 ") + what +
                                                         ": the lines end in a carriage return alone (old Mac "
                                                         "text); VB6 files end lines with CR LF");
}

/// The warning for a file a project or group lists that cannot be opened.
std::string skippedText(const char *what, const std::string &written, const std::string &why)
{
    if (why == "no such file")
        return std::string(what) + " file not found, skipped: " + cp1252ToUtf8(written);
    return std::string(what) + " file cannot be opened, skipped: " + cp1252ToUtf8(written) + ": " + why;
}

/// Why a path a project or group lists cannot be opened as a file; empty when it can.
std::string unusableFileReason(const fs::path &path)
{
    std::error_code ec;
    fs::file_status target = fs::status(path, ec);
    if (fs::is_regular_file(target))
        return {};
    if (fs::is_symlink(fs::symlink_status(path, ec)))
        return "the symbolic link loops or its target is missing";
    if (fs::is_directory(target))
        return "it is a folder, not a file";
    if (!fs::exists(target))
        return "no such file";
    return "not a regular file but a device or pipe";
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

/// True when the bytes are well-formed UTF-8.
bool isUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80                        ? 0
                        : (c & 0xE0) == 0xC0 && c >= 0xC2 ? 1
                        : (c & 0xF0) == 0xE0              ? 2
                        : (c & 0xF8) == 0xF0 && c <= 0xF4 ? 3
                                                          : 4; // continuation bytes needed; 4: invalid
        if (n == 4 || i + n >= s.size())
            return false;
        for (std::size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n + 1;
    }
    return true;
}

/// Resolves a path written in a .vbp/.vbg ("..\Common\X.bas", any letter case) against the
/// folder of that file, matching each name on disk ignoring letter case.
class PathResolver {
public:
    std::optional<fs::path> resolve(const fs::path &baseDir, const std::string &written)
    {
        std::string p = written;
        std::replace(p.begin(), p.end(), '\\', '/');
        if (p.size() >= 2 && p[1] == ':')
            return std::nullopt; // a drive letter: not on this machine
        fs::path current = p.starts_with("/") ? fs::path("/") : baseDir;
        std::size_t pos = 0;
        while (pos <= p.size()) {
            std::size_t slash = p.find('/', pos);
            std::string part = p.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
            pos = slash == std::string::npos ? p.size() + 1 : slash + 1;
            if (part.empty() || part == ".")
                continue;
            if (part == "..") {
                current /= "..";
                continue;
            }
            // The project file is Windows-1252; names on disk are UTF-8 as a rule, or the same
            // Windows-1252 bytes when copied without conversion.
            std::error_code ec;
            auto onDisk = [&](const std::string &n) {
                return equalsNoCase1252(n, part) || (isUtf8(n) && equalsNoCase1252(utf8ToCp1252(n), part));
            };
#ifdef _WIN32
            // Windows matches names in any letter case itself: the name is taken as the folder
            // spells it, so that messages and diffs show it as on Linux.
            const auto &names = listing(current);
            if (auto it = std::find_if(names.begin(), names.end(), onDisk); it != names.end()) {
                current /= pathFromUtf8(*it);
                continue;
            }
            fs::path exact = current / pathFromUtf8(cp1252ToUtf8(part)); // a short (8.3) name
            if (!fs::exists(fs::symlink_status(exact, ec)))
                return std::nullopt;
            current = exact;
#else
            fs::path exact = current / part;
            if (!fs::exists(fs::symlink_status(exact, ec)))
                exact = current / pathFromUtf8(cp1252ToUtf8(part));
            if (fs::exists(fs::symlink_status(exact, ec))) {
                current = exact;
                continue;
            }
            const auto &names = listing(current);
            auto it = std::find_if(names.begin(), names.end(), onDisk);
            if (it == names.end())
                return std::nullopt;
            current /= pathFromUtf8(*it);
#endif
        }
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(current, ec)))
            return std::nullopt;
        // Dropping "x/.." is only right when x is not a symbolic link to another folder.
        fs::path normal = current.lexically_normal();
        if (normal != current && !fs::equivalent(normal, current, ec))
            return current;
        return normal;
    }

private:
    const std::vector<std::string> &listing(const fs::path &dir)
    {
        auto key = pathText(dir.lexically_normal());
        auto it = m_cache.find(key);
        if (it != m_cache.end())
            return it->second;
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator d(dir, ec), end; !ec && d != end; d.increment(ec))
            names.push_back(pathText(d->path().filename()));
        return m_cache.emplace(key, std::move(names)).first->second;
    }
    std::map<std::string, std::vector<std::string>> m_cache;
};

} // namespace

/// Loader state shared by the opening functions.
class ProjectLoader {
public:
    ProjectLoader(FileVBE &vbe, std::vector<std::string> &warnings) : m_vbe(vbe), m_warnings(warnings) {}

    void openVbg(const fs::path &path);
    void openVbp(const fs::path &path);
    void openFolder(const fs::path &path);
    void openModules(const std::vector<fs::path> &files);

    std::unique_ptr<FileComponent> loadComponent(const fs::path &path, ComponentType type,
                                                 const std::string &nameFromProject, bool skipBinary,
                                                 FileId *id = nullptr);

private:
    /// Where a component came from: the project line that lists it, or the file given itself.
    struct Origin {
        fs::path file;
        long line = 0;
        std::string text() const { return line > 0 ? pathText(file) + ":" + std::to_string(line) : pathText(file); }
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
};

/// The VB6 editor holds at most this many lines in one module.
constexpr long kEditorMaxLines = kMaxModuleLines;

std::unique_ptr<FileComponent> ProjectLoader::loadComponent(const fs::path &path, ComponentType type,
                                                            const std::string &nameFromProject,
                                                            bool skipBinary, FileId *id)
{
    DiskState state;
    std::string bytes = readFile(path, &state, id);
    if (skipBinary && std::memchr(bytes.data(), 0, bytes.size())) {
        m_warnings.push_back(pathText(path) + ": binary designer skipped (only text designers can be edited)");
        return nullptr;
    }
    auto text = SourceText::parse(pathText(path), std::move(bytes), type);
    // No VB6 project holds such a module; and the line numbers of the numbering tool, ten apart
    // in an eight-column field, run out of room in modules of a million statements.
    if (text->count() > kEditorMaxLines)
        throw LoadError(path, 0, "the module has " + std::to_string(text->count()) +
                                     " lines of code; the VB6 editor holds at most " +
                                     std::to_string(kEditorMaxLines) + ", so this is no VB6 module");
    std::string name = text->vbName();
    if (name.empty())
        name = nameFromProject.empty() ? utf8ToCp1252(pathText(path.stem())) : nameFromProject;
    auto component = std::make_unique<FileComponent>(name, type, path, std::move(text));
    component->setDiskState({static_cast<long long>(state.size), static_cast<long long>(state.mtime.tv_sec),
                              static_cast<long long>(state.mtime.tv_nsec)});
    return component;
}

void ProjectLoader::admit(FileProject &project, Members &members, std::unique_ptr<FileComponent> component,
                          const FileId &id, const Origin &origin)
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
                        "the component name '" + cp1252ToUtf8(component->Name()) + "' of " + pathText(component->path()) +
                            " is taken by the component at " + name->second.text() +
                            " (VB6 ignores letter case in names and refuses a second component of the same name)");
    project.VBComponents().add(std::move(component));
}

void ProjectLoader::noteProjectOpened(const fs::path &path, const FileId &id)
{
    auto [it, inserted] = m_projectFiles.emplace(id, path);
    if (!inserted)
        throw LoadError(path, 0, "the project is opened twice (also as " + pathText(it->second) +
                                     "); give each project once");
}

void ProjectLoader::openVbp(const fs::path &path)
{
    FileId self;
    std::string bytes = readFile(path, nullptr, &self);
    rejectUnicodeProjectText(path, bytes, "project file");
    noteProjectOpened(path, self);
    std::vector<std::pair<long, std::string>> lines;
    {
        std::size_t pos = 0;
        long n = 0;
        while (pos < bytes.size()) {
            std::size_t nl = bytes.find('\n', pos);
            std::size_t end = nl == std::string::npos ? bytes.size() : nl;
            lines.emplace_back(++n, trimBoth(std::string_view(bytes).substr(pos, end - pos)));
            pos = end + 1;
        }
    }
    bool hasType = false;
    std::string projectName;
    for (auto &[n, l] : lines) {
        if (l.empty() || l.front() == '[')
            continue;
        std::size_t eq = l.find('=');
        if (eq == std::string::npos) {
            if (!hasType)
                throw LoadError(path, n, "not a VB6 project file: expected key=value lines starting with Type=");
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

    auto project = std::make_unique<FileProject>(projectName.empty() ? utf8ToCp1252(pathText(path.stem())) : projectName,
                                                 nextKey(pathText(fs::absolute(path).lexically_normal())),
                                                 path);
    const fs::path baseDir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    static const std::map<std::string, ComponentType> keys = {
        {"FORM", ComponentType::Form},           {"MODULE", ComponentType::Module},
        {"CLASS", ComponentType::Class},         {"USERCONTROL", ComponentType::UserControl},
        {"PROPERTYPAGE", ComponentType::PropertyPage}, {"USERDOCUMENT", ComponentType::UserDocument},
        {"DESIGNER", ComponentType::Designer}};
    Members members;
    long listed = 0, missing = 0;
    bool inSection = false;
    for (auto &[n, l] : lines) {
        if (!l.empty() && l.front() == '[') {
            inSection = true; // add-in sections at the end of the file hold no components
            continue;
        }
        if (inSection)
            continue;
        std::size_t eq = l.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = upper1252(trimBoth(std::string_view(l).substr(0, eq)));
        auto it = keys.find(key);
        if (it == keys.end())
            continue;
        ++listed;
        std::string value = trimBoth(std::string_view(l).substr(eq + 1));
        std::string name;
        if (std::size_t semi = value.find(';'); semi != std::string::npos) {
            name = trimBoth(std::string_view(value).substr(0, semi));
            value = trimBoth(std::string_view(value).substr(semi + 1));
        }
        value = unquote(value);
        // A component that cannot be found is reported and the rest is loaded, as the IDE does.
        auto resolved = m_resolver.resolve(baseDir, value);
        std::string why = resolved ? unusableFileReason(*resolved) : "no such file";
        if (!why.empty()) {
            m_warnings.push_back(pathText(path) + ":" + std::to_string(n) + ": " + skippedText("component", value, why));
            missing += why == "no such file";
            continue;
        }
        if (fileIdOf(*resolved) == self)
            throw LoadError(path, n, "the project lists itself as a component");
        std::string ext = extensionOf(*resolved);
        if (ext == ".vbp" || ext == ".vbg")
            throw LoadError(path, n, "the component " + cp1252ToUtf8(value) +
                                         " is a project or group file, not a module, class or form");
        FileId id;
        auto component = loadComponent(*resolved, it->second, name, it->second == ComponentType::Designer, &id);
        if (component)
            admit(*project, members, std::move(component), id, {path, n});
    }
    // Some missing files are normal; none found at all means a project file away from its folder.
    if (listed > 0 && missing == listed)
        throw LoadError(path, 0, "none of the component files the project lists (" + std::to_string(listed) +
                                     ") exists; is the project file in its own folder?");
    if (listed == 0)
        m_warnings.push_back(pathText(path) + ": the project lists no components; there is nothing to process");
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
            m_warnings.push_back(pathText(path) + ":" + std::to_string(n) + ": " + skippedText("project", value, why));
            continue;
        }
        std::optional<FileId> id = fileIdOf(*resolved);
        if (id == self)
            throw LoadError(path, n, "the group lists itself as a project");
        if (extensionOf(*resolved) != ".vbp")
            throw LoadError(path, n, "the group lists " + cp1252ToUtf8(value) + ", which is not a project file (.vbp)");
        if (id && m_projectFiles.count(*id))
            throw LoadError(path, n, "the group lists the project " + cp1252ToUtf8(value) +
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
    auto project = std::make_unique<FileProject>(name, nextKey("files:" + pathText(fs::absolute(files.front()))), fs::path());
    Members members;
    for (const fs::path &f : files) {
        ComponentType type;
        componentTypeOfExtension(extensionOf(f), type);
        FileId id;
        auto component = loadComponent(f, type, {}, false, &id);
        admit(*project, members, std::move(component), id, {f, 0});
    }
    m_vbe.VBProjects().add(std::move(project));
}

void ProjectLoader::openFolder(const fs::path &path)
{
    std::vector<fs::path> vbg, vbp, modules;
    std::error_code ec;
    for (fs::directory_iterator d(path, ec), end; !ec && d != end; d.increment(ec)) {
        if (!d->is_regular_file(ec))
            continue;
        std::string ext = extensionOf(d->path());
        if (ext == ".vbg")
            vbg.push_back(d->path());
        else if (ext == ".vbp")
            vbp.push_back(d->path());
        else if (isModuleFile(d->path()))
            modules.push_back(d->path());
    }
    if (ec)
        throw LoadError(path, 0, "cannot read the folder: " + ec.message());
    auto listOf = [](std::vector<fs::path> v) {
        std::sort(v.begin(), v.end());
        std::string s;
        for (auto &p : v)
            s += "\n  " + pathText(p);
        return s;
    };
    if (vbg.size() > 1)
        throw LoadError(path, 0, "the folder holds several project groups; name one of them:" + listOf(vbg));
    if (vbg.size() == 1)
        return openVbg(vbg.front());
    if (vbp.size() > 1)
        throw LoadError(path, 0, "the folder holds several projects; name one of them:" + listOf(vbp));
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

std::unique_ptr<FileVBE> openProjects(const std::vector<fs::path> &paths, std::vector<std::string> &warnings)
{
    auto vbe = std::make_unique<FileVBE>();
    ProjectLoader loader(*vbe, warnings);
    if (paths.empty())
        throw LoadError(fs::path("."), 0, "no project, group, folder or module file given");
    std::vector<fs::path> modules;
    auto flushModules = [&] {
        if (!modules.empty())
            loader.openModules(modules);
        modules.clear();
    };
    for (const fs::path &p : paths) {
        std::error_code ec;
        if (!fs::exists(p, ec)) {
            if (fs::is_symlink(fs::symlink_status(p, ec)))
                throw LoadError(p, 0, "the symbolic link leads nowhere (it loops or its target is missing)");
            throw LoadError(p, 0, "no such file or folder");
        }
        if (fs::is_directory(p, ec)) {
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
            throw LoadError(p, 0, "not a VB6 file: expected .vbg, .vbp, .bas, .cls, .frm, .ctl, .pag, .dob or .dsr");
        }
    }
    flushModules();
    return vbe;
}

std::unique_ptr<FileVBE> projectFromTexts(const std::vector<std::pair<std::string, std::string>> &files)
{
    auto vbe = std::make_unique<FileVBE>();
    auto project = std::make_unique<FileProject>("Projeto", "memory:1", fs::path());
    for (const auto &[fileName, bytes] : files) {
        ComponentType type = ComponentType::Module;
        componentTypeOfExtension(extensionOf(fileName), type);
        auto text = SourceText::parse(fileName, bytes, type);
        std::string name = text->vbName().empty() ? pathText(fs::path(fileName).stem()) : text->vbName();
        project->VBComponents().add(std::make_unique<FileComponent>(name, type, fs::path(), std::move(text)));
    }
    vbe->VBProjects().add(std::move(project));
    return vbe;
}

} // namespace tolvane
