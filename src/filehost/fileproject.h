/// \file The object model over VB6 project files on disk (.vbg, .vbp, .bas, .cls, .frm, .ctl,
/// .pag, .dob, .dsr): opening, the code modules as the IDE shows them, and saving.
///
/// What is preserved: a file opened and saved without edits gives back identical bytes. The
/// header (VERSION line, Object lines, designer block, leading Attribute lines) is never part
/// of the code module; Attribute lines inside the code part are hidden and stay attached to the
/// visible line before them. Each line keeps its own line end; inserted lines take the line end
/// of the file's first line (CRLF when the file has none).
#pragma once

#include "vbide/vbide.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tolvane {

/// Bad input: names the file, and the 1-based line where there is one (0 otherwise).
class LoadError : public std::runtime_error {
public:
    LoadError(std::filesystem::path file, long line, const std::string &what);
    const std::filesystem::path &file() const { return m_file; }
    long line() const { return m_line; }

private:
    std::filesystem::path m_file;
    long m_line;
};

/// A save that could not be done; every original keeps its old bytes unless the message
/// names the files it could not write back.
class SaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A save stopped by an interrupt (Ctrl-C, a request to terminate, the terminal closing): it
/// was undone like a failed one.
class SaveInterrupted : public SaveError {
public:
    SaveInterrupted(int signal, const std::string &what) : SaveError(what), m_signal(signal) {}
    /// The signal number (SIGINT, SIGTERM, SIGHUP).
    int signal() const { return m_signal; }

private:
    int m_signal;
};

enum class ComponentType { Module, Class, Form, UserControl, PropertyPage, UserDocument, Designer };

/// How a component file without a byte order mark is read. VB6 and the VBA editor export
/// in the ANSI code page; some version-control exporters write UTF-8, most with the UTF-8
/// byte order mark, which is always honoured. The code is held in Windows-1252 either way.
enum class TextEncoding { Ansi, Utf8 };

/// The encoding a component file came in, and is written back in.
enum class FileEncoding { Ansi, Utf8, Utf8WithBom };

/// Longest line accepted in a source file (bytes). The VB6 editor keeps 1023 characters.
inline constexpr std::size_t kMaxLineLength = 65536;
/// Most lines of code the VB6 editor holds in one module.
inline constexpr long kMaxModuleLines = 65534;

class SourceText;     // the lines of one file; defined in sourcetext.h
class SaveFileSystem; // the calls a save makes; defined in savefs.h

/// The pane of a module read from files: it has no window of its own and keeps what it was
/// asked; a host that shows the code (the desktop window) follows it through watch().
class FileCodePane final : public CodePane {
public:
    struct Selection {
        long startLine = 1, startColumn = 1, endLine = 1, endColumn = 1;
        bool operator==(const Selection &) const = default;
    };
    void Show() override
    {
        m_shown = true;
        changed();
    }
    void SetSelection(long startLine, long startColumn, long endLine, long endColumn) override
    {
        m_selection = {startLine, startColumn, endLine, endColumn};
        changed();
    }
    /// Whether Show was called, and the selection last set.
    bool shown() const { return m_shown; }
    const Selection &selection() const { return m_selection; }
    /// `onChange` is called after every Show and SetSelection.
    void watch(std::function<void(const FileCodePane &)> onChange)
    {
        m_onChange = std::move(onChange);
    }

private:
    void changed()
    {
        if (m_onChange)
            m_onChange(*this);
    }
    bool m_shown = false;
    Selection m_selection;
    std::function<void(const FileCodePane &)> m_onChange;
};

class FileCodeModule final : public CodeModule {
public:
    explicit FileCodeModule(std::unique_ptr<SourceText> text);
    ~FileCodeModule() override;

    long CountOfLines() const override;
    std::string Lines(long startLine, long count) const override;
    std::string_view lineText(long line, std::string &buffer) const override;
    void ReplaceLine(long line, std::string_view text) override;
    void InsertLines(long line, std::string_view text) override;
    void DeleteLines(long startLine, long count) override;
    std::string ProcOfLine(long line, ProcKind &kind) const override;
    std::string_view procOfLine(long line, ProcKind &kind, std::string &buffer) const override;
    long ProcBodyLine(std::string_view procName, ProcKind kind) const override;
    bool Find(std::string_view target, long &startLine, long &startColumn, long &endLine,
              long &endColumn, bool wholeWord, bool matchCase, bool patternSearch) const override;

    FileCodePane &CodePane() override { return m_pane; }

    /// Fast read access to line i (1-based, unchecked beyond an assertion).
    std::string_view lineView(long line) const;
    SourceText &text() { return *m_text; }
    const SourceText &text() const { return *m_text; }

private:
    std::unique_ptr<SourceText> m_text;
    FileCodePane m_pane;
};

class FileComponent final : public VBComponent {
public:
    FileComponent(std::string name, ComponentType type, std::filesystem::path path,
                  std::unique_ptr<SourceText> text);
    std::string Name() const override { return m_name; }
    FileCodeModule &CodeModule() override { return m_module; }
    const FileCodeModule &CodeModule() const { return m_module; }

    ComponentType type() const { return m_type; }
    /// The file on disk; empty for a component built in memory.
    const std::filesystem::path &path() const { return m_path; }
    /// True when the current bytes differ from those read.
    bool modified() const;
    /// The file's bytes as they were read, and as they would be saved now (in the file's own
    /// encoding).
    const std::string &originalBytes() const;
    std::string currentBytes() const;
    /// The encoding the file came in.
    FileEncoding encoding() const;
    /// A unified diff (3 lines of context) of the component's file, with a/ and b/ prefixes
    /// on displayPath; empty when nothing changed. Code text is converted to UTF-8.
    std::string unifiedDiff(const std::string &displayPath) const;

