// The windows driven as a user drives them, headless: list, toolbar, menus, status line, log,
// result window, the host window standing for the IDE, and runs interrupted by the user.
#include "guifixture.h"

#include "connect/connect.h"
#include "gui/openprojects.h"
#include "vbide/vberror.h"

#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QComboBox>
#include <QFileDialog>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTextCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

using namespace tolvane;
using namespace tolvane::gui;
using namespace tolvane::gui::test;

namespace {

// Item texts in row order, so a whole list can be checked in one QCOMPARE; an empty list gives an
// empty QStringList.
QStringList texts(const QListWidget *list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

// Delivers pending deleteLater requests for every receiver now, so a QPointer reads null at once
// without running a full event loop.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Paint events seen since the filter was installed.
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets the event reach the widget, so counting does not stop it painting.
        return false;
    }
};

} // namespace

// QtTest runs each private slot as one test case and calls cleanup after each.
class GuiTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        flushDeletes();
        // Any override cursor pushed during a run and never popped is still on the stack here and
        // fails the test.
        QVERIFY(QApplication::overrideCursor() == nullptr); // every hourglass was restored
    }

    void mainWindowHasTheDesignedControlsCaptionsAndLayout()
    {
        Host host;
        frmAddIn *form = host.openAddIn();
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QStringLiteral("Tolvane"));
        QCOMPARE(form->Label1->text(), QStringLiteral("Arquivos a processar:"));
        // At 15 twips per pixel, 6015 / 15 = 401 and 3210 / 15 = 214.
        QCOMPARE(form->centralWidget()->size(), QSize(401, 214)); // 6015 x 3210 twips at 96 DPI
        QCOMPARE(form->lstFiles->geometry(), QRect(20, 60, 361, 121));
        QCOMPARE(form->Toolbar1->height(), 28);
        // Along the bottom edge: its top is 214 - 21 = 193 and it spans the full 401 pixels.
        QCOMPARE(form->StatusBar1->geometry(), QRect(0, 214 - 21, 401, 21));
        // Load: centred horizontally, the designed top (1845 twips) kept.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Integer division, so an odd difference between screen and frame widths rounds the left
        // edge down.
        QCOMPARE(form->frameGeometry().left(),
                 (screen.width() - form->frameGeometry().width()) / 2);
        // 1845 twips / 15 = 123 pixels from the top of the screen.
        QCOMPARE(form->frameGeometry().top(), 123);
        QCOMPARE(form->lstFiles->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(form->lstFiles->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xC0));
        QVERIFY(form->lstFiles->font().bold());
        // A quarter of the list's inner width; with a 2-pixel frame that is (361 - 4) / 4 = 89
        // after integer division.
        QCOMPARE(form->lstFiles->gridSize().width(), (361 - 2 * form->lstFiles->frameWidth()) / 4);
        QStringList tips;
        // Icon-only buttons: the label lives in the tooltip, and each button is 24 by 22.
        for (QAction *button : form->toolbarButtons) {
            tips << button->toolTip();
            QCOMPARE(form->Toolbar1->widgetForAction(button)->size(), QSize(24, 22));
            QVERIFY(!button->icon().isNull());
            QVERIFY(button->text().isEmpty());
        }
        // This order is the button order: toolbarButtons[0] through [4] are used below by
        // position.
        QCOMPARE(tips, (QStringList{"Adicionar numeração", "Deletar numeração",
                                    "Localizar variáveis e constantes do projeto",
                                    "Verificar uso da pilha pelo Quorvel", "Visualizar log"}));
        QStringList menus;
        for (QAction *menu : form->menuBar()->actions())
            menus << menu->text();
        QCOMPARE(menus, (QStringList{"Arquivo", "Opções"}));
        QCOMPARE(form->smnExit->text(), QStringLiteral("Sair"));
        QStringList items;
        // Pairing objectName with text checks both the identifier the code triggers and the
        // caption the user sees.
        for (QAction *item : form->smnOptions->actions())
            items << item->objectName() + "=" + item->text();
        QCOMPARE(items,
                 (QStringList{"smnAddLineNumbers=Adicionar numeração de linhas...",
                              "smnDelLineNumbers=Retirar numeração de linhas...",
                              "smnClean=Identificar variáveis e constantes não utilizadas...",
                              "smnCheckQVStack=Verificar uso da pilha utilizada pelo Quorvel...",
                              "smnViewLog=Visualizar log...",
                              "smnLinesOfCode=Total de linhas de código"}));
        // The log window is loaded, hidden, with the main window.
        QVERIFY(form->loadedLog());
        // The log window already exists before anything writes to it, but is hidden.
        QVERIFY(!form->loadedLog()->isVisible());
        QCOMPARE(form->loadedLog()->windowTitle(), QStringLiteral("Log"));
        QCOMPARE(form->loadedLog()->cmdOk->text(), QStringLiteral("&Ok"));
        QVERIFY(form->loadedLog()->cmdOk->isDefault());
    }

    void hostListsComponentsAndConnectsTheAddInButton()
    {
        Host host;
        QCOMPARE(host.window->projectTree->topLevelItemCount(), 1);
        QCOMPARE(host.window->projectTree->topLevelItem(0)->text(0), QStringLiteral("Vendas"));
        QCOMPARE(host.window->projectTree->topLevelItem(0)->childCount(), 3);
        // The lookup is given "MODA" and still finds the component "modA".
        QVERIFY(host.window->selectComponent("MODA"));
        QVERIFY(host.window->codeView->toPlainText().contains("Dim sFunção As String"));
        QVERIFY(host.window->codeView->isReadOnly());

        // The code view follows a module's code pane: its component, the selection.
        CodePane &pane = host.window->vbe()
                             .VBProjects()
                             .Item(1)
                             .VBComponents()
                             .Item("modB")
                             .CodeModule()
                             .CodePane();
        pane.SetSelection(3, 1, 3, 7);
        pane.Show();
        QCOMPARE(host.window->projectTree->currentItem()->text(0), QStringLiteral("modB"));
        const QTextCursor cursor = host.window->codeView->textCursor();
        QCOMPARE(cursor.blockNumber(), 2);
        QCOMPARE(cursor.selectedText(), QStringLiteral("Public"));

        // Mode 1, startup completed, setting "0": the button is there, the window is not.
        QVERIFY(!host.window->addInWindow());
        // Before the button is pressed there is one add-ins menu entry and no add-in window.
        QCOMPARE(host.window->menuAddIns->actions().size(), 1);
        frmAddIn *form = host.openAddIn();
        QVERIFY(form && form->isVisible());
        QVERIFY(host.window->connection().FormDisplayed);
        QCOMPARE(texts(form->lstFiles), (QStringList{"modA", "modB", "clsC"}));
        // The add-in records the key of the first open project as its current one.
        QCOMPARE(host.window->addIn().CurrentProjectKey,
                 host.window->vbe().VBProjects().Item(1).KeyText());
        QVERIFY(form->StatusBar1->currentMessage().isEmpty());
        QVERIFY(host.boxes.boxes.isEmpty());
    }

    void severalOpenProjectsListOnlyTheFirst()
    {
        SampleProject project;
        project.write("Outro.vbp", "Type=Exe\r\nModule=modX; modX.bas\r\nName=\"Outro\"\r\n");
        project.write("modX.bas", "Attribute VB_Name = \"modX\"\r\nOption Explicit\r\n");
        project.write("Grupo.vbg",
                      "VBGROUP 5.0\r\nStartupProject=Vendas.vbp\r\nProject=Outro.vbp\r\n");
        project.write("Grupo2.vbg",
                      "VBGROUP 5.0\r\nProject=Outro.vbp\r\nStartupProject=Vendas.vbp\r\n");
        // Grupo.vbg lists Vendas first, Grupo2.vbg lists Outro first; both name Vendas as the
        // startup project, so the list follows the first project line and not StartupProject.
        for (const auto &[group, expected] :
             {std::pair{"Grupo.vbg", QStringList{"modA", "modB", "clsC"}},
              std::pair{"Grupo2.vbg", QStringList{"modX"}}}) {
            std::vector<std::string> warnings;
            MemorySettingsStore settings;
            RecordingBoxes boxes;
            // With the last argument true the add-in window is already there, as addInWindow() is
            // read at once.
            HostWindow host(openProjects({project.path(group).toStdString()}, warnings), settings,
                            boxes, true);
            // Both projects of the group appear in the tree, though only one fills the list.
            QCOMPARE(host.projectTree->topLevelItemCount(), 2);
            QCOMPARE(texts(host.addInWindow()->lstFiles), expected);
            host.close();
        }
    }

    void activateWithoutProjectShowsTheErrorAndKeepsTheList()
    {
        MemorySettingsStore settings;
        RecordingBoxes boxes;
        // An FileVBE with no projects: asking for project 1 raises the subscript error, which is
        // shown in a box while the list stays empty.
        HostWindow host(std::make_unique<FileVBE>(), settings, boxes, true);
        frmAddIn *form = host.addInWindow();
        QVERIFY(form && form->isVisible());
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Erro"));
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Exclamation);
        QCOMPARE(boxes.boxes[0].text, QString::fromStdString(vbErrorText(vbErrSubscript)));
        QCOMPARE(form->lstFiles->count(), 0);
        host.close();
    }

    void lineCountLogsAndShowsTheLogThenTheListIsRefilled()
    {
        Host host;
        frmAddIn *form = host.openAddIn();
        // Row 1 is selected only to show below that the refill drops it.
        form->lstFiles->item(1)->setSelected(true);
        QString statusWithLog;
        ModalWatcher watcher(
            [&](QWidget *) { statusWithLog = form->StatusBar1->currentMessage(); });
        form->smnLinesOfCode->trigger();
        QCOMPARE(watcher.seen, 1);
        // The count visits all three components although one is selected.
        QCOMPARE(watcher.logLinesSeen,
                 (QStringList{"Iniciando contagem de linhas de código... (12:34:56)",
                              "Processando modA...", "Processando modB...", "Processando clsC...",
                              "Counter=25, Counter2=22", "Concluído. (12:34:56)"}));
        // The status line reports the Counter2 figure, 22.
        QCOMPARE(statusWithLog, QStringLiteral("Total de linhas de código: 22"));
        // Back from the log window: Activate emptied the status line and refilled the list;
        // the selection is gone.
        QVERIFY(form->StatusBar1->currentMessage().isEmpty());
        QCOMPARE(form->lstFiles->count(), 3);
        QVERIFY(form->lstFiles->selectedItems().isEmpty());
        // The log keeps its lines ("&Ok" hides it) and the next count adds to them.
        QCOMPARE(form->loadedLog()->lines().size(), 6);
    }

    void logWindowOkKeepsDoubleClickClearsCloseBoxLoses()
    {
        Host host;
        frmAddIn *form = host.openAddIn();
        form->run().appendLog("linha 1");
        form->run().appendLog("linha 2");
        {
            ModalWatcher watcher; // "&Ok"
            // Toolbar1_ButtonClick takes the 1-based button index, so 5 is the log button; this
            // watcher ends the modal with "&Ok".
            form->Toolbar1_ButtonClick(5);
            QCOMPARE(watcher.logLinesSeen, (QStringList{"linha 1", "linha 2"}));
        }
        frmLog *log = form->loadedLog();
        QCOMPARE(log->lines().size(), 2);
        {
            ModalWatcher watcher([](QWidget *modal) {
                auto *shown = qobject_cast<frmLog *>(modal);
                // A double-click below the last row clears every line of the log.
                QTest::mouseDClick(shown->lstLog->viewport(), Qt::LeftButton, {},
                                   QPoint(5, 200)); // below the last line
            });
            form->smnViewLog->trigger();
        }
        QCOMPARE(log->lines().size(), 0);
        form->run().appendLog("linha 3");
        {
            // The close box destroys the log window itself; the lines it held go with it.
            ModalWatcher watcher([](QWidget *modal) { modal->close(); }); // close box
            form->smnViewLog->trigger();
            QCOMPARE(watcher.logLinesSeen, QStringList{"linha 3"});
        }
        flushDeletes();
        // Only after the deferred delete has run does loadedLog() read null.
        QVERIFY(!form->loadedLog());
        form->run().appendLog("linha 4");
        // Writing to the log loads a fresh window whose only line is the new one.
        QCOMPARE(form->loadedLog()->lines(), QStringList{"linha 4"});
    }

    void toolbarDispatchesOnTheButtonIndex()
    {
        Host host;
        frmAddIn *form = host.openAddIn();
        ModalWatcher watcher;
        // 0 and 6 fall outside the 1-based range 1 to 5 and open nothing.
        form->Toolbar1_ButtonClick(0);
        form->Toolbar1_ButtonClick(6);
        QCOMPARE(watcher.seen, 0);
        // toolbarButtons is 0-based, so [4] is the button that Toolbar1_ButtonClick(5) dispatches.
        form->toolbarButtons[4]->trigger(); // "Visualizar log"
        QCOMPARE(watcher.seen, 1);
    }

    void statusLineIsRepaintedAtOnceOnlyWhenItsTextChanges()
    {
        Host host;
        frmAddIn *form = host.openAddIn();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // Without this wait a paint still owed from showing the window could be counted below.
        QTest::qWait(40); // past the last repaint's frame
        PaintCounter counter;
        form->StatusBar1->installEventFilter(&counter);
        BusyCursor run(form->run()); // as during a tool run
        // Three identical texts: only the first changes the line, and only that one paints.
        for (int i = 0; i < 3; ++i)
            form->run().setStatus("Processando Carregar em modA...");
        QCOMPARE(counter.paints, 1); // painted at once, without an event loop, and only once
        QCOMPARE(form->StatusBar1->currentMessage(),
                 QStringLiteral("Processando Carregar em modA..."));
        // A second text within the same frame waits for the next frame; a run holding the
        // thread paints it at its next yield after that.
        form->run().setStatus("Processando Dobro em modB...");
        // Within the same frame the second text is held back, so no paint yet.
        QCOMPARE(counter.paints, 1);
        QElapsedTimer busy;
        busy.start();
        // A busy loop instead of qWait, so no events run, as when a tool holds the thread; 40 ms
        // puts the next yield past the frame.
        while (busy.elapsed() < 40) {
        }
        form->run().yield();
        // The held-back text paints at this yield, once the frame has passed.
        QCOMPARE(counter.paints, 2);
        QCOMPARE(form->StatusBar1->currentMessage(),
                 QStringLiteral("Processando Dobro em modB..."));
        // The last text of a burst shows as soon as events run, even without another yield.
        form->run().setStatus("Processando Total em clsC...");
        // Running events flushes the text still pending, without a yield.
        QCoreApplication::processEvents();
        QCOMPARE(form->StatusBar1->currentMessage(),
                 QStringLiteral("Processando Total em clsC..."));
    }

    void statusLineOutsideARunIsWrittenAtOnce()
    {
        Host host;
        frmAddIn *form = host.openAddIn();
        // Outside a run each text shows at once, and the empty string clears the line.
        for (const char *text : {"um", "dois", ""}) {
            form->run().setStatus(text);
            QCOMPARE(form->StatusBar1->currentMessage(), QString::fromUtf8(text));
        }
    }

    void analysisShowsTheResultWindowAndDeletarBlanksTheDeclarations()
    {
        Host host;
        frmAddIn *form = host.openAddIn();
        host.window->selectComponent("modA");
        QStringList tab0Vars, tabNames, modules;
        ModalWatcher watcher([&](QWidget *modal) {
            auto *result = qobject_cast<frmResult *>(modal);
            // The watcher sees every modal window; only the result window is examined here.
            if (!result)
                return;
            QCOMPARE(result->windowTitle(), QStringLiteral("Resultado"));
            // 7830 / 15 = 522 and 5325 / 15 = 355.
            QCOMPARE(result->size(), QSize(522, 355)); // 7830 x 5325 twips
            const QRect screen = QGuiApplication::primaryScreen()->geometry();
            QCOMPARE(result->frameGeometry().center(), screen.center());
            for (int t = 0; t < 3; ++t)
                tabNames << result->SSTab1->tabText(t);
            QCOMPARE(result->SSTab1->currentIndex(), 0);
            // Both combo boxes start with no entry chosen.
            QCOMPARE(result->cmbModule->currentIndex(), -1);
            QCOMPARE(result->cmbRotina->currentIndex(), -1);
            QVERIFY(!result->cmbModule->isEditable());
            tab0Vars = texts(result->lstVars[0]);
            for (int i = 0; i < result->cmbModule->count(); ++i)
                modules << result->cmbModule->itemText(i);
            // Before a module is chosen, tab 1 already lists MTOTAL; choosing modA empties its
            // variable list below.
            QCOMPARE(texts(result->lstVars[1]), QStringList{"MTOTAL"});
            // Choosing a module narrows tab 1 to that module's entries.
            result->cmbModule_Click(result->cmbModule->findText("modA"));
            QCOMPARE(texts(result->lstVars[1]), QStringList{});
            QCOMPARE(texts(result->lstConsts[1]), QStringList{"MCSOBRA"});
            // Routine entries read "routine:module".
            const int routine = result->cmbRotina->findText("Carregar:modA");
            QVERIFY(routine >= 0);
            result->cmbRotina_Click(routine);
            QCOMPARE(texts(result->lstVars[2]), QStringList{"SFUNÇÃO"});
            // The analysis itself shows no message box; the check comes before the delete button
            // is pressed.
            QVERIFY(host.boxes.boxes.isEmpty());
            // Deletes the entries of tab 0, which blanks the declaration of GNAOUSADA.
            result->cbtDelete[0]->click();
        });
        form->toolbarButtons[2]->trigger();
        QCOMPARE(watcher.seen, 1);
        QCOMPARE(tabNames, (QStringList{"Projeto", "Módulo", "Rotina"}));
        QCOMPARE(tab0Vars, QStringList{"GNAOUSADA"});
        QCOMPARE(modules, (QStringList{"clsC", "modA"}));
        // The declaration line is a single space now; the code view shows it, the tree marks
        // the component as changed, and nothing is on disk until "Salvar".
        const QStringList code = host.window->codeView->toPlainText().split('\n');
        // value() yields an empty string for a missing line, so a short text fails the compare and
        // does not crash.
        QCOMPARE(code.value(1), QStringLiteral(" "));
        // child(0) is modA; the " *" suffix marks a changed component.
        QVERIFY(host.window->projectTree->topLevelItem(0)->child(0)->text(0).endsWith(" *"));
        // The edit is in memory only; the file still holds the old declaration until save().
        QVERIFY(host.project.read("modA.bas").contains("Public gNaoUsada As Long"));
        QVERIFY(host.window->save());
        QVERIFY(!host.project.read("modA.bas").contains("Public gNaoUsada As Long"));
        // After saving, the blanked declaration is a line holding one space between CRLF line
        // ends.
        QVERIFY(host.project.read("modA.bas").contains("\r\n \r\nPublic gUsada As Long\r\n"));
    }

    void numberingEditsTheSelectedComponentsOnly()
    {
        Host host;
        frmAddIn *form = host.openAddIn();
        // Row 1 is modB; modB is also shown in the code view so the numbering can be seen there.
        form->lstFiles->item(1)->setSelected(true); // modB
        host.window->selectComponent("modB");
        form->toolbarButtons[0]->trigger();
        QCOMPARE(host.boxes.boxes.size(), 1);
        QCOMPARE(host.boxes.boxes[0].text, QStringLiteral("Arquivos processados!"));
        QCOMPARE(host.boxes.boxes[0].title, QStringLiteral("Atenção!"));
        QCOMPARE(host.boxes.boxes[0].icon, MsgIcon::Information);
        // The numbered line shows the number, padding, then the original code.
        QVERIFY(host.window->codeView->toPlainText().contains("20      Dobro = n * 2"));
        QVERIFY(
            !host.window->projects().VBProjects().Item(1).VBComponents().Item("modA").modified());
    }

    void nothingSelectedFinishesAtOnceWithTheCompletionMessage()
    {
        Host host;
        frmAddIn *form = host.openAddIn();
        // With no row selected the run finishes at once with the same completion box and changes
        // nothing.
        form->toolbarButtons[1]->trigger();
        QCOMPARE(host.boxes.boxes.size(), 1);
        QCOMPARE(host.boxes.boxes[0].text, QStringLiteral("Arquivos processados!"));
        QVERIFY(host.window->projects().changedComponents().empty());
    }

    void sairAndTheCloseBoxHideAndUnloadTheWindow()
    {
        Host host;
        // QPointer turns null when the window is deleted, which is how unloading is detected.
        QPointer<frmAddIn> form = host.openAddIn();
        form->smnExit->trigger();
        // Sair clears FormDisplayed and hides the window; deletion waits for the deferred delete.
        QVERIFY(!host.window->connection().FormDisplayed);
        QVERIFY(!form->isVisible());
        flushDeletes();
        QVERIFY(form.isNull());
        form = host.openAddIn();
        QVERIFY(host.window->connection().FormDisplayed);
        // The close box does the same as Sair: hide, clear FormDisplayed, then delete.
        form->close();
        QVERIFY(!host.window->connection().FormDisplayed);
        flushDeletes();
        QVERIFY(form.isNull());
        QVERIFY(!host.window->connection().windowLoaded());
    }

    void hostClosedWithTheWindowShowingReopensItNextTime()
    {
        // One settings store shared by three hosts in turn, so each host reads what the previous
        // one wrote.
        MemorySettingsStore store;
        {
            Host host(false, &store);
            host.openAddIn();
        } // the host closes with the window showing
        // "?" is the default, so reading it would mean the setting was never written.
        QCOMPARE(store.GetSetting("Tolvane", "Settings", "DisplayOnConnect", "?"), "1");
        {
            Host host(false, &store);
            // DisplayOnConnect "1" makes the next host show the window at start.
            QVERIFY(host.window->addInWindow() && host.window->addInWindow()->isVisible());
            host.window->addInWindow()->close();
        }
        // Closing the window before the host writes "0", and the third host shows no window.
        QCOMPARE(store.GetSetting("Tolvane", "Settings", "DisplayOnConnect", "?"), "0");
        Host host(false, &store);
        QVERIFY(!host.window->addInWindow());
    }

    void externalStartShowsTheWindowWithoutAButton()
    {
        // With true the window is visible at start, and rebuilding the menu adds no add-in button.
        Host host(true);
        QVERIFY(host.window->addInWindow() && host.window->addInWindow()->isVisible());
        host.window->rebuildAddInsMenu();
        QVERIFY(host.window->menuAddIns->actions().isEmpty());
    }

    void closingWithUnsavedEditsAsksToSaveDiscardOrCancel()
    {
        Host host;
        auto &module =
            host.window->projects().VBProjects().Item(1).VBComponents().Item("modB").CodeModule();
        module.ReplaceLine(1, "'editado");
        // Kept to prove that Discard leaves the file as it was.
        const QByteArray before = host.project.read("modB.bas");

        host.boxes.answer = SaveChoice::Cancel;
        // Cancel keeps the host open after one question.
        QVERIFY(!host.window->close());
        QVERIFY(host.window->isVisible());
        QCOMPARE(host.boxes.questions.size(), 1);

        host.boxes.answer = SaveChoice::Discard;
        QVERIFY(host.window->close());
        QCOMPARE(host.project.read("modB.bas"), before);

        // A second host, since the first one closed on Discard.
        Host other;
        other.window->projects()
            .VBProjects()
            .Item(1)
            .VBComponents()
            .Item("modB")
            .CodeModule()
            .ReplaceLine(1, "'salvo");
        other.boxes.answer = SaveChoice::Save;
        QVERIFY(other.window->close());
        // Save writes the edited line to disk before closing.
        QVERIFY(other.project.read("modB.bas").contains("'salvo\r\n"));
    }

    // A run yields once per line: the user may close the window, close the log or start
    // another tool meanwhile. None of that may touch a freed window.
    void closingTheMainWindowDuringARunIsSafe()
    {
        Host host;
        QPointer<frmAddIn> form = host.openAddIn();
        ModalWatcher watcher;
        // The timer fires at the run's first yield, since a run processes events while yielding.
        QTimer::singleShot(0, form, [&] { form->close(); });
        form->smnLinesOfCode->trigger();
        // The window outlives its close until the run ends, and the run still writes its final
        // status.
        QVERIFY(!form.isNull()); // kept until the run is over
        QVERIFY(!host.window->connection().FormDisplayed);
        QCOMPARE(form->StatusBar1->currentMessage(),
                 QStringLiteral("Total de linhas de código: 22"));
        flushDeletes();
        QVERIFY(form.isNull());
    }

    void startingAnotherToolDuringARunIsSafe()
    {
        Host host;
        QPointer<frmAddIn> form = host.openAddIn();
        ModalWatcher watcher;
        int nested = 0;
        // Starts a second count from inside the first one's yield.
        QTimer::singleShot(0, form, [&] {
            ++nested;
            form->smnLinesOfCode->trigger();
        });
        form->smnLinesOfCode->trigger();
        QCOMPARE(nested, 1);
        // Each of the two runs shows the log once.
        QCOMPARE(watcher.seen, 2);
        QCOMPARE(form->loadedLog()->lines().count("Counter=25, Counter2=22"), 2);
        // Nested runs unwind the busy depth back to zero.
        QCOMPARE(form->run().busyDepth(), 0);
    }

    // The analysis refills the shared declaration lists that an interrupted analysis is
    // still reading; tools that edit lines meet lines another run has moved.
    void startingTheAnalysisDuringTheAnalysisIsSafe()
    {
        // The larger sample project, so the analysis runs long enough to be re-entered.
        Host host(false, nullptr, SampleProject::Vendas);
        frmAddIn *form = host.openAddIn();
        ModalWatcher watcher;
        int nested = 0;
        QTimer::singleShot(0, form, [&] {
            ++nested;
            // The nested analysis refills the declaration lists the outer one is still reading.
            form->smnClean->trigger();
        });
        form->smnClean->trigger();
        QCOMPARE(nested, 1);
        QCOMPARE(watcher.seen, 2);
    }

    void startingEveryToolDuringNumberingIsSafe()
    {
        Host host(false, nullptr, SampleProject::Vendas);
        frmAddIn *form = host.openAddIn();
        ModalWatcher watcher;
        auto selectAll = [&] {
            for (int i = 0; i < form->lstFiles->count(); ++i)
                form->lstFiles->item(i)->setSelected(true);
        };
        QList<QAction *> started;
        // Each step schedules the next before triggering its tool, so every tool starts inside the
        // yield of the run before it; order lists toolbar indices and the chain stops after four.
        std::function<void()> startNext = [&] {
            static const int order[] = {3, 1, 0, 2};
            if (started.size() == 4)
                return;
            QAction *next = form->toolbarButtons[order[started.size()]];
            started << next;
            QTimer::singleShot(0, form, startNext);
            // Selects every row again, since a run may have dropped the selection.
            selectAll();
            next->trigger();
        };
        selectAll();
        QTimer::singleShot(0, form, startNext);
        // The outer run, add numbering, hosts the whole chain.
        form->smnAddLineNumbers->trigger();
        QCOMPARE(started.size(), 4);
        QVERIFY(!host.boxes.boxes.isEmpty());
        QCOMPARE(form->run().busyDepth(), 0);
    }

    void closingTheLogDuringARunIsSafe()
    {
        Host host;
        frmAddIn *form = host.openAddIn();
        ModalWatcher watcher;
        // Closes the log window at the run's first yield.
        QTimer::singleShot(0, form, [&] { form->loadedLog()->close(); });
        form->smnLinesOfCode->trigger();
        QCOMPARE(watcher.seen, 1);
        // The lines written before the close box went with the old window.
        QVERIFY(!watcher.logLinesSeen.isEmpty());
        // The log shown at the end is the fresh one, so it lacks the opening line but ends with
        // the closing one.
        QVERIFY(!watcher.logLinesSeen.first().startsWith("Iniciando"));
        QCOMPARE(watcher.logLinesSeen.last(), QStringLiteral("Concluído. (12:34:56)"));
    }

    void closingTheHostDuringARunIsSafe()
    {
        Host host;
        QPointer<frmAddIn> form = host.openAddIn();
        ModalWatcher watcher;
        // Closes the host at the count's first yield.
        QTimer::singleShot(0, host.window.get(), [&] { host.window->close(); });
        form->smnLinesOfCode->trigger();
        QVERIFY(!host.window->isVisible());
        // The add-in window was showing when the host closed, so "1" is stored.
        QCOMPARE(host.settings.GetSetting("Tolvane", "Settings", "DisplayOnConnect", "?"), "1");
        flushDeletes();
        QVERIFY(form.isNull());
    }

    void closingTheResultWindowAndTheMainWindowDuringTheAnalysisIsSafe()
    {
        Host host;
        QPointer<frmAddIn> form = host.openAddIn();
        // Closes the main window and then the result window from within the analysis.
        ModalWatcher watcher([&](QWidget *modal) {
            if (qobject_cast<frmResult *>(modal)) {
                form->close();
                modal->close();
            }
        });
        form->smnClean->trigger();
        QCOMPARE(watcher.seen, 1);
        flushDeletes();
        QVERIFY(form.isNull());
    }

    // Every command over the sample project, as a user goes through them: each tool finishes,
    // reports as it should, and what it changed reaches the code view and, saved, the disk.
    void everyCommandOverTheSampleProject()
    {
        Host host(false, nullptr, SampleProject::Vendas);
        frmAddIn *form = host.openAddIn();
        QCOMPARE(texts(form->lstFiles),
                 (QStringList{"frmPrincipal", "modGeral", "modPedidos", "clsCliente"}));
        host.window->selectComponent("modPedidos");
        const QString before = host.window->codeView->toPlainText();
        ModalWatcher watcher;
        auto selectAll = [&] {
            for (int i = 0; i < form->lstFiles->count(); ++i)
                form->lstFiles->item(i)->setSelected(true);
        };
        // Counts the boxes expected so far; value() returns an empty entry for a missing box, so
        // the compare fails instead of reading past the end.
        int expectedBoxes = 0;
        {
            selectAll();
            form->toolbarButtons[0]->trigger();
            QCOMPARE(host.boxes.boxes.value(expectedBoxes++).text,
                     QStringLiteral("Arquivos processados!"));
            // The numbering shows in the code view of modPedidos.
            QVERIFY(host.window->codeView->toPlainText() != before);
        }
        {
            const int seen = watcher.seen;
            selectAll();
            form->toolbarButtons[3]->trigger();
            QCOMPARE(host.boxes.boxes.value(expectedBoxes++).text,
                     QStringLiteral("Arquivos processados!"));
            // The stack check shows the log modally once.
            QCOMPARE(watcher.seen, seen + 1); // the log, shown modally
            QVERIFY(!watcher.logLinesSeen.isEmpty());
        }
        {
            selectAll();
            form->toolbarButtons[1]->trigger();
            QCOMPARE(host.boxes.boxes.value(expectedBoxes++).text,
                     QStringLiteral("Arquivos processados!"));
        }
        {
            const int seen = watcher.seen;
            // The analysis runs on its own selection, so no selectAll here.
            form->toolbarButtons[2]->trigger();
            QCOMPARE(watcher.seen, seen + 1); // the result window
        }
        {
            form->smnLinesOfCode->trigger();
            // The count's last log line closes the run.
            QVERIFY(watcher.logLinesSeen.last().startsWith("Concluído."));
        }
        // Every box shown is one of the completion boxes counted above.
        QCOMPARE(host.boxes.boxes.size(), expectedBoxes); // no error box anywhere
        QVERIFY(host.window->save());
        // After saving, no component is left changed.
        QVERIFY(host.window->projects().changedComponents().empty());
    }

    // "tolvane gui PATH" runs tolvane-gui from the folder of the tolvane binary.
    void cliGuiCommandStartsTheDesktopExecutable()
    {
        QProcess process;
        process.start(QStringLiteral(TOLVANE_CLI_PATH),
                      {QStringLiteral("gui"), QStringLiteral("/nonexistent/Projeto.vbp")});
        // 30 seconds for the process to start and exit.
        QVERIFY(process.waitForFinished(30000));
        // A path that does not exist gives exit code 2 and names the path on stderr.
        QCOMPARE(process.exitCode(), 2);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(errors.contains("error: /nonexistent/Projeto.vbp: no such file or folder"),
                 qPrintable(errors));
    }

    // Screenshots for the README, written when TOLVANE_SCREENSHOTS names a folder.
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("TOLVANE_SCREENSHOTS");
        // Skipped when the folder variable is unset or empty.
        if (folder.isEmpty())
            QSKIP("TOLVANE_SCREENSHOTS not set");
        QDir().mkpath(folder);
        Host host(false, nullptr, SampleProject::Vendas);
        frmAddIn *form = host.openAddIn();
        form->lstFiles->item(0)->setSelected(true);
        form->lstFiles->item(2)->setSelected(true);
        ModalWatcher watcher([&](QWidget *modal) {
            // The watcher sees the stack check's log, the count's log and the result window, and
            // saves one picture per kind.
            if (auto *log = qobject_cast<frmLog *>(modal)) {
                // The run's status line stays until the log closes.
                QVERIFY(form->grab().save(folder + "/main-window.png"));
                log->lstLog->scrollToBottom();
                QVERIFY(log->grab().save(folder + "/log-window.png"));
            } else if (auto *result = qobject_cast<frmResult *>(modal)) {
                result->SSTab1->setCurrentIndex(1);
                QVERIFY(result->grab().save(folder + "/result-window.png"));
            }
        });
        // The stack check runs on the two selected rows.
        form->smnCheckQVStack->trigger(); // its report goes to the log before the count's
        // Selects the same two rows again for the count.
        form->lstFiles->item(0)->setSelected(true);
        form->lstFiles->item(2)->setSelected(true);
        form->smnLinesOfCode->trigger();
        form->smnClean->trigger();
        // Selected last so the host picture shows that component's code.
        host.window->selectComponent("modPedidos");
        QVERIFY(host.window->grab().save(folder + "/host-window.png"));
    }

    // tolvane-gui started without a path (the desktop menu) asks for the projects to open.
    void openDialogReturnsTheChosenProjects()
    {
        const QString sample = QStringLiteral(TOLVANE_SOURCE_DIR "/examples/Vendas");
        QString shownFilter;
        // Fires once the dialog's modal loop processes events, so the active modal widget is the
        // file dialog.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            shownFilter = dialog->selectedNameFilter();
            dialog->setDirectory(sample);
            dialog->selectFile(QStringLiteral("Vendas.vbp"));
            // Calls QDialog::accept directly, as the Open button does.
            static_cast<QDialog *>(dialog)->accept(); // as the Open button does
        });
        const QStringList chosen = askProjectsToOpen();
        // The chosen project comes back as one full path.
        QCOMPARE(chosen, QStringList{sample + QStringLiteral("/Vendas.vbp")});
        QVERIFY(shownFilter.startsWith(QStringLiteral("Projetos e grupos VB6")));

        QTimer::singleShot(0, [] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // Rejecting the dialog returns an empty list.
            dialog->reject();
        });
        QVERIFY(askProjectsToOpen().isEmpty());
    }
};

// Creates the application object and runs every private slot of GuiTest.
QTEST_MAIN(GuiTest)
#include "gui_test.moc"
