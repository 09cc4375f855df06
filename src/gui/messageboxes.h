/// \file The message boxes of the windows, behind an interface so that tests read them instead
/// of a person clicking them.
#pragma once

#include "vbide/runconventions.h"

#include <QString>

class QWidget;

namespace tolvane::gui {

/// Answer to "save before closing?".
enum class SaveChoice { Save, Discard, Cancel };

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    /// A modal box with one OK button; returns when it is closed.
    virtual void show(QWidget *parent, const QString &text, const QString &title, MsgIcon icon) = 0;
    /// Asks whether to save changes before closing.
    virtual SaveChoice askSave(QWidget *parent, const QString &text, const QString &title) = 0;
};

/// Real QMessageBox dialogs.
class QtMessageBoxes : public MessageBoxes {
public:
    void show(QWidget *parent, const QString &text, const QString &title, MsgIcon icon) override;
    SaveChoice askSave(QWidget *parent, const QString &text, const QString &title) override;
};

} // namespace tolvane::gui
