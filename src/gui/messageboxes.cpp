/*
 * Maps the MessageBoxes interface onto real QMessageBox dialogs; both calls block in a modal loop
 * until the user answers.
 */
#include "gui/messageboxes.h"

#include <QMessageBox>
#include <QPointer>

namespace tolvane::gui {

void QtMessageBoxes::show(QWidget *parent, const QString &text, const QString &title, MsgIcon icon)
{
    QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
    if (icon == MsgIcon::Information)
        qtIcon = QMessageBox::Information;
    else if (icon == MsgIcon::Exclamation)
        qtIcon = QMessageBox::Warning;
    // On the heap with a guard: the parent may be unloaded while the box waits.
    QPointer<QMessageBox> box = new QMessageBox(qtIcon, title, text, QMessageBox::Ok, parent);
    box->exec();
    // If the parent was destroyed during exec(), Qt deleted the box with it and the guard is null,
    // so this delete does nothing.
    delete box;
}

SaveChoice QtMessageBoxes::askSave(QWidget *parent, const QString &text, const QString &title)
{
    const auto answer = QMessageBox::question(
        parent, title, text, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
        QMessageBox::Save);
    if (answer == QMessageBox::Save)
        return SaveChoice::Save;
    if (answer == QMessageBox::Discard)
        return SaveChoice::Discard;
    // Cancel, Escape and closing the box with its title-bar button all end here.
    return SaveChoice::Cancel;
}

} // namespace tolvane::gui
