/*
 * Checks how the main window opens, finds again and wires the Global Search, My Notes, My Library
 * and document tabs, driving it through sidebar and tab signals as a user would. Before each
 * MainWindow is built, saveTabs fixes the restored tabs and theme. initTestCase writes two Bible
 * translations with the same fixture text. init wipes the data root and reloads notes, so each
 * test starts with no notes and no library files.
 */
#include "fixtures.h"
#include "testenv.h"

#include "ai/aihelper.h"
#include "core/apppaths.h"
#include "core/logger.h"
#include "app/mainwindow.h"
#include "scripture/biblemanager.h"
#include "scripture/biblereader.h"
#include "scripture/documentreader.h"
#include "scripture/librarysidebar.h"
#include "scripture/librarytab.h"
#include "scripture/notemanager.h"
#include "scripture/notesbrowsertab.h"
#include "scripture/searchtab.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPdfWriter>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

namespace {

// Collects the tab texts in order, so a whole tab layout is compared in one QCOMPARE.
QStringList tabTitles(MainWindow& w)
{
    QStringList out;
    for (int i = 0; i < w.tabWidget()->count(); ++i)
        out << w.tabWidget()->tabText(i);
    return out;
}

// Separators become "|", so a menu is compared with its dividers, e.g. the File menu gives {"Open
// Bible", "Settings", "|", "Exit"}.
QStringList titles(const QList<QAction*>& actions)
{
    QStringList out;
    for (QAction* a : actions)
        out << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return out;
}

// Written before a MainWindow is built, so the window restores exactly these tabs with the first
// one active. The theme is what new tabs must pick up; globalSearch saves 2 and then expects
// search->theme() to be 2.
void saveTabs(const QStringList& tabs, int theme = 1)
{
    QSettings s(AppPaths::settingsFile(), QSettings::IniFormat);
    s.setValue("Workspace/tabs", tabs);
    s.setValue("Workspace/activeIndex", 0);
    s.setValue("Workspace/theme", theme);
}

bool writePdf(const QString& path, const QString& words)
{
    // The parent folder is made first, so a path under a Library folder that does not exist yet
    // still works.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.drawText(200, 200, words);
    // Ending the painter finishes the file; its result tells the caller whether the PDF was
    // written.
    return painter.end();
}

} // namespace

