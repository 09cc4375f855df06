/// \file The lines of one component file: its header, its code lines with their hidden
/// attribute lines, the edit journal, and the indexes the object model keeps over the code
/// (procedure table, word index).
#pragma once

#include "filehost/fileproject.h"
#include "filehost/linereader.h"
#include "filehost/wordindex.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tolvane {

/// One procedure of a code module (1-based line indexes).
struct ProcInfo {
    std::string name;
    ProcKind kind = ProcKind::Proc;
    long start = 0;  ///< first line that belongs to it (comments above the header included)
    long header = 0; ///< first line of its header
    long end = 0;    ///< its End line, or the module's last line when it has none
};

class SourceText {
public:
    /// Parses the bytes of a component file; `displayName` names the file in errors. The header
    /// is recognised by the component type. UTF-8 text (a file that starts with the byte order
    /// mark, or any file when `encoding` is Utf8) is held as Windows-1252: a character the code
    /// page lacks is refused with its line and column. Throws LoadError.
    static std::unique_ptr<SourceText> parse(const std::string &displayName, std::string bytes,
                                             ComponentType type,
                                             TextEncoding encoding = TextEncoding::Ansi);

    long count() const { return static_cast<long>(m_lines.size()); }
    /// Line i (1-based, in range) without its line end; valid until the next edit.
    std::string_view line(long i) const;
    void replace(long i, std::string_view text);
    /// True when line i (1-based, in range) ends in a bare line feed; a text put there must
    /// not end in a carriage return, which would join its line end.
    bool endsInBareLf(long i) const;
    /// True when an inserted line would end in a bare line feed.
    bool insertsEndInBareLf() const { return m_defaultEol == Eol::LF; }
    void insert(long i, std::string_view text);
    /// Removes line i (1-based, in range). The hidden Attribute lines that followed it as read
    /// go with it.
    void remove(long i);

    /// Number of edits made since the file was read or last saved.
    std::uint64_t edits() const { return m_edits; }
    /// The code as read, in Windows-1252 (without a byte order mark).
    const std::string &original() const { return m_buf; }
    /// The encoding the file came in.
    FileEncoding encoding() const { return m_encoding; }
    /// The file's bytes as read, in its own encoding.
    const std::string &fileOriginal() const
    {
        return m_encoding == FileEncoding::Ansi ? m_buf : m_fileBuf;
    }
    /// The bytes the file would have now, in its own encoding (render() converted back, the
    /// byte order mark in front when it had one).
    std::string fileBytes() const;
    /// Size of the header (VERSION line, designer block, leading Attribute lines) in original().
    std::size_t headerSize() const { return m_codeStart; }
    /// The bytes the file would have now.
    std::string render() const;
    /// True when render() differs from original(); remembered until the next edit.
    bool differsFromOriginal() const;
    /// After a save: the rendered bytes become the original ones; the journal starts again.
    void markSaved();

    /// Value of `Attribute VB_Name` in the header, or empty.
    const std::string &vbName() const { return m_vbName; }

    /// The procedure table (built when first needed, kept valid across edits).
    const std::vector<ProcInfo> &procedures() const;
    /// Last line of the declarations section (0 when it is empty).
    long declarationsEnd() const;
    /// Index in procedures() of the procedure holding line i, or -1 in the declarations section.
    long procIndexOfLine(long i) const;

    /// Builds the procedure table and, with words, the word index now, as the searches would
    /// when first needed. Texts are independent: several may build theirs at once on different
    /// threads.
    void buildIndexes(bool words) const;

    /// True when a whole word equal to `word` (word characters only; any letter case) occurs on
    /// line startLine or later. Uses the word index.
    bool hasWordFrom(std::string_view word, long startLine) const;

    /// Unified diff of the file (3 lines of context), code converted to UTF-8; empty when the
    /// bytes are unchanged.
    std::string unifiedDiff(const std::string &displayPath) const;

    /// Where the code lines stand in the file as it was read: element i - 1 is the 1-based line
    /// of original() that holds code line i as the module stands now (the header and the hidden
    /// Attribute lines counted, as an editor shows the file), or 0 for a line inserted since.
    std::vector<long> lineNumbersAsRead() const;

private:
    using Eol = LineEnd;
    static constexpr std::uint32_t kInserted = 0x3FFFFFFFu; // fits Line::orig
    static constexpr std::uint32_t kAddedBit = 0x80000000u;

