/*
 * Hosts the add-in over projects loaded from files. The window shows a tree of projects and
 * components, a read-only code view that follows each component's code pane, and File and Add-Ins
 * menus. The constructor wraps the files in a CommandBarVBE and builds a Connect whose factory
 * creates frmAddInPort windows parented here. It then connects in startup or external mode.
 * Whenever an add-in window reports codeChanged, the tree labels and the code view are refreshed.
 * Closing asks whether to save changed components, and the add-in is disconnected only once,
 * either on an accepted close or in the destructor.
 */
#include "gui/hostwindow.h"

#include "connect/settings.h"
#include "gui/frmaddin.h"
#include "gui/messageboxes.h"
#include "text/codepage.h"
#include "vbide/vberror.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>

#include <algorithm>

namespace tolvane::gui {

namespace {

QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString fromCp1252(std::string_view text)
{
    return utf8(cp1252ToUtf8(text));
}

// Tree items carry 1-based project and component numbers. Project items have no component number,
// and componentOf uses this to tell the two kinds of item apart.
constexpr int kProjectRole = Qt::UserRole;
constexpr int kComponentRole = Qt::UserRole + 1;

} // namespace

HostWindow::HostWindow(std::unique_ptr<FileVBE> projects, SettingsStore &settings,
                       MessageBoxes &boxes, bool external, const QStringList &warnings,
                       QWidget *parent)
    : QMainWindow(parent), m_files(std::move(projects)),
      m_vbe(std::make_unique<CommandBarVBE>(*m_files)), m_boxes(boxes)
{
    setObjectName(QStringLiteral("HostWindow"));
    QString title = QStringLiteral("Projetos");
    // VBProjects is 1-based; the title names the first project when there is one.
    if (m_files->VBProjects().Count() > 0)
        title = fromCp1252(m_files->VBProjects().Item(1).Name()) + QStringLiteral(" - Projetos");
    setWindowTitle(title);
    resize(900, 600);

    auto *splitter = new QSplitter(this);
    projectTree = new QTreeWidget(splitter);
    projectTree->setObjectName(QStringLiteral("projectTree"));
    projectTree->setHeaderLabel(QStringLiteral("Projeto"));
    codeView = new QPlainTextEdit(splitter);
    codeView->setObjectName(QStringLiteral("codeView"));
    codeView->setReadOnly(true);
    codeView->setLineWrapMode(QPlainTextEdit::NoWrap);
    codeView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({240, 660});
    setCentralWidget(splitter);

    menuFile = menuBar()->addMenu(QStringLiteral("&Arquivo"));
    menuFile->setObjectName(QStringLiteral("menuFile"));
    actSave = menuFile->addAction(QStringLiteral("&Salvar"));
    actSave->setObjectName(QStringLiteral("actSave"));
    actSave->setShortcut(QKeySequence::Save);
    menuFile->addSeparator();
    actExit = menuFile->addAction(QStringLiteral("Sai&r"));
    actExit->setObjectName(QStringLiteral("actExit"));
    menuAddIns = menuBar()->addMenu(QStringLiteral("Add-&Ins"));
    menuAddIns->setObjectName(QStringLiteral("menuAddIns"));
    connect(actSave, &QAction::triggered, this, [this] { save(); });
    connect(actExit, &QAction::triggered, this, &QWidget::close);
    connect(menuAddIns, &QMenu::aboutToShow, this, &HostWindow::rebuildAddInsMenu);
    connect(projectTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { showCode(item); });

    fillTree();
    // All warnings are joined into one status-bar message.
    if (!warnings.isEmpty())
        statusBar()->showMessage(warnings.join(QStringLiteral("; ")));

    // The add-in, connected as the IDE connects its add-ins.
    m_connect = std::make_unique<Connect>(
        [this]() -> std::unique_ptr<MainWindowPort> {
            auto port =
                std::make_unique<frmAddInPort>(m_addIn, m_boxes, this, [this](frmAddIn &form) {
                    m_addInWindow = &form;
                    connect(&form, &frmAddIn::codeChanged, this, &HostWindow::refresh);
                });
            return port;
        },
        settings,
        [this](std::string_view text, std::string_view title, MsgIcon icon) {
            // Texts from the add-in are UTF-8.
            m_boxes.show(this, utf8(text), utf8(title), icon);
        });
    // external chooses the connection mode; OnStartupComplete follows only a startup connection.
    m_connect->IDTExtensibility_OnConnection(m_vbe.get(),
                                             external ? vbext_cm_External : vbext_cm_Startup);
    if (!external)
        m_connect->IDTExtensibility_OnStartupComplete();
    // The menu is filled once now and again each time it is about to open.
    rebuildAddInsMenu();
}

frmAddIn *HostWindow::addInWindow() const
{
    return m_addInWindow.data();
}

HostWindow::~HostWindow()
{
    // Skipped when closeEvent has already disconnected. The add-in windows are deleted in this
    // body because members are destroyed before the QWidget base deletes its children.
    if (!m_disconnected)
        m_connect->IDTExtensibility_OnDisconnection(0);
    // Windows of the add-in still loaded go before the projects they point into.
    qDeleteAll(findChildren<frmAddIn *>(Qt::FindDirectChildrenOnly));
}

void HostWindow::fillTree()
{
    // Rebuilds the tree from scratch; the component labels are written by the refresh at the end.
    projectTree->clear();
    FileProjects &projects = m_files->VBProjects();
    for (long p = 1; p <= projects.Count(); ++p) {
        FileProject &project = projects.Item(p);
        auto *projectItem = new QTreeWidgetItem(projectTree);
        projectItem->setText(0, fromCp1252(project.Name()));
        projectItem->setData(0, kProjectRole, QVariant::fromValue<qlonglong>(p));
        FileComponents &components = project.VBComponents();
        for (long c = 1; c <= components.Count(); ++c) {
            auto *item = new QTreeWidgetItem(projectItem);
            item->setData(0, kProjectRole, QVariant::fromValue<qlonglong>(p));
            item->setData(0, kComponentRole, QVariant::fromValue<qlonglong>(c));
            // The code view follows the component's code pane, as the IDE's window does.
            components.Item(c).CodeModule().CodePane().watch(
                [this, item](const FileCodePane &pane) { showPane(item, pane); });
        }
        projectItem->setExpanded(true);
    }
    refresh();
}

FileComponent *HostWindow::componentOf(const QTreeWidgetItem *item) const
{
    // Null for no item and for project items.
    if (!item || !item->data(0, kComponentRole).isValid())
        return nullptr;
    const long p = long(item->data(0, kProjectRole).toLongLong());
    const long c = long(item->data(0, kComponentRole).toLongLong());
    return &m_files->VBProjects().Item(p).VBComponents().Item(c);
}

void HostWindow::refresh()
{
    for (int p = 0; p < projectTree->topLevelItemCount(); ++p) {
        QTreeWidgetItem *projectItem = projectTree->topLevelItem(p);
        for (int c = 0; c < projectItem->childCount(); ++c) {
            QTreeWidgetItem *item = projectItem->child(c);
            // Every child item is a component item, so component is never null here.
            FileComponent *component = componentOf(item);
            // "*" marks a component with edits not saved yet.
            item->setText(0, fromCp1252(component->Name()) +
                                 (component->modified() ? QStringLiteral(" *") : QString()));
        }
    }
    // The code view is refreshed too, since edits may have changed the current component.
    showCode(projectTree->currentItem());
}

void HostWindow::showCode(QTreeWidgetItem *item)
{
    FileComponent *component = componentOf(item);
    if (!component) {
        codeView->clear();
        return;
    }
    const FileCodeModule &module = component->CodeModule();
    const long count = module.CountOfLines();
    QString text;
    for (long i = 1; i <= count; ++i) {
        if (i > 1)
            text += QLatin1Char('\n');
        text += fromCp1252(module.lineView(i));
    }
    const int scroll = codeView->verticalScrollBar()->value();
    // The text is replaced only when it differs, and the scroll position is then restored, so a
    // refresh that changed nothing keeps the reader's place.
    if (codeView->toPlainText() != text) {
        codeView->setPlainText(text);
        codeView->verticalScrollBar()->setValue(scroll);
    }
}

void HostWindow::showPane(QTreeWidgetItem *item, const FileCodePane &pane)
{
    // Selecting the item shows its code before the pane's selection is mapped onto it.
    projectTree->setCurrentItem(item);
    showCode(item);
    QTextDocument *document = codeView->document();
    auto position = [&](long line, long column) {
        QTextBlock block = document->findBlockByNumber(int(std::max(line, 1L) - 1));
        if (!block.isValid())
            block = document->lastBlock();
        return block.position() + std::min(int(std::max(column, 1L) - 1), block.length() - 1);
    };
    const FileCodePane::Selection &selection = pane.selection();
    QTextCursor cursor(document);
    // The start sets the anchor and the end extends from it, so the pane's selection shows as
    // selected text.
    cursor.setPosition(position(selection.startLine, selection.startColumn));
    cursor.setPosition(position(selection.endLine, selection.endColumn), QTextCursor::KeepAnchor);
    codeView->setTextCursor(cursor);
    codeView->ensureCursorVisible();
    // Only a shown pane brings this window forward and puts the focus on the code.
    if (pane.shown()) {
        raise();
        activateWindow();
        codeView->setFocus();
    }
}

bool HostWindow::selectComponent(const QString &name)
{
    for (int p = 0; p < projectTree->topLevelItemCount(); ++p) {
        QTreeWidgetItem *projectItem = projectTree->topLevelItem(p);
        for (int c = 0; c < projectItem->childCount(); ++c) {
            QTreeWidgetItem *item = projectItem->child(c);
            // Names are compared case-insensitively after conversion; the first match is selected
            // and any later match is ignored.
            if (fromCp1252(componentOf(item)->Name()).compare(name, Qt::CaseInsensitive) == 0) {
                projectTree->setCurrentItem(item);
                return true;
            }
        }
    }
    // false when no component has that name.
    return false;
}

void HostWindow::rebuildAddInsMenu()
{
    menuAddIns->clear();
    CommandBar *bar = m_vbe->CommandBars()->Item(kAddInsBar);
    // Without the add-ins bar the menu stays empty.
    if (!bar)
        return;
    for (long i = 1; i <= bar->Controls().Count(); ++i) {
        CommandBarControl *control = &bar->Controls().Item(i);
        QAction *action = menuAddIns->addAction(utf8(control->Caption()));
        // Looked up again when clicked: the control may have been deleted meanwhile.
        connect(action, &QAction::triggered, this, [this, i, control] {
            CommandBar *current = m_vbe->CommandBars()->Item(kAddInsBar);
            // Position i must still hold the control that was captured; otherwise the click does
            // nothing.
            if (current && i <= current->Controls().Count() &&
                &current->Controls().Item(i) == control)
                control->Execute();
        });
    }
}

bool HostWindow::save()
{
    try {
        // A failed save is reported and returns false, and closeEvent then keeps the window open.
        m_files->save();
        refresh();
        return true;
    } catch (const std::exception &error) {
        m_boxes.show(this, QString::fromStdString(errorText(error)),
                     QString::fromUtf8(kTitleError.data(), qsizetype(kTitleError.size())),
                     MsgIcon::Exclamation);
    }
    return false;
}

void HostWindow::closeEvent(QCloseEvent *event)
{
    // The question is asked only when components are changed; Cancel, or a Save that fails, keeps
    // the window open.
    if (!m_files->changedComponents().empty()) {
        const SaveChoice choice = m_boxes.askSave(
            this, QStringLiteral("Salvar as alterações nos arquivos do projeto?"), windowTitle());
        if (choice == SaveChoice::Cancel || (choice == SaveChoice::Save && !save())) {
            event->ignore();
            return;
        }
    }
    if (!m_disconnected) {
        // Set before disconnecting, so the destructor does not disconnect again.
        m_disconnected = true;
        m_connect->IDTExtensibility_OnDisconnection(0);
    }
    event->accept();
}

} // namespace tolvane::gui
