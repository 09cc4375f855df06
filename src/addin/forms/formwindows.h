/// \file The add-in's Win32 windows, as its main window uses them.
#pragma once

#include "addin/forms/win32ui.h"
#include "vbide/vbide.h"
#include "ui/logwindow.h"
#include "ui/resultwindow.h"

#include <array>
#include <functional>
#include <optional>
#include <string_view>

namespace tolvane::addin::forms {

/// Shows the code pane of the entry's component with the cursor at the start of its line:
/// VBProjects.Item(projectKey).VBComponents.Item(module).CodeModule.CodePane, Show and
/// SetSelection. Throws VBError.
void openCodeLine(VBE *vbe, std::string_view projectKey, const DeclEntry &entry);

/// frmLog: created hidden, shown modally; destroyed (with its object) when unloaded.
class LogForm final : public LogWindowView {
public:
    /// A new, empty, hidden log window owned by `owner`.
    static LogForm *create(HWND owner, const BusyState &busy);
    /// The log window of `window`, or null.
    static LogForm *from(HWND window);

    HWND hwnd() const { return m_hwnd; }
    LogWindow &presenter() { return m_presenter; }
    /// Shows the window modally; returns once it is hidden or gone. The object may be gone too.
    static void execModal(HWND window);

    void addLine(std::string_view line) override;
    void clearLines() override;
    void hideWindow() override;
    void unloadWindow() override;

private:
    explicit LogForm(const BusyState &busy) : m_busy(busy) {}
    template <typename F>
    friend LRESULT CALLBACK forms::formWindowProc(HWND, UINT, WPARAM, LPARAM);
    static constexpr const char *kWindowName = "frmLog";
    static constexpr bool kDeletedWithWindow = true;
    std::optional<LRESULT> handle(UINT message, WPARAM wp, LPARAM lp);
    const BusyState &busyState() const { return m_busy; }

    const BusyState &m_busy;
    HWND m_hwnd = nullptr;
    HWND m_list = nullptr;
    Font m_font{kVbFace, 8.25, false};
    LogWindow m_presenter{*this};
};

/// The result window of the last analysis, shown modally and destroyed when it closes.
class ResultForm final : public ResultWindowView {
public:
    /// Shows the window modally over `owner`; returns when it is closed.
    /// `openCode` shows a declaration's line in the IDE.
    static void execModal(HWND owner, AddIn &addIn, RunConventions &run, BusyState &busy,
                          std::function<void(const DeclEntry &)> openCode);

    void showLists(int tab, const std::vector<std::string> &vars,
                   const std::vector<std::string> &consts) override;
    void showSelector(int tab, const std::vector<std::string> &entries) override;
    void selectSelectorEntry(int tab, int index) override;
    void enableAction(int tab, bool comment, bool enabled) override;
    void messageBox(std::string_view text, std::string_view title, MsgIcon icon) override;
    void closeWindow() override;
    void openDeclaration(const DeclEntry &entry) override;

private:
    ResultForm(AddIn &addIn, RunConventions &run, BusyState &busy);
    ~ResultForm();
    ResultForm(const ResultForm &) = delete;
    ResultForm &operator=(const ResultForm &) = delete;
    bool build(HWND owner);
    template <typename F>
    friend LRESULT CALLBACK forms::formWindowProc(HWND, UINT, WPARAM, LPARAM);
    static constexpr const char *kWindowName = "frmResult";
    static constexpr bool kDeletedWithWindow = false; // execModal owns it
    std::optional<LRESULT> handle(UINT message, WPARAM wp, LPARAM lp);
    const BusyState &busyState() const { return m_busy; }
    void showTabPage(int tab);

    BusyState &m_busy;
    HWND m_hwnd = nullptr;
    HWND m_tabs = nullptr;
    bool m_closed = false;
    Font m_font{kVbFace, 8.25, false};
    Font m_listFont{kVbFace, 8.25, true};
    HBRUSH m_listBrush = CreateSolidBrush(kListBackground);
    HBRUSH m_lineBrush = CreateSolidBrush(kSeparatorColor);
    std::array<std::vector<HWND>, 3> m_pages;
    std::function<void(const DeclEntry &)> m_openCode;
    ResultWindow m_presenter;
};

} // namespace tolvane::addin::forms
