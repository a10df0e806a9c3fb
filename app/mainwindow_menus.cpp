// The window's own menus and the global commands of the Help menu.
#include "mainwindow.h"

#include "app/bugreporter.h"
#include "app/communitysupportdialog.h"
#include "app/helpwindow.h"
#include "core/palette.h"
#include "core/prompts.h"
#include "core/theme.h"
#include "core/viewtext.h"
#include "app/updatemanager.h"
#include "app/version.h"
#include "app/welcomewizard.h"
#include "scripture/biblemanager.h"
#include "scripture/biblereader.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QTabWidget>
#include <QVariant>

namespace {

// One Edit menu command: the label, the standard shortcut, the name of the no-argument slot it
// calls on the focused widget, and whether that slot edits text and so must be withheld from a
// read-only widget.
struct EditCommand {
    const char* text;
    QKeySequence::StandardKey key;
    const char* slot;   // nullptr: a separator
    bool changesText;
};

// Walked in order by setupMenus, so the order here is the menu order. Entries with a null slot
// only add a separator and never become actions.
const EditCommand kEditCommands[] = {
    {"Undo", QKeySequence::Undo, "undo", true},
    {"Redo", QKeySequence::Redo, "redo", true},
    {nullptr, QKeySequence::UnknownKey, nullptr, false},
    {"Cut", QKeySequence::Cut, "cut", true},
    {"Copy", QKeySequence::Copy, "copy", false},
    {"Paste", QKeySequence::Paste, "paste", true},
    {nullptr, QKeySequence::UnknownKey, nullptr, false},
    {"Select All", QKeySequence::SelectAll, "selectAll", false},
};

} // namespace

// Decides whether an edit command may run on a widget, by name rather than by type. Any widget
// that has a matching slot qualifies, unless it is read-only and the command changes text. For
// example, on a read-only QLineEdit, "copy" passes but "paste" fails.
bool MainWindow::canRunEditCommand(QWidget* widget, const QByteArray& slot, bool changesText)
{
    if (!widget)
        return false;
    // indexOfMethod needs the full signature, so "selectAll" is looked up as "selectAll()".
    const QByteArray signature = slot + "()";
    if (widget->metaObject()->indexOfMethod(signature.constData()) < 0)
        return false;
    // A widget with no "readOnly" property yields an invalid QVariant. That converts to false, so
    // such a widget counts as editable.
    if (changesText && widget->property("readOnly").toBool())
        return false;
    return true;
}

