/*
 * Builds the result window, frmResult, and runs it modally. execModal keeps the ResultForm on its
 * stack, creates a window with a three-page tab control, runs the presenter's Form_Load, and pumps
 * messages until closeWindow sets m_closed or the window is gone. Every page control has the id
 * kIdTabBase × (tab + 1) + offset, so handle() recovers the tab and the control from a WM_COMMAND
 * id and forwards clicks, double clicks and selector changes to the ResultWindow presenter. The
 * presenter fills lists and selectors back through this view.
 */
#include "addin/forms/ids.h"
#include "addin/forms/formwindows.h"

#include "comhost/cp1252.h"
#include "addin/server.h"
#include "analysis/unusedlists.h"
#include "text/win32/utf16.h"
#include "vbide/vberror.h"

#include <commctrl.h>

namespace tolvane::addin::forms {

namespace {
constexpr int kClientWidth = 7830;
constexpr int kClientHeight = 5325;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
} // namespace

ResultForm::ResultForm(AddIn &addIn, RunConventions &run, BusyState &busy)
    : m_busy(busy), m_presenter(addIn, run, *this)
{}

ResultForm::~ResultForm()
{
    DeleteObject(m_listBrush);
    DeleteObject(m_lineBrush);
}

void ResultForm::execModal(HWND owner, AddIn &addIn, RunConventions &run, BusyState &busy,
                           std::function<void(const DeclEntry &)> openCode)
{
    // The object lives on this stack frame (kDeletedWithWindow is false), so the window is
    // destroyed before returning.
    ResultForm form(addIn, run, busy);
    form.m_openCode = std::move(openCode);
    // When build fails, no presenter call has run yet.
    if (!form.build(owner))
        return;
    HWND window = form.m_hwnd;
    form.m_presenter.Form_Load();
    // m_closed is set by closeWindow; the IsWindow test covers destruction by any other path.
    runModal(window, [&form, window] { return form.m_closed || !IsWindow(window); });
    if (IsWindow(window))
        DestroyWindow(window);
}

bool ResultForm::build(HWND owner)
{
    ActivationScope styles;
    registerClass(kResultClass, &formWindowProc<ResultForm>);
    const SIZE outer =
        outerSize(kStyle, kExStyle, false, twipsX(kClientWidth), twipsY(kClientHeight));
    // Centred on the screen, horizontally and vertically.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - outer.cx) / 2;
    // For example, a 1080-pixel screen and a 500-pixel window give y = 290.
    const int y = (GetSystemMetrics(SM_CYSCREEN) - outer.cy) / 2;
    m_hwnd = CreateWindowExW(kExStyle, kResultClass, L"Resultado", kStyle, x, y, outer.cx, outer.cy,
                             owner, nullptr, serverInstance(), this);
    if (!m_hwnd)
        return false;

    createLabel(m_hwnd, L"Variáveis e constantes separadas por escopo", kIdLabel1Result,
                twipsX(240), twipsY(240), m_font.get());
    m_tabs = createControl(m_hwnd, WC_TABCONTROLW, L"", WS_TABSTOP | WS_CLIPSIBLINGS, kIdSSTab1,
                           twipsX(240), twipsY(540), twipsX(7365), twipsY(4035), m_font.get());
    for (int t = 0; t < kScopeCount; ++t) {
        std::wstring caption = utf8ToWide(kTabCaptions[t]);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = caption.data();
        SendMessageW(m_tabs, TCM_INSERTITEMW, static_cast<WPARAM>(t),
                     reinterpret_cast<LPARAM>(&item));
    }
    // The page: the tab control's display area, in the window's coordinates.
    RECT page{0, 0, twipsX(7365), twipsY(4035)};
    // With FALSE, the rectangle shrinks to the display area below the tab row. Adding the tab
    // control's origin puts px and py in window coordinates.
    SendMessageW(m_tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
    const int px = twipsX(240) + page.left, py = twipsY(540) + page.top;

    // Inside a page (twips): an optional selector row, then two columns of lists split by a
    // vertical line, and the two buttons at the bottom right.
    for (int t = 0; t < 3; ++t) {
        auto &controls = m_pages[static_cast<std::size_t>(t)];
        auto id = [t](int offset) { return resultControlId(t, offset); };
        // Tab 0 has no selector row, so its lists start higher.
        const int top = t == 0 ? 120 : 600;
        // In twips, tab 0 (top 120) gives 3030 − 120 − 120 − 495 − 120 = 2175, and tabs 1 and 2
        // (top 600) give 1695. Either way buttonTop comes to 2655, so the buttons line up on every
        // page.
        const int listHeight = 3030 - top - 120 - 495 - 120;
        if (t > 0) {
            controls.push_back(createLabel(m_hwnd, t == 1 ? L"Módulo:" : L"Rotina:",
                                           id(kIdSelectorLabel), px + twipsX(120), py + twipsY(180),
                                           m_font.get()));
            // A drop-down list: no typed text. Its height includes the dropped-down list.
            controls.push_back(
                createControl(m_hwnd, WC_COMBOBOXW, L"",
                              WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS,
                              id(kIdSelector), px + twipsX(960), py + twipsY(120), twipsX(6120),
                              twipsY(315) + twipsY(2400), m_font.get()));
        }
        controls.push_back(createLabel(m_hwnd, L"Variáveis:", id(kIdLabel2), px + twipsX(120),
                                       py + twipsY(top), m_font.get()));
        controls.push_back(
            createControl(m_hwnd, L"LISTBOX", L"",
                          WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                          id(kIdLstVars), px + twipsX(120), py + twipsY(top + 240), twipsX(3360),
                          twipsY(listHeight), m_listFont.get()));
        // The vertical separator is a STATIC at least one pixel wide. It is painted with
        // m_lineBrush in WM_CTLCOLORSTATIC.
        controls.push_back(createControl(
            m_hwnd, L"STATIC", L"", SS_NOTIFY, id(kIdLine1), px + twipsX(3600), py + twipsY(top),
            std::max(1, twipsX(15)), twipsY(listHeight + 240), nullptr));
        controls.push_back(createLabel(m_hwnd, L"Constantes:", id(kIdLabel3), px + twipsX(3720),
                                       py + twipsY(top), m_font.get()));
        controls.push_back(
            createControl(m_hwnd, L"LISTBOX", L"",
                          WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                          id(kIdLstConsts), px + twipsX(3720), py + twipsY(top + 240), twipsX(3360),
                          twipsY(listHeight), m_listFont.get()));
        const int buttonTop = top + 240 + listHeight + 120;
        controls.push_back(createControl(
            m_hwnd, L"BUTTON", L"Comentar", WS_TABSTOP | BS_PUSHBUTTON, id(kIdCbtComment),
            px + twipsX(4560), py + twipsY(buttonTop), twipsX(1215), twipsY(495), m_font.get()));
        controls.push_back(createControl(
            m_hwnd, L"BUTTON", L"Deletar", WS_TABSTOP | BS_PUSHBUTTON, id(kIdCbtDelete),
            px + twipsX(5865), py + twipsY(buttonTop), twipsX(1215), twipsY(495), m_font.get()));
        // Above the tab control.
        for (HWND control : controls)
            SetWindowPos(control, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // Sair is shared by all pages, so it is not in m_pages. Its id is IDCANCEL, so Esc presses it.
    createControl(m_hwnd, L"BUTTON", L"Sair", WS_TABSTOP | BS_DEFPUSHBUTTON, kIdCbtSair,
                  twipsX(6360), twipsY(4620), twipsX(1215), twipsY(495), m_font.get());
    // Opens on "Projeto".
    SendMessageW(m_tabs, TCM_SETCURSEL, 0, 0);
    // Hides the controls of the other two pages.
    showTabPage(0);
    return true;
}

// SW_SHOWNA shows the page without taking activation away.
void ResultForm::showTabPage(int tab)
{
    for (int t = 0; t < 3; ++t)
        for (HWND control : m_pages[static_cast<std::size_t>(t)])
            ShowWindow(control, t == tab ? SW_SHOWNA : SW_HIDE);
}

void ResultForm::showLists(int tab, const std::vector<std::string> &vars,
                           const std::vector<std::string> &consts)
{
    const std::pair<int, const std::vector<std::string> *> lists[] = {{kIdLstVars, &vars},
                                                                      {kIdLstConsts, &consts}};
    for (const auto &[offset, entries] : lists) {
        HWND list = GetDlgItem(m_hwnd, resultControlId(tab, offset));
        // Redraw is off while the list is refilled, then turned back on and the list invalidated,
        // so a long list paints once.
        SendMessageW(list, WM_SETREDRAW, FALSE, 0);
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
        for (const std::string &entry : *entries)
            SendMessageW(list, LB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(cp1252ToWide(entry).c_str()));
        SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list, nullptr, TRUE);
    }
}

void ResultForm::showSelector(int tab, const std::vector<std::string> &entries)
{
    HWND combo = GetDlgItem(m_hwnd, resultControlId(tab, kIdSelector));
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const std::string &entry : entries)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(cp1252ToWide(entry).c_str()));
    // An index of -1 leaves no entry selected after a refill.
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void ResultForm::selectSelectorEntry(int tab, int index)
{
    SendMessageW(GetDlgItem(m_hwnd, resultControlId(tab, kIdSelector)), CB_SETCURSEL,
                 static_cast<WPARAM>(index), 0);
}

void ResultForm::enableAction(int tab, bool comment, bool enabled)
{
    EnableWindow(GetDlgItem(m_hwnd, resultControlId(tab, comment ? kIdCbtComment : kIdCbtDelete)),
                 enabled);
}

void ResultForm::messageBox(std::string_view text, std::string_view title, MsgIcon icon)
{
    forms::messageBox(m_hwnd, text, title, icon);
}

// std::exception errors from opening the code are shown in a box instead of leaving the window
// procedure.
void ResultForm::openDeclaration(const DeclEntry &entry)
{
    if (!m_openCode)
        return;
    try {
        m_openCode(entry);
    } catch (const std::exception &error) {
        messageBox(errorText(error), kAppTitle, MsgIcon::None);
    }
}

// Sets the flag execModal's loop waits for, and re-enables the owner so it takes activation back,
// before hiding.
void ResultForm::closeWindow()
{
    m_closed = true;
    if (HWND owner = GetWindow(m_hwnd, GW_OWNER))
        EnableWindow(owner, TRUE);
    ShowWindow(m_hwnd, SW_HIDE);
}

std::optional<LRESULT> ResultForm::handle(UINT message, WPARAM wp, LPARAM lp)
{
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wp), code = HIWORD(wp);
        if (id == kIdCbtSair && code == BN_CLICKED) {
            m_presenter.cbtSair_Click();
            return 0;
        }
        // For example, id 2009 gives tab 1 and offset 9 (the selector). Ids below 1000 give tab -1
        // and ids of 4000 and up give 3 or more, and both are ignored.
        const int tab = id / kIdTabBase - 1, offset = id % kIdTabBase;
        if (tab < 0 || tab > 2)
            return 0;
        if (offset == kIdCbtComment && code == BN_CLICKED)
            m_presenter.cbtComment_Click(tab);
        else if (offset == kIdCbtDelete && code == BN_CLICKED)
            m_presenter.cbtDelete_Click(tab);
        else if ((offset == kIdLstVars || offset == kIdLstConsts) && code == LBN_DBLCLK)
            m_presenter.entryDoubleClick(
                tab, offset == kIdLstConsts,
                static_cast<int>(SendMessageW(reinterpret_cast<HWND>(lp), LB_GETCURSEL, 0, 0)));
        else if (offset == kIdSelector && code == CBN_SELCHANGE)
            m_presenter.selectorClick(tab, static_cast<int>(SendMessageW(reinterpret_cast<HWND>(lp),
                                                                         CB_GETCURSEL, 0, 0)));
        return 0;
    }
    case WM_NOTIFY: {
        const auto *header = reinterpret_cast<const NMHDR *>(lp);
        // Switches the visible page when another tab is picked.
        if (header->hwndFrom == m_tabs && header->code == TCN_SELCHANGE)
            showTabPage(static_cast<int>(SendMessageW(m_tabs, TCM_GETCURSEL, 0, 0)));
        return 0;
    }
    case WM_CTLCOLORLISTBOX:
        SetBkColor(reinterpret_cast<HDC>(wp), kListBackground);
        return reinterpret_cast<LRESULT>(m_listBrush);
    case WM_CTLCOLORSTATIC:
        // Separator ids end in 5 within a tab's range (1005, 2005, 3005); the second test excludes
        // ids below 1000.
        if (GetDlgCtrlID(reinterpret_cast<HWND>(lp)) % kIdTabBase == kIdLine1 &&
            GetDlgCtrlID(reinterpret_cast<HWND>(lp)) > kIdTabBase)
            return reinterpret_cast<LRESULT>(m_lineBrush);
        SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case DM_GETDEFID: return MAKELRESULT(kIdCbtSair, DC_HASDEFID);
    // The close box acts as Sair.
    case WM_CLOSE: m_presenter.cbtSair_Click(); return 0;
    default: return std::nullopt;
    }
}

} // namespace tolvane::addin::forms
