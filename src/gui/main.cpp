// tolvane-gui: the desktop front end. "tolvane-gui PATH..." opens the projects in a window
// standing for the IDE and connects the add-in; "tolvane-gui W" (or /W, -W) registers the
// add-in in the IDE's add-in list.
#include "connect/registration.h"
#include "connect/settings.h"
#include "gui/hostwindow.h"
#include "gui/messageboxes.h"
#include "gui/openprojects.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Prints the command-line help to stderr; main calls it only for --help or -h, before any
// QApplication exists.
void usage()
{
    std::fputs("usage: tolvane-gui [--external] [--encoding ansi|utf-8] PATH...\n"
               "       tolvane-gui [--windows-dir DIR] W|/W|-W\n"
               "Opens the VB6 projects of PATH (.vbg, .vbp, folder or module files) and connects\n"
               "the add-in; W registers the add-in in vbaddin.ini of the Windows folder\n"
               "(--windows-dir, $TOLVANE_WINDOWS_DIR, $WINEPREFIX/drive_c/windows).\n"
               "Without PATH (as started from the desktop menu) it asks for the projects.\n"
               "Module files are read as ANSI (Windows-1252), or as UTF-8 with --encoding utf-8;\n"
               "a file that starts with the UTF-8 byte order mark is read as UTF-8 either way.\n",
               stderr);
}

} // namespace

int main(int argc, char **argv)
{
    // Help needs no display.
    for (int i = 1; i < argc; ++i) {
        // Every argument is scanned, so "tolvane-gui a.vbp --help" still prints the help and exits
        // with 0 without opening anything.
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage();
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvane"));
    QTranslator qtTranslator;
    // Loads Qt's own Brazilian Portuguese texts for the standard dialogs and buttons; when that
    // file is missing, Qt's English texts stay. The translator lives until main returns, which
    // covers app.exec().
    if (qtTranslator.load(QLocale(QStringLiteral("pt_BR")), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    bool external = false;
    tolvane::TextEncoding encoding = tolvane::TextEncoding::Ansi;
    std::filesystem::path windowsDir;
    std::vector<std::filesystem::path> paths;
    std::vector<std::string> plain; // the argument text, without the options
    const QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--external")) {
            external = true;
        } else if (arg == QLatin1String("--encoding") && i + 1 < args.size()) {
            // Compared in lower case, so "UTF-8" and "Ansi" are accepted; the error message shows
            // the text as typed.
            const QString name = args[++i].toLower();
            if (name == QLatin1String("utf-8")) {
                encoding = tolvane::TextEncoding::Utf8;
            } else if (name == QLatin1String("ansi")) {
                encoding = tolvane::TextEncoding::Ansi;
            } else {
                std::fprintf(stderr, "error: --encoding: %s is not ansi or utf-8\n",
                             qPrintable(args[i]));
                return 2;
            }
        } else if (arg == QLatin1String("--windows-dir") && i + 1 < args.size()) {
            // Repeated options overwrite each other: the last --windows-dir or --encoding wins.
            windowsDir = args[++i].toStdString();
        } else {
            plain.push_back(arg.toStdString());
        }
    }

    tolvane::gui::QtMessageBoxes boxes;
    // A single plain argument goes first to addInStartup. Registered exits with 0 and Failed exits
    // with 2; any other result falls through, and the argument is opened as a project path.
    if (plain.size() == 1) {
        const tolvane::StartupRegistration registration = tolvane::addInStartup(
            plain[0], tolvane::windowsFolder(windowsDir),
            [&](std::string_view text, std::string_view title, tolvane::MsgIcon icon) {
                // No window exists yet, so the box has no parent; the explicit length is needed
                // because a string_view need not end in a NUL.
                boxes.show(nullptr, QString::fromUtf8(text.data(), qsizetype(text.size())),
                           QString::fromUtf8(title.data(), qsizetype(title.size())), icon);
            });
        if (registration == tolvane::StartupRegistration::Registered)
            return 0;
        if (registration == tolvane::StartupRegistration::Failed)
            return 2;
    }
    // Reached with no path: a cancelled or empty dialog ends the program with 0, not as an error.
    if (plain.empty()) {
        // Started from the desktop menu: ask which projects to open.
        for (const QString &chosen : tolvane::gui::askProjectsToOpen())
            plain.push_back(chosen.toStdString());
        if (plain.empty())
            return 0;
    }
    for (const std::string &arg : plain)
        paths.emplace_back(arg);

    std::vector<std::string> warnings;
    std::unique_ptr<tolvane::FileVBE> projects;
    try {
        // Any std::exception while opening ends the program with 2, before a window is shown.
        projects = tolvane::openProjects(paths, warnings, encoding);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "error: %s\n", error.what());
        return 2;
    }
    QStringList warningTexts;
    // Each warning goes both to stderr and to the window's status bar.
    for (const std::string &warning : warnings) {
        std::fprintf(stderr, "warning: %s\n", warning.c_str());
        warningTexts << QString::fromStdString(warning);
    }

    // Declared before host, so settings and boxes are destroyed after it; the window keeps a
    // reference to boxes.
    tolvane::IniSettingsStore settings;
    tolvane::gui::HostWindow host(std::move(projects), settings, boxes, external, warningTexts);
    host.show();
    // The program's exit code is whatever the event loop returns.
    return app.exec();
}
