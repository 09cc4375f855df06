/// \file The IDE extensibility object model the tools are written against (VBE, VBProjects,
/// VBProject, VBComponents, VBComponent, CodeModule). Tools use these interfaces only.
///
/// Contracts shared by every implementation:
/// - Line indexes are 1-based. A line index out of range raises VBError 9; a text holding a
///   line break (a LF, or a CR at its end) passed to ReplaceLine or InsertLines raises VBError 5.
///   A lone CR inside a line read from a file is part of that line's text.
/// - Texts are the bytes of the source (Windows-1252), without line ends.
/// - Names (components, procedures, keys) match ignoring letter case, as VB does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

/// Kind of a procedure, as vbext_ProcKind: property procedures of one property share a name.
enum class ProcKind : int { Proc = 0, Let = 1, Set = 2, Get = 3 };

class CommandBars;
class Events;

/// The window in which the host shows a code module (CodeModule.CodePane). Positions are
/// 1-based lines and columns of the code part.
class CodePane {
public:
    virtual ~CodePane() = default;
    /// Brings the pane forward and gives it the focus.
    virtual void Show() = 0;
    /// Selects from (startLine, startColumn) to (endLine, endColumn); equal ends put the cursor
    /// there.
    virtual void SetSelection(long startLine, long startColumn, long endLine, long endColumn) = 0;
};

class CodeModule {
public:
    virtual ~CodeModule() = default;

    /// Number of lines of the code part (the header and hidden attribute lines not counted);
    /// 0 when empty.
    virtual long CountOfLines() const = 0;

    /// count lines from startLine, joined by CRLF (count 1: the text of one line).
    virtual std::string Lines(long startLine, long count) const = 0;

    /// The text of one line, as Lines(line, 1) gives it. A host that keeps the lines in memory
    /// returns a view of its own copy (valid until the next edit) and leaves buffer alone; any
    /// other fills buffer and returns a view of it. For tools that read every line once.
    virtual std::string_view lineText(long line, std::string &buffer) const
    {
        buffer = Lines(line, 1);
        return buffer;
    }

    /// Line `line` becomes `text`; no other line moves.
    virtual void ReplaceLine(long line, std::string_view text) = 0;

    /// `text` becomes line `line` (1..CountOfLines()+1); that line and later ones move down.
    virtual void InsertLines(long line, std::string_view text) = 0;

    /// Removes `count` lines from `startLine` on; the lines after them move up. VBError 9 when
    /// they are not all in range.
    virtual void DeleteLines(long startLine, long count) = 0;

    /// Name of the procedure that holds `line`, or the empty text in the declarations section.
    /// Comment and blank lines above a procedure belong to it; lines after the last procedure
    /// belong to the last one. Sets `kind` (ProcKind::Proc in the declarations section).
    virtual std::string ProcOfLine(long line, ProcKind &kind) const = 0;

    /// ProcOfLine for tools that ask it of every line, as lineText is to Lines: a host that
    /// keeps its procedure table returns a view of the name it holds (valid until the next
    /// edit) and leaves buffer alone.
    virtual std::string_view procOfLine(long line, ProcKind &kind, std::string &buffer) const
    {
        buffer = ProcOfLine(line, kind);
        return buffer;
    }

    /// Index of the header line (its first line) of the procedure `procName` of that kind;
    /// VBError 35 when there is none.
    virtual long ProcBodyLine(std::string_view procName, ProcKind kind) const = 0;

    /// True when `target` occurs on startLine or later (the other positions are accepted for
    /// the IDE's signature and ignored, as callers pass 0). With wholeWord, the characters
    /// around the match must not be word characters (letters, digits, "_"); without matchCase,
    /// letter case is ignored (Windows-1252). Pattern search is not supported (VBError 5).
    virtual bool Find(std::string_view target, long &startLine, long &startColumn, long &endLine,
                      long &endColumn, bool wholeWord, bool matchCase,
                      bool patternSearch) const = 0;

    /// The pane that shows this module.
    virtual class CodePane &CodePane() = 0;
};

class VBComponent {
public:
    virtual ~VBComponent() = default;
    virtual std::string Name() const = 0;
    virtual class CodeModule &CodeModule() = 0;
};