void MainWindow::setupMenus()
{
    m_fileMenu = new QMenu(QStringLiteral("&File"), this);
    m_editMenu = new QMenu(QStringLiteral("&Edit"), this);
    m_viewMenu = new QMenu(QStringLiteral("&View"), this);
    m_helpMenu = new QMenu(QStringLiteral("&Help"), this);

    auto* openBible = new QMenu(QStringLiteral("Open Bible"), this);
    // The submenu is cleared and refilled each time it opens. It therefore lists the translations
    // installed at that moment, not those present at startup.
    connect(openBible, &QMenu::aboutToShow, this, [this, openBible] {
        openBible->clear();
        for (const QString& name : BibleManager::instance()->getTranslationNames())
            openBible->addAction(ViewText::literal(name), this,
                                 [this, name] { addNewBibleTab(name); });
    });
    auto* settings = new QAction(QStringLiteral("Settings"), this);
    connect(settings, &QAction::triggered, this, &MainWindow::onSettingsRequested);
    auto* exit = new QAction(QStringLiteral("Exit"), this);
    exit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    // The File menu's actions are kept here instead of being added to m_fileMenu directly.
    m_baseFileActions = {openBible->menuAction(), settings, separator, exit};

    for (const EditCommand& command : kEditCommands) {
        if (!command.slot) {
            m_editMenu->addSeparator();
            continue;
        }
        QAction* action = m_editMenu->addAction(QString::fromLatin1(command.text));
        action->setShortcut(QKeySequence(command.key));
        // The slot name and the changesText flag are stored on the action itself. Both the trigger
        // handler and the aboutToShow handler read them back from there, not from the table.
        action->setData(QByteArray(command.slot));
        action->setProperty("changesText", command.changesText);
        // The check is repeated when the command fires. A shortcut can trigger the action while
        // the menu is closed, so the enabled state set at the menu's last opening may be stale.
        connect(action, &QAction::triggered, this, [action] {
            QWidget* focus = QApplication::focusWidget();
            const QByteArray slot = action->data().toByteArray();
            if (canRunEditCommand(focus, slot, action->property("changesText").toBool()))
                QMetaObject::invokeMethod(focus, slot.constData());
        });
    }
    // Enabled states are computed only when the menu opens, against whichever widget has focus
    // then. Separators are skipped because they carry no slot data.
    connect(m_editMenu, &QMenu::aboutToShow, this, [this] {
        QWidget* focus = QApplication::focusWidget();
        for (QAction* action : m_editMenu->actions())
            if (!action->isSeparator())
                action->setEnabled(canRunEditCommand(focus, action->data().toByteArray(),
                                                     action->property("changesText").toBool()));
    });

    auto* toggle = new QAction(QStringLiteral("Show/Hide Sidebar"), this);
    connect(toggle, &QAction::triggered, this, &MainWindow::toggleSidebar);
    m_baseViewActions = {toggle};

    m_sideBySideMenu = new QMenu(QStringLiteral("Compare Side by Side With"), this);
    // Rebuilt on each opening for the page current at that time. When that page is not a
    // BibleReader, the menu stays empty.
    connect(m_sideBySideMenu, &QMenu::aboutToShow, this, [this] {
        m_sideBySideMenu->clear();
        BibleReader* reader = currentPage<BibleReader>();
        if (!reader)
            return;
        for (const QString& name : BibleManager::instance()->getTranslationNames())
            m_sideBySideMenu->addAction(ViewText::literal(name), this,
                                        [this, reader, name] { openParallelView(reader, name); });
    });

    m_helpMenu->addAction(QStringLiteral("Help"), this, &MainWindow::onHelp);
    m_helpMenu->addAction(QStringLiteral("Welcome Tour"), this, &MainWindow::onWelcomeTour);
    m_helpMenu->addAction(QStringLiteral("Check for Updates"), this, &MainWindow::onCheckForUpdates);
    m_helpMenu->addAction(QStringLiteral("About"), this, &MainWindow::onAbout);
    m_helpMenu->addSeparator();
    m_helpMenu->addAction(QStringLiteral("Report Bug"), this, &MainWindow::onReportBug);

    rebuildMenuBar();
}

void MainWindow::onAbout()
{
    // The box takes the window's style sheet, or with System Default the
    // application's palette: its text colour follows the one it is shown in.
    const int look = Prompts::textTheme(m_appliedTheme);
    // The placeholders are filled in order: %1 is the body text colour, %2 the donation link, %3
    // the link colour and %4 the version string. The colours come from the palette for the look
    // computed above, so the text stays readable against the box.
    const QString text =
        QStringLiteral(
            "<div align='center'><h2>Quillory</h2>"
            "<p style='font-size: 11px; color: %1; margin-top: 12px; margin-bottom: 12px; "
            "line-height: 1.5;'>Quillory is completely community-supported utility software. "
            "Please consider <a href='%2' style='color: %3; font-weight: bold; "
            "text-decoration: none;'>supporting its ongoing development on Ko-fi</a>.</p>"
            "<hr>Version: %4</div>")
            .arg(Palette::color(ColorRole::AboutText, look), QLatin1String(kDonationUrl),
                 Palette::color(ColorRole::AboutLink, look), QStringLiteral(APP_VERSION));
    Prompts::about(this, QStringLiteral("About Quillory"), text);
}

void MainWindow::onHelp()
{
    // Each use opens another window; it deletes itself when closed.
    auto* help = new HelpWindow(this);
    help->show();
}

void MainWindow::onWelcomeTour()
{
    // The wizard lives on the stack, so each use builds a fresh one that is destroyed when this
    // method returns.
    WelcomeWizard wizard(this);
    Prompts::runDialog(&wizard);
}

void MainWindow::onCheckForUpdates()
{
    m_updateManager->checkForUpdates();
}

void MainWindow::onReportBug()
{
    // Each report opens a new reporter. setDeleteWhenDone lets it free itself, so this method
    // keeps no pointer to it.
    auto* reporter = new BugReporter(this);
    reporter->setDeleteWhenDone(true);
    reporter->show();
}
