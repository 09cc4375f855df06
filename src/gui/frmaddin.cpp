#include "gui/frmaddin.h"

#include "gui/frmlog.h"
#include "gui/frmresult.h"
#include "gui/messageboxes.h"
#include "gui/tools.h"
#include "gui/twips.h"
#include "host/addin.h"
#include "host/vberror.h"
#include "host/vbide.h"
#include "text/codepage.h"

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

constexpr int kClientWidth = 6015;
constexpr int kClientHeight = 3210;
constexpr int kDesignTop = 1845;

const char *const kButtonTips[] = {
    "Adicionar numeração",
    "Deletar numeração",
    "Localizar variáveis e constantes do projeto",
    "Verificar uso da pilha pelo Quorvel",
    "Visualizar log",
};

QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

frmAddIn::InUse::InUse(frmAddIn &form) : m_form(form)
{
    ++m_form.m_uses;
}

frmAddIn::InUse::~InUse()
{
    if (--m_form.m_uses == 0 && m_form.m_deletePending) {
        m_form.m_deletePending = false;
        // Processed once control is back in an event loop below this handler.
        m_form.deleteLater();
    }
}

frmAddIn::frmAddIn(AddIn &addIn, MessageBoxes &boxes, QWidget *parent)
    : QMainWindow(parent), m_addIn(addIn), m_boxes(boxes), m_run(*this, boxes)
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
    const int columnWidth = (lstFiles->width() - 2 * lstFiles->frameWidth()) / 4;
    lstFiles->setGridSize(QSize(columnWidth, QFontMetrics(lstFiles->font()).height() + 1));
    lstFiles->setTextElideMode(Qt::ElideRight);

    buildMenus();

    client->setFixedSize(twipsSize(kClientWidth, kClientHeight));
    setFixedSize(twips(kClientWidth), twips(kClientHeight) + menuBar()->sizeHint().height());
    Form_Load();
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
    for (int n = 1; n <= 5; ++n) {
        QAction *button = Toolbar1->addAction(
            QIcon(QStringLiteral(":/tolvane/button%1.png").arg(n)), QString());
        button->setObjectName(QStringLiteral("Toolbar1_Button%1").arg(n));
        button->setToolTip(QString::fromUtf8(kButtonTips[n - 1]));
        if (auto *widget = Toolbar1->widgetForAction(button))
            widget->setFixedSize(designPixels(24), designPixels(22));
        connect(button, &QAction::triggered, this, [this, n] { Toolbar1_ButtonClick(n); });
        toolbarButtons << button;
    }
}

void frmAddIn::buildMenus()
{
    menFile = menuBar()->addMenu(QStringLiteral("Arquivo"));
    menFile->setObjectName(QStringLiteral("menFile"));
    smnExit = menFile->addAction(QStringLiteral("Sair"));
    smnExit->setObjectName(QStringLiteral("smnExit"));
    connect(smnExit, &QAction::triggered, this, &frmAddIn::smnExit_Click);

    smnOptions = menuBar()->addMenu(QStringLiteral("Opções"));
    smnOptions->setObjectName(QStringLiteral("smnOptions"));
    auto add = [this](QAction *&action, const char *name, const char *caption,
                      void (frmAddIn::*slot)()) {
        action = smnOptions->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
    };
    add(smnAddLineNumbers, "smnAddLineNumbers", "Adicionar numeração de linhas...",
        &frmAddIn::smnAddLineNumbers_Click);
    add(smnDelLineNumbers, "smnDelLineNumbers", "Retirar numeração de linhas...",
        &frmAddIn::smnDelLineNumbers_Click);
    add(smnClean, "smnClean", "Identificar variáveis e constantes não utilizadas...",
        &frmAddIn::smnClean_Click);
    add(smnCheckQVStack, "smnCheckQVStack", "Verificar uso da pilha utilizada pelo Quorvel...",
        &frmAddIn::smnCheckQVStack_Click);
    add(smnViewLog, "smnViewLog", "Visualizar log...", &frmAddIn::smnViewLog_Click);
    add(smnLinesOfCode, "smnLinesOfCode", "Total de linhas de código",
        &frmAddIn::smnLinesOfCode_Click);
}

void frmAddIn::setOwner(VBE *vbInstance, tolvane::Connect *owner)
{
    m_vbe = vbInstance;
    m_connect = owner;
}

void frmAddIn::Form_Load()
{
    placeWindow();
    log(); // loaded, not shown
}

void frmAddIn::placeWindow()
{
    // Centred horizontally, borders included; the top stays as designed.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : width();
    move((screenWidth - frameGeometry().width()) / 2, twips(kDesignTop));
}

void frmAddIn::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shownOnce && !event->spontaneous()) {
        m_shownOnce = true;
        placeWindow(); // the borders are known once the window exists
        Form_Activate();
    }
}

