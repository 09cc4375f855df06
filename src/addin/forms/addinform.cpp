/*
 * Builds the add-in's main window, frmAddIn, in plain Win32 and connects it to its AddInWindow
 * presenter. AddInForm is the view; Win32Run carries out a run's requests through the same window:
 * status text, busy state, yielding, message boxes and the log. MainWindow is the port Connect
 * uses, and it holds only the window handle. The form is deleted with its window, so each later
 * call looks it up again from that handle. Menu and toolbar commands come back through handle()
 * and go on to the presenter, and a thread message hook lets dialog keys reach the add-in's
 * windows.
 */
#include "addin/forms/forms.h"

#include "comhost/cp1252.h"
#include "addin/forms/ids.h"
#include "addin/forms/formwindows.h"
#include "addin/server.h"
#include "comhost/trace.h"
#include "vbide/addin.h"
#include "vbide/vbide.h"
#include "vbide/yieldthrottle.h"
#include "ui/addinwindow.h"
#include "text/win32/utf16.h"

#include <commctrl.h>

#include <algorithm>

namespace tolvane::addin::forms {

namespace {

// Client size and design top are in twips. twipsX and twipsY convert them to pixels when the
// window is made.
constexpr int kClientWidth = 6015;
constexpr int kClientHeight = 3210;
constexpr int kDesignTop = 1845;
// Fixed dialog border without minimize and maximize buttons; owned, so not in the task bar.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
constexpr COLORREF kMask = RGB(255, 0, 255);

// The five 16 by 16 button images, side by side in the DLL's bitmap resource (drawn by
// tools/make_icons.py, as the desktop window's are); the mask colour is transparent.
HIMAGELIST loadButtonImages()
{
    // Each image is 16 wide and the grow count is 0, so the list holds as many 16-pixel images as
    // the bitmap is wide.
    return ImageList_LoadImageW(serverInstance(), MAKEINTRESOURCEW(kIdbToolbar), 16, 0, kMask,
                                IMAGE_BITMAP, LR_CREATEDIBSECTION);
}

class AddInForm;

// The run conventions in the add-in's window: hourglass, status line repainted at once, a
// message pump per yield, message boxes owned by the window, its log window.
class Win32Run final : public RunConventions {
public:
    // The form owns this object as m_run, so the reference stays valid for the object's whole
    // life.
    explicit Win32Run(AddInForm &form) : m_form(form) {}
    // Calls end() until busy() reports false, so no busy level begun by a run outlives the form.
    ~Win32Run() override
    {
        while (m_busy.busy())
            m_busy.end();
    }
    void setStatus(std::string_view text) override;
    void beginBusy() override { m_busy.begin(); }
    void endBusy() override { m_busy.end(); }
    void yield() override;
    void messageBox(std::string_view text, std::string_view title, MsgIcon icon) override;
    void appendLog(std::string_view line) override;
    void showLog() override;
    BusyState &busy() { return m_busy; }

private:
    AddInForm &m_form;
    BusyState m_busy;
    // This is the last text sent to the status bar. m_statusSet tells "nothing sent yet" apart
    // from an empty text, so even an empty first text paints once.
    std::string m_status;
    bool m_statusSet = false;
    // Decides when yield() really pumps messages.
    YieldThrottle m_throttle;
};

// kDeletedWithWindow marks the object to be deleted when its window is destroyed.
class AddInForm final : public AddInWindowView {
public:
    AddInForm(std::shared_ptr<AddIn> addIn, std::shared_ptr<VBE> vbe, HWND owner);
    ~AddInForm() override;
    AddInForm(const AddInForm &) = delete;
    AddInForm &operator=(const AddInForm &) = delete;

    static AddInForm *from(HWND window);
    HWND hwnd() const { return m_hwnd; }
    AddInWindow &presenter() { return m_presenter; }
    Win32Run &run() { return m_run; }
    HWND statusBar() const { return m_status; }
    /// frmLog, loaded when needed.
    LogForm *log();
    void show();

