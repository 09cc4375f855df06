/// \file A tool run in the main window (with its per-line yields, status line and busy cursor)
/// against the same run as the command line makes it (no yields, no window), in one process
/// on one loaded project, interleaved; prints the median of each and their ratio.
///
///   gui_run_bench PATH [--tool number|unnumber|stack|count|unused] [--runs N]
///
/// Run it headless: QT_QPA_PLATFORM=offscreen. The edits stay in memory; nothing is saved.
#include "analysis/analysis.h"
#include "connect/settings.h"
#include "gui/frmaddin.h"
#include "gui/hostwindow.h"
#include "gui/messageboxes.h"
#include "linecount/linecount.h"
#include "numbering/numbering.h"
#include "stackcheck/stackcheck.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace tolvane;
using namespace tolvane::gui;

namespace {

class NoBoxes : public MessageBoxes {
public:
    void show(QWidget *, const QString &, const QString &, MsgIcon) override {}
    SaveChoice askSave(QWidget *, const QString &, const QString &) override
    {
        return SaveChoice::Discard;
    }
};

// The command line's conventions when standard error is not a terminal: nothing shown.
class QuietRun : public RunConventions {
public:
    void setStatus(std::string_view text) override { status.assign(text); }
    void beginBusy() override {}
    void endBusy() override {}
    void yield() override {}
    void messageBox(std::string_view, std::string_view, MsgIcon) override {}
    void appendLog(std::string_view line) override { log.emplace_back(line); }
    void showLog() override {}
    std::string status;
    std::vector<std::string> log;
};

// Closes every modal window (the log at the end of a run) as soon as it shows.
class ModalCloser : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *dialog = qobject_cast<QDialog *>(watched); dialog && dialog->isModal())
                QTimer::singleShot(0, dialog, [dialog] { dialog->accept(); });
        return false;
    }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::string path, tool = "number";
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--tool") && i + 1 < argc)
            tool = argv[++i];
        else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            path = argv[i];
    }
    if (path.empty()) {
        std::fputs("usage: gui_run_bench PATH [--tool number|unnumber|stack|count|unused] "
                   "[--runs N]\n",
                   stderr);
        return 2;
    }
    std::vector<std::string> warnings;
    QElapsedTimer clock;
    clock.start();
    auto projects = openProjects({path}, warnings);
    const double openSeconds = clock.nsecsElapsed() / 1e9;

    MemorySettingsStore settings;
    NoBoxes boxes;
    HostWindow host(std::move(projects), settings, boxes, true);
    frmAddIn *form = host.addInWindow();
    ModalCloser closer;
    app.installEventFilter(&closer);
    for (int i = 0; i < form->lstFiles->count(); ++i)
        form->lstFiles->item(i)->setSelected(true);
    const std::vector<std::string> selected = form->selectedComponents();
    const std::vector<std::string> listed = form->listedComponents();

    QAction *command = nullptr;
    std::function<void(RunConventions &)> direct;
    AddIn &addIn = host.addIn();
    VBE &vbe = host.vbe();
    if (tool == "number") {
        command = form->smnAddLineNumbers;
        direct = [&](RunConventions &run) { pAddLineNumbers(vbe, addIn, selected, run); };
    } else if (tool == "unnumber") {
        command = form->smnDelLineNumbers;
        direct = [&](RunConventions &run) { pDelLineNumbers(vbe, addIn, selected, run); };
    } else if (tool == "stack") {
        command = form->smnCheckQVStack;
        direct = [&](RunConventions &run) {
            pCheckQuorvelStack(vbe, addIn, selected, run, nullptr);
        };
    } else if (tool == "count") {
        command = form->smnLinesOfCode;
        direct = [&](RunConventions &run) {
            fLinesOfCode(vbe, addIn, listed, run, nullptr, nullptr);
        };
    } else if (tool == "unused") {
        command = form->smnClean;
        direct = [&](RunConventions &run) { pCleanProject(vbe, addIn, run, {}); };
    } else {
        std::fprintf(stderr, "gui_run_bench: unknown tool %s\n", tool.c_str());
        return 2;
    }

    std::vector<double> window, commandLine;
    for (int r = 0; r < runs; ++r) {
        // The list is refilled by Activate after a modal window: select again each time.
        for (int i = 0; i < form->lstFiles->count(); ++i)
            form->lstFiles->item(i)->setSelected(true);
        clock.restart();
        command->trigger();
        window.push_back(clock.nsecsElapsed() / 1e9);

        QuietRun quiet;
        clock.restart();
        direct(quiet);
        commandLine.push_back(clock.nsecsElapsed() / 1e9);
    }
    long lines = 0;
    for (long p = 1; p <= host.projects().VBProjects().Count(); ++p) {
        auto &components = host.projects().VBProjects().Item(p).VBComponents();
        for (long c = 1; c <= components.Count(); ++c)
            lines += components.Item(c).CodeModule().CountOfLines();
    }
    const double w = median(window), c = median(commandLine);
    std::printf("tool %s, %ld code lines, %zu components, open %.3f s, %d runs each\n",
                tool.c_str(), lines, listed.size(), openSeconds, runs);
    std::printf("main window:  median %.3f s\n", w);
    std::printf("command line: median %.3f s\n", c);
    std::printf("ratio: %.2f\n", c > 0 ? w / c : 0.0);
    host.close();
    return 0;
}
