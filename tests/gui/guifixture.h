// What the GUI tests share: a project on disk, message boxes that are read instead of clicked,
// and a watcher that answers the modal windows a run opens.
#pragma once

#include "connect/settings.h"
#include "gui/frmaddin.h"
#include "gui/frmlog.h"
#include "gui/frmresult.h"
#include "gui/hostwindow.h"
#include "gui/messageboxes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QMenu>
#include <QPushButton>

#include <functional>
#include <memory>

namespace tolvane::gui::test {

struct Box {
    QString text, title;
    MsgIcon icon;
};

class RecordingBoxes : public MessageBoxes {
public:
    void show(QWidget *, const QString &text, const QString &title, MsgIcon icon) override
    {
        boxes.push_back({text, title, icon});
        if (onShow)
            onShow();
    }
    SaveChoice askSave(QWidget *, const QString &text, const QString &) override
    {
        questions << text;
        return answer;
    }
    QList<Box> boxes;
    QStringList questions;
    SaveChoice answer = SaveChoice::Discard;
    /// Runs while a box "is showing" (inside the run that shows it).
    std::function<void()> onShow;
};

/// Answers every modal window of the add-in as it opens: `action` may do something first, then
/// "&Ok" on the log and "Sair" on the result window close it (the action must leave it closed
/// or let them).
class ModalWatcher : public QObject {
public:
    explicit ModalWatcher(std::function<void(QWidget *)> action = {}) : m_action(std::move(action))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }
    int seen = 0;
    QStringList logLinesSeen;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        ++seen;
        if (auto *log = qobject_cast<frmLog *>(modal))
            logLinesSeen = log->lines();
        if (m_action)
            m_action(modal);
        if (auto *log = qobject_cast<frmLog *>(modal); log && log->isVisible())
            log->cmdOk->click();
        else if (auto *result = qobject_cast<frmResult *>(modal); result && result->isVisible())
            result->cbtSair->click();
    }
    std::function<void(QWidget *)> m_action;
    QTimer m_timer;
};

/// A project of three components in a temporary folder, as VB6 writes it (Windows-1252, CRLF).
class SampleProject {
public:
    enum Kind { Small, Vendas };
    explicit SampleProject(Kind kind = Small)
    {
        if (kind == Vendas) {
            // A copy of the repository's sample project, so the tests can edit and save it.
            copyTree(QStringLiteral(TOLVANE_SOURCE_DIR "/examples/Vendas"), m_dir.path());
            return;
        }
        write("Vendas.vbp", "Type=Exe\r\nModule=modA; modA.bas\r\nModule=modB; modB.bas\r\n"
                            "Class=clsC; clsC.cls\r\nName=\"Vendas\"\r\n");
        write("modA.bas", "Attribute VB_Name = \"modA\"\r\n"
                          "Option Explicit\r\n"
                          "Public gNaoUsada As Long\r\n"
                          "Public gUsada As Long\r\n"
                          "Private Const mcSobra = 1\r\n"
                          "\r\n"
                          "Public Sub Carregar()\r\n"
                          "    Dim x As Long\r\n"
                          "    Dim sFun\xE7\xE3o As String\r\n"
                          "    x = gUsada\r\n"
                          "    If x > 0 Then\r\n"
                          "        Debug.Print \"Fun\xE7\xE3o\"; x\r\n"
                          "    End If\r\n"
                          "End Sub\r\n");
        write("modB.bas", "Attribute VB_Name = \"modB\"\r\n"
                          "Option Explicit\r\n"
                          "\r\n"
                          "Public Function Dobro(ByVal n As Long) As Long\r\n"
                          "    Dim sobra As Integer\r\n"
                          "    Dobro = n * 2\r\n"
                          "End Function\r\n");
        write("clsC.cls", "VERSION 1.0 CLASS\r\nBEGIN\r\n  MultiUse = -1  'True\r\nEND\r\n"
                          "Attribute VB_Name = \"clsC\"\r\n"
                          "Option Explicit\r\n"
                          "Private mTotal As Long\r\n"
                          "\r\n"
                          "Public Property Get Total() As Long\r\n"
                          "    Total = 1\r\n"
                          "End Property\r\n");
    }

    QString path(const QString &name = QStringLiteral("Vendas.vbp")) const
    {
        return m_dir.filePath(name);
    }
    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }
    std::unique_ptr<FileVBE> open() const
    {
        std::vector<std::string> warnings;
        return openProjects({path().toStdString()}, warnings);
    }

private:
    static void copyTree(const QString &from, const QString &to)
    {
        QDir source(from);
        QDir().mkpath(to);
        for (const QFileInfo &entry :
             source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString target = to + QLatin1Char('/') + entry.fileName();
            if (entry.isDir())
                copyTree(entry.filePath(), target);
            else
                QFile::copy(entry.filePath(), target);
        }
    }
    QTemporaryDir m_dir;
};

/// A host window over the sample project with the add-in connected at startup.
struct Host {
    explicit Host(bool external = false, SettingsStore *store = nullptr,
                  SampleProject::Kind kind = SampleProject::Small)
        : project(kind), window(std::make_unique<HostWindow>(
                             project.open(), store ? *store : settings, boxes, external))
    {
        window->show();
    }
    ~Host()
    {
        if (window) {
            window->close();
            window.reset();
        }
    }
    /// Clicks "Tolvane..." in the "Add-Ins" menu; returns the main window it shows.
    frmAddIn *openAddIn()
    {
        window->rebuildAddInsMenu();
        const auto actions = window->menuAddIns->actions();
        for (QAction *action : actions)
            if (action->text() == QStringLiteral("Tolvane..."))
                action->trigger();
        frmAddIn *form = window->addInWindow();
        if (form)
            form->run().clock = [] { return std::string("12:34:56"); };
        return form;
    }

    SampleProject project;
    MemorySettingsStore settings;
    RecordingBoxes boxes;
    std::unique_ptr<HostWindow> window;
};

} // namespace tolvane::gui::test
