// The Windows entry point: arguments arrive as UTF-16 (wmain) and are handed on as UTF-8,
// so accented paths work whatever the ANSI code page; a console shows UTF-8 output.
#include "cli/cli.h"

#include "text/win32/utf16.h"

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

/// Sets a console's output code page to UTF-8 for the run and puts the old one back at the
/// end (the console outlives us). Output redirected to a file or pipe is not a console and
/// gets the bytes unchanged.
class ConsoleOutput {
public:
    ConsoleOutput()
    {
        DWORD mode = 0;
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        if (GetConsoleMode(m_err, &m_errMode))
            m_errIsConsole = true;
        if (GetConsoleMode(out, &mode) || m_errIsConsole) {
            m_oldCodePage = GetConsoleOutputCP();
            SetConsoleOutputCP(CP_UTF8);
        }
    }
    ~ConsoleOutput()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        if (m_oldCodePage)
            SetConsoleOutputCP(m_oldCodePage);
        if (m_errIsConsole)
            SetConsoleMode(m_err, m_errMode); // the progress line may have changed it
    }
    ConsoleOutput(const ConsoleOutput &) = delete;
    ConsoleOutput &operator=(const ConsoleOutput &) = delete;

private:
    UINT m_oldCodePage = 0;
    HANDLE m_err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD m_errMode = 0;
    bool m_errIsConsole = false;
};

} // namespace

namespace tolvane::cli {

bool stderrIsTerminal()
{
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(err, &mode))
        return false; // a file, a pipe or the NUL device
    // The progress line is redrawn with terminal escapes, which a console understands once
    // asked to; an older console that cannot gets no progress line.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
           SetConsoleMode(err, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

} // namespace tolvane::cli

int wmain(int argc, wchar_t **wargv)
{
    // Output is written as it is made: the C runtime's text mode would turn each LF into
    // CR LF, and a diff of CRLF files into CR CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    ConsoleOutput console;
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i)
        args.push_back(tolvane::wideToUtf8(wargv[i]));
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return tolvane::cli::runMain(argc, argv.data());
}