void frmAddIn::Form_Activate()
{
    if (m_unloading)
        return;
    InUse inUse(*this);
    m_run.setStatus("");
    try {
        if (!m_vbe)
            throw VBError(91);
        VBProject &first = m_vbe->VBProjects().Item(1);
        m_addIn.CurrentProjectKey = first.KeyText();
        VBComponents &components =
            m_vbe->VBProjects().Item(m_addIn.CurrentProjectKey).VBComponents();
        lstFiles->clear();
        const long count = components.Count();
        for (long i = 1; i <= count; ++i) {
            const std::string name = components.Item(i).Name();
            auto *item = new QListWidgetItem(utf8(cp1252ToUtf8(name)));
            item->setData(Qt::UserRole, QByteArray(name.data(), qsizetype(name.size())));
            lstFiles->addItem(item);
        }
    } catch (const VBError &error) {
        m_run.messageBox(error.description(), kTitleError, MsgIcon::Exclamation);
    } catch (const std::exception &error) {
        m_run.messageBox(error.what(), kTitleError, MsgIcon::Exclamation);
    }
}

void frmAddIn::closeEvent(QCloseEvent *event)
{
    event->accept();
    unloadForm();
}

void frmAddIn::unloadForm()
{
    if (m_unloading)
        return;
    m_unloading = true;
    {
        InUse inUse(*this);
        hide();
        Form_Unload();
    }
    if (m_uses == 0)
        deleteLater();
    else
        m_deletePending = true;
}

void frmAddIn::Form_Unload()
{
    // The owner's Hide; its own unload of this window has no further effect.
    if (m_connect)
        m_connect->Hide();
    if (m_log)
        m_log->unload();
}

frmLog *frmAddIn::log()
{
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
    InUse inUse(*this);
    QPointer<frmLog> window = log();
    window->exec();
    // Back from a window of the add-in: Activate.
    Form_Activate();
}

void frmAddIn::showResultModal()
{
    InUse inUse(*this);
    QPointer<frmResult> window = new frmResult(m_addIn, m_run, m_boxes, this);
    connect(window, &frmResult::linesEdited, this, &frmAddIn::codeChanged);
    window->exec();
    delete window.data();
    Form_Activate();
}

std::vector<std::string> frmAddIn::selectedComponents() const
{
    std::vector<std::string> names;
    for (int i = 0; i < lstFiles->count(); ++i) {
        const QListWidgetItem *item = lstFiles->item(i);
        if (item->isSelected())
            names.push_back(item->data(Qt::UserRole).toByteArray().toStdString());
    }
    return names;
}

std::vector<std::string> frmAddIn::listedComponents() const
{
    std::vector<std::string> names;
    names.reserve(std::size_t(lstFiles->count()));
    for (int i = 0; i < lstFiles->count(); ++i)
        names.push_back(lstFiles->item(i)->data(Qt::UserRole).toByteArray().toStdString());
    return names;
}

template <typename Fn> void frmAddIn::runTool(Fn &&tool)
{
    if (!m_vbe)
        return;
    InUse inUse(*this);
    tool(*m_vbe);
    emit codeChanged();
}

void frmAddIn::Toolbar1_ButtonClick(int index)
{
    switch (index) {
    case 1: smnAddLineNumbers_Click(); break;
    case 2: smnDelLineNumbers_Click(); break;
    case 3: smnClean_Click(); break;
    case 4: smnCheckQVStack_Click(); break;
    case 5: smnViewLog_Click(); break;
    default: break;
    }
}

void frmAddIn::smnAddLineNumbers_Click()
{
    runTool([this](VBE &vbe) { runAddLineNumbers(vbe, m_addIn, selectedComponents(), m_run); });
}

void frmAddIn::smnDelLineNumbers_Click()
{
    runTool([this](VBE &vbe) { runDelLineNumbers(vbe, m_addIn, selectedComponents(), m_run); });
}

void frmAddIn::smnClean_Click()
{
    runTool([this](VBE &vbe) {
        runCleanProject(vbe, m_addIn, m_run, [this] { showResultModal(); });
    });
}

void frmAddIn::smnCheckQVStack_Click()
{
    runTool(
        [this](VBE &vbe) { runCheckQuorvelStack(vbe, m_addIn, selectedComponents(), m_run); });
}

void frmAddIn::smnViewLog_Click()
{
    showLogModal();
}

void frmAddIn::smnLinesOfCode_Click()
{
    runTool([this](VBE &vbe) { runLinesOfCode(vbe, m_addIn, listedComponents(), m_run); });
}

void frmAddIn::smnExit_Click()
{
    InUse inUse(*this);
    if (m_connect)
        m_connect->Hide();
    else
        unloadForm();
}

frmAddInPort::frmAddInPort(AddIn &addIn, MessageBoxes &boxes, QWidget *parent, Setup setup)
    : m_window(new frmAddIn(addIn, boxes, parent))
{
    if (setup)
        setup(*m_window);
}

void frmAddInPort::attach(VBE *vbInstance, tolvane::Connect *owner)
{
    if (m_window)
        m_window->setOwner(vbInstance, owner);
}

void frmAddInPort::show()
{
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