    void clearComponents() override;
    void addComponent(const std::string &name) override;
    std::vector<std::size_t> selectedPositions() const override;
    void hideWindow() override { ShowWindow(m_hwnd, SW_HIDE); }
    void loadLog() override { log(); }
    void unloadLog() override;
    void execLogWindow() override;
    void execResultWindow() override;
    void destroyLater() override
    {
        // Nothing of this window runs any more: what it kept alive may go now.
        m_keptVbe.reset();
        PostMessageW(m_hwnd, kMsgDestroyLater, 0, 0);
    }

private:
    template <typename F>
    friend LRESULT CALLBACK forms::formWindowProc(HWND, UINT, WPARAM, LPARAM);
    static constexpr const char *kWindowName = "frmAddIn";
    static constexpr bool kDeletedWithWindow = true;
    std::optional<LRESULT> handle(UINT message, WPARAM wp, LPARAM lp);
    const BusyState &busyState() { return m_run.busy(); }
    void build();
    HMENU buildMenus();

    // m_keptAddIn is declared before m_addIn so that m_addIn can bind to *m_keptAddIn in the
    // initializer list. destroyLater drops m_keptVbe early, while m_keptAddIn lasts until the
    // object is deleted.
    std::shared_ptr<AddIn> m_keptAddIn;
    std::shared_ptr<VBE> m_keptVbe;
    AddIn &m_addIn;
    HWND m_hwnd = nullptr;
    HWND m_toolbar = nullptr;
    HWND m_status = nullptr;
    HWND m_list = nullptr;
    HWND m_logWindow = nullptr;
    HIMAGELIST m_images = nullptr;
    HICON m_icon = nullptr;
    // Background brush of the file list, freed in the destructor.
    HBRUSH m_listBrush = CreateSolidBrush(kListBackground);
    Font m_font{kVbFace, 8.25, false};
    Font m_listFont{kVbFace, 8.25, true};
    // Makes Form_Activate run on the first show only.
    bool m_shownOnce = false;
    // Tooltip texts of the toolbar buttons, in the order the buttons were added. TTN_GETDISPINFOW
    // hands out pointers into these strings, so they must stay here.
    std::vector<std::wstring> m_tips;
    // m_run is declared before m_presenter, which takes it by reference in the constructor.
    // Reordering the two would hand the presenter a run that is not yet constructed.
    Win32Run m_run{*this};
    AddInWindow m_presenter;
};

void Win32Run::setStatus(std::string_view text)
{
    // A run writes the same progress text for every line of a procedure: only changes paint.
    if (m_statusSet && text == m_status)
        return;
    m_status.assign(text);
    m_statusSet = true;
    HWND bar = m_form.statusBar();
    // The temporary wide string lives to the end of the full expression, which covers the
    // synchronous SendMessageW.
    SendMessageW(bar, SB_SETTEXTW, SB_SIMPLEID,
                 reinterpret_cast<LPARAM>(utf8ToWide(m_status).c_str()));
    // Paints now instead of at the next loop pass, since a run may not return to the message loop
    // for a while.
    UpdateWindow(bar);
}

void Win32Run::yield()
{
    // If there is no sample, or the throttle says it is not yet due, this returns without touching
    // the queue.
    const auto now = m_throttle.sample();
    if (!now || !m_throttle.due(*now))
        return;
    // What is pending now, as DoEvents: input, paint, timers and the messages of other
    // windows of the thread. A WM_QUIT is left for the loop that owns the thread.
    MSG msg;
    // At most 256 messages per call, so a steady stream of posted messages cannot keep the run
    // from resuming.
    for (int pending = 0; pending < 256 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
         ++pending) {
        if (msg.message == WM_QUIT) {
            // The quit message is reposted so the outer loop still sees it and ends; the pump
            // stops here.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Tells the throttle that a pump has just run.
    m_throttle.ran();
}

void Win32Run::messageBox(std::string_view text, std::string_view title, MsgIcon icon)
{
    // Keeps an AddInWindow::InUse alive for as long as the box is open, as the command handlers
    // do.
    AddInWindow::InUse inUse(m_form.presenter());
    forms::messageBox(m_form.hwnd(), text, title, icon);
}

void Win32Run::appendLog(std::string_view line)
{
    // Creates the log window on first use. If it cannot be created, the line is dropped.
    if (LogForm *log = m_form.log())
        log->presenter().appendLine(line);
}

void Win32Run::showLog()
{
    m_form.presenter().showLogModal();
}

// Steps in order: register the class, load the images and menu, create the window with this object
// as its creation data, set the icons, build the controls, run Form_Load. If creation fails,
// m_hwnd stays null and MainWindow deletes the object.
AddInForm::AddInForm(std::shared_ptr<AddIn> addIn, std::shared_ptr<VBE> vbe, HWND owner)
    : m_keptAddIn(std::move(addIn)), m_keptVbe(std::move(vbe)), m_addIn(*m_keptAddIn),
      m_presenter(m_addIn, m_run, *this)
{
    serverObjectCreated(); // the DLL stays loaded while a window of it exists
    ActivationScope styles;
    registerClass(kAddInClass, &formWindowProc<AddInForm>);
    m_images = loadButtonImages();
    // Image 0 of the toolbar strip serves as the window icon for both sizes; the destructor
    // destroys that single handle.
    m_icon = ImageList_GetIcon(m_images, 0, ILD_NORMAL);
    HMENU menu = buildMenus();
    const SIZE outer =
        outerSize(kStyle, kExStyle, true, twipsX(kClientWidth), twipsY(kClientHeight));
    // Load: centred horizontally on the screen; the top stays as designed.
    const int left = (GetSystemMetrics(SM_CXSCREEN) - outer.cx) / 2;
    // m_hwnd is read after this call, not assigned from it: this object is passed as the creation
    // parameter for the friend formWindowProc. For centring, a 1920-pixel screen and a 420-pixel
    // window give left = 750.
    CreateWindowExW(kExStyle, kAddInClass, L"Tolvane", kStyle, left, twipsY(kDesignTop), outer.cx,
                    outer.cy, owner, menu, serverInstance(), this);
    // The menu was never attached to a window, so it is destroyed here.
    if (!m_hwnd) {
        DestroyMenu(menu);
        trace("frmAddIn not created: " + std::to_string(GetLastError()));
        return;
    }
    SendMessageW(m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
    SendMessageW(m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
    build();
    // Runs after the controls exist, so anything Form_Load does to the list or status bar finds
    // them.
    m_presenter.Form_Load();
}

// serverObjectDestroyed balances serverObjectCreated from the constructor. The menu was attached
// to the window and is destroyed along with it.
AddInForm::~AddInForm()
{
    if (m_icon)
        DestroyIcon(m_icon);
    if (m_images)
        ImageList_Destroy(m_images);
    DeleteObject(m_listBrush);
    serverObjectDestroyed();
}

// The class name is checked before GWLP_USERDATA is read, so a stale handle reused by another
// window yields null instead of a foreign pointer.
AddInForm *AddInForm::from(HWND window)
{
    if (!window || !IsWindow(window))
        return nullptr;
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    if (lstrcmpW(cls, kAddInClass) != 0)
        return nullptr;
    return reinterpret_cast<AddInForm *>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The Exit row goes under Arquivo and every other row under Opções. k counts every row, so each
// item's id matches its row index, which handle() uses to find the command: row 2 gets id 302.
HMENU AddInForm::buildMenus()
{
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    HMENU options = CreatePopupMenu();
    int k = 0;
    for (const AddInCommandInfo &info : addInCommands()) {
        HMENU menu = info.command == AddInCommand::Exit ? file : options;
        AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(kIdMenuBase + k++),
                    utf8ToWide(info.caption).c_str());
    }
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"Arquivo");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(options), L"Opções");
    return bar;
}

void AddInForm::build()
{
    const int width = twipsX(kClientWidth), height = twipsY(kClientHeight);
    // Toolbar1 along the top edge, 420 twips high, five image-only buttons of 24 by 22 pixels.
    m_toolbar = createControl(m_hwnd, TOOLBARCLASSNAMEW, L"",
                              TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NORESIZE | CCS_NOPARENTALIGN |
                                  CCS_NODIVIDER,
                              kIdToolbar, 0, 0, width, twipsY(420), nullptr);
    // Must come before TB_ADDBUTTONSW so the toolbar reads each TBBUTTON at the right size.
    SendMessageW(m_toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(m_toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_images));
    SendMessageW(m_toolbar, TB_SETBITMAPSIZE, 0, MAKELPARAM(16, 16));
    std::vector<TBBUTTON> buttons;
    for (const AddInCommandInfo &info : addInCommands()) {
        // Rows with button 0 get no button. A row with button 3 gets image 2 and command id 203.
        if (info.toolbarButton == 0)
            continue;
        TBBUTTON b{};
        b.iBitmap = info.toolbarButton - 1;
        b.idCommand = kIdButtonBase + info.toolbarButton;
        b.fsState = TBSTATE_ENABLED;
        b.fsStyle = BTNS_BUTTON;
        b.iString = -1;
        buttons.push_back(b);
        // m_tips grows in step with buttons.
        m_tips.push_back(utf8ToWide(info.toolTip));
    }
    SendMessageW(m_toolbar, TB_ADDBUTTONSW, buttons.size(),
                 reinterpret_cast<LPARAM>(buttons.data()));
    SendMessageW(m_toolbar, TB_SETBUTTONSIZE, 0, MAKELPARAM(24, 22));

    // StatusBar1 along the bottom edge, 315 twips high, in simple-text mode.
    m_status = createControl(m_hwnd, STATUSCLASSNAMEW, L"", CCS_NORESIZE | CCS_NOPARENTALIGN,
                             kIdStatusBar, 0, height - twipsY(315), width, twipsY(315), nullptr);
    // In simple mode, setStatus writes the text with SB_SIMPLEID.
    SendMessageW(m_status, SB_SIMPLE, TRUE, 0);

    createLabel(m_hwnd, L"Arquivos a processar:", kIdLabel1, twipsX(360), twipsY(660),
                m_font.get());
    // Four columns, extended selection (click, shift-click, ctrl-click).
    m_list = createControl(m_hwnd, L"LISTBOX", L"",
                           WS_BORDER | WS_HSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_EXTENDEDSEL |
                               LBS_MULTICOLUMN | LBS_NOINTEGRALHEIGHT,
                           kIdLstFiles, twipsX(300), twipsY(900), twipsX(5415), twipsY(1815),
                           m_listFont.get());
    RECT inner{};
    GetClientRect(m_list, &inner);
    // A quarter of the client width per column makes four columns fit, and the rest scrolls
    // horizontally. For example, a 360-pixel client area gives 90-pixel columns.
    SendMessageW(m_list, LB_SETCOLUMNWIDTH, static_cast<WPARAM>((inner.right - inner.left) / 4), 0);
    SetFocus(m_list);
}

// Does nothing if the window was never created or is unloading. Otherwise it shows the window and
// brings it forward, and only the first show runs Form_Activate.
void AddInForm::show()
{
    if (!m_hwnd || m_presenter.isUnloading())
        return;
    ShowWindow(m_hwnd, SW_SHOW);
    SetForegroundWindow(m_hwnd);
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_presenter.Form_Activate();
    }
}

// Reuses the log window while it exists and is not unloaded. Otherwise it makes a new hidden one
// owned by this window and remembers its handle, which is null if creation failed.
LogForm *AddInForm::log()
{
    if (LogForm *existing = LogForm::from(m_logWindow);
        existing && !existing->presenter().unloaded())
        return existing;
    LogForm *created = LogForm::create(m_hwnd, m_run.busy());
    m_logWindow = created ? created->hwnd() : nullptr;
    return created;
}

// Forgets the handle even when the window is already gone, so the next log() creates a fresh one.
void AddInForm::unloadLog()
{
    if (LogForm *existing = LogForm::from(m_logWindow))
        existing->presenter().unload();
    m_logWindow = nullptr;
}

void AddInForm::execLogWindow()
{
    if (LogForm *window = log())
        LogForm::execModal(window->hwnd());
}

void AddInForm::execResultWindow()
{
    // openCodeLine receives m_keptVbe, which destroyLater may already have reset. In that case it
    // throws VBError(91) instead of reaching the IDE.
    ResultForm::execModal(m_hwnd, m_addIn, m_run, m_run.busy(), [this](const DeclEntry &entry) {
        openCodeLine(m_keptVbe.get(), m_addIn.CurrentProjectKey, entry);
    });
}

void AddInForm::clearComponents()
{
    SendMessageW(m_list, LB_RESETCONTENT, 0, 0);
}

void AddInForm::addComponent(const std::string &name)
{
    // Component names are converted from code page 1252, unlike the UTF-8 captions.
    SendMessageW(m_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(cp1252ToWide(name).c_str()));
}

// LB_GETSELCOUNT gives the count (below zero on error). LB_GETSELITEMS then fills up to that many
// indices, and the result is sorted ascending: selecting rows 4, 0 and 2 returns 0, 2, 4.
std::vector<std::size_t> AddInForm::selectedPositions() const
{
    std::vector<std::size_t> positions;
    const LRESULT count = SendMessageW(m_list, LB_GETSELCOUNT, 0, 0);
    if (count <= 0)
        return positions;
    std::vector<int> items(static_cast<std::size_t>(count));
    const LRESULT got =
        SendMessageW(m_list, LB_GETSELITEMS, items.size(), reinterpret_cast<LPARAM>(items.data()));
    for (LRESULT i = 0; i < got; ++i)
        positions.push_back(static_cast<std::size_t>(items[static_cast<std::size_t>(i)]));
    std::sort(positions.begin(), positions.end());
    return positions;
}

std::optional<LRESULT> AddInForm::handle(UINT message, WPARAM wp, LPARAM lp)
{
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wp);
        // A command still queued when the window was closed finds it unloaded: nothing runs.
        if (m_presenter.isUnloading())
            return 0;
        // Toolbar buttons send ids 201 to 205. Menu rows send 300 up to 300 plus the table size
        // minus one. Each command runs inside an InUse scope of the presenter.
        if (id > kIdButtonBase && id <= kIdButtonBase + 5) {
            AddInWindow::InUse inUse(m_presenter);
            m_presenter.Toolbar1_ButtonClick(id - kIdButtonBase);
        } else if (id >= kIdMenuBase &&
                   id < kIdMenuBase + static_cast<int>(addInCommands().size())) {
            AddInWindow::InUse inUse(m_presenter);
            m_presenter.command(
                addInCommands()[static_cast<std::size_t>(id - kIdMenuBase)].command);
        }
        return 0;
    }
    case WM_NOTIFY: {
        auto *header = reinterpret_cast<NMHDR *>(lp);
        // idFrom is the button's command id, so id 203 gives tip index 2. lpszText points into
        // m_tips, which lives as long as the form.
        if (header->code == TTN_GETDISPINFOW) {
            auto *info = reinterpret_cast<NMTTDISPINFOW *>(lp);
            const int n = static_cast<int>(header->idFrom) - kIdButtonBase;
            if (n >= 1 && n <= static_cast<int>(m_tips.size())) {
                info->lpszText =
                    const_cast<wchar_t *>(m_tips[static_cast<std::size_t>(n - 1)].c_str());
                info->hinst = nullptr;
            }
        }
        return 0;
    }
    case WM_CTLCOLORLISTBOX:
        SetBkColor(reinterpret_cast<HDC>(wp), kListBackground);
        return reinterpret_cast<LRESULT>(m_listBrush);
    case WM_CTLCOLORSTATIC:
        // Label1 is transparent.
        SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    // The close box unloads through the presenter and returns 0, so the default handling does not
    // destroy the window here.
    case WM_CLOSE: m_presenter.unloadForm(); return 0;
    default: return std::nullopt;
    }
}