class VBComponents {
public:
    virtual ~VBComponents() = default;
    virtual long Count() const = 0;
    /// 1 to Count(); VBError 9 otherwise.
    virtual VBComponent &Item(long index) = 0;
    /// By name, ignoring letter case; VBError 9 when there is none.
    virtual VBComponent &Item(std::string_view name) = 0;

    /// Where a word stands in one component's code lines.
    struct WordPlace {
        long component = 0; ///< position, 1 to Count()
        long firstLine = 0; ///< first and last code line holding the word
        long lastLine = 0;
    };
    /// For searches of many names over every component at once: for each of `words` (upper-cased,
    /// word characters only), the components whose code lines hold it as a whole word in any
    /// letter case, in component order, with the first and last such line. A component holds a
    /// word from line s on exactly when CodeModule.Find(word, s, ..., wholeWord true, matchCase
    /// false) is true. Returns false, and leaves `places` alone, when the host keeps no such
    /// index (the IDE's objects are searched with Find).
    virtual bool wordPlaces(const std::vector<std::string> &words,
                            std::vector<std::vector<WordPlace>> &places)
    {
        (void)words;
        (void)places;
        return false;
    }

    /// Enumeration (For Each), in the order of Item(1) to Item(Count()).
    class Iterator {
    public:
        Iterator(VBComponents &owner, long index) : m_owner(&owner), m_index(index) {}
        VBComponent &operator*() const { return m_owner->Item(m_index); }
        Iterator &operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const Iterator &other) const { return m_index == other.m_index; }

    private:
        VBComponents *m_owner;
        long m_index;
    };
    Iterator begin() { return Iterator(*this, 1); }
    Iterator end() { return Iterator(*this, Count() + 1); }
};

class VBProject {
public:
    virtual ~VBProject() = default;
    virtual std::string Name() const = 0;
    /// VBProject.Protection of the VBA editor: 0 none, 1 locked (its code cannot be read until
    /// the user unlocks it with the password). VB6's projects are never locked.
    virtual int Protection() const { return 0; }
    /// A text for which VBProjects::Item returns this project.
    virtual std::string KeyText() const = 0;
    virtual class VBComponents &VBComponents() = 0;
};

class VBProjects {
public:
    virtual ~VBProjects() = default;
    virtual long Count() const = 0;
    /// 1 to Count(); VBError 9 otherwise.
    virtual VBProject &Item(long index) = 0;
    /// By key text; VBError 9 when there is none.
    virtual VBProject &Item(std::string_view key) = 0;
};

/// Which IDE the host is. Their object models are nearly member for member the same; they
/// differ in where the add-in's menu goes and which project the tools run on.
enum class HostIde {
    VB6,
    /// The Office VBA editor (Excel, Access, Word...).
    VbaEditor,
};

class VBE {
public:
    virtual ~VBE() = default;
    virtual class VBProjects &VBProjects() = 0;
    virtual HostIde Ide() { return HostIde::VB6; }
    /// VBE.ActiveVBProject: the project in front of the user; nullptr where the host has none.
    virtual VBProject *ActiveVBProject() { return nullptr; }
    /// The host's command bars and event sources, used only by the add-in connection; null
    /// where the host has none (the command line).
    virtual class CommandBars *CommandBars() { return nullptr; }
    virtual class Events *Events() { return nullptr; }
    /// The handle of the IDE's main window (VBE.MainWindow.hWnd), which owns the add-in's
    /// windows; 0 where the host has none or does not tell it.
    virtual std::intptr_t MainWindowHandle() { return 0; }
    /// True where the host's modules may be read and edited on several threads at once, each
    /// module by one thread at a time (files read by the command line). An IDE's objects live
    /// on its one thread, and a run there yields to the user between lines.
    virtual bool editsModulesInParallel() const { return false; }
    /// Calls work(k) for each k in [0, count), on several threads where
    /// editsModulesInParallel(), else in order. work must not throw.
    virtual void editModulesInParallel(std::size_t count,
                                       const std::function<void(std::size_t)> &work)
    {
        for (std::size_t k = 0; k < count; ++k)
            work(k);
    }
};

} // namespace tolvane