// The window's side of the study tabs: how search, notes, library and
// document tabs are opened, found again and wired.
class TestMainWindowStudyTabs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        Logger::init("test");
        QMap<int, QList<QStringList>> books;
        // Book 1 has two chapters and book 43 three. "beginning" occurs in 1:1:1 and 43:1:1,
        // giving the 2 results checked later. "earth" occurs in 1:1:2 and 1:2:1, also 2. "third
        // day" occurs only in 43:2:1, giving 1.
        books[1] = {{"In the beginning God created", "And the earth was without form"},
                    {"Thus the heavens and the earth were finished"}};
        books[43] = {{"In the beginning was the Word"},
                     {"And the third day"},
                     {"There was a man", "The same came", "Jesus answered"}};
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishKJBible.xml",
                                   Fixtures::bibleXml(books)));
        // A second translation with identical text, so result counts are the same whichever is
        // searched.
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishWEBBible.xml",
                                   Fixtures::bibleXml(books)));
        BibleManager::instance()->scanTranslations("bibles");
    }

    void init()
    {
        // Notes and library files from an earlier test would change list counts, so the data root
        // is removed and the now-empty note store is reloaded.
        QDir(TestEnv::dataRoot()).removeRecursively();
        NoteManager::instance()->loadNotes();
    }

    void globalSearch()
    {
        saveTabs({"S"}, 2);
        MainWindow w;
        w.sidebar()->setBibleVersion("WEB");
        // Emitting the sidebar's signal goes through the window's own connection. The empty query
        // opens the tab without running a search.
        emit w.sidebar()->searchTabRequested(QString());
        auto* search = w.currentPage<SearchTab>();
        QVERIFY(search);
        QCOMPARE(tabTitles(w), QStringList({"Sermon Builder", "Global Search"}));
        QVERIFY(!w.tabWidget()->tabIcon(1).isNull());
        QCOMPARE(search->findChild<QComboBox*>("translationCombo")->currentText(), QString("WEB"));
        QCOMPARE(search->theme(), 2);
        // The search tab adds an "H" entry to the saved workspace. My Notes, by contrast, adds
        // none.
        QCOMPARE(w.workspaceEntries(), QStringList({"S", "H"}));
        // No Bible-only menus, no menus of its own.
        QCOMPARE(titles(w.menuBar()->actions()), QStringList({"&File", "&Edit", "&View", "&Help"}));
        QCOMPARE(titles(w.viewMenu()->actions()), QStringList({"Show/Hide Sidebar"}));

        // Asked again: raised; a query runs there, the translation stays.
        w.tabWidget()->setCurrentIndex(0);
        // The sidebar's version changes after the tab exists; the check at the end of this block
        // shows the tab keeps WEB.
        w.sidebar()->setBibleVersion("King James Version");
        w.onSearchTabRequested(QString());
        QCOMPARE(w.tabWidget()->currentWidget(), search);
        QCOMPARE(w.tabWidget()->count(), 2);
        QCOMPARE(search->findChild<QListWidget*>("results")->count(), 0);
        // The query is routed into the existing tab, so the tab count stays 2.
        w.sidebar()->triggerSearch("beginning");
        QCOMPARE(w.tabWidget()->count(), 2);
        QCOMPARE(search->findChild<QComboBox*>("translationCombo")->currentText(), QString("WEB"));
        QCOMPARE(search->findChild<QLabel*>("statusLabel")->text(),
                 QString("Found 2 results for 'beginning' in WEB."));

        // A result always opens a Bible tab of its own, the query marked.
        w.applyTheme(1);
        QCOMPARE(search->theme(), 1);
        // Opens a reader at book 43, chapter 1, titled with the translation, and points the AI
        // helper at John.
        emit search->verseSelected("WEB", 43, 1, 1, "beginning");
        auto* reader = w.currentPage<BibleReader>();
        QVERIFY(reader);
        QCOMPARE(reader->translation(), QString("WEB"));
        QCOMPARE(reader->book(), 43);
        QCOMPARE(reader->chapter(), 1);
        QCOMPARE(w.tabWidget()->tabText(2), QString("WEB"));
        QCOMPARE(w.aiHelper()->activeBook(), QString("John"));
        w.tabWidget()->setCurrentWidget(search);
        // The same verse selected again still adds a tab, giving 4: builder, search and two
        // readers.
        emit search->verseSelected("WEB", 43, 1, 1, "beginning");
        QCOMPARE(w.tabWidget()->count(), 4);

        // A reader's "Find in Bible" comes back to the same tab.
        emit reader->searchRequested("third day");
        QCOMPARE(w.tabWidget()->currentWidget(), search);
        QCOMPARE(search->findChild<QListWidget*>("results")->count(), 1);
    }

    void firstSearchWithAQuery()
    {
        saveTabs({"S"});
        MainWindow w;
        w.sidebar()->setBibleVersion("King James Version");
        // The spaces around the query are trimmed, so the status shows 'earth' with its two
        // matches in book 1.
        w.onSearchTabRequested("  earth ");
        auto* search = w.currentPage<SearchTab>();
        QVERIFY(search);
        QCOMPARE(search->findChild<QLabel*>("statusLabel")->text(),
                 QString("Found 2 results for 'earth' in King James Version."));
    }

    void myNotes()
    {
        NoteManager::instance()->saveNote("John", 3, 2, "Nicodemus", "");
        // This book name is unknown to the app. The test relies on the list putting this note at
        // row 0 and the John note at row 1.
        NoteManager::instance()->saveNote("Unknown Book", 1, 1, "Lost", "");
        saveTabs({"S"}, 2);
        MainWindow w;
        emit w.sidebar()->notesRequested();
        auto* notes = w.currentPage<NotesBrowserTab>();
        QVERIFY(notes);
        QCOMPARE(tabTitles(w), QStringList({"Sermon Builder", "My Notes"}));
        // Unlike the search and library tabs, My Notes gets no icon.
        QVERIFY(w.tabWidget()->tabIcon(1).isNull());
        QCOMPARE(notes->theme(), 2);
        // Not saved with the workspace.
        QCOMPARE(w.workspaceEntries(), QStringList({"S"}));
        w.applyTheme(1);
        QCOMPARE(notes->theme(), 1);

        // With no Bible tab open a note opens its chapter in a new tab in the
        // default translation (the first installed when that is missing).
        QSignalSpy jumped(notes, &NotesBrowserTab::jumpToReferenceRequested);
        auto* list = notes->findChild<QListWidget*>("noteList");
        QCOMPARE(list->count(), 2);
        emit list->itemActivated(list->item(1));
        QCOMPARE(jumped.size(), 1);
        auto* reader = w.currentPage<BibleReader>();
        QVERIFY(reader);
        QCOMPARE(reader->translation(), BibleManager::instance()->defaultTranslationName());
        QCOMPARE(reader->book(), 43);
        QCOMPARE(reader->chapter(), 3);
        // Kept to prove that the note with the unknown book opens no tab.
        const int tabs = w.tabWidget()->count();

        // A book name that is no canonical name does nothing.
        w.tabWidget()->setCurrentWidget(notes);
        emit list->itemActivated(list->item(0));
        QCOMPARE(w.tabWidget()->currentWidget(), notes);
        QCOMPARE(w.tabWidget()->count(), tabs);

        // With a Bible tab open it is used, in its translation.
        w.onChapterSelected("WEB", 1, 1);
        w.tabWidget()->setCurrentWidget(notes);
        emit list->itemActivated(list->item(1));
        QCOMPARE(w.currentPage<BibleReader>(), reader);
        QCOMPARE(reader->translation(), QString("WEB"));
        QCOMPARE(reader->chapter(), 3);

        // Asked again: refreshed and raised, never a second tab.
        NoteManager::instance()->saveNote("Genesis", 1, 1, "Beginning", "");
        emit w.sidebar()->notesRequested();
        QCOMPARE(w.tabWidget()->currentWidget(), notes);
        QCOMPARE(list->count(), 3);
        QCOMPARE(w.pages<NotesBrowserTab>().size(), 1);
    }

    void myLibraryAndDocuments()
    {
        const QString library = TestEnv::dataRoot() + "/Library";
        // The literal "%1" must reach the AI context unchanged. The file name's underscore and
        // hyphen show up later as spaces: "Sermon notes 2024".
        QVERIFY(writePdf(library + "/Sermon_notes-2024.pdf", "Grace abounds %1"));
        saveTabs({"S"});
        MainWindow w;
        emit w.sidebar()->libraryRequested();
        auto* tab = w.currentPage<LibraryTab>();
        QVERIFY(tab);
        QCOMPARE(tabTitles(w), QStringList({"Sermon Builder", "My Library"}));
        QVERIFY(!w.tabWidget()->tabIcon(1).isNull());
        // The library tab adds its own "Library" menu between View and Help.
        QCOMPARE(titles(w.menuBar()->actions()),
                 QStringList({"&File", "&Edit", "&View", "Library", "&Help"}));
        QCOMPARE(titles(w.fileMenu()->actions()), QStringList({"Open Bible", "Settings", "|", "Exit"}));
        QCOMPARE(w.workspaceEntries(), QStringList({"S", "L"}));

        // Asked again: raised, not rescanned.
        QVERIFY(writePdf(library + "/later.pdf", "Later"));
        w.tabWidget()->setCurrentIndex(0);
        w.onLibraryRequested();
        QCOMPARE(w.tabWidget()->currentWidget(), tab);
        QCOMPARE(tab->list()->count(), 1);

        // A document opens in a tab titled with its file name.
        emit tab->openDocumentRequested(library + "/Sermon_notes-2024.pdf");
        auto* reader = w.currentPage<DocumentReader>();
        QVERIFY(reader);
        QCOMPARE(w.tabWidget()->tabText(2), QString("Sermon_notes-2024.pdf"));
        QCOMPARE(titles(w.menuBar()->actions()),
                 QStringList({"&File", "&Edit", "&View", "Document", "&Help"}));
        QCOMPARE(
            w.workspaceEntries(),
            QStringList({"S", "L", "D|QLY:Library/Sermon_notes-2024.pdf|Sermon_notes-2024.pdf"}));

        // The AI hears the document by name with its text.
        QTRY_VERIFY(reader->currentText().contains("Grace abounds"));
        AiHelper* ai = w.aiHelper();
        emit ai->aiRequestingContext();
        QVERIFY(ai->contextText().startsWith("Book/Document: Sermon notes 2024\n\nGrace abounds %1"));
        // With a document active, the AI context carries no Bible book or chapter: empty and 0.
        QCOMPARE(ai->activeBook(), QString());
        QCOMPARE(ai->activeChapter(), 0);

        // The same file name, from anywhere, raises that tab.
        w.tabWidget()->setCurrentIndex(0);
        // Tabs are matched by file name only, so a file in another folder raises the open tab and
        // the count stays 3.
        w.onOpenDocumentRequested(TestEnv::workDir() + "/elsewhere/Sermon_notes-2024.pdf");
        QCOMPARE(w.tabWidget()->currentWidget(), reader);
        QCOMPARE(w.tabWidget()->count(), 3);
        // So does any tab whose title is that name.
        w.onOpenDocumentRequested(TestEnv::workDir() + "/My Library");
        QCOMPARE(w.tabWidget()->currentWidget(), tab);
        QCOMPARE(w.tabWidget()->count(), 3);

        // Closing the library lets the next request build a fresh one.
        emit w.tabWidget()->tabCloseRequested(1);
        w.onLibraryRequested();
        auto* fresh = w.currentPage<LibraryTab>();
        QVERIFY(fresh);
        QCOMPARE(fresh->list()->count(), 2);
    }
};

QTEST_MAIN(TestMainWindowStudyTabs)
#include "tst_mainwindow_studytabs.moc"
