/*
 * Builds the add-in's main window in Qt from design sizes given in twips and routes every user
 * event to the AddInWindow presenter. The presenter calls back through the AddInWindowView
 * overrides to fill the component list, read the selection and open the log and result windows.
 * The toolbar and both menus are generated from addInCommands, so a command reaches the presenter
 * the same way from a button or from a menu item. The presenter is constructed after m_run. It
 * gets Form_Load at the end of the constructor and Form_Activate on the first show the application
 * requests. frmAddInPort wraps one window behind a guarded pointer, so Connect can show, hide or
 * unload it, and it ignores those calls once the window is gone.
 */
#include "gui/frmaddin.h"

#include "gui/frmlog.h"
#include "gui/frmresult.h"
#include "gui/messageboxes.h"
#include "gui/twips.h"
#include "text/codepage.h"
#include "vbide/addin.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace tolvane::gui {

namespace {

// Client size and the window's top edge in twips; the menu bar's height is added on top of the
// client height.
constexpr int kClientWidth = 6015;
constexpr int kClientHeight = 3210;
constexpr int kDesignTop = 1845;

// Reads exactly size() bytes as UTF-8, so the view needs no terminating zero.
QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

frmAddIn::frmAddIn(AddIn &addIn, MessageBoxes &boxes, QWidget *parent)
    : QMainWindow(parent), m_addIn(addIn), m_boxes(boxes), m_run(*this, boxes),
      m_presenter(addIn, m_run, *this)
{
    setObjectName(QStringLiteral("frmAddIn"));
    setWindowTitle(QStringLiteral("Tolvane"));
    // Fixed dialog border, no minimize or maximize button; a window owned by its parent is
    // not shown in the task bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(QIcon(QStringLiteral(":/tolvane/tolvane.png")));

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    buildToolbar();

    StatusBar1 = new QStatusBar(client);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // The simple-text panel of the Common Controls status bar: a sunken strip.
    StatusBar1->setStyleSheet(QStringLiteral(
        "QStatusBar { border-top: 1px solid palette(mid); background: palette(window); }"));
    // The status bar is a child of the client, placed by hand: its top is kClientHeight - 315, so
    // it fills the client's last 315 twips across the full width.
    StatusBar1->setGeometry(0, twips(kClientHeight) - twips(315), twips(kClientWidth), twips(315));

    Label1 = new QLabel(QStringLiteral("Arquivos a processar:"), client);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    Label1->move(twips(360), twips(660));
    Label1->adjustSize();

    lstFiles = new QListWidget(client);
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    lstFiles->setGeometry(twipsRect(300, 900, 5415, 1815));
    lstFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstFiles->setFont(msSansSerif(8.25, true));
    QPalette palette = lstFiles->palette();
    palette.setColor(QPalette::Base, QColor::fromRgba(kListBackground));
    lstFiles->setPalette(palette);
    // Four columns, filled top to bottom and then left to right, as a VB list box with
    // Columns = 4; more entries scroll sideways.
    lstFiles->setFlow(QListView::TopToBottom);
    lstFiles->setWrapping(true);
    lstFiles->setResizeMode(QListView::Adjust);
    lstFiles->setUniformItemSizes(true);
    lstFiles->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lstFiles->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Each of the four columns gets a quarter of the inner width, which is the 5415-twip list less
    // both frames. A cell is one text line plus a pixel high, so the entries stay in fixed cells.
    const int columnWidth = (lstFiles->width() - 2 * lstFiles->frameWidth()) / 4;
    lstFiles->setGridSize(QSize(columnWidth, QFontMetrics(lstFiles->font()).height() + 1));
    lstFiles->setTextElideMode(Qt::ElideRight);

    buildMenus();

    client->setFixedSize(twipsSize(kClientWidth, kClientHeight));
    // The client holds the whole design height, so the window adds the menu bar's height to it;
    // the toolbar and status bar lie inside the client.
    setFixedSize(twips(kClientWidth), twips(kClientHeight) + menuBar()->sizeHint().height());
    // Placed now, while the frame size is not yet known; showEvent places the window again.
    placeWindow();
    // Form_Load runs last, once every widget that the view callbacks touch exists.
    m_presenter.Form_Load();
}

frmAddIn::~frmAddIn() = default;

void frmAddIn::buildToolbar()
{
    Toolbar1 = new QToolBar(centralWidget());
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    Toolbar1->setIconSize(QSize(designPixels(16), designPixels(16)));
    Toolbar1->setGeometry(0, 0, twips(kClientWidth), twips(420));
    for (const AddInCommandInfo &info : addInCommands()) {
        // A command whose toolbarButton is 0 gets no button. The others get the icon with that
        // number, and a click passes that number, not the loop position, to Toolbar1_ButtonClick.
        const int n = info.toolbarButton;
        if (n == 0)
            continue;
        QAction *button =
            Toolbar1->addAction(QIcon(QStringLiteral(":/tolvane/button%1.png").arg(n)), QString());
        button->setObjectName(QStringLiteral("Toolbar1_Button%1").arg(n));
        button->setToolTip(utf8(info.toolTip));
        if (auto *widget = Toolbar1->widgetForAction(button))
            widget->setFixedSize(designPixels(24), designPixels(22));
        connect(button, &QAction::triggered, this, [this, n] { Toolbar1_ButtonClick(n); });
        // toolbarButtons follows the order of addInCommands.
        toolbarButtons << button;
    }
}

void frmAddIn::buildMenus()
{
    menFile = menuBar()->addMenu(QStringLiteral("Arquivo"));
    menFile->setObjectName(QStringLiteral("menFile"));
    smnOptions = menuBar()->addMenu(QStringLiteral("Opções"));
    smnOptions->setObjectName(QStringLiteral("smnOptions"));
    // The k-th command's action is stored in the k-th member listed here, so these members are
    // right only when addInCommands yields the commands in this order.
    QAction **items[] = {&smnAddLineNumbers, &smnDelLineNumbers, &smnClean, &smnCheckQVStack,
                         &smnViewLog,        &smnLinesOfCode,    &smnExit};
    std::size_t k = 0;
    for (const AddInCommandInfo &info : addInCommands()) {
        // Exit goes to the Arquivo menu; every other command goes to Opções.
        QMenu *menu = info.command == AddInCommand::Exit ? menFile : smnOptions;
        QAction *action = menu->addAction(utf8(info.caption));
        action->setObjectName(utf8(info.menuItem));
        // The command is captured by value, so each action dispatches its own command.
        const AddInCommand command = info.command;
        connect(action, &QAction::triggered, this,
                [this, command] { m_presenter.command(command); });
        *items[k++] = action;
    }
}

void frmAddIn::setOwner(VBE *vbInstance, tolvane::Connect *owner)
{
    m_presenter.setOwner(vbInstance, owner);
}

void frmAddIn::placeWindow()
{
    // Centred horizontally, borders included; the top stays as designed.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, the window's own width is used for the screen width.
    const int screenWidth = screen ? screen->geometry().width() : width();
    move((screenWidth - frameGeometry().width()) / 2, twips(kDesignTop));
}

void frmAddIn::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Only the first show that the application requests places the window and raises Activate;
    // spontaneous shows from the window system do not.
    if (!m_shownOnce && !event->spontaneous()) {
        m_shownOnce = true;
        placeWindow(); // the borders are known once the window exists
        Form_Activate();
    }
}