// Connect's view of the main window. The window object lives until its window is destroyed,
// which may be after Connect dropped this port (a run still going on an unloaded window).
class MainWindow final : public MainWindowPort {
public:
    // Holds only the handle. The form is deleted with its window, so each call finds it again
    // through from() and does nothing once the window is gone.
    MainWindow(std::shared_ptr<AddIn> addIn, std::shared_ptr<VBE> vbe, HWND ideWindow)
    {
        auto *form = new AddInForm(std::move(addIn), std::move(vbe), ideWindow);
        m_window = form->hwnd();
        // No window will ever delete a form whose window was not created, so it is deleted here.
        if (!m_window)
            delete form;
    }
    void attach(VBE *vbInstance, tolvane::Connect *owner) override
    {
        if (AddInForm *form = AddInForm::from(m_window))
            form->presenter().setOwner(vbInstance, owner);
    }
    void show() override
    {
        if (AddInForm *form = AddInForm::from(m_window))
            form->show();
    }
    void hide() override
    {
        if (AddInForm *form = AddInForm::from(m_window))
            form->hideWindow();
    }
    void unload() override
    {
        if (AddInForm *form = AddInForm::from(m_window))
            form->presenter().unloadForm();
    }

private:
    HWND m_window = nullptr;
};

// Keys reach a window of the add-in through IsDialogMessage of its top-level window; the
// message is then emptied so the IDE's loop does not dispatch it a second time.
LRESULT CALLBACK keyboardProc(int code, WPARAM wp, LPARAM lp)
{
    // Only messages being removed from the queue are handled; otherwise a PM_NOREMOVE peek would
    // be handled again when the same message is removed later.
    if (code == HC_ACTION && wp == PM_REMOVE) {
        auto *msg = reinterpret_cast<MSG *>(lp);
        if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && msg->hwnd) {
            HWND top = GetAncestor(msg->hwnd, GA_ROOT);
            wchar_t cls[64] = {};
            // The root window must belong to this DLL's module and be one of the three add-in
            // classes. Windows of the IDE pass through untouched.
            if (top &&
                GetWindowLongPtrW(top, GWLP_HINSTANCE) ==
                    reinterpret_cast<LONG_PTR>(serverInstance()) &&
                GetClassNameW(top, cls, 64) &&
                (!lstrcmpW(cls, kAddInClass) || !lstrcmpW(cls, kLogClass) ||
                 !lstrcmpW(cls, kResultClass)) &&
                IsDialogMessageW(top, msg)) {
                msg->message = WM_NULL;
                msg->wParam = 0;
                msg->lParam = 0;
            }
        }
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

} // namespace

std::unique_ptr<MainWindowPort> makeMainWindow(std::shared_ptr<AddIn> addIn,
                                               std::shared_ptr<VBE> vbe, HWND ideWindow)
{
    return std::make_unique<MainWindow>(std::move(addIn), std::move(vbe), ideWindow);
}

// A thread hook on the calling thread needs no module handle. If installing the hook fails, the
// failure is traced and installed() reports false.
KeyboardHook::KeyboardHook()
    : m_hook(SetWindowsHookExW(WH_GETMESSAGE, &keyboardProc, nullptr, GetCurrentThreadId()))
{
    if (!m_hook)
        trace("keyboard hook not installed: " + std::to_string(GetLastError()));
}

KeyboardHook::~KeyboardHook()
{
    if (m_hook)
        UnhookWindowsHookEx(m_hook);
}

} // namespace tolvane::addin::forms
