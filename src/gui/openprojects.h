/// \file The choice of projects when tolvane-gui starts without any (from the desktop menu).
#pragma once

#include <QStringList>

class QWidget;

namespace tolvane::gui {

/// Asks for the projects to open: a file dialog for VB6 groups, projects and module files
/// (several may be chosen, as on the command line). Returns the chosen paths; empty when the
/// user cancels.
QStringList askProjectsToOpen(QWidget *parent = nullptr);

} // namespace tolvane::gui