void frmAddIn::Form_Activate()
{
    m_presenter.Form_Activate();
}

void frmAddIn::clearComponents()
{
    lstFiles->clear();
}

void frmAddIn::addComponent(const std::string &name)
{
    // The list shows the name converted from Windows-1252, while the item keeps the original bytes
    // in Qt::UserRole.
    auto *item = new QListWidgetItem(utf8(cp1252ToUtf8(name)));
    item->setData(Qt::UserRole, QByteArray(name.data(), qsizetype(name.size())));
    lstFiles->addItem(item);
}

std::vector<std::size_t> frmAddIn::selectedPositions() const
{
    std::vector<std::size_t> positions;
    // The result holds list indexes in ascending order, and is empty when nothing is selected.
    for (int i = 0; i < lstFiles->count(); ++i)
        if (lstFiles->item(i)->isSelected())
            positions.push_back(std::size_t(i));
    return positions;
}

void frmAddIn::closeEvent(QCloseEvent *event)
{
    // The close is always accepted; the presenter decides how the window unloads.
    event->accept();
    m_presenter.unloadForm();
}

void frmAddIn::unloadLog()
{
    if (m_log)
        m_log->unload();
}

frmLog *frmAddIn::log()
{
    // A new hidden log, owned by this window, replaces a log that is missing or unloaded; m_log
    // turns null once a deleted log is destroyed.
    if (!m_log || m_log->unloaded())
        m_log = new frmLog(this);
    return m_log;
}