    /// The file on disk as it was read (with originalBytes()), to refuse saving over a file
    /// changed since.
    struct DiskState {
        long long size = 0;
        long long mtimeSec = 0;
        long long mtimeNsec = 0;
    };
    void setDiskState(const DiskState &state) { m_disk = state; }
    const DiskState &diskState() const { return m_disk; }
    /// After a save: the current bytes are what is on disk now. `saved`, when given, is those
    /// bytes read as a file (the save checks that they open again) and becomes the text.
    void markSaved(const DiskState &state, std::unique_ptr<SourceText> saved = nullptr);

private:
    DiskState m_disk;
    std::string m_name;
    ComponentType m_type;
    std::filesystem::path m_path;
    FileCodeModule m_module;
};

class FileComponents final : public VBComponents {
public:
    long Count() const override { return static_cast<long>(m_items.size()); }
    FileComponent &Item(long index) override;
    FileComponent &Item(std::string_view name) override;
    /// One pass over the code of every component, several at a time.
    bool wordPlaces(const std::vector<std::string> &words,
                    std::vector<std::vector<WordPlace>> &places) override;
    void add(std::unique_ptr<FileComponent> component);

private:
    std::vector<std::unique_ptr<FileComponent>> m_items;
    /// Upper-cased name -> index of the first component of that name: the tools look each
    /// component up by name, which must not cost a pass over thousands of components.
    std::unordered_map<std::string, std::size_t> m_byName;
};

class FileProject final : public VBProject {
public:
    FileProject(std::string name, std::string key, std::filesystem::path path);
    std::string Name() const override { return m_name; }
    std::string KeyText() const override { return m_key; }
    FileComponents &VBComponents() override { return m_components; }
    /// The .vbp file, or empty for a project made of loose module files.
    const std::filesystem::path &path() const { return m_path; }

private:
    std::string m_name;
    std::string m_key;
    std::filesystem::path m_path;
    FileComponents m_components;
};

class FileProjects final : public VBProjects {
public:
    long Count() const override { return static_cast<long>(m_items.size()); }
    FileProject &Item(long index) override;
    FileProject &Item(std::string_view key) override;
    void add(std::unique_ptr<FileProject> project);

private:
    std::vector<std::unique_ptr<FileProject>> m_items;
};

class FileVBE : public VBE {
public:
    FileProjects &VBProjects() override { return m_projects; }

    /// Lets the tools edit modules on several threads at once (off by default: a window that
    /// shows a run's progress line by line needs it in order).
    void allowParallelEdits(bool allow) { m_parallelEdits = allow; }
    bool editsModulesInParallel() const override { return m_parallelEdits; }
    void editModulesInParallel(std::size_t count,
                               const std::function<void(std::size_t)> &work) override;

    /// Every component whose bytes would change on save, in project and collection order.
    std::vector<FileComponent *> changedComponents();

    /// Writes every changed component's file atomically: each to a temporary file in its own
    /// folder, all synced, then renamed over the originals (permissions kept). Refuses, before
    /// writing anything, when a file is read-only, can no longer be read, or changed on disk
    /// since it was read (size, time, content). A save that fails on the way leaves every
    /// original with its old bytes and no temporary file; the components stay modified.
    /// Returns the number of files written. Throws SaveError (SaveInterrupted when an
    /// interrupt stopped it). Notes for the user (a folder that could not be locked, a backup
    /// that could not be removed after success) are added to notes when given.
    /// See the file comment of save.cpp for the whole contract.
    std::size_t save(std::vector<std::string> *notes = nullptr);
    /// The same through the given operating-system calls (tests inject failures there).
    std::size_t save(SaveFileSystem &fileSystem, std::vector<std::string> *notes = nullptr);

    /// Removes the temporary and backup files that an interrupted save of Tolvane left beside
    /// the component files (only those whose process is no longer running, and only in folders
    /// where no save is running now). Returns one line for the user per file removed or left.
    std::vector<std::string> removeLeftovers();
    std::vector<std::string> removeLeftovers(SaveFileSystem &fileSystem);

private:
    FileProjects m_projects;
    bool m_parallelEdits = false;
};

/// Builds the components' procedure tables and, with words, their word indexes, several
/// components at a time: for the tools that go through every module, which would have them
/// built one by one as they come to each.
void buildIndexes(const std::vector<FileComponent *> &components, bool words);

/// The named components of the project (names as the tools are given them), for buildIndexes;
/// every component when names is null.
std::vector<FileComponent *> componentsNamed(FileProject &project,
                                             const std::vector<std::string> *names);

/// Opens the projects a user names on the command line:
/// - a .vbg group (its projects in file order), a .vbp project,
/// - a folder (its single .vbg, else its single .vbp, else its module files as one project),
/// - one or more module files (one project of those files, in the order given).
/// Names are Windows-1252 like the code: from `Attribute VB_Name`, the .vbp, or the file name.
/// Component paths in .vbp files are resolved ignoring letter case. Missing component files
/// and binary designers are skipped with a warning (UTF-8 text; file paths as the file system
/// gives them). Throws LoadError for bad input. Component files are read as `encoding` says
/// (a file that starts with the UTF-8 byte order mark is UTF-8 either way); .vbp and .vbg
/// files are always ANSI.
std::unique_ptr<FileVBE> openProjects(const std::vector<std::filesystem::path> &paths,
                                      std::vector<std::string> &warnings,
                                      TextEncoding encoding = TextEncoding::Ansi);

/// A project built in memory from (file name, bytes) pairs, parsed as files of that extension
/// would be (".bas", ".cls", ".frm", ...). For tests and previews; it cannot be saved.
std::unique_ptr<FileVBE>
projectFromTexts(const std::vector<std::pair<std::string, std::string>> &files);

} // namespace tolvane
