// Shared pieces of the fuzz targets: turning fuzz bytes into component files, a silent front
// end, and the checks of what the tools promise about the bytes of a file.
#pragma once

#include "filehost/fileproject.h"
#include "filehost/sourcetext.h"
#include "text/codepage.h"
#include "vbide/addin.h"
#include "vbide/runconventions.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::fuzz {

/// A broken promise: print what and where, then abort so that the fuzzer keeps the input.
[[noreturn]] inline void fail(const char *what, const std::string &detail = {})
{
    std::fprintf(stderr, "promise broken: %s\n%s\n", what, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(cond, ...)                                                                      \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::tolvane::fuzz::fail(#cond, ##__VA_ARGS__);                                           \
    } while (0)

/// A front end that shows nothing.
class SilentRun : public RunConventions {
public:
    void setStatus(std::string_view) override {}
    void beginBusy() override {}
    void endBusy() override {}
    void yield() override {}
    void messageBox(std::string_view, std::string_view, MsgIcon) override {}
    void appendLog(std::string_view) override {}
    void showLog() override {}
    std::string timeText() override { return "00:00:00"; }
};

/// The first byte of a fuzz input picks the kind of file the rest is read as.
inline const char *extensionFor(std::uint8_t selector)
{
    static constexpr const char *kExtensions[] = {".bas", ".cls", ".frm", ".ctl",
                                                  ".pag", ".dob", ".bas", ".bas"};
    return kExtensions[selector % 8];
}

/// Splits fuzz bytes into component files: the first byte picks the kind of the first file;
/// the bytes "\x00\x01" followed by a byte start the next file (at most four). Files of kind
/// ".bas" whose text does not start with "Attribute" get an Attribute VB_Name line, so most
/// inputs reach the code.
inline std::vector<std::pair<std::string, std::string>> filesFromFuzz(const std::uint8_t *data,
                                                                      std::size_t size)
{
    std::vector<std::pair<std::string, std::string>> files;
    std::string_view rest(reinterpret_cast<const char *>(data), size);
    while (!rest.empty() && files.size() < 4) {
        std::uint8_t selector = static_cast<std::uint8_t>(rest[0]);
        rest.remove_prefix(1);
        std::size_t cut = rest.find(std::string_view("\x00\x01", 2));
        std::string bytes(rest.substr(0, cut));
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 2);
        std::string ext = extensionFor(selector);
        std::string name = "F" + std::to_string(files.size() + 1);
        if (ext == ".bas" && (selector & 0x80) == 0 && bytes.rfind("Attribute", 0) != 0)
            bytes = "Attribute VB_Name = \"" + name + "\"\r\n" + bytes;
        files.emplace_back(name + ext, std::move(bytes));
    }
    return files;
}

/// Opens fuzz bytes as an in-memory project; null when the loader rejects them (bad input is
/// allowed to be rejected, with a LoadError, and nothing else).
inline std::unique_ptr<FileVBE> projectFromFuzz(const std::uint8_t *data, std::size_t size)
{
    try {
        return projectFromTexts(filesFromFuzz(data, size));
    } catch (const LoadError &) {
        return nullptr;
    }
}

inline FileProject &theProject(FileVBE &vbe)
{
    return vbe.VBProjects().Item(1);
}

inline std::vector<std::string> componentNames(FileVBE &vbe)
{
    std::vector<std::string> names;
    auto &components = theProject(vbe).VBComponents();
    for (long c = 1; c <= components.Count(); ++c)
        names.push_back(components.Item(c).Name());
    return names;
}

inline AddIn addInFor(FileVBE &vbe)
{
    AddIn addIn;
    addIn.CurrentProjectKey = theProject(vbe).KeyText();
    return addIn;
}

/// The code lines of a module as the object model gives them.
inline std::vector<std::string> codeLines(const FileCodeModule &module)
{
    std::vector<std::string> lines;
    for (long i = 1; i <= module.CountOfLines(); ++i)
        lines.emplace_back(module.lineView(i));
    return lines;
}

struct Snapshot {
    std::string bytes;             // the file as it would be saved (bytesAsCode)
    std::vector<std::string> code; // its code lines
};

/// The file as it would be saved, in the code page of its code lines: a UTF-8 file (the byte
/// order mark left out) holds the same lines as the Windows-1252 text the model keeps.
inline std::string bytesAsCode(const FileComponent &component)
{
    std::string bytes = component.currentBytes();
    if (component.encoding() == FileEncoding::Ansi)
        return bytes;
    std::string_view text(bytes);
    if (component.encoding() == FileEncoding::Utf8WithBom && text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::string code;
    FUZZ_CHECK(utf8ToCp1252Exact(text, code).ok, "a UTF-8 file saved a character it cannot hold");
    return code;
}

inline std::vector<Snapshot> snapshot(FileVBE &vbe)
{
    std::vector<Snapshot> all;
    auto &components = theProject(vbe).VBComponents();
    for (long c = 1; c <= components.Count(); ++c) {
        FileComponent &component = components.Item(c);
        all.push_back({bytesAsCode(component), codeLines(component.CodeModule())});
    }
    return all;
}

/// Physical lines of a file: each with its line end ("\n" or "\r\n", or none for the last).
inline std::vector<std::string_view> physicalLines(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        std::size_t nl = bytes.find('\n');
        std::size_t len = nl == std::string_view::npos ? bytes.size() : nl + 1;
        lines.push_back(bytes.substr(0, len));
        bytes.remove_prefix(len);
    }
    return lines;
}

inline std::string_view withoutEol(std::string_view line)
{
    if (line.empty() || line.back() != '\n')
        return line; // the last line, without a line end: a CR there is part of its text
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

inline std::string_view eolOf(std::string_view line)
{
    return line.substr(withoutEol(line).size());
}

/// For a tool that replaces lines but never inserts or removes any: the new file is the old
/// one with exactly the changed code lines replaced, each keeping its own line end; header,
/// hidden attribute lines and every other byte stay as they were.
inline void checkOnlyChangedLinesDiffer(const Snapshot &before, const Snapshot &after,
                                        const char *tool)
{
    FUZZ_CHECK(before.code.size() == after.code.size(), tool);
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < before.code.size(); ++i)
        if (before.code[i] != after.code[i])
            changed.push_back(i);
    auto oldLines = physicalLines(before.bytes);
    auto newLines = physicalLines(after.bytes);
    FUZZ_CHECK(oldLines.size() == newLines.size(), tool);
    std::size_t next = 0;
    for (std::size_t k = 0; k < oldLines.size(); ++k) {
        if (oldLines[k] == newLines[k])
            continue;
        FUZZ_CHECK(next < changed.size(),
                   std::string(tool) +
                       ": a line changed that no edit made: " + std::string(oldLines[k]));
        std::size_t i = changed[next++];
        FUZZ_CHECK(withoutEol(oldLines[k]) == before.code[i] &&
                       withoutEol(newLines[k]) == after.code[i],
                   std::string(tool) + ": line " + std::to_string(i + 1) + "\n  file before: " +
                       std::string(oldLines[k]) + "\n  file after:  " + std::string(newLines[k]) +
                       "\n  code before: " + before.code[i] + "\n  code after:  " + after.code[i]);
        FUZZ_CHECK(eolOf(oldLines[k]) == eolOf(newLines[k]),
                   std::string(tool) + ": line end changed");
    }
    // A changed code line whose text became equal to its old one on disk cannot happen; every
    // edit must be matched by one differing line.
    FUZZ_CHECK(next == changed.size(), tool);
}

/// For the stack repair: the new file is the old one where each repaired pop line P became
/// three lines: a banner, the new pop, then "'" + P with P's own line end. Header, hidden
/// attribute lines and every other byte stay as they were.
inline void checkRepairsOnly(const FileComponent &component, const std::string &oldBytes,
                             const std::string &newBytes, std::size_t repairs)
{
    const std::size_t header = component.CodeModule().text().headerSize();
    FUZZ_CHECK(newBytes.compare(0, header, oldBytes, 0, header) == 0, "stack: header changed");
    auto oldLines = physicalLines(std::string_view(oldBytes).substr(header));
    auto newLines = physicalLines(std::string_view(newBytes).substr(header));
    std::size_t i = 0, j = 0, found = 0;
    while (i < oldLines.size() || j < newLines.size()) {
        if (i < oldLines.size() && j < newLines.size() && oldLines[i] == newLines[j]) {
            ++i, ++j;
            continue;
        }
        FUZZ_CHECK(i < oldLines.size() && j + 2 < newLines.size(),
                   "stack: lines differ outside a repair at old line " + std::to_string(i + 1));
        std::string_view commented = newLines[j + 2];
        FUZZ_CHECK(withoutEol(commented) == "'" + std::string(withoutEol(oldLines[i])) &&
                       eolOf(commented) == eolOf(oldLines[i]),
                   "stack: not a repair at old line " + std::to_string(i + 1) + ": " +
                       std::string(oldLines[i]));
        ++found, ++i, j += 3;
    }
    FUZZ_CHECK(found == repairs, "stack: " + std::to_string(found) + " repairs in the file, " +
                                     std::to_string(repairs) + " reported");
}

} // namespace tolvane::fuzz
