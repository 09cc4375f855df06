/// \file What the add-in's Win32 windows share: twips at the system DPI, the VB fonts and the
/// list colour, the visual-styles activation context of Tolvane.dll's own manifest, window
/// classes of the DLL, message boxes and modal showing inside a foreign message loop.
#pragma once

#include "vbide/runconventions.h"

#include <windows.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::addin::forms {

/// Pixels for twips at the system DPI (15 twips a pixel at 96 DPI), horizontally and vertically.
int twipsX(int twips);
int twipsY(int twips);

/// &H00C0FFFF&, the light yellow of the add-in's lists, and &H00E0E0E0& of the separators.
inline constexpr COLORREF kListBackground = 0x00C0FFFF;
inline constexpr COLORREF kSeparatorColor = 0x00E0E0E0;

/// A font owned by its holder.
class Font {
public:
    Font() = default;
    Font(const wchar_t *face, double points, bool bold);
    ~Font();
    Font(const Font &) = delete;
    Font &operator=(const Font &) = delete;
    HFONT get() const { return m_font; }

private:
    HFONT m_font = nullptr;
};

/// "MS Sans Serif" 8.25, bold for the lists; VB's default face for labels and buttons.
const wchar_t *const kVbFace = L"MS Sans Serif";

/// Activates Tolvane.dll's own manifest (common controls 6, visual styles) for a scope: the
/// IDE's manifest is not ours, so every window and control is created inside one.
class ActivationScope {
public:
    ActivationScope();
    ~ActivationScope();
    ActivationScope(const ActivationScope &) = delete;
    ActivationScope &operator=(const ActivationScope &) = delete;

private:
    ULONG_PTR m_cookie = 0;
    bool m_active = false;
};

/// Notes an error a window's message handler let out (the window procedure swallows it).
void traceWindowError(const char *window, const std::exception *error);

/// Posted to a window of the add-in to destroy it once control is back in a message loop.
inline constexpr UINT kMsgDestroyLater = WM_APP + 1;

/// The window procedure of a form class: the form object arrives as CreateWindowEx's parameter,
/// is kept in the window's user data, and handles every message from then on; nothing thrown
/// crosses into the system.
///
/// `Form::handle(message, wp, lp)` answers the messages the form handles itself and gives
/// nothing (std::nullopt) for the others, which get what every form of the add-in does:
///   - WM_SETCURSOR: the hourglass while a run holds the thread (`Form::busyState()`);
///   - kMsgDestroyLater: the window is destroyed;
///   - WM_NCDESTROY: the form is detached from its window, and deleted with it when
///     `Form::kDeletedWithWindow` (a form that lives only as long as its window);
///   - anything else: the system's default.
/// A form gives access with
/// `template <typename F> friend LRESULT CALLBACK forms::formWindowProc(HWND, UINT, WPARAM, LPARAM);`
/// and names itself in `Form::kWindowName`.
template <typename Form>
LRESULT CALLBACK formWindowProc(HWND window, UINT message, WPARAM wp, LPARAM lp)
{
    if (message == WM_NCCREATE) {
        auto *form = static_cast<Form *>(reinterpret_cast<CREATESTRUCTW *>(lp)->lpCreateParams);
        form->m_hwnd = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto *form = reinterpret_cast<Form *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form)
        return DefWindowProcW(window, message, wp, lp);
    try {
        if (std::optional<LRESULT> handled = form->handle(message, wp, lp))
            return *handled;
        switch (message) {
        case WM_SETCURSOR:
            if (form->busyState().setCursor())
                return TRUE;
            break;
        case kMsgDestroyLater: DestroyWindow(window); return 0;
        case WM_NCDESTROY: {
            const LRESULT result = DefWindowProcW(window, message, wp, lp);
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            if constexpr (Form::kDeletedWithWindow)
                delete form;
            return result;
        }
        default: break;
        }
        return DefWindowProcW(window, message, wp, lp);
    } catch (const std::exception &error) {
        traceWindowError(Form::kWindowName, &error);
        return 0;
    } catch (...) {
        traceWindowError(Form::kWindowName, nullptr);
        return 0;
    }
}

/// Registers a window class of the DLL once (a second registration is not an error).
void registerClass(const wchar_t *name, WNDPROC proc, HICON icon = nullptr);
/// Unregisters the DLL's window classes (the DLL is being unloaded).
void unregisterClasses();

/// A child control; its font set.
HWND createControl(HWND parent, const wchar_t *cls, std::wstring_view text, DWORD style, int id,
                   int x, int y, int w, int h, HFONT font, DWORD exStyle = 0);
/// A label sized to its text, at (x, y) pixels.
HWND createLabel(HWND parent, std::wstring_view text, int id, int x, int y, HFONT font);

/// A message box owned by `owner` with the icon of `icon`. Texts are UTF-8.
void messageBox(HWND owner, std::string_view text, std::string_view title, MsgIcon icon);

/// The window text of `window`.
std::wstring windowText(HWND window);

/// Sizes a top-level window so that its client area is w by h pixels.
SIZE outerSize(DWORD style, DWORD exStyle, bool menu, int w, int h);

/// Shows `window` modally: its owners are disabled and messages are pumped until `done`
/// answers true (the window hid, or was destroyed). A WM_QUIT met meanwhile is posted again
/// for the loop that owns the thread.
void runModal(HWND window, const std::function<bool()> &done);

/// The busy cursor while a run holds the thread, shared by the add-in's windows.
class BusyState {
public:
    void begin();
    void end();
    bool busy() const { return m_depth > 0; }
    /// WM_SETCURSOR of a window of the add-in: the hourglass during a run.
    bool setCursor() const;

private:
    int m_depth = 0;
};

} // namespace tolvane::addin::forms
