/*
 * Registers the add-in by writing its key into the host's add-in list INI file. addInStartup
 * checks the command-line argument and builds the file path under the Windows folder it is given;
 * windowsFolder can resolve one from an override or the environment. writePrivateProfileString
 * reads the existing bytes with readList and finds the section and key ignoring case. It then
 * rewrites the whole file through writeFileAtomically, keeping each untouched line's text and line
 * end. Read and write failures arrive as exceptions, which addInStartup turns into a Failed result
 * and a message box.
 */
#include "connect/registration.h"

#include "connect/settings.h"
#include "text/codepage.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace tolvane {

bool isRegistrationArgument(std::string_view argumentText)
{
    // Compared after upper1252, so lower-case "w", "/w" and "-w" qualify as well.
    std::string arg = upper1252(argumentText);
    return arg == "W" || arg == "/W" || arg == "-W";
}

std::filesystem::path windowsFolder(const std::filesystem::path &override)
{
    // Order of precedence: explicit override, TOLVANE_WINDOWS_DIR, WINEPREFIX, then HOME. A
    // variable that is set but empty is skipped like an unset one.
    if (!override.empty())
        return override;
    if (const char *dir = std::getenv("TOLVANE_WINDOWS_DIR"); dir && *dir)
        return dir;
    if (const char *prefix = std::getenv("WINEPREFIX"); prefix && *prefix)
        return std::filesystem::path(prefix) / "drive_c" / "windows";
    const char *home = std::getenv("HOME");
    // With HOME unset the result is the relative path .wine/drive_c/windows, resolved against the
    // current directory.
    return std::filesystem::path(home ? home : "") / ".wine" / "drive_c" / "windows";
}

namespace {

std::string_view trimBlanks(std::string_view text)
{
    // Empty or all-blank text yields an empty view.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The section name of a "[name]" line, or nothing.
bool sectionName(std::string_view line, std::string_view &name)
{
    line = trimBlanks(line);
    // Text after ']' is ignored, so "[Add-Ins32] ; note" names Add-Ins32. "[abc" has no ']' and is
    // not a header, and "[]" yields an empty name.
    if (line.size() < 2 || line.front() != '[')
        return false;
    const auto close = line.find(']');
    if (close == std::string_view::npos)
        return false;
    name = trimBlanks(line.substr(1, close - 1));
    return true;
}

// The list's bytes into `bytes`; false when there is no list. A list that is there but cannot
// be read throws, naming the file: it is never replaced by one holding our entry alone.
bool readList(const std::filesystem::path &file, std::string &bytes)
{
    // When errno is 0 the message falls back to generic text instead of strerror(0).
    auto failure = [&](int error) {
        return std::runtime_error("cannot read " + file.string() + ": " +
                                  (error ? std::strerror(error) : "it cannot be read"));
    };
    // errno is cleared first so a stale value from earlier work is not blamed on this open.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        const int openError = errno;
        // A failed open of a missing file means "no list" and the caller starts from empty bytes.
        // Any other failed open throws.
        if (!std::filesystem::exists(file))
            return false;
        throw failure(openError);
    }
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception &) {
        throw failure(errno); // a read error (the list is a folder, an I/O error)
    }
    // Reaching end of file is normal; only badbit, a stream error during the read, is treated as a
    // failure.
    if (in.bad())
        throw failure(errno);
    return true;
}

} // namespace

void writePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::filesystem::path &file)
{
    std::string original;
    const bool exists = readList(file, original);
    // CRLF is used for a new file, for a file containing any CRLF, or for a file with no LF at
    // all. LF is used only when the file has LFs but no CRLF; for example, "a\nb\n" gets "\n".
    const std::string eol = (!exists || original.find("\r\n") != std::string::npos ||
                             original.find('\n') == std::string::npos)
                                ? "\r\n"
                                : "\n";
    // Lines with their own ends, so that untouched lines keep their bytes.
    struct Line {
        std::string_view text, end;
    };
    std::vector<Line> lines;
    // Each Line's text excludes its end, and end holds "\r\n", "\n" or nothing. For example,
    // "a\r\nb" splits into {"a","\r\n"} and {"b",""}, so lines can be written back byte for byte.
    for (std::size_t pos = 0; pos < original.size();) {
        std::size_t lf = original.find('\n', pos);
        std::size_t next = lf == std::string::npos ? original.size() : lf + 1;
        std::size_t textEnd = lf == std::string::npos ? original.size() : lf;
        if (textEnd > pos && original[textEnd - 1] == '\r')
            --textEnd;
        lines.push_back({std::string_view(original).substr(pos, textEnd - pos),
                         std::string_view(original).substr(textEnd, next - textEnd)});
        pos = next;
    }
    // The new line has no spaces around '='.
    const std::string entry = std::string(key) + "=" + std::string(value);

    // lines.size() serves as the not-found marker for all three positions.
    std::size_t sectionAt = lines.size(), keyAt = lines.size(), insertAt = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        // The first header after our section ends the search, so a later repeat of the same
        // section is not searched. Lines before our section are skipped.
        if (sectionName(lines[i].text, name)) {
            if (sectionAt != lines.size())
                break; // the end of our section
            if (equalsNoCase1252(name, section))
                sectionAt = i, insertAt = i + 1;
            continue;
        }
        if (sectionAt == lines.size())
            continue;
        std::string_view text = trimBlanks(lines[i].text);
        // Blank and ';' comment lines do not move insertAt, so a new entry goes right after the
        // section's last key. For "[S]\r\nA=1\r\n\r\n[T]", insertAt is 2 and the entry lands
        // before the blank line.
        if (text.empty() || text.front() == ';')
            continue;
        insertAt = i + 1;
        const auto equals = text.find('=');
        // The name before '=' is trimmed and compared ignoring case, so "  Tolvane.Connect = 1"
        // counts as the key.
        if (equals != std::string_view::npos &&
            equalsNoCase1252(trimBlanks(text.substr(0, equals)), key)) {
            keyAt = i;
            break;
        }
    }

    std::string out;
    out.reserve(original.size() + entry.size() + section.size() + 8);
    auto put = [&](std::string_view text, std::string_view end) {
        out.append(text);
        out.append(end);
    };
    // Section absent: every line is copied, and a last line without an end gets eol so the new
    // header starts on its own line. The header and entry are then appended.
    if (sectionAt == lines.size()) {
        for (const Line &line : lines)
            put(line.text, line.end.empty() ? std::string_view(eol) : line.end);
        put("[" + std::string(section) + "]", eol);
        put(entry, eol);
    } else {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Only the value changes: the original text up to and including '=' is kept. For
            // example, "  Tolvane.Connect = 1" becomes "  Tolvane.Connect =0".
            if (i == keyAt) {
                const auto equals = lines[i].text.find('=');
                put(std::string(lines[i].text.substr(0, equals + 1)) + std::string(value),
                    lines[i].end.empty() ? std::string_view(eol) : lines[i].end);
                continue;
            }
            // A new entry is written before line insertAt while that line is inside the file.
            if (keyAt == lines.size() && i == insertAt)
                put(entry, eol);
            // A line lacking an end gets eol only when more lines follow, so a file's last line
            // stays unterminated unless something is appended after it.
            put(lines[i].text, lines[i].end.empty() && i + 1 < lines.size() ? std::string_view(eol)
                                                                            : lines[i].end);
            // Here insertAt lies past the last line, because the section is last in the file. For
            // a file holding only "[Add-Ins32]", the output is
            // "[Add-Ins32]\r\nTolvane.Connect=0\r\n".
            if (keyAt == lines.size() && i + 1 == insertAt && i + 1 == lines.size()) {
                if (lines[i].end.empty())
                    out.append(eol);
                put(entry, eol);
            }
        }
    }
    // Failures here throw; nothing is written when reading or locating failed.
    writeFileAtomically(file, out);
}

StartupRegistration addInStartup(std::string_view argumentText,
                                 const std::filesystem::path &windowsDir,
                                 const MessageBoxFn &messageBox)
{
    if (!isRegistrationArgument(argumentText))
        return StartupRegistration::NotAsked;
    const std::filesystem::path file = windowsDir / std::string(kAddInListFile);
    try {
        // The value written is "0" whether or not the key already had one.
        writePrivateProfileString(kAddInListSection, kAddInProgId, "0", file);
    } catch (const std::exception &error) {
        // messageBox may be empty; the returned Failed or Registered still reports the outcome.
        if (messageBox)
            messageBox(std::string("cannot register the add-in: ") + error.what(), kAppTitle,
                       MsgIcon::Exclamation);
        return StartupRegistration::Failed;
    }
    if (messageBox)
        messageBox(kRegistrationDone, kAppTitle, MsgIcon::Information);
    return StartupRegistration::Registered;
}

} // namespace tolvane
