// The window's colour themes: its own style sheet, passed on as a code to the
// sidebar, the main builder and every tab that restyles itself.
#include "mainwindow.h"

#include "app/settingstab.h"
#include "scripture/biblereader.h"
#include "scripture/librarysidebar.h"
#include "sermon/sermonbuilder.h"

#include <QTabWidget>

namespace {

struct Palette {
    const char* background;
    const char* text;
    const char* menuBarBg;
    const char* menuBarText;
    const char* menuBarSelected;
    const char* menuBg;
    const char* menuText;
    const char* menuBorder;
    const char* menuSelectedText;
    const char* tabBg;
    const char* tabText;
    const char* tabBorder;
    const char* selectedTabText;
    const char* splitter;
    const char* buttonBg;
    const char* buttonText;
    const char* buttonBorder;
    const char* buttonHover;
    const char* inputBg;
    const char* inputText;
    const char* inputBorder;
    const char* scrollHandle;
    const char* tooltipBg;
    const char* tooltipText;
    const char* tooltipBorder;
};

constexpr Palette kDark = {"#1e1e1e", "#d4d4d4", "#333", "white", "#444", "#333", "white",
                           "#444", "white", "#2d2d2d", "#888", "#3d3d3d", "white", "#333",
                           "#333", "white", "#444", "#444", "#252526", "white", "#3e3e42",
                           "#37373d", "#2d2d2d", "white", "#3e3e42"};
constexpr Palette kLight = {"#f3f3f3", "#333", "#e1e1e1", "black", "#d1d1d1", "#fff", "black",
                            "#ccc", "white", "#e1e1e1", "#666", "#ccc", "black", "#ccc",
                            "#e1e1e1", "black", "#ccc", "#d1d1d1", "white", "black", "#ccc",
                            "#ccc", "white", "black", "#ccc"};

QString styleSheetFor(const Palette& p)
{
    return QStringLiteral(
               "QWidget { background-color: %1; color: %2; font-family: 'Segoe UI', sans-serif; }"
               "QMainWindow { background-color: %1; }"
               "QMenuBar { background-color: %3; color: %4; }"
               "QMenuBar::item:selected { background-color: %5; }"
               "QMenu { background-color: %6; color: %7; border: 1px solid %8; }"
               "QMenu::item:selected { background-color: #007acc; color: %9; }"
               "QTabWidget::pane { border: none; background-color: %1; }"
               "QTabBar::tab { background-color: %10; color: %11; padding: 10px 20px; "
               "border: 1px solid %12; border-bottom: none; }"
               "QTabBar::tab:selected { background-color: %1; color: %13; "
               "border-bottom: 2px solid #007acc; }"
               "QSplitter::handle { background-color: %14; }")
               .arg(QLatin1String(p.background), QLatin1String(p.text),
                    QLatin1String(p.menuBarBg), QLatin1String(p.menuBarText),
                    QLatin1String(p.menuBarSelected), QLatin1String(p.menuBg),
                    QLatin1String(p.menuText), QLatin1String(p.menuBorder),
                    QLatin1String(p.menuSelectedText))
               .arg(QLatin1String(p.tabBg), QLatin1String(p.tabText),
                    QLatin1String(p.tabBorder), QLatin1String(p.selectedTabText),
                    QLatin1String(p.splitter))
        + QStringLiteral(
              "QPushButton { background-color: %1; color: %2; border: 1px solid %3; "
              "padding: 5px 15px; }"
              "QPushButton:hover { background-color: %4; }"
              "QLineEdit, QComboBox, QSpinBox { background-color: %5; color: %6; "
              "border: 1px solid %7; padding: 5px; }"
              "QScrollBar:vertical { background: %8; width: 12px; }"
              "QScrollBar::handle:vertical { background: %9; min-height: 20px; border-radius: 6px; }"
              "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
              "QToolTip { background-color: %10; color: %11; border: 1px solid %12; padding: 5px; }")
              .arg(QLatin1String(p.buttonBg), QLatin1String(p.buttonText),
                   QLatin1String(p.buttonBorder), QLatin1String(p.buttonHover),
                   QLatin1String(p.inputBg), QLatin1String(p.inputText),
                   QLatin1String(p.inputBorder), QLatin1String(p.background),
                   QLatin1String(p.scrollHandle))
              .arg(QLatin1String(p.tooltipBg), QLatin1String(p.tooltipText),
                   QLatin1String(p.tooltipBorder));
}

} // namespace

QString MainWindow::themeStyleSheet(int theme)
{
    if (theme == 1)
        return styleSheetFor(kDark);
    if (theme == 2)
        return styleSheetFor(kLight);
    return QString();
}

void MainWindow::applyTheme(int theme)
{
    setStyleSheet(themeStyleSheet(theme));
    if (m_sidebar)
        m_sidebar->applyTheme(theme);
    if (m_mainBuilder)
        m_mainBuilder->applyTheme(theme);
    if (!m_tabWidget)
        return;
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        QWidget* page = m_tabWidget->widget(i);
        if (auto* settings = qobject_cast<SettingsTab*>(page))
            settings->applyTheme(theme);
        else if (auto* reader = qobject_cast<BibleReader*>(page))
            reader->applyTheme(theme);
        else if (auto* builder = qobject_cast<SermonBuilder*>(page))
            builder->applyTheme(theme);
    }
}