    struct Line {
        std::uint32_t off = 0; ///< offset in m_buf, or in m_added when len has kAddedBit
        std::uint32_t len = 0;
        // Twelve bytes a line: the table is the largest thing kept per line of a project. The
        // index of the line as read (or kInserted) and its line end share one word, set whole:
        // bit fields would read a fresh table page before writing it, and on several threads
        // that read costs a copy of the page and a flush of every core's address cache.
        std::uint32_t tag = kInserted << 2 | static_cast<std::uint32_t>(Eol::CRLF);

        std::uint32_t orig() const { return tag >> 2; }
        Eol eol() const { return static_cast<Eol>(tag & 3u); }
        void setEol(Eol e) { tag = (tag & ~3u) | static_cast<std::uint32_t>(e); }
        static std::uint32_t tagOf(std::uint32_t orig, Eol e)
        {
            return orig << 2 | static_cast<std::uint32_t>(e);
        }
    };
    struct Hidden {
        std::uint32_t off = 0; ///< the hidden Attribute lines, with their line ends, in m_buf
        std::uint32_t len = 0;
    };

    SourceText() = default;
    /// Calls piece(text) with the bytes the file would have now, in order, a piece at a time
    /// (the header, each line, its line end, its hidden Attribute lines); stops and returns
    /// false as soon as piece returns false.
    template <class Piece>
    bool forEachPiece(Piece piece) const
    {
        if (!piece(std::string_view(m_buf).substr(0, m_codeStart)))
            return false;
        char last = m_codeStart > 0 ? m_buf[m_codeStart - 1] : '\0';
        auto put = [&](std::string_view text) {
            if (text.empty())
                return true;
            last = text.back();
            return piece(text);
        };
        const bool anyHidden = !m_hidden.empty(); // most modules have none
        for (std::size_t k = 0; k < m_lines.size(); ++k) {
            const Line &l = m_lines[k];
            if (!put(line(static_cast<long>(k) + 1)) || !put(eolText(l.eol())))
                return false;
            if (anyHidden && l.orig() != kInserted) {
                auto h = m_hidden.find(l.orig());
                if (h != m_hidden.end()) {
                    if (!put(std::string_view(m_buf).substr(h->second.off, h->second.len)))
                        return false;
                    if (k + 1 < m_lines.size() && last != '\n' && !put(eolText(m_defaultEol)))
                        return false;
                }
            }
        }
        return true;
    }
    static constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
    /// The Windows-1252 text of UTF-8 bytes (after the mark, with bom); throws LoadError naming
    /// the line and column of a character the code page lacks or of bytes that are no UTF-8.
    static std::string decodeUtf8(const std::string &displayName, std::string_view fileBytes,
                                  bool bom);
    void load(const std::string &displayName, ComponentType type);
    std::string_view eolText(Eol e) const;
    void checkRoomForEdit(std::size_t size) const;
    void invalidateProcs() const;
    void buildProcs() const;
    void buildWords() const;

    std::string m_buf;     ///< the bytes as read (Windows-1252)
    std::string m_fileBuf; ///< the file's bytes as read when they were UTF-8
    FileEncoding m_encoding = FileEncoding::Ansi;
    std::string m_added;         ///< texts given to ReplaceLine/InsertLines
    std::size_t m_codeStart = 0; ///< end of the header in m_buf
    std::vector<Line> m_lines;
    std::unordered_map<std::uint32_t, Hidden> m_hidden; ///< by original line index
    Eol m_defaultEol = Eol::CRLF;
    std::string m_vbName;
    ComponentType m_type = ComponentType::Module;
    std::uint64_t m_edits = 0;
    mutable std::uint64_t m_comparedAtEdits = 0; ///< m_edits when m_differs was worked out
    mutable bool m_differs = false;

    // Indexes, built lazily.
    mutable bool m_procsValid = false;
    mutable std::vector<ProcInfo> m_procs;
    mutable std::size_t m_procHint = 0; ///< index of the procedure procIndexOfLine found last
    mutable long m_declEnd = 0;
    mutable bool m_wordsValid = false;
    mutable WordIndex m_words;
};

} // namespace tolvane
