/*
 * Creates and drives frmLog, the log window. create() makes the object and its hidden window
 * together, the window procedure builds the list and the Ok button on WM_CREATE, and the LogWindow
 * presenter adds and clears lines through this view. execModal keeps it modal until it is hidden
 * or destroyed. Unloading hides the window and then posts a message that destroys it along with
 * its object.
 */
#include "addin/forms/ids.h"
#include "addin/forms/formwindows.h"

#include "addin/server.h"
#include "text/win32/utf16.h"

#include <exception>

namespace tolvane::addin::forms {

namespace {
constexpr int kClientWidth = 7725;
constexpr int kClientHeight = 4770;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;
} // namespace

LogForm *LogForm::create(HWND owner, const BusyState &busy)
{
    ActivationScope styles;
    registerClass(kLogClass, &formWindowProc<LogForm>);
    auto *form = new LogForm(busy);
    const SIZE outer =
        outerSize(kStyle, kExStyle, false, twipsX(kClientWidth), twipsY(kClientHeight));
    // Placed where the window system places new windows.
    HWND window = CreateWindowExW(kExStyle, kLogClass, L"Log", kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                  outer.cx, outer.cy, owner, nullptr, serverInstance(), form);
    // If the window cannot be created, the object is freed here; otherwise it belongs to its
    // window.
    if (!window) {
        delete form;
        return nullptr;
    }
    return form;
}

LogForm *LogForm::from(HWND window)
{
    if (!window || !IsWindow(window))
        return nullptr;
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    if (lstrcmpW(cls, kLogClass) != 0)
        return nullptr;
    return reinterpret_cast<LogForm *>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void LogForm::execModal(HWND window)
{
    if (!window)
        return;
    // Tests only the handle, since the object may have been deleted with its window.
    runModal(window, [window] { return !IsWindow(window) || !IsWindowVisible(window); });
}

void LogForm::addLine(std::string_view line)
{
    SendMessageW(m_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(utf8ToWide(line).c_str()));
}

void LogForm::clearLines()
{
    SendMessageW(m_list, LB_RESETCONTENT, 0, 0);
}

void LogForm::hideWindow()
{
    // The owner takes the activation back before this window goes (it ends the modal showing).
    if (HWND owner = GetWindow(m_hwnd, GW_OWNER))
        EnableWindow(owner, TRUE);
    ShowWindow(m_hwnd, SW_HIDE);
}

void LogForm::unloadWindow()
{
    // Hidden first so a modal showing ends, then destroyed on a later message instead of inside
    // the presenter's call.
    hideWindow();
    PostMessageW(m_hwnd, kMsgDestroyLater, 0, 0);
}

std::optional<LRESULT> LogForm::handle(UINT message, WPARAM wp, LPARAM)
{
    switch (message) {
    // The controls are made during WM_CREATE, so m_list exists before create() returns.
    case WM_CREATE: {
        ActivationScope styles;
        m_list = createControl(
            m_hwnd, L"LISTBOX", L"",
            WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, kIdLstLog,
            twipsX(120), twipsY(120), twipsX(7515), twipsY(3960), m_font.get());
        createControl(m_hwnd, L"BUTTON", L"&Ok", WS_TABSTOP | BS_DEFPUSHBUTTON, kIdCmdOk,
                      twipsX(6420), twipsY(4200), twipsX(1215), twipsY(495), m_font.get());
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wp) == kIdCmdOk && HIWORD(wp) == BN_CLICKED)
            m_presenter.cmdOk_Click();
        else if (LOWORD(wp) == kIdLstLog && HIWORD(wp) == LBN_DBLCLK)
            m_presenter.lstLog_DblClick();
        return 0;
    // Reports Ok as the default button, so Enter presses it.
    case DM_GETDEFID: return MAKELRESULT(kIdCmdOk, DC_HASDEFID);
    case WM_CLOSE:
        // The close box unloads the window: its lines are lost.
        m_presenter.unload();
        return 0;
    default: return std::nullopt;
    }
}

} // namespace tolvane::addin::forms
