/*
 * Drives the add-in window. Form_Activate fills m_listed and the view with the components of the
 * tools project, and each command runs a tool on the selected names through runTool. InUse counts
 * the calls in progress in m_uses, so unloadForm can hide the window at once but leaves destroying
 * the view to the last use that ends. m_unloading, once set by unloadForm, stops later activations
 * from listing again.
 */
#include "ui/addinwindow.h"

#include "analysis/analysis.h"
#include "connect/connect.h"
#include "linecount/linecount.h"
#include "numbering/numbering.h"
#include "stackcheck/stackcheck.h"
#include "vbide/addin.h"
#include "vbide/runconventions.h"
#include "vbide/toolsproject.h"
#include "vbide/vberror.h"
#include "vbide/vbide.h"

#include <exception>

namespace tolvane {

// Static table that ties each command to its menu key, caption and toolbar button. A button of 0
// means the command has no toolbar button, and Toolbar1_ButtonClick never matches it.
const std::array<AddInCommandInfo, 7> &addInCommands()
{
    static const std::array<AddInCommandInfo, 7> table = {{
        {AddInCommand::AddLineNumbers, "smnAddLineNumbers", "Adicionar numeração de linhas...", 1,
         "Adicionar numeração"},
        {AddInCommand::DelLineNumbers, "smnDelLineNumbers", "Retirar numeração de linhas...", 2,
         "Deletar numeração"},
        {AddInCommand::Clean, "smnClean", "Identificar variáveis e constantes não utilizadas...", 3,
         "Localizar variáveis e constantes do projeto"},
        {AddInCommand::CheckQVStack, "smnCheckQVStack",
         "Verificar uso da pilha utilizada pelo Quorvel...", 4,
         "Verificar uso da pilha pelo Quorvel"},
        {AddInCommand::ViewLog, "smnViewLog", "Visualizar log...", 5, "Visualizar log"},
        {AddInCommand::LinesOfCode, "smnLinesOfCode", "Total de linhas de código", 0, ""},
        {AddInCommand::Exit, "smnExit", "Sair", 0, ""},
    }};
    return table;
}

AddInWindow::InUse::InUse(AddInWindow &window) : m_window(window)
{
    ++m_window.m_uses;
}

AddInWindow::InUse::~InUse()
{
    // A destroy that unloadForm deferred happens here, when the last use in progress ends.
    if (--m_window.m_uses == 0 && m_window.m_destroyPending) {
        m_window.m_destroyPending = false;
        m_window.m_view.destroyLater();
    }
}

AddInWindow::AddInWindow(AddIn &addIn, RunConventions &run, AddInWindowView &view)
    : m_addIn(addIn), m_run(run), m_view(view)
{}

void AddInWindow::setOwner(VBE *vbInstance, Connect *owner)
{
    m_vbe = vbInstance;
    m_connect = owner;
}

void AddInWindow::Form_Load()
{
    m_view.loadLog();
}

void AddInWindow::Form_Activate()
{
    if (m_unloading)
        return;
    // Held for the whole activation, so an unload reached during it only marks the destroy
    // pending.
    InUse inUse(*this);
    m_run.setStatus("");
    try {
        if (!m_vbe)
            throw VBError(91);
        VBProject &first = ToolsProject(*m_vbe);
        m_addIn.CurrentProjectKey = first.KeyText();
        VBComponents &components =
            m_vbe->VBProjects().Item(m_addIn.CurrentProjectKey).VBComponents();
        // Emptied only once the project was read: after a failure the list keeps its previous
        // entries, or those added before the failure.
        m_listed.clear();
        m_view.clearComponents();
        const long count = components.Count();
        for (long i = 1; i <= count; ++i) {
            // The list and the view are filled in the same order, so a view position is an index
            // into m_listed.
            m_listed.push_back(components.Item(i).Name());
            m_view.addComponent(m_listed.back());
        }
    } catch (const std::exception &error) {
        // A locked project lists nothing: the names of the project shown before must not be
        // taken for its own.
        if (auto *vb = dynamic_cast<const VBError *>(&error);
            vb && vb->number() == vbErrProjectProtected) {
            m_listed.clear();
            m_view.clearComponents();
            m_addIn.CurrentProjectKey.clear();
        }
        // Every failure ends in a message box. For errors other than a protected project, the list
        // stays as it was.
        m_run.messageBox(errorText(error), kTitleError, MsgIcon::Exclamation);
    }
}

std::vector<std::string> AddInWindow::selectedComponents() const
{
    std::vector<std::string> names;
    for (std::size_t position : m_view.selectedPositions())
        if (position < m_listed.size())
            names.push_back(m_listed[position]);
    return names;
}

template <typename Fn>
void AddInWindow::runTool(Fn &&tool)
{
    // Without a VBE the command does nothing and shows no message.
    if (!m_vbe)
        return;
    InUse inUse(*this);
    tool(*m_vbe);
    m_view.toolRunEnded();
}

void AddInWindow::Toolbar1_ButtonClick(int index)
{
    for (const AddInCommandInfo &info : addInCommands()) {
        if (info.toolbarButton != 0 && info.toolbarButton == index) {
            command(info.command);
            return;
        }
    }
}

void AddInWindow::command(AddInCommand command)
{
    switch (command) {
    case AddInCommand::AddLineNumbers:
        runTool([this](VBE &vbe) { pAddLineNumbers(vbe, m_addIn, selectedComponents(), m_run); });
        break;
    case AddInCommand::DelLineNumbers:
        runTool([this](VBE &vbe) { pDelLineNumbers(vbe, m_addIn, selectedComponents(), m_run); });
        break;
    case AddInCommand::Clean:
        runTool([this](VBE &vbe) {
            // Clean takes no selection. It gets showResultModal as a callback, which also lists
            // the components again.
            pCleanProject(vbe, m_addIn, m_run, [this] { showResultModal(); });
        });
        break;
    case AddInCommand::CheckQVStack:
        runTool([this](VBE &vbe) {
            // The success flag is ignored and no reports are collected.
            pCheckQuorvelStack(vbe, m_addIn, selectedComponents(), m_run, nullptr);
        });
        break;
    case AddInCommand::ViewLog: showLogModal(); break;
    case AddInCommand::LinesOfCode:
        // The whole list: the count ignores the selection. Its result is not used here.
        runTool(
            [this](VBE &vbe) { fLinesOfCode(vbe, m_addIn, m_listed, m_run, nullptr, nullptr); });
        break;
    case AddInCommand::Exit: {
        // Held because Hide or unloadForm may lead to the window's own unload while this call is
        // still running.
        InUse inUse(*this);
        if (m_connect)
            m_connect->Hide();
        else
            unloadForm();
        break;
    }
    }
}

void AddInWindow::showLogModal()
{
    InUse inUse(*this);
    m_view.execLogWindow();
    // Lists the components again after the modal window closes.
    Form_Activate();
}

void AddInWindow::showResultModal()
{
    InUse inUse(*this);
    m_view.execResultWindow();
    Form_Activate();
}

void AddInWindow::unloadForm()
{
    if (m_unloading)
        return;
    // Set before anything else, so that re-entry here and any later Form_Activate return at once.
    m_unloading = true;
    {
        // The scope ends this use before m_uses is read. Any use still open outside it makes the
        // destroy pending instead.
        InUse inUse(*this);
        m_view.hideWindow();
        Form_Unload();
    }
    if (m_uses == 0)
        m_view.destroyLater();
    else
        m_destroyPending = true;
}

void AddInWindow::Form_Unload()
{
    // The owner's Hide; its own unload of this window has no further effect.
    if (m_connect)
        m_connect->Hide();
    m_view.unloadLog();
}

} // namespace tolvane