frmLog *frmAddIn::loadedLog() const
{
    return m_log && !m_log->unloaded() ? m_log.data() : nullptr;
}

void frmAddIn::showLogModal()
{
    m_presenter.showLogModal();
}

void frmAddIn::showResultModal()
{
    m_presenter.showResultModal();
}

void frmAddIn::execLogWindow()
{
    QPointer<frmLog> window = log();
    // exec runs a modal loop that ends when the log hides or unloads itself.
    window->exec();
}

void frmAddIn::execResultWindow()
{
    // A fresh result window is made for each call and is filled by its own Form_Load. The guarded
    // pointer is null if the window was destroyed during exec, and the delete then does nothing.
    QPointer<frmResult> window = new frmResult(m_addIn, m_run, m_boxes, this);
    // Edits made from the result window are reported as codeChanged.
    connect(window, &frmResult::linesEdited, this, &frmAddIn::codeChanged);
    window->exec();
    delete window.data();
}

void frmAddIn::Toolbar1_ButtonClick(int index)
{
    m_presenter.Toolbar1_ButtonClick(index);
}

void frmAddIn::smnAddLineNumbers_Click()
{
    m_presenter.command(AddInCommand::AddLineNumbers);
}
void frmAddIn::smnDelLineNumbers_Click()
{
    m_presenter.command(AddInCommand::DelLineNumbers);
}
void frmAddIn::smnClean_Click()
{
    m_presenter.command(AddInCommand::Clean);
}
void frmAddIn::smnCheckQVStack_Click()
{
    m_presenter.command(AddInCommand::CheckQVStack);
}
void frmAddIn::smnViewLog_Click()
{
    m_presenter.command(AddInCommand::ViewLog);
}
void frmAddIn::smnLinesOfCode_Click()
{
    m_presenter.command(AddInCommand::LinesOfCode);
}
void frmAddIn::smnExit_Click()
{
    m_presenter.command(AddInCommand::Exit);
}

frmAddInPort::frmAddInPort(AddIn &addIn, MessageBoxes &boxes, QWidget *parent, Setup setup)
    : m_window(new frmAddIn(addIn, boxes, parent))
{
    // setup runs once on the new window before Connect can use it; HostWindow uses it to record
    // the window and connect codeChanged.
    if (setup)
        setup(*m_window);
}

void frmAddInPort::attach(VBE *vbInstance, tolvane::Connect *owner)
{
    // m_window becomes null once the window is destroyed, so this call and the port's other calls
    // then do nothing.
    if (m_window)
        m_window->setOwner(vbInstance, owner);
}

void frmAddInPort::show()
{
    // A window that is being unloaded is not shown again.
    if (!m_window || m_window->isUnloading())
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void frmAddInPort::hide()
{
    if (m_window)
        m_window->hide();
}

void frmAddInPort::unload()
{
    if (m_window)
        m_window->unloadForm();
}

} // namespace tolvane::gui
