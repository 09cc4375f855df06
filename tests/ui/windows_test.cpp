// The windows' behaviour without a toolkit: the main window, the log window and the result
// window driven through recording views, as a Qt or Win32 window would drive them.
#include "support/recordingrun.h"

#include <tuple>

#include "analysis/analysis.h"
#include "connect/connect.h"
#include "connect/settings.h"
#include "filehost/fileproject.h"
#include "ui/addinwindow.h"
#include "ui/logwindow.h"
#include "ui/resultwindow.h"
#include "vbide/addin.h"
#include "vbide/vbide.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace tolvane {
namespace {

using test::RecordingRun;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// Records what the presenter asks of its window; `onExecLog` runs inside the modal log window
/// (where a user could click anything).
class RecordingMainView : public AddInWindowView {
public:
    void clearComponents() override { list.clear(), events.push_back("clear"); }
    void addComponent(const std::string &name) override { list.push_back(name); }
    std::vector<std::size_t> selectedPositions() const override { return selection; }
    void hideWindow() override { events.push_back("hide"); }
    void loadLog() override { events.push_back("loadLog"); }
    void unloadLog() override { events.push_back("unloadLog"); }
    void execLogWindow() override
    {
        events.push_back("log");
        if (onExecLog)
            onExecLog();
    }
    void execResultWindow() override { events.push_back("result"); }
    void destroyLater() override { events.push_back("destroy"); }
    void toolRunEnded() override { events.push_back("ran"); }

    std::vector<std::string> list;
    std::vector<std::size_t> selection;
    std::vector<std::string> events;
    std::function<void()> onExecLog;
};

std::pair<std::string, std::string> bas(const std::string &name, const std::string &code)
{
    return {name + ".bas", "Attribute VB_Name = \"" + name + "\"\r\n" + code};
}

const std::string kSub = "Private m_unused As Long\r\nSub A()\r\n    x = 1\r\nEnd Sub\r\n";

struct MainWindow {
    MainWindow() : vbe(projectFromTexts({bas("modA", kSub), bas("modB", kSub), bas("modC", kSub)}))
    {
        window.setOwner(vbe.get(), nullptr);
        window.Form_Load();
    }
    std::string code(const std::string &name)
    {
        CodeModule &m = vbe->VBProjects().Item(1).VBComponents().Item(name).CodeModule();
        return m.Lines(1, m.CountOfLines());
    }

