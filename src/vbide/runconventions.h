/// \file What a tool run asks of the front end that runs it: status line, busy cursor, yield,
/// message boxes and the log, with the texts and the title every tool shares. The command line,
/// the Qt windows and the add-in's windows implement it; the tools see nothing else of them.
///
/// All texts passed here are UTF-8; names and code taken from the sources are converted from
/// Windows-1252 by the tools before they are put into a message.
#pragma once

#include <string>
#include <string_view>

namespace tolvane {

enum class MsgIcon { None, Information, Exclamation };

class RunConventions {
public:
    virtual ~RunConventions() = default;

    /// The status line (StatusBar1.SimpleText), repainted at once.
    virtual void setStatus(std::string_view text) = 0;
    /// Hourglass on/off. Use BusyCursor so the pointer is restored on every path.
    virtual void beginBusy() = 0;
    virtual void endBusy() = 0;
    /// Called once per line examined: lets pending window events run.
    virtual void yield() = 0;
    /// A message box; returns when the user has closed it.
    virtual void messageBox(std::string_view text, std::string_view title, MsgIcon icon) = 0;
    /// Appends a line at the end of the log window's list.
    virtual void appendLog(std::string_view line) = 0;
    /// Shows the log window modally.
    virtual void showLog() = 0;
    /// {time} of the log lines: the current local time as "hh:mm:ss" (24-hour). Tests override it.
    virtual std::string timeText();
};

/// Busy cursor for a scope; endBusy() runs however the scope is left.
class BusyCursor {
public:
    explicit BusyCursor(RunConventions &run) : m_run(run) { m_run.beginBusy(); }
    ~BusyCursor() { m_run.endBusy(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    RunConventions &m_run;
};

/// The texts every tool shares.
inline constexpr std::string_view kTitleAttention = "Atenção!";
inline constexpr std::string_view kTitleError = "Erro";
inline constexpr std::string_view kFilesProcessed = "Arquivos processados!";
inline constexpr std::string_view kAppTitle = "Tolvane";

} // namespace tolvane
