/*
 * Shows one modal file dialog for VB6 groups, projects and module files and returns the paths
 * chosen, or an empty list when the user cancels.
 */
#include "gui/openprojects.h"

#include <QFileDialog>

namespace tolvane::gui {

QStringList askProjectsToOpen(QWidget *parent)
{
    QFileDialog dialog(parent, QStringLiteral("Tolvane - Abrir projeto"));
    dialog.setObjectName(QStringLiteral("dlgOpenProjects"));
    // Several files may be chosen, and only files that already exist.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Windows-made projects spell their extensions in either letter case.
    dialog.setNameFilters({
        QStringLiteral("Projetos e grupos VB6 (*.vbp *.vbg *.VBP *.VBG)"),
        QStringLiteral("Módulos VB6 (*.bas *.cls *.frm *.ctl *.pag *.dob *.dsr *.BAS *.CLS *.FRM "
                       "*.CTL *.PAG *.DOB *.DSR)"),
        QStringLiteral("Todos os arquivos (*)"),
    });
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace tolvane::gui