    std::unique_ptr<FileVBE> vbe;
    AddIn addIn;
    RecordingRun run;
    RecordingMainView view;
    AddInWindow window{addIn, run, view};
};

TEST(AddInWindow, ActivateListsTheFirstProjectAndDropsTheSelection)
{
    MainWindow w;
    EXPECT_THAT(w.view.events, ElementsAre("loadLog"));
    w.run.setStatus("old");
    w.window.Form_Activate();
    EXPECT_EQ(w.run.status, "");
    EXPECT_EQ(w.addIn.CurrentProjectKey, w.vbe->VBProjects().Item(1).KeyText());
    EXPECT_THAT(w.view.list, ElementsAre("modA", "modB", "modC"));
    EXPECT_THAT(w.window.listedComponents(), ElementsAre("modA", "modB", "modC"));
    w.window.Form_Activate();
    EXPECT_THAT(w.view.list, ElementsAre("modA", "modB", "modC"));
    EXPECT_THAT(w.run.boxes, IsEmpty());
}

TEST(AddInWindow, AFailedActivateShowsTheErrorAndKeepsTheList)
{
    MainWindow w;
    w.window.Form_Activate();
    FileVBE empty; // a host with no open project
    w.window.setOwner(&empty, nullptr);
    w.window.Form_Activate();
    ASSERT_EQ(w.run.boxes.size(), 1u);
    EXPECT_EQ(w.run.boxes[0].text, "Subscrito fora do intervalo");
    EXPECT_EQ(w.run.boxes[0].title, "Erro");
    EXPECT_EQ(w.run.boxes[0].icon, MsgIcon::Exclamation);
    EXPECT_THAT(w.view.list, ElementsAre("modA", "modB", "modC"));
    // No host at all: error 91, and the tools do nothing.
    w.window.setOwner(nullptr, nullptr);
    w.window.Form_Activate();
    EXPECT_EQ(w.run.boxes.back().text, "Variável de objeto ou variável do bloco With não definida");
    w.window.command(AddInCommand::AddLineNumbers);
    EXPECT_EQ(w.run.boxes.size(), 2u);
}

TEST(AddInWindow, ToolsWorkOnTheSelectionInListOrder)
{
    MainWindow w;
    w.window.Form_Activate();
    w.view.selection = {2, 0};
    EXPECT_THAT(w.window.selectedComponents(), ElementsAre("modC", "modA"));
    w.view.selection = {0, 2};
    w.window.Toolbar1_ButtonClick(1);
    EXPECT_THAT(w.code("modA"), ::testing::HasSubstr("10      x = 1"));
    EXPECT_THAT(w.code("modB"), ::testing::HasSubstr("\r\n    x = 1"));
    EXPECT_THAT(w.code("modC"), ::testing::HasSubstr("10      x = 1"));
    EXPECT_EQ(w.run.boxes.back().text, "Arquivos processados!");
    EXPECT_EQ(w.view.events.back(), "ran");
    // Nothing selected: the run completes at once.
    w.view.selection = {};
    w.window.command(AddInCommand::DelLineNumbers);
    EXPECT_EQ(w.run.boxes.back().text, "Arquivos processados!");
    EXPECT_THAT(w.code("modA"), ::testing::HasSubstr("10      x = 1"));
    // The line count ignores the selection: every listed component.
    w.window.command(AddInCommand::LinesOfCode);
    EXPECT_THAT(w.run.log, ::testing::Contains(::testing::HasSubstr("Processando modB...")));
}

// Catches a window run that fails half-way and leaves the modules before the failure edited:
// the main window runs the editing tools all or nothing.
TEST(AddInWindow, AToolThatFailsIsUndone)
{
    const std::string bad =
        "Sub B()\r\n    x = 1\r\n    Next\r\nEnd Sub\r\n"; // Next closes nothing
    MainWindow w;
    w.vbe = projectFromTexts({bas("modA", kSub), bas("modBad", bad)});
    w.window.setOwner(w.vbe.get(), nullptr);
    w.window.Form_Activate();
    w.view.selection = {0, 1};
    w.window.Toolbar1_ButtonClick(1);
    EXPECT_TRUE(w.vbe->changedComponents().empty());
    ASSERT_EQ(w.run.boxes.size(), 1u);
    EXPECT_EQ(w.run.boxes[0].title, "Erro");
    EXPECT_THAT(w.run.boxes[0].text,
                ::testing::EndsWith("\r\n\r\nAs alterações desta execução foram desfeitas."));
    EXPECT_EQ(w.view.events.back(), "ran");
}

TEST(AddInWindow, ToolbarButtonsFollowTheCommandsTable)
{
    struct Case {
        int index;
        std::vector<std::string> events; // after the click
    };
    const Case cases[] = {
        {3, {"result", "clear", "ran"}}, // the analysis ends in its result window, then Activate
        {5, {"log", "clear"}},           // the log, then Activate
        {0, {}},
        {6, {}},
        {-1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        MainWindow w;
        w.window.Form_Activate();
        w.view.events.clear();
        w.window.Toolbar1_ButtonClick(c.index);
        EXPECT_EQ(w.view.events, c.events);
    }
    // Buttons 1 to 5 each start one of the five menu items above "Total de linhas de código".
    std::vector<int> buttons;
    for (const AddInCommandInfo &info : addInCommands())
        buttons.push_back(info.toolbarButton);
    EXPECT_THAT(buttons, ElementsAre(1, 2, 3, 4, 5, 0, 0));
}

// Closing the window while one of its own handlers runs (a modal log during a run) must not
// destroy it under that handler: it is destroyed once, after the last one returned.
TEST(AddInWindow, UnloadDuringAHandlerDestroysTheWindowAfterIt)
{
    MainWindow w;
    w.view.events.clear();
    w.view.onExecLog = [&] {
        w.window.unloadForm();
        EXPECT_TRUE(w.window.isUnloading());
        EXPECT_EQ(w.window.activeUses(), 1);
    };
    w.window.command(AddInCommand::ViewLog);
    // Hidden and the log unloaded at once; no Activate on the unloaded window; destroyed last.
    EXPECT_THAT(w.view.events, ElementsAre("log", "hide", "unloadLog", "destroy"));
    w.window.unloadForm();
    EXPECT_EQ(w.view.events.size(), 4u);
}

// Sair calls the owner's Hide, which unloads the window through its port.
TEST(AddInWindow, ExitHidesThroughTheOwner)
{
    MainWindow w;
    MemorySettingsStore settings;
    class Port : public MainWindowPort {
    public:
        explicit Port(AddInWindow &window) : m_window(window) {}
        void attach(VBE *, Connect *) override {}
        void show() override {}
        void hide() override {}
        void unload() override { m_window.unloadForm(); }

    private:
        AddInWindow &m_window;
    };
    Connect connect([&] { return std::make_unique<Port>(w.window); }, settings, {});
    connect.Show();
    w.window.setOwner(w.vbe.get(), &connect);
    w.view.events.clear();
    w.window.command(AddInCommand::Exit);
    EXPECT_FALSE(connect.FormDisplayed);
    EXPECT_FALSE(connect.windowLoaded());
    EXPECT_THAT(w.view.events, ElementsAre("hide", "unloadLog", "destroy"));
}

class RecordingLogView : public LogWindowView {
public:
    void addLine(std::string_view line) override { shown.emplace_back(line); }
    void clearLines() override { shown.clear(); }
    void hideWindow() override { ++hides; }
    void unloadWindow() override { ++unloads; }
    std::vector<std::string> shown;
    int hides = 0, unloads = 0;
};

TEST(LogWindow, OkKeepsTheLinesDoubleClickClearsCloseDropsThem)
{
    RecordingLogView view;
    LogWindow log(view);
    log.appendLine("12:00:00 - Iniciando");
    log.appendLine("Concluído.");
    log.cmdOk_Click();
    EXPECT_EQ(view.hides, 1);
    EXPECT_THAT(log.lines(), ElementsAre("12:00:00 - Iniciando", "Concluído."));
    EXPECT_EQ(view.shown, log.lines());
    log.lstLog_DblClick();
    EXPECT_THAT(log.lines(), IsEmpty());
    EXPECT_THAT(view.shown, IsEmpty());
    log.appendLine("x");
    log.unload();
    log.unload();
    EXPECT_TRUE(log.unloaded());
    EXPECT_THAT(log.lines(), IsEmpty());
    EXPECT_EQ(view.unloads, 1);
}

class RecordingResultView : public ResultWindowView {
public:
    void showLists(int tab, const std::vector<std::string> &vars,
                   const std::vector<std::string> &consts) override
    {
        this->vars[tab] = vars;
        this->consts[tab] = consts;
    }
    void showSelector(int tab, const std::vector<std::string> &entries) override
    {
        selectors[tab] = entries;
        selected[tab] = -1;
    }
    void selectSelectorEntry(int tab, int index) override { selected[tab] = index; }
    void enableAction(int tab, bool comment, bool enabled) override
    {
        actions.push_back(std::to_string(tab) + (comment ? " comment " : " delete ") +
                          (enabled ? "on" : "off"));
    }
    void messageBox(std::string_view text, std::string_view title, MsgIcon icon) override
    {
        boxes.push_back({std::string(text), std::string(title), icon});
    }
    void closeWindow() override { ++closes; }
    void declarationsEdited() override { ++edits; }
    void openDeclaration(const DeclEntry &entry) override
    {
        opened.push_back(entry.ModuleName + ":" + std::to_string(entry.LineIndex) + ":" +
                         entry.Identifier);
    }

    std::array<std::vector<std::string>, 3> vars, consts, selectors;
    std::vector<std::string> opened;
    std::array<int, 3> selected{-2, -2, -2};
    std::vector<std::string> actions;
    std::vector<test::RecordedBox> boxes;
    int closes = 0, edits = 0;
};

struct ResultFixture {
    ResultFixture()
        : vbe(projectFromTexts(
              {bas("modA", "Private m_a As Long\r\nPrivate m_b As Long, m_c As Long\r\n"
                           "Sub A()\r\n    m_c = 1\r\nEnd Sub\r\n"),
               bas("modB", "Private m_z As Long\r\nSub B()\r\n    Dim t As Long\r\nEnd Sub\r\n")}))
    {
        addIn.CurrentProjectKey = vbe->VBProjects().Item(1).KeyText();
        pCleanProject(*vbe, addIn, run, [] {});
    }
    std::unique_ptr<FileVBE> vbe;
    AddIn addIn;
    RecordingRun run;
};

TEST(ResultWindow, LoadSelectorsAndTheirErrors)
{
    ResultFixture f;
    RecordingResultView view;
    ResultWindow window(f.addIn, f.run, view);
    window.Form_Load();
    EXPECT_THAT(view.vars[1], ElementsAre("M_A", "M_B", "M_Z"));
    EXPECT_THAT(view.vars[2], ElementsAre("T"));
    EXPECT_THAT(view.selectors[1], ElementsAre("modA", "modB"));
    EXPECT_THAT(view.selectors[2], ElementsAre("B:modB"));
    EXPECT_EQ(view.selected[1], -1);
    window.cmbModule_Click(1);
    EXPECT_EQ(view.selected[1], 1);
    EXPECT_THAT(view.vars[1], ElementsAre("M_Z"));
    // An entry that is not there, or a tab without a selector: a plain box, nothing changes.
    for (auto [tab, index] : {std::pair{1, 2}, std::pair{2, -1}, std::pair{0, 0}}) {
        window.selectorClick(tab, index);
        ASSERT_FALSE(view.boxes.empty());
        EXPECT_EQ(view.boxes.back().text, "Subscrito fora do intervalo");
        EXPECT_EQ(view.boxes.back().title, "Tolvane");
        EXPECT_EQ(view.boxes.back().icon, MsgIcon::None);
    }
    EXPECT_EQ(view.boxes.size(), 3u);
    EXPECT_EQ(view.selected[1], 1);
    EXPECT_THAT(view.vars[1], ElementsAre("M_Z"));
    window.cbtSair_Click();
    EXPECT_EQ(view.closes, 1);
}

TEST(ResultWindow, ActionsEditTellAboutSkippedLinesAndReenableTheirButton)
{
    ResultFixture f;
    RecordingResultView view;
    ResultWindow window(f.addIn, f.run, view);
    window.Form_Load();
    window.cmbModule_Click(0); // modA: m_a alone on its line, m_b beside m_c
    window.cbtComment_Click(1);
    EXPECT_THAT(view.actions, ElementsAre("1 comment off", "1 comment on"));
    EXPECT_EQ(view.edits, 1);
    CodeModule &a = f.vbe->VBProjects().Item(1).VBComponents().Item("modA").CodeModule();
    EXPECT_EQ(a.Lines(1, 1), "'Private m_a As Long");
    ASSERT_EQ(view.boxes.size(), 1u); // m_b shares its line: left alone, and the user told
    EXPECT_EQ(view.boxes[0].title, "Atenção!");
    EXPECT_THAT(view.boxes[0].text, ::testing::HasSubstr("M_B"));
    EXPECT_EQ(a.Lines(2, 1), "Private m_b As Long, m_c As Long");
}

TEST(ResultWindow, DoubleClickOpensTheRowsDeclarationAsNarrowed)
{
    ResultFixture f;
    RecordingResultView view;
    ResultWindow window(f.addIn, f.run, view);
    window.Form_Load();
    window.entryDoubleClick(1, false, 2); // M_Z, third of all module variables
    window.cmbModule_Click(1);            // modB only: M_Z is now the first row
    window.entryDoubleClick(1, false, 0);
    window.entryDoubleClick(2, false, 0); // T, in routine B
    // Rows and tabs that are not there do nothing.
    for (auto [tab, isConst, row] : {std::tuple{1, false, 1}, std::tuple{1, true, 0},
                                     std::tuple{0, false, -1}, std::tuple{3, false, 0}})
        window.entryDoubleClick(tab, isConst, row);
    EXPECT_THAT(view.opened, ElementsAre("modB:1:M_Z", "modB:1:M_Z", "modB:3:T"));
}

} // namespace
} // namespace tolvane
