/*
 * Builds the fixed-size result dialog from twip coordinates, one tab page per scope, and hands its
 * events to the ResultWindow presenter. The presenter fills the lists and selectors and enables
 * the buttons through the ResultWindowView overrides. Tab 0 has no selector, tab 1 has cmbModule
 * and tab 2 has cmbRotina, and each per-tab member array is indexed by the same tab number. Names
 * arrive in Windows-1252 and are converted to UTF-8 for display. The dialog is centred on the
 * screen before Form_Load and again on its first show, once its borders are known.
 */
#include "gui/frmresult.h"

#include "analysis/unusedlists.h"
#include "gui/messageboxes.h"
#include "gui/twips.h"
#include "text/codepage.h"
#include "vbide/runconventions.h"

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

namespace tolvane::gui {

namespace {

QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Names from the analysis are Windows-1252 and are converted to UTF-8 before Qt reads them.
QString fromCp1252(const std::string &text)
{
    return utf8(cp1252ToUtf8(text));
}

void fill(QListWidget *list, const std::vector<std::string> &items)
{
    // Replaces the list's contents; an empty vector leaves the list empty.
    list->clear();
    for (const std::string &item : items)
        list->addItem(fromCp1252(item));
}

} // namespace

frmResult::frmResult(AddIn &addIn, RunConventions &run, MessageBoxes &boxes, QWidget *parent)
    : QDialog(parent), m_boxes(boxes), m_presenter(addIn, run, *this)
{
    setObjectName(QStringLiteral("frmResult"));
    setWindowTitle(QStringLiteral("Resultado"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(twipsSize(7830, 5325));

    Label1 = new QLabel(QStringLiteral("Variáveis e constantes separadas por escopo"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(twips(240), twips(240));
    Label1->adjustSize();

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    SSTab1->setGeometry(twipsRect(240, 540, 7365, 4035));

    // Inside a tab page (twips): an optional selector row, then two columns of lists split by
    // a vertical line, and the two buttons at the bottom right.
    for (int t = 0; t < kScopeCount; ++t)
        buildTabPage(t);

    cbtSair = new QPushButton(QStringLiteral("Sair"), this);
    cbtSair->setObjectName(QStringLiteral("cbtSair"));
    cbtSair->setGeometry(twipsRect(6360, 4620, 1215, 495));
    cbtSair->setDefault(true);
    connect(cbtSair, &QPushButton::clicked, this, &frmResult::cbtSair_Click);

    // Load: centred on the screen; the lists and selectors as the model filled them.
    centre();
    // Form_Load fills the lists only after every widget exists; the first tab is made current
    // afterwards.
    m_presenter.Form_Load();
    SSTab1->setCurrentIndex(0);
}

void frmResult::buildTabPage(int t)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("SSTab1_Tab%1").arg(t));
    SSTab1->addTab(page,
                   QString::fromUtf8(kTabCaptions[t].data(), qsizetype(kTabCaptions[t].size())));
    const QFont listFont = msSansSerif(8.25, true);
    QPalette listPalette;
    listPalette.setColor(QPalette::Base, QColor::fromRgba(kListBackground));
    // Tabs with a selector start their labels and lists lower, which leaves the selector row at
    // 120 free.
    const int top = t == 0 ? 120 : 600;
    // For tab 0 this gives 3030-120-120-495-120 = 2175 twips; for the other tabs it gives
    // 3030-600-120-495-120 = 1695.
    const int listHeight = 3030 - top - 120 - 495 - 120;

    if (t > 0)
        buildSelector(t, page);

    Label2[t] = new QLabel(QStringLiteral("Variáveis:"), page);
    Label2[t]->setObjectName(QStringLiteral("Label2_%1").arg(t));
    Label2[t]->move(twips(120), twips(top));
    Label2[t]->adjustSize();
    lstVars[t] = new QListWidget(page);
    lstVars[t]->setObjectName(QStringLiteral("lstVars_%1").arg(t));
    lstVars[t]->setGeometry(twipsRect(120, top + 240, 3360, listHeight));

    Line1[t] = new QFrame(page);
    Line1[t]->setObjectName(QStringLiteral("Line1_%1").arg(t));
    Line1[t]->setFrameShape(QFrame::NoFrame);
    Line1[t]->setAutoFillBackground(true);
    QPalette linePalette;
    linePalette.setColor(QPalette::Window, QColor::fromRgba(kSeparatorColor));
    Line1[t]->setPalette(linePalette);
    // The separator spans the label and the list (listHeight + 240), and it stays at least one
    // pixel wide however small 15 twips turns out.
    Line1[t]->setGeometry(twips(3600), twips(top), std::max(1, twips(15)), twips(listHeight + 240));

    Label3[t] = new QLabel(QStringLiteral("Constantes:"), page);
    Label3[t]->setObjectName(QStringLiteral("Label3_%1").arg(t));
    Label3[t]->move(twips(3720), twips(top));
    Label3[t]->adjustSize();
    lstConsts[t] = new QListWidget(page);
    lstConsts[t]->setObjectName(QStringLiteral("lstConsts_%1").arg(t));
    lstConsts[t]->setGeometry(twipsRect(3720, top + 240, 3360, listHeight));

    for (QListWidget *list : {lstVars[t], lstConsts[t]}) {
        list->setFont(listFont);
        list->setPalette(listPalette);
        list->setUniformItemSizes(true);
    }

    // The buttons sit 120 twips under the lists. Both kinds of tab land on 2655 (120+240+2175+120
    // and 600+240+1695+120), so the row lines up across the tabs.
    const int buttonTop = top + 240 + listHeight + 120;
    cbtComment[t] = new QPushButton(QStringLiteral("Comentar"), page);
    cbtComment[t]->setObjectName(QStringLiteral("cbtComment_%1").arg(t));
    cbtComment[t]->setGeometry(twipsRect(4560, buttonTop, 1215, 495));
    // These buttons are not auto-default, so Enter keeps going to cbtSair, the dialog's default
    // button.
    cbtComment[t]->setAutoDefault(false);
    cbtDelete[t] = new QPushButton(QStringLiteral("Deletar"), page);
    cbtDelete[t]->setObjectName(QStringLiteral("cbtDelete_%1").arg(t));
    cbtDelete[t]->setGeometry(twipsRect(5865, buttonTop, 1215, 495));
    cbtDelete[t]->setAutoDefault(false);
    // Each button passes its own tab number to its handler.
    connect(cbtComment[t], &QPushButton::clicked, this, [this, t] { cbtComment_Click(t); });
    connect(cbtDelete[t], &QPushButton::clicked, this, [this, t] { cbtDelete_Click(t); });
}

/// cmbModule (tab 1) or cmbRotina (tab 2), with its label, on the tab's page.
void frmResult::buildSelector(int t, QWidget *page)
{
    auto *label = new QLabel(t == 1 ? QStringLiteral("Módulo:") : QStringLiteral("Rotina:"), page);
    label->move(twips(120), twips(180));
    label->adjustSize();
    auto *combo = new QComboBox(page);
    combo->setEditable(false); // a drop-down list: no typed text
    combo->setGeometry(twipsRect(960, 120, 6120, 315));
    if (t == 1) {
        Label4 = label, cmbModule = combo;
        label->setObjectName(QStringLiteral("Label4"));
        combo->setObjectName(QStringLiteral("cmbModule"));
    } else {
        Label5 = label, cmbRotina = combo;
        label->setObjectName(QStringLiteral("Label5"));
        combo->setObjectName(QStringLiteral("cmbRotina"));
    }
    // activated fires only on a user's choice and not on setCurrentIndex, so the selector updates
    // made through the view do not loop back here.
    connect(combo, &QComboBox::activated, this,
            [this, t](int index) { m_presenter.selectorClick(t, index); });
}

void frmResult::centre()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // The frame size includes the window borders, which are known only once the window exists;
        // this is why showEvent centres the dialog again.
        const QSize outer = frameGeometry().size();
        move(area.x() + (area.width() - outer.width()) / 2,
             area.y() + (area.height() - outer.height()) / 2);
    }
}

void frmResult::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_placed) {
        m_placed = true;
        centre(); // the borders are known once the window exists
    }
}

