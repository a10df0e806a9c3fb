// The window's colour themes: its own style sheet, passed on as a code to the
// sidebar, the main builder and every tab that restyles itself.
#include "mainwindow.h"

#include "ai/aihelper.h"
#include "core/palette.h"
#include "core/tabpage.h"
#include "core/theme.h"
#include "scripture/librarysidebar.h"
#include "sermon/sermonbuilder.h"

#include <QPushButton>
#include <QTabWidget>

namespace {

const char* const kWindowStyle =
    "QWidget { background-color: {WindowBackground}; color: {WindowText};"
    " font-family: 'Segoe UI', sans-serif; }"
    "QMainWindow { background-color: {WindowBackground}; }"
    "QMenuBar { background-color: {MenuBarBackground}; color: {MenuBarText}; }"
    "QMenuBar::item:selected { background-color: {MenuBarSelected}; }"
    "QMenu { background-color: {MenuBackground}; color: {MenuText}; border: 1px solid {MenuBorder}; }"
    "QMenu::item:selected { background-color: {Accent}; color: {MenuSelectedText}; }"
    "QTabWidget::pane { border: none; background-color: {WindowBackground}; }"
    "QTabBar::tab { background-color: {TabBackground}; color: {TabText}; padding: 10px 20px; "
    "border: 1px solid {TabBorder}; border-bottom: none; }"
    "QTabBar::tab:selected { background-color: {WindowBackground}; color: {SelectedTabText}; "
    "border-bottom: 2px solid {Accent}; }"
    "QSplitter::handle { background-color: {SplitterHandle}; }"
    "QPushButton { background-color: {ButtonBackground}; color: {ButtonText};"
    " border: 1px solid {ButtonBorder}; padding: 5px 15px; }"
    "QPushButton:hover { background-color: {ButtonHover}; }"
    "QLineEdit, QComboBox, QSpinBox { background-color: {InputBackground}; color: {InputText}; "
    "border: 1px solid {InputBorder}; padding: 5px; }"
    "QScrollBar:vertical { background: {WindowBackground}; width: 12px; }"
    "QScrollBar::handle:vertical { background: {ScrollHandle}; min-height: 20px; border-radius: 6px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
    "QToolTip { background-color: {ToolTipBackground}; color: {ToolTipText};"
    " border: 1px solid {ToolTipBorder}; padding: 5px; }";

} // namespace

QString MainWindow::themeStyleSheet(int theme)
{
    if (Themes::forWindow(theme) == Theme::SystemDefault)
        return QString();
    // Spin boxes draw their own arrows in the fields' text colour; check box
    // marks stand out from the surface they sit on.
    return Palette::fill(
               QLatin1String(kWindowStyle)
                   + Palette::checkMarks(QStringLiteral("QCheckBox, QListView, QTreeView"),
                                         QStringLiteral("InputText"),
                                         QStringLiteral("InputBackground"), QStringLiteral("Accent"))
                   + Palette::comboPopup(QStringLiteral("QComboBox"),
                                         QStringLiteral("InputBackground"),
                                         QStringLiteral("InputText"), QStringLiteral("PopupSelected"),
                                         QStringLiteral("PopupSelectedText"))
                   + Palette::datePopup(QStringLiteral("QDateEdit"),
                                        QStringLiteral("InputBackground"),
                                        QStringLiteral("InputText"),
                                        QStringLiteral("PopupSelected"),
                                        QStringLiteral("PopupSelectedText")),
               theme)
        + Palette::spinArrows(QStringLiteral("QSpinBox, QDoubleSpinBox, QDateEdit"), theme);
}

void MainWindow::applyTheme(int theme)
{
    // Restyling every widget is costly: only when the sheet changes.
    m_appliedTheme = theme;
    const QString sheet = themeStyleSheet(theme);
    if (sheet != styleSheet())
        setStyleSheet(sheet);
    if (m_addTabButton) {
        // The tab bar's surface is its fill, so its ring reads there.
        const QString corner = Palette::fill(
            QStringLiteral("QPushButton { background-color: {WindowBackground}; border: none; "
                           "font-weight: bold; font-size: 20px; color: {CornerButtonText}; "
                           "padding: 0px; }"
                           "QPushButton:hover { color: {CornerButtonHoverText}; "
                           "background-color: {CornerButtonHover}; border-radius: 4px; }"),
            theme);
        if (m_addTabButton->styleSheet() != corner)
            m_addTabButton->setStyleSheet(corner);
    }
    if (m_sidebar) {
        m_sidebar->applyTheme(theme);
        // The AI panel lives on the sidebar but is themed from here.
        if (AiHelper* ai = m_aiHelper)
            ai->applyTheme(theme);
    }
    // Also while its tab is closed, so it shows the theme when it comes back.
    if (m_mainBuilder)
        m_mainBuilder->applyTheme(theme);
    if (!m_tabWidget)
        return;
    for (int i = 0; i < m_tabWidget->count(); ++i)
        if (TabPage* page = tabPageAt(i))
            page->applyTheme(theme);
}
