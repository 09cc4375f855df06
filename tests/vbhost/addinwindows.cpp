// The add-in's windows driven as a user would, inside the test host: the host's main window
// stands for the IDE's and runs the thread's message loop, while a driver thread finds the
// add-in's windows, reads their controls and presses their buttons and menu items with
// messages, and answers the message boxes.
#include "addinwindows.h"

#include "addin/forms/ids.h"
#include "analysis/analysis.h"
#include "analysis/unusedlists.h"
#include "vbide/addin.h"
#include "vbide/runconventions.h"
#include "text/win32/utf16.h"

#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

namespace vbhost {

namespace forms = tolvane::addin::forms;
using tolvane::utf8ToWide;
using tolvane::wideToUtf8;

namespace {

using Clock = std::chrono::steady_clock;

// Reads a window's caption or a control's text into a fixed buffer. Text longer than 1023
// characters is cut off, and a window without text gives an empty string.
std::wstring textOf(HWND window)
{
    wchar_t buffer[1024] = {};
    GetWindowTextW(window, buffer, 1024);
    return buffer;
}

// Reads every entry of a list box, or of a combo box's drop-down list when combo is true. It uses
// the matching LB_ or CB_ messages for the count, each length and each text, so the result keeps
// the control's order.
std::vector<std::wstring> listItems(HWND list, bool combo = false)
{
    std::vector<std::wstring> items;
    // When the handle is not a list or the count fails, n is not positive, so the loop doesn't run
    // and the result is empty.
    const LRESULT n = SendMessageW(list, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        const LRESULT len = SendMessageW(list, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, i, 0);
        // One extra character holds the terminator the control writes, and a negative length (an
        // error) is clamped to zero. For example, an entry "Form1" of length 5 gets a 6-character
        // buffer, which the resize below trims back to 5.
        std::wstring text(static_cast<std::size_t>(len > 0 ? len : 0) + 1, L'\0');
        SendMessageW(list, combo ? CB_GETLBTEXT : LB_GETTEXT, i,
                     reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(len > 0 ? len : 0));
        items.push_back(text);
    }
    return items;
}

// Text of the menu item at a zero-based position, at most 255 characters. It is empty when there
// is no such item.
std::wstring menuText(HMENU menu, int position)
{
    wchar_t buffer[256] = {};
    GetMenuStringW(menu, static_cast<UINT>(position), buffer, 256, MF_BYPOSITION);
    return buffer;
}

// State passed through EnumDesktopWindows' LPARAM: the class to match, whether hidden windows are
// skipped, and the first match, which stays null until one is found.
struct Search {
    const wchar_t *cls;
    bool visibleOnly;
    HWND found;
};

// Returning FALSE stops the enumeration at the first match. So found is the first window, in
// enumeration order, that belongs to this process, has exactly this class (case-sensitive), and is
// visible when visibleOnly is set.
BOOL CALLBACK searchWindow(HWND w, LPARAM p)
{
    auto *s = reinterpret_cast<Search *>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    // A class name longer than 63 characters is truncated here, so it could never equal a longer
    // cls.
    wchar_t c[64] = {};
    GetClassNameW(w, c, 64);
    if (pid == GetCurrentProcessId() && !lstrcmpW(c, s->cls) &&
        (!s->visibleOnly || IsWindowVisible(w))) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

// A top-level window of this process with that class (null: none).
HWND findWindow(HDESK desktop, const wchar_t *cls, bool visibleOnly = true)
{
    // Only top-level windows of the given desktop are visited; child windows are not searched.
    Search search{cls, visibleOnly, nullptr};
    EnumDesktopWindows(desktop, &searchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Polls every 20 ms until a visible window of the class appears, and returns null once ms have
// passed without one.
HWND waitFor(HDESK desktop, const wchar_t *cls, int ms = 20000)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (HWND w = findWindow(desktop, cls))
            return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
}

// Succeeds as soon as the window is destroyed or merely hidden. Callers that must tell the two
// apart test IsWindow afterwards, as the scenario does.
bool waitGone(HWND window, int ms = 20000)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (!IsWindow(window) || !IsWindowVisible(window))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// What boxPart gathers from a message box's children: the text of the last non-empty static
// control, and whether any static shows an icon.
struct BoxParts {
    std::wstring text;
    bool icon = false;
};

// Always returns TRUE so every child is visited. A later text static overwrites an earlier one.
BOOL CALLBACK boxPart(HWND c, LPARAM p)
{
    auto *parts = reinterpret_cast<BoxParts *>(p);
    wchar_t cls[64] = {};
    GetClassNameW(c, cls, 64);
    if (lstrcmpiW(cls, L"Static") == 0) {
        if ((GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            parts->icon = true;
        else if (GetWindowTextLengthW(c) > 0)
            parts->text = textOf(c);
    }
    return TRUE;
}

// A message box: "title|text", with "[icon]" appended when it shows one; it is closed with
// its OK button. Empty when none came.
std::wstring answerBox(HDESK desktop, int ms = 30000)
{
    // "#32770" is the dialog class message boxes use, so any visible dialog of this process is
    // taken as the box.
    HWND box = waitFor(desktop, L"#32770", ms);
    if (!box)
        return L"";
    BoxParts parts;
    // A short pause before the children are read, so the box has time to create and fill them.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EnumChildWindows(box, &boxPart, reinterpret_cast<LPARAM>(&parts));
    // For example, a box titled "Atenção!" with text "Arquivos processados!" and an icon yields
    // "Atenção!|Arquivos processados![icon]".
    std::wstring result = textOf(box) + L"|" + parts.text + (parts.icon ? L"[icon]" : L"");
    // Posted, not sent, so the driver never blocks on the box's modal loop. IDOK dismisses a box
    // that only has an OK button.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    // Waits for the box to go, so the next waitFor does not find this same box again.
    waitGone(box, 5000);
    return result;
}

// Posts a WM_COMMAND with the id in the low word and zero elsewhere, the form a menu choice takes.
// Posting returns at once, so a modal window or box opened by the command never blocks the driver.
void command(HWND window, int id)
{
    PostMessageW(window, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

// Expected twips conversion at the system DPI.
int px(int twips, int axis)
{
    // axis is LOGPIXELSX or LOGPIXELSY. There are 1440 twips per inch, so at 96 dpi 6015 twips
    // give lround(6015 × 96 / 1440) = lround(401.0) = 401 pixels.
    HDC dc = GetDC(nullptr);
    int dpi = GetDeviceCaps(dc, axis);
    ReleaseDC(nullptr, dc);
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

// The child's window rectangle in the parent's client coordinates. The RECT is mapped as two
// POINTs, its top-left and bottom-right corners.
RECT childRect(HWND parent, HWND child)
{
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&r), 2);
    return r;
}

// The result lists the analysis gives, computed on the host's own model.
class Silent final : public tolvane::RunConventions {
public:
    void setStatus(std::string_view) override {}
    void beginBusy() override {}
    void endBusy() override {}
    void yield() override {}
    void messageBox(std::string_view, std::string_view, tolvane::MsgIcon) override {}
    void appendLog(std::string_view) override {}
    void showLog() override {}
};

// Each entry's Identifier in order, converted to UTF-16 so it compares directly with list box
// contents.
std::vector<std::wstring> identifiers(const std::vector<tolvane::DeclEntry> &entries)
{
    std::vector<std::wstring> names;
    for (const auto &e : entries)
        names.push_back(toWide(e.Identifier));
    return names;
}

// Saves a bitmap of `window` as a 24-bit BMP.
void screenshot(HWND window, const std::wstring &path)
{
    RECT r{};
    // Screen coordinates, including the frame, so the copy below takes the whole window.
    GetWindowRect(window, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    // A positive height makes a bottom-up DIB at 24 bits per pixel, the row order a BMP file
    // stores. That lets the same header be written to the file unchanged.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // What the screen shows (the window is on top): the window's own painting, borders and
    // children included.
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The pause lets the forced repaint reach the screen before it is copied.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Copies from the screen itself, so anything lying over the window at this moment is captured
    // too.
    BitBlt(dc, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // Makes GDI finish drawing into the DIB section before its bits are read directly below.
    GdiFlush();
    // BMP rows are padded to a multiple of 4 bytes. For example, a width of 403 gives 1209 bytes,
    // which rounds up to a stride of 1212.
    const DWORD stride = static_cast<DWORD>((w * 3 + 3) & ~3),
                size = stride * static_cast<DWORD>(h);
    // The BMP file type signature, then the total file size, then the pixel offset, which points
    // right after the two headers written below.
    BITMAPFILEHEADER file{
        0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + size), 0,
        0, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
    // The header written to the file also records the image size.
    info.bmiHeader.biSizeImage = size;
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out.write(reinterpret_cast<const char *>(&file), sizeof file);
    out.write(reinterpret_cast<const char *>(&info.bmiHeader), sizeof info.bmiHeader);
    out.write(static_cast<const char *>(bits), size);
    // The old bitmap is selected back before the DIB is deleted, so the DC never holds a deleted
    // object.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

// Work the driver hands to the thread of the host's objects (COM calls stay on it).
constexpr UINT kRunOnUi = WM_APP + 40;
// Lives on runOnUi's stack; the pointer posted in lParam is only used while runOnUi is still
// waiting on done.
struct UiRequest {
    std::function<void()> fn;
    HANDLE done;
};
void runOnUi(DWORD thread, std::function<void()> fn)
{
    // A manual-reset event, unset at first. The message loop sets it after calling fn on its own
    // thread.
    UiRequest request{std::move(fn), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    // A thread message carries a null hwnd, which is how the message loop tells a request apart
    // from a window message.
    PostThreadMessageW(thread, kRunOnUi, 0, reinterpret_cast<LPARAM>(&request));
    // The driver blocks for up to 30 seconds while the UI thread runs fn.
    WaitForSingleObject(request.done, 30000);
    CloseHandle(request.done);
}

// The main window only has to exist, show and own the add-in's windows, so it uses default
// handling throughout.
LRESULT CALLBACK ideProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    return DefWindowProcW(w, m, wp, lp);
}

} // namespace

// Creates the host's main window, connects the add-in through the hooks, and starts the driver
// thread. It then runs this thread's message loop until the driver ends or three minutes pass, and
// finally joins the driver and destroys the main window.
void windowsScenario(HostState &state, HDESK desktop, const WindowsHooks &hooks)
{
    // A reference to the hook, called from both this thread and the driver.
    const std::function<void(bool, const std::string &)> &check = hooks.check;
    // The IDE's main window.
    WNDCLASSW wc{};
    wc.lpfnWndProc = &ideProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VbhostMainWindow";
    // System colour index plus one, the form WNDCLASS takes a system colour as a background brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    // A failed registration shows up as a null window, which is checked below.
    RegisterClassW(&wc);
    state.mainWindow =
        CreateWindowExW(0, wc.lpszClassName, L"vbhost", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                        1000, 740, nullptr, nullptr, wc.hInstance, nullptr);
    check(state.mainWindow != nullptr, "the host's main window exists");

    // Component names in collection order (1-based), which lstFiles must list exactly.
    auto &components = state.model->VBProjects().Item(1).VBComponents();
    std::vector<std::wstring> names;
    for (long i = 1; i <= components.Count(); ++i)
        names.push_back(toWide(components.Item(i).Name()));

    // Called on this thread before the driver starts; the driver then waits for the add-in window
    // to appear.
    hooks.connect();
    // The thread running the message loop below. runOnUi requests and the final WM_QUIT are posted
    // to it.
    const DWORD uiThread = GetCurrentThreadId();
    // Set by the driver when it ends. The loop below leaves only once this is true and a WM_QUIT
    // has come, or the deadline passes.
    std::atomic<bool> finished{false};
    std::thread driver([&] {
        // Puts the driver on the desktop where the host's windows are searched for.
        SetThreadDesktop(desktop);
        const std::wstring shots = hooks.screenshots;
        HWND form = waitFor(desktop, forms::kAddInClass);
        check(form != nullptr, "frmAddIn shown by the button");
        // Without the form nothing else can be driven. Marking the driver finished and posting
        // WM_QUIT lets the loop end now instead of at the three-minute deadline.
        if (!form) {
            finished = true;
            PostThreadMessageW(uiThread, WM_QUIT, 0, 0);
            return;
        }
        check(GetWindow(form, GW_OWNER) == state.mainWindow,
              "frmAddIn is owned by VBE.MainWindow.hWnd");
        check(textOf(form) == L"Tolvane", "caption Tolvane");
        const LONG style = GetWindowLongW(form, GWL_STYLE);
        check((style & WS_CAPTION) == WS_CAPTION &&
                  !(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME)),
              "fixed border, no minimize or maximize box");
        RECT client{};
        GetClientRect(form, &client);
        // At 96 dpi the expected client area is 401 × 214 pixels.
        check(client.right == px(6015, LOGPIXELSX) && client.bottom == px(3210, LOGPIXELSY),
              "client area 6015 x 3210 twips at the system DPI");
        RECT outer{};
        GetWindowRect(form, &outer);
        // One pixel of tolerance absorbs rounding in the centre of an odd width. 1845 twips are
        // 123 pixels at 96 dpi.
        check(std::abs((outer.left + outer.right) / 2 - GetSystemMetrics(SM_CXSCREEN) / 2) <= 1 &&
                  outer.top == px(1845, LOGPIXELSY),
              "centred horizontally, top as designed");
        HWND toolbar = GetDlgItem(form, forms::kIdToolbar);
        HWND status = GetDlgItem(form, forms::kIdStatusBar);
        HWND list = GetDlgItem(form, forms::kIdLstFiles);
        check(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0) == 5, "Toolbar1 has five buttons");
        {
            // Common controls 6 live in the side-by-side store: the add-in's manifest was active.
            wchar_t module[MAX_PATH] = {};
            HMODULE owner = nullptr;
            // The toolbar's window procedure address identifies the module that implements its
            // class. UNCHANGED_REFCOUNT means the handle needs no release afterwards.
            GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                   GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<LPCWSTR>(GetWindowLongPtrW(toolbar, GWLP_WNDPROC)),
                               &owner);
            GetModuleFileNameW(owner, module, MAX_PATH);
            std::wstring path = module;
            // Lowercased, so the path tests below ignore case.
            for (auto &c : path)
                c = static_cast<wchar_t>(towlower(c));
            check(path.find(L"common-controls") != std::wstring::npos &&
                      path.find(L"_6.") != std::wstring::npos,
                  "the toolbar is common controls 6: " + wideToUtf8(module));
        }
        {
            RECT b{};
            // Index 0 is the first button; its rectangle gives the button size.
            SendMessageW(toolbar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&b));
            check(b.right - b.left == 24 && b.bottom - b.top == 22, "buttons of 24 x 22 pixels");
        }
        const wchar_t *tips[] = {L"Adicionar numeração", L"Deletar numeração",
                                 L"Localizar variáveis e constantes do projeto",
                                 L"Verificar uso da pilha pelo Quorvel", L"Visualizar log"};
        // For each button id (kIdButtonBase + 1 to + 5), hands the form the notification its
        // tooltip control would send, then reads the text the form put into lpszText. It is sent,
        // not posted, because info lives on the driver's stack and is filled during the call.
        for (int n = 1; n <= 5; ++n) {
            NMTTDISPINFOW info{};
            info.hdr.hwndFrom = reinterpret_cast<HWND>(SendMessageW(toolbar, TB_GETTOOLTIPS, 0, 0));
            info.hdr.idFrom = static_cast<UINT_PTR>(forms::kIdButtonBase + n);
            info.hdr.code = TTN_GETDISPINFOW;
            SendMessageW(form, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
            check(info.lpszText && std::wstring(info.lpszText) == tips[n - 1],
                  "tool tip of button " + std::to_string(n));
        }
        check(SendMessageW(status, SB_ISSIMPLE, 0, 0) != 0, "StatusBar1 in simple-text mode");
        // 315 twips are 21 pixels at 96 dpi, so at that DPI the bar spans from client.bottom − 21
        // to client.bottom.
        check(childRect(form, status).bottom == client.bottom &&
                  childRect(form, status).top == client.bottom - px(315, LOGPIXELSY),
              "StatusBar1 315 twips high along the bottom");
        check(textOf(GetDlgItem(form, forms::kIdLabel1)) == L"Arquivos a processar:", "Label1");
        const LONG listStyle = GetWindowLongW(list, GWL_STYLE);
        check((listStyle & LBS_EXTENDEDSEL) && (listStyle & LBS_MULTICOLUMN),
              "lstFiles: extended selection, columns");
        RECT lr = childRect(form, list);
        // At 96 dpi these are left 20, top 60 and width 361 pixels.
        check(lr.left == px(300, LOGPIXELSX) && lr.top == px(900, LOGPIXELSY) &&
                  lr.right - lr.left == px(5415, LOGPIXELSX),
              "lstFiles at 300, 900, 5415 wide");
        // Vectors compare element by element, so the order of the components must match as well.
        check(listItems(list) == names, "lstFiles lists the project's components in order");
        HMENU menu = GetMenu(form);
        check(menuText(menu, 0) == L"Arquivo" && menuText(menu, 1) == L"Opções",
              "menus Arquivo and Opções");
        HMENU options = GetSubMenu(menu, 1);
        const wchar_t *items[] = {L"Adicionar numeração de linhas...",
                                  L"Retirar numeração de linhas...",
                                  L"Identificar variáveis e constantes não utilizadas...",
                                  L"Verificar uso da pilha utilizada pelo Quorvel...",
                                  L"Visualizar log...",
                                  L"Total de linhas de código"};
        // Also checks that the first item of the first menu is "Sair".
        bool itemsOk =
            GetMenuItemCount(options) == 6 && menuText(GetSubMenu(menu, 0), 0) == L"Sair";
        // Stops at the first item whose text differs.
        for (int i = 0; i < 6 && itemsOk; ++i)
            itemsOk = menuText(options, i) == items[i];
        check(itemsOk, "menu items in the commands table's order");
        if (!shots.empty())
            screenshot(form, shots + L"\\frmAddIn.bmp");

        // Nothing selected: the numbering finishes at once with its completion box.
        command(form, forms::kIdButtonBase + 1);
        // answerBox waits up to 30 seconds for the box, then closes it with OK.
        check(answerBox(desktop) == L"Atenção!|Arquivos processados![icon]",
              "no selection: completion box at once");

        // Every component selected; toolbar button 1 numbers them.
        SendMessageW(list, LB_SETSEL, TRUE, -1);
        // The LB_SETSEL above uses index −1, which selects every item of the extended-selection
        // list.
        command(form, forms::kIdButtonBase + 1);
        check(answerBox(desktop) == L"Atenção!|Arquivos processados![icon]",
              "button 1: \"Arquivos processados!\", information icon, \"Atenção!\"");
        wchar_t statusText[256] = {};
        // In simple mode the status text is read with SB_SIMPLEID.
        SendMessageW(status, SB_GETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(statusText));
        check(statusText[0] == 0, "status line emptied at the end");

        // Button 4: the stack check writes the log and shows frmLog modally.
        command(form, forms::kIdButtonBase + 4);
        // Keeps frmLog's lines so the later log can be checked to start with them.
        std::vector<std::wstring> stackLog;
        // Up to four rounds. In each, if frmLog is up it is read and dismissed; otherwise a box
        // that came first is answered within 500 ms and printed, so a box in front of the log
        // cannot hold it back.
        for (int step = 0; step < 4; ++step) {
            HWND log = findWindow(desktop, forms::kLogClass);
            if (log) {
                check(!IsWindowEnabled(form), "frmAddIn disabled while frmLog shows modally");
                stackLog = listItems(GetDlgItem(log, forms::kIdLstLog));
                if (!shots.empty())
                    screenshot(log, shots + L"\\frmLog.bmp");
                // Sent, so it returns only after the button's handler has run.
                SendMessageW(GetDlgItem(log, forms::kIdCmdOk), BM_CLICK, 0, 0);
                // waitGone also succeeds on destruction, so IsWindow afterwards proves the form
                // was only hidden.
                check(waitGone(log) && IsWindow(log), "Ok hides frmLog, which stays loaded");
                break;
            }
            std::wstring box = answerBox(desktop, 500);
            if (!box.empty())
                std::printf("stack check box: %s\n", wideToUtf8(box).c_str());
        }
        check(!stackLog.empty(),
              "frmLog shows the stack check's lines (" + std::to_string(stackLog.size()) + ")");
        // The stack check's lines are handed to the caller's hook.
        hooks.logLines(stackLog);

        // Menu "Total de linhas de código": the count appends to the log, shown again; Enter
        // (through the keyboard hook) presses its default button.
        command(form, forms::kIdMenuBase + 5);
        HWND log = waitFor(desktop, forms::kLogClass);
        // Empty when the log never showed, which then fails the check below.
        std::vector<std::wstring> both =
            log ? listItems(GetDlgItem(log, forms::kIdLstLog)) : std::vector<std::wstring>{};
        // The size test comes first, so std::equal never reads past the end of both when comparing
        // stackLog with both's first elements.
        check(both.size() > stackLog.size() &&
                  std::equal(stackLog.begin(), stackLog.end(), both.begin()),
              "the count's lines follow the kept lines");
        hooks.logLines(std::vector<std::wstring>(
            both.begin() + static_cast<long>(std::min(both.size(), stackLog.size())), both.end()));
        HWND logList = GetDlgItem(log, forms::kIdLstLog);
        // Posted, not sent, because a thread keyboard hook only sees keys fetched from the queue
        // by the message loop. Repeat count 1 on key-down; 0xC0000001 on key-up sets the
        // previous-state and transition bits that a real key release carries.
        PostMessageW(logList, WM_KEYDOWN, VK_RETURN, 1);
        PostMessageW(logList, WM_KEYUP, VK_RETURN, 0xC0000001);
        check(waitGone(log, 5000), "Enter presses \"&Ok\" (keyboard hook)");

        // Button 5: the log again; a double-click clears it; the close box unloads it.
        command(form, forms::kIdButtonBase + 5);
        // The earlier log was hidden, and waitFor only finds a visible one, so this is the log
        // shown again.
        log = waitFor(desktop, forms::kLogClass);
        logList = GetDlgItem(log, forms::kIdLstLog);
        check(listItems(logList).size() == both.size(), "button 5 shows the kept lines");
        // The notification a list box sends its parent on a double-click, delivered by hand.
        SendMessageW(log, WM_COMMAND, MAKEWPARAM(forms::kIdLstLog, LBN_DBLCLK),
                     reinterpret_cast<LPARAM>(logList));
        check(listItems(logList).empty(), "a double-click on lstLog clears it");
        SendMessageW(GetDlgItem(log, forms::kIdLstLog), LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(L"x"));
        PostMessageW(log, WM_CLOSE, 0, 0);
        check(waitGone(log, 5000), "the close box ends frmLog");
        // A pause between the hide and the test that the window was destroyed.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        check(!IsWindow(log), "the close box unloads frmLog");

        // Button 3: the analysis ends in the result window.
        command(form, forms::kIdButtonBase + 3);
        HWND result = waitFor(desktop, forms::kResultClass);
        check(result != nullptr, "button 3 shows the result window");
        if (result) {
            // The expected results: the analysis run directly on the host's model for the first
            // project, with nothing shown.
            tolvane::AddIn expected;
            {
                Silent silent;
                expected.CurrentProjectKey = state.model->VBProjects().Item(1).KeyText();
                tolvane::pCleanProject(*state.model, expected, silent);
            }
            check(textOf(result) == L"Resultado", "caption Resultado");
            HWND tabs = GetDlgItem(result, forms::kIdSSTab1);
            // The current tab is index 0, the first tab, named "Projeto".
            check(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0) == 3 &&
                      SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == 0,
                  "three tabs, opened on Projeto");
            // The control with the given offset on the given tab, through resultControlId.
            auto ctl = [&](int tab, int offset) {
                return GetDlgItem(result, forms::resultControlId(tab, offset));
            };
            bool listed = true;
            // Each kUnusedLists entry names a tab, a kind and an AddIn member through a pointer to
            // member. Its variables or constants list on that tab must equal that member's
            // identifiers in order.
            for (const tolvane::UnusedList &list : tolvane::kUnusedLists) {
                int control = list.kind == tolvane::DeclKind::Variable ? forms::kIdLstVars
                                                                       : forms::kIdLstConsts;
                // Once one list differs, && skips reading the rest.
                listed = listed &&
                         listItems(ctl(list.tab(), control)) == identifiers(expected.*list.unused);
            }
            check(listed, "the lists show the analysis' unused entries (" +
                              std::to_string(expected.UnusedPublicVars.size()) +
                              " public variables)");
            check(textOf(ctl(0, forms::kIdCbtComment)) == L"Comentar" &&
                      textOf(ctl(0, forms::kIdCbtDelete)) == L"Deletar" &&
                      textOf(GetDlgItem(result, forms::kIdCbtSair)) == L"Sair",
                  "buttons Comentar, Deletar, Sair");
            HWND modules = ctl(1, forms::kIdSelector);
            const auto moduleEntries = listItems(modules, true);
            // CB_GETCURSEL returns CB_ERR when no entry is selected.
            check(!moduleEntries.empty() && SendMessageW(modules, CB_GETCURSEL, 0, 0) == CB_ERR,
                  "cmbModule offers the modules, none selected");
            if (!shots.empty())
                screenshot(result, shots + L"\\frmResult.bmp");
            // Choosing a module narrows tab 1 to it.
            if (!moduleEntries.empty()) {
                // CB_SETCURSEL raises no CBN_SELCHANGE, so the notification is sent by hand next.
                SendMessageW(modules, CB_SETCURSEL, 0, 0);
                SendMessageW(
                    result, WM_COMMAND,
                    MAKEWPARAM(forms::resultControlId(1, forms::kIdSelector), CBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(modules));
                // The expected view: the unused module variables whose module equals the first
                // combo entry, in the analysis' order.
                std::vector<std::wstring> only;
                for (const auto &e : expected.UnusedModuleVars)
                    if (toWide(e.ModuleName) == moduleEntries[0])
                        only.push_back(toWide(e.Identifier));
                check(listItems(ctl(1, forms::kIdLstVars)) == only,
                      "cmbModule narrows tab 1 to one module");
            }
            // A double-click on an entry opens its component's code pane at its line.
            if (!expected.UnusedPublicVars.empty()) {
                // With the lists checked above, this is the first entry of tab 0's variables list,
                // which is selected next.
                const auto &e = expected.UnusedPublicVars.front();
                HWND vars = ctl(0, forms::kIdLstVars);
                SendMessageW(vars, LB_SETCURSEL, 0, 0);
                // Cleared, so only the calls caused by this double-click are recorded.
                state.codePanes.clear();
                SendMessageW(result, WM_COMMAND,
                             MAKEWPARAM(forms::resultControlId(0, forms::kIdLstVars), LBN_DBLCLK),
                             reinterpret_cast<LPARAM>(vars));
                const std::wstring line = std::to_wstring(e.LineIndex), name = toWide(e.ModuleName);
                check(state.codePanes == std::vector<std::wstring>{name + L" Show",
                                                                   name + L" SetSelection " + line +
                                                                       L",1," + line + L",1"},
                      "a double-click shows the declaration's line in its code pane");
            }
            // "Comentar" on tab 0 comments every unused public declaration line.
            SendMessageW(ctl(0, forms::kIdCbtComment), BM_CLICK, 0, 0);
            // A brief pause before looking for boxes about lines the command left alone.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Answers and prints boxes one by one until none arrives within 300 ms.
            for (;;) { // boxes about lines left alone
                std::wstring box = answerBox(desktop, 300);
                if (box.empty())
                    break;
                std::printf("Comentar box: %s\n", wideToUtf8(box).c_str());
            }
            bool commented = true;
            // Only the lists of public scope are checked here; the others are skipped.
            for (const tolvane::UnusedList &list : tolvane::kUnusedLists) {
                if (list.scope != tolvane::DeclScope::Public)
                    continue;
                for (const auto &e : expected.*list.unused) {
                    auto &module = state.model->VBProjects()
                                       .Item(1)
                                       .VBComponents()
                                       .Item(e.ModuleName)
                                       .CodeModule();
                    // The line is read back from the host's model. An empty line or one not
                    // starting with an apostrophe fails the check.
                    std::string line = module.Lines(e.LineIndex, 1);
                    if (line.empty() || line[0] != '\'')
                        commented = false;
                }
            }
            check(commented, "Comentar on tab 0 put an apostrophe before each public declaration");
            // After the check, the expected results go to the caller's hook.
            hooks.uncomment(expected);
            // Esc, through the keyboard hook, is "Sair".
            HWND focus = ctl(0, forms::kIdLstVars);
            // Posted for the same reason as Enter, so the keyboard hook sees it through the
            // message loop.
            PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 1);
            PostMessageW(focus, WM_KEYUP, VK_ESCAPE, 0xC0000001);
            check(waitGone(result, 5000), "Esc closes the result window (Sair)");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // The pause lets the modal result window's end re-enable the owner first.
            check(IsWindowEnabled(form), "frmAddIn enabled again after the result window");
        }

        // Button 2 removes the numbers again; the list was refilled, so select again.
        check(listItems(list) == names && SendMessageW(list, LB_GETSELCOUNT, 0, 0) == 0,
              "back from a modal window, Activate refilled the list (selection lost)");
        // Everything is selected again, since the refill cleared the selection.
        SendMessageW(list, LB_SETSEL, TRUE, -1);
        command(form, forms::kIdButtonBase + 2);
        check(answerBox(desktop) == L"Atenção!|Arquivos processados![icon]",
              "button 2: completion box");

        // The window closed while a tool runs: the run goes on and ends with its box; the
        // window goes once the run is over.
        SendMessageW(list, LB_SETSEL, TRUE, -1);
        // Both messages are posted, so the close follows the command in the form's queue, after
        // the run has been started.
        command(form, forms::kIdButtonBase + 1);
        PostMessageW(form, WM_CLOSE, 0, 0);
        // The run's box shows at its end: by then the window was hidden, but not destroyed.
        waitFor(desktop, L"#32770");
        // The box has already appeared, and the form is expected hidden but still a window at that
        // point.
        check(IsWindow(form) && !IsWindowVisible(form),
              "closed during a run: hidden, kept until the run ends");
        std::wstring box = answerBox(desktop);
        check(box == L"Atenção!|Arquivos processados![icon]",
              "closed during a run: the run still completes");
        // Time for the form to be destroyed after its run's box is closed.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        check(!IsWindow(form), "closed during a run: frmAddIn destroyed after it");
        bool displayed = true;
        // The hook runs on the UI thread, where the host's objects are called.
        runOnUi(uiThread, [&] { displayed = hooks.formDisplayed(); });
        check(!displayed, "closed during a run: FormDisplayed False");

        // The same at random points of a run, within the time a run takes (measured first):
        // each run still completes with its box, and the files compared with tolvane.exe's at
        // the end show that nothing was lost (numbering numbered code again gives the same text).
        auto openWindow = [&] {
            // The click hook runs on the UI thread; the new form and its list replace the captured
            // handles.
            runOnUi(uiThread, hooks.click);
            form = waitFor(desktop, forms::kAddInClass);
            list = GetDlgItem(form, forms::kIdLstFiles);
            SendMessageW(list, LB_SETSEL, TRUE, -1);
        };
        openWindow();
        // The time from the command to the first box measures one run; it bounds the random delays
        // below.
        auto started = Clock::now();
        command(form, forms::kIdButtonBase + 1);
        waitFor(desktop, L"#32770");
        const auto runMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        check(answerBox(desktop) == L"Atenção!|Arquivos processados![icon]",
              "a run to measure completes");
        // The menu item checked at the end as "Sair", which closes this form before the rounds
        // begin.
        command(form, forms::kIdMenuBase + 6);
        waitGone(form, 5000);
        // Seeded from random_device, so the delays differ between runs; each is printed.
        std::mt19937 random(std::random_device{}());
        for (int round = 0; round < 4; ++round) {
            openWindow();
            // Uniform over 0 to runMs inclusive; with runMs of 800 the close comes 0 to 800 ms
            // after the command.
            const int delay =
                std::uniform_int_distribution<int>(0, static_cast<int>(runMs))(random);
            command(form, forms::kIdButtonBase + 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            PostMessageW(form, WM_CLOSE, 0, 0);
            waitFor(desktop, L"#32770");
            // Hidden but still alive means the close came during the run; otherwise the run had
            // already ended. This is only printed, not checked.
            const bool inRun = IsWindow(form) && !IsWindowVisible(form);
            std::printf("closed %d ms into a run of %lld ms (%s)\n", delay,
                        static_cast<long long>(runMs), inRun ? "while it ran" : "after it");
            check(answerBox(desktop) == L"Atenção!|Arquivos processados![icon]",
                  "closed at a random point of a run: the run still completes");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            check(!IsWindow(form),
                  "closed at a random point of a run: frmAddIn destroyed after it");
        }

        // "Sair" of a new window hides it.
        runOnUi(uiThread, hooks.click);
        // A fresh frmAddIn must list the components again.
        form = waitFor(desktop, forms::kAddInClass);
        check(form && listItems(GetDlgItem(form, forms::kIdLstFiles)) == names,
              "the button opens a new frmAddIn");
        command(form, forms::kIdMenuBase + 6);
        // waitGone succeeds on hiding; the unload is checked after a pause.
        check(waitGone(form, 5000), "Sair hides frmAddIn");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        check(!IsWindow(form), "Sair unloads frmAddIn");
        // Set before WM_QUIT, so the loop finds finished true when it sees the quit and leaves.
        finished = true;
        PostThreadMessageW(uiThread, WM_QUIT, 0, 0);
    });
    // The IDE's message loop.
    const auto deadline = Clock::now() + std::chrono::minutes(3);
    MSG msg;
    // Keeps going while the driver runs, and drains messages still queued after it finishes.
    while (!finished || PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (Clock::now() > deadline) {
            check(false, "the driver finished in time");
            break;
        }
        // Waits at most 100 ms for input, so the deadline and finished are rechecked even when
        // nothing arrives.
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT) == WAIT_TIMEOUT)
            continue;
        bool quit = false;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT stops draining. The loop ends only if the driver has also finished;
            // otherwise it goes on.
            if (msg.message == WM_QUIT) {
                quit = true;
                break;
            }
            // A thread message (null hwnd) with this number is a driver request: fn runs on this
            // thread, then done is set to release runOnUi.
            if (msg.message == kRunOnUi && !msg.hwnd) {
                auto *request = reinterpret_cast<UiRequest *>(msg.lParam);
                request->fn();
                SetEvent(request->done);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (quit && finished)
            break;
    }
    // Waits for the driver even after the deadline, since it still uses state and the main window.
    driver.join();
    DestroyWindow(state.mainWindow);
    state.mainWindow = nullptr;
}

} // namespace vbhost