QComboBox *frmResult::selector(int tab) const
{
    // Tab 0 has no selector, so showSelector and selectSelectorEntry do nothing for it.
    return tab == 1 ? cmbModule : tab == 2 ? cmbRotina : nullptr;
}

void frmResult::showLists(int tab, const std::vector<std::string> &vars,
                          const std::vector<std::string> &consts)
{
    fill(lstVars[tab], vars);
    fill(lstConsts[tab], consts);
}

void frmResult::showSelector(int tab, const std::vector<std::string> &entries)
{
    if (QComboBox *combo = selector(tab)) {
        combo->clear();
        for (const std::string &entry : entries)
            combo->addItem(fromCp1252(entry));
        // After the refill no entry is selected.
        combo->setCurrentIndex(-1);
    }
}

void frmResult::selectSelectorEntry(int tab, int index)
{
    if (QComboBox *combo = selector(tab))
        combo->setCurrentIndex(index);
}

// A true comment picks the tab's cbtComment button; false picks its cbtDelete button.
void frmResult::enableAction(int tab, bool comment, bool enabled)
{
    (comment ? cbtComment[tab] : cbtDelete[tab])->setEnabled(enabled);
}

void frmResult::messageBox(std::string_view text, std::string_view title, MsgIcon icon)
{
    m_boxes.show(this, utf8(text), utf8(title), icon);
}

void frmResult::cmbModule_Click(int index)
{
    // The combo box is set to the index first, so it shows the choice before the presenter reacts.
    cmbModule->setCurrentIndex(index);
    m_presenter.cmbModule_Click(index);
}

void frmResult::cmbRotina_Click(int index)
{
    cmbRotina->setCurrentIndex(index);
    m_presenter.cmbRotina_Click(index);
}

} // namespace tolvane::gui
