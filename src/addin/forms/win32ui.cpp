/*
 * Gives the add-in's forms their shared Win32 helpers: twips and points turned into pixels at the
 * screen's DPI, owned fonts, activation of the DLL's own manifest, window class registration,
 * child controls and auto-sized labels, message boxes and modal showing. messageBox opens an
 * ActivationScope around MessageBoxW, and the first scope that activates also initialises the
 * common control classes for the process. runModal pumps its own message loop until the caller's
 * predicate answers true, keeping the owner chain disabled meanwhile. BusyState counts nested busy
 * sections so that the WM_SETCURSOR handling of every form shows the hourglass until the outermost
 * section ends.
 */
#include "addin/forms/win32ui.h"

#include "addin/forms/ids.h"
#include "addin/server.h"
#include "comhost/trace.h"
#include "text/win32/utf16.h"

#include <commctrl.h>

#include <cmath>
#include <vector>

namespace tolvane::addin::forms {

namespace {

// Reads the screen DC's pixels per inch for the axis given (LOGPIXELSX or LOGPIXELSY); when no
// screen DC can be had or the device reports zero or less, 96 is used, so a scale is never zero.
int systemDpi(int axis)
{
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, axis) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

int scaleTwips(int twips, int dpi)
{
    // A twip is 1/1440 inch, so 1440 twips at 120 DPI give 120 pixels and 15 twips at 96 DPI give
    // 1; lround rounds to nearest, so 7 twips at 96 DPI (0.47) become 0.
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

// The resource number of a DLL's own manifest for its activation context.
constexpr WORD kManifestResource = 2;

} // namespace

int twipsX(int twips)
{
    // Queries the screen on every call; nothing is cached between conversions.
    return scaleTwips(twips, systemDpi(LOGPIXELSX));
}
int twipsY(int twips)
{
    return scaleTwips(twips, systemDpi(LOGPIXELSY));
}

Font::Font(const wchar_t *face, double points, bool bold)
{
    LOGFONTW lf{};
    // A negative height asks for the character height rather than the cell height, from 72 points
    // an inch: 8.25 points at 96 DPI is 11 pixels, so -11.
    lf.lfHeight = -static_cast<LONG>(std::lround(points * systemDpi(LOGPIXELSY) / 72.0));
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    // lstrcpynW cuts a longer face name to fit LF_FACESIZE and always terminates it.
    lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    // Stays null if creation fails; get() then returns null and the destructor skips it.
    m_font = CreateFontIndirectW(&lf);
}

Font::~Font()
{
    if (m_font)
        DeleteObject(m_font);
}

ActivationScope::ActivationScope()
{
    ACTCTXW context{};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    // The manifest is taken from the DLL's own resources, not from the host executable.
    context.hModule = serverInstance();
    context.lpResourceName = MAKEINTRESOURCEW(kManifestResource);
    // One context per scope: created, activated, released at once (activation keeps it alive).
    HANDLE handle = CreateActCtxW(&context);
    // On failure the scope stays inactive, so the destructor does nothing, and the common control
    // initialisation below is not reached.
    if (handle == INVALID_HANDLE_VALUE) {
        trace("no activation context: " + std::to_string(GetLastError()));
        return;
    }
    m_active = ActivateActCtx(handle, &m_cookie) != FALSE;
    ReleaseActCtx(handle);
    // A function-local static runs its initialiser once per process, the first time a scope
    // activates, so the control classes are set up while the DLL's context is active.
    static const bool initialised = [] {
        INITCOMMONCONTROLSEX controls{sizeof controls,
                                      ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
        return InitCommonControlsEx(&controls) != FALSE;
    }();
    (void)initialised;
}

ActivationScope::~ActivationScope()
{
    // Deactivation goes by the cookie of this scope's activation; scopes on one thread have to end
    // in the reverse order of their creation.
    if (m_active)
        DeactivateActCtx(0, m_cookie);
}

void registerClass(const wchar_t *name, WNDPROC proc, HICON icon)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = serverInstance();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // COLOR_BTNFACE + 1 is the system-colour form the class background takes in place of a brush
    // handle.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = name;
    wc.hIcon = icon;
    wc.hIconSm = icon;
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // A class of that name already registered for this module is kept as it was; its procedure and
    // icon are not replaced.
    if (GetClassInfoExW(serverInstance(), name, &existing))
        return;
    RegisterClassExW(&wc);
}

void unregisterClasses()
{
    // Each name is unregistered on its own and the result is not checked, so a class that was
    // never registered costs nothing.
    for (const wchar_t *name : {kAddInClass, kLogClass, kResultClass})
        UnregisterClassW(name, serverInstance());
}

HWND createControl(HWND parent, const wchar_t *cls, std::wstring_view text, DWORD style, int id,
                   int x, int y, int w, int h, HFONT font, DWORD exStyle)
{
    // The view is copied because CreateWindowExW needs a null-terminated caption.
    std::wstring caption(text);
    HWND control = CreateWindowExW(
        exStyle, cls, caption.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), serverInstance(), nullptr);
    if (control && font)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

HWND createLabel(HWND parent, std::wstring_view text, int id, int x, int y, HFONT font)
{
    // Sized to its text, as VB's AutoSize.
    SIZE size{0, 0};
    // If no DC can be had the size stays 0 by 0 and the label is created with no area.
    if (HDC dc = GetDC(parent)) {
        HGDIOBJ old = SelectObject(dc, font);
        GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(parent, dc);
    }
    return createControl(parent, L"STATIC", text, SS_LEFT | SS_NOPREFIX, id, x, y, size.cx, size.cy,
                         font);
}

std::wstring windowText(HWND window)
{
    // One more character than the reported length leaves room for the terminator; GetWindowTextW
    // returns the count copied without it, and the resize trims the buffer to that.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

void messageBox(HWND owner, std::string_view text, std::string_view title, MsgIcon icon)
{
    UINT flags = MB_OK;
    if (icon == MsgIcon::Information)
        flags |= MB_ICONINFORMATION;
    else if (icon == MsgIcon::Exclamation)
        flags |= MB_ICONEXCLAMATION;
    // An owner that is gone or hidden is dropped; with no owner MB_TASKMODAL disables the thread's
    // top-level windows instead.
    if (!owner || !IsWindow(owner) || !IsWindowVisible(owner))
        owner = nullptr;
    if (!owner)
        flags |= MB_TASKMODAL;
    ActivationScope styles;
    MessageBoxW(owner, utf8ToWide(text).c_str(), utf8ToWide(title).c_str(), flags);
}

SIZE outerSize(DWORD style, DWORD exStyle, bool menu, int w, int h)
{
    RECT r{0, 0, w, h};
    AdjustWindowRectEx(&r, style, menu, exStyle);
    return {r.right - r.left, r.bottom - r.top};
}

void runModal(HWND window, const std::function<bool()> &done)
{
    // As a modal VB form: the windows that own it take no input until it ends.
    std::vector<HWND> disabled;
    // Walks up the owner chain; only owners that were enabled are disabled and remembered, so ones
    // already disabled stay as they were afterwards.
    for (HWND owner = GetWindow(window, GW_OWNER); owner; owner = GetWindow(owner, GW_OWNER))
        if (IsWindowEnabled(owner)) {
            EnableWindow(owner, FALSE);
            disabled.push_back(owner);
        }
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    MSG msg;
    bool quit = false;
    WPARAM quitCode = 0;
    // The predicate is checked before each message, so a window already done returns without
    // pumping anything.
    while (!done()) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // GetMessageW returns 0 for WM_QUIT: its exit code is kept and posted again after cleanup
        // so the thread's own loop ends too.
        if (got == 0) {
            quit = true;
            quitCode = msg.wParam;
            break;
        }
        // A return of -1 is an error; the loop stops without posting a quit.
        if (got < 0)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    for (auto it = disabled.rbegin(); it != disabled.rend(); ++it)
        if (IsWindow(*it))
            EnableWindow(*it, TRUE);
    // The nearest owner is activated again so input returns to it once the modal window is gone.
    if (!disabled.empty() && IsWindow(disabled.front()) && IsWindowVisible(disabled.front()))
        SetActiveWindow(disabled.front());
    if (quit)
        PostQuitMessage(static_cast<int>(quitCode));
}

void BusyState::begin()
{
    // Only the outermost begin sets the hourglass: begin, begin, end leaves depth 1 and the wait
    // cursor stays.
    if (m_depth++ == 0)
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

void BusyState::end()
{
    // An end without a matching begin is ignored, so the depth never goes below zero.
    if (m_depth == 0)
        return;
    if (--m_depth == 0)
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

bool BusyState::setCursor() const
{
    if (m_depth == 0)
        return false;
    // Answering true lets the window procedure return TRUE from WM_SETCURSOR, so the default
    // handling does not put the class arrow back.
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    return true;
}

void traceWindowError(const char *window, const std::exception *error)
{
    // A null error, from a non-standard exception, is traced as "an unknown error".
    trace(std::string(window) + ": " + (error ? error->what() : "an unknown error"));
}

} // namespace tolvane::addin::forms
