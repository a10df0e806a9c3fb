/*
 * Tests how MainWindow restores the workspace saved under "Workspace/tabs" and
 * "Workspace/activeIndex", keeps every entry even when it cannot be shown, and writes the list
 * back when it closes. Other tests cover how Bible tabs, the sermon builder and the AI helper pass
 * the place on screen to one another. Entries are fields split by '|', the first naming the kind:
 * "B|translation|book|chapter" is a Bible tab, "D|path|title" a document, "S", "H" and "L" the
 * sermon builder, search and library. init wipes the data root and installs two small Bible files
 * before each test. saveTabs seeds the synced settings file, while savedTabs reads the
 * per-computer file the window writes, so each round trip covers both.
 */
#include "fixtures.h"
#include "promptanswerer.h"
#include "testenv.h"

#include "ai/aihelper.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "core/apppaths.h"
#include "core/logger.h"
#include "core/workspaceentry.h"
#include "scripture/biblemanager.h"
#include "scripture/biblereader.h"
#include "scripture/documentreader.h"
#include "scripture/librarysidebar.h"
#include "scripture/librarytab.h"
#include "scripture/notemanager.h"
#include "scripture/offlinetextbrowser.h"
#include "scripture/parallelreader.h"
#include "scripture/searchtab.h"
#include "sermon/sermonbuilder.h"
#include "sermon/sermonprep.h"
#include "sermon/slidebuilder.h"

#include <QPainter>
#include <QPdfView>
#include <QPdfWriter>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

namespace {

QStringList tabTitles(MainWindow& w)
{
    // The tab titles, in tab order.
    QStringList out;
    for (int i = 0; i < w.tabWidget()->count(); ++i)
        out << w.tabWidget()->tabText(i);
    return out;
}

void saveTabs(const QStringList& tabs, int active = 0)
{
    // Writes into the synced settings file, where an earlier version kept the workspace. The
    // window restores from it when the per-computer file has no tabs yet.
    QSettings s(AppPaths::settingsFile(), QSettings::IniFormat);
    s.setValue("Workspace/tabs", tabs);
    s.setValue("Workspace/activeIndex", active);
}

// The tabs as this computer saved them.
QStringList savedTabs()
{
    // Reads the per-computer file that the window writes on close.
    QSettings s(AppPaths::localSettingsFile(), QSettings::IniFormat);
    return s.value("Workspace/tabs").toStringList();
}

QVariant syncedValue(const QString& key)
{
    // A fresh QSettings each call, so it reads what is on disk after a window has closed.
    return QSettings(AppPaths::settingsFile(), QSettings::IniFormat).value(key);
}

void writePdf(const QString& path, const QString& words)
{
    // QPdfWriter needs the folder to exist. The painter is declared after the writer, so it is
    // destroyed first, ending the page before the writer finishes the file.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.drawText(100, 100, words);
}

// HOME, and so the data root, set elsewhere while it lives.
class OtherHome
{
public:
    explicit OtherHome(const QString& home)
        : m_previous(qgetenv("HOME"))
    {
        QDir().mkpath(home);
        // AppPaths::root follows HOME, as documentsInTheDataFolderTravel checks right after
        // building one of these.
        qputenv("HOME", home.toUtf8());
    }
    ~OtherHome() { qputenv("HOME", m_previous); }

private:
    QByteArray m_previous;
};

BibleReader* readerAt(MainWindow& w, int index)
{
    // Gives nullptr when the tab at that index is not a BibleReader.
    return qobject_cast<BibleReader*>(w.tabWidget()->widget(index));
}

} // namespace

// The window keeps what the user had open, even what this computer cannot
// show, and reports the place actually on screen.
class TestWorkspace : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        Logger::init("test");
    }

    void init()
    {
        // Clears the data root, and with it settings and notes, so no test sees another's
        // workspace. loadNotes then reloads the now-empty notes.
        QDir(TestEnv::dataRoot()).removeRecursively();
        NoteManager::instance()->loadNotes();
        QDir(TestEnv::workDir() + "/bibles").removeRecursively();
        QMap<int, QList<QStringList>> books;
        // Book 1 has two chapters and book 43 has three, each chapter a list of verses. So John 4
        // and beyond, and every other book, are missing from this translation.
        books[1] = {{"In the beginning", "And the earth"}, {"Thus the heavens"}};
        books[43] = {{"In the beginning was the Word"}, {"And the third day"},
                     {"There was a man", "The same came", "Jesus answered"}};
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishKJBible.xml",
                                   Fixtures::bibleXml(books)));
        // A translation of Genesis alone.
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishWEBBible.xml",
                                   Fixtures::bibleXml({{1, {{"In the beginning God"}}}})));
        // Clearing before the scan drops translations from earlier tests, such as the unreadable
        // one written by unreadableTranslationIsSaidSoAndNotTheDefault.
        BibleManager::instance()->clear();
        BibleManager::instance()->scanTranslations("bibles");
    }

    void entriesThatCannotBeOpenedAreKept()
    {
        // Two entries open tabs: a Bible tab for a translation that is not installed, and the
        // sermon builder. The other three open nothing, yet workspaceEntries keeps all five in
        // their order.
        const QStringList saved = {"B|English Standard Version|43|3", "S", "X|1", "Q", "R|"};
        saveTabs(saved, 1);
        {
            MainWindow w;
            QCOMPARE(tabTitles(w), QStringList({"English Standard Version", "Sermon Builder"}));
            QCOMPARE(w.workspaceEntries(), saved);
            QVERIFY(w.close());   // File > Exit
        }
        // After close, the per-computer file holds the same list; the second start reads it from
        // there, not from the synced file.
        QCOMPARE(savedTabs(), saved);
        {
            // Another start and close: still every entry, in its place.
            MainWindow w;
            QVERIFY(w.close());
        }
        QCOMPARE(savedTabs(), saved);
    }

    void studyTabsComeBack()
    {
        // A real one-page PDF, so DocumentReader can render a page view.
        const QString pdf = TestEnv::workDir() + "/Library/book.pdf";
        {
            QDir().mkpath(TestEnv::workDir() + "/Library");
            QPdfWriter writer(pdf);
            QPainter painter(&writer);
            painter.drawText(100, 100, "Restored words");
        }
        const QString gone = TestEnv::workDir() + "/Library/gone.epub";
        // Deleted first, so this entry surely points at nothing.
        QFile::remove(gone);
        const QStringList saved = {"S", "H", "L", "D|" + pdf + "|book.pdf",
                                   "D|" + gone + "|gone.epub", "B|King James Version|43|3"};
        // An active index of 3 selects book.pdf: here each entry opens one tab, so entry and tab
        // indexes match.
        saveTabs(saved, 3);
        {
            MainWindow w;
            QCOMPARE(tabTitles(w), QStringList({"Sermon Builder", "Global Search", "My Library",
                                                "book.pdf", "gone.epub", "King James Version"}));
            QVERIFY(qobject_cast<SearchTab*>(w.tabWidget()->widget(1)));
            QVERIFY(qobject_cast<LibraryTab*>(w.tabWidget()->widget(2)));
            auto* book = qobject_cast<DocumentReader*>(w.tabWidget()->widget(3));
            QVERIFY(book);
            QVERIFY(book->pageView());
            // A file that is gone still has its tab, which says what failed.
            auto* missing = qobject_cast<DocumentReader*>(w.tabWidget()->widget(4));
            QVERIFY(missing);
            QCOMPARE(missing->filePath(), gone);
            // QTRY is used because the missing-file message may appear only after the tab is
            // built.
            QTRY_VERIFY(missing->textView()->toPlainText().contains("Document Not Found"));
            QCOMPARE(w.tabWidget()->currentIndex(), 3);
            QCOMPARE(w.workspaceEntries(), saved);
            QVERIFY(w.close());
        }
        QCOMPARE(savedTabs(), saved);
    }

    // Two documents of one name share a tab; the second entry stays in the
    // workspace all the same, in its place.
    void sameNamedDocumentsBothStay()
    {
        const QString first = TestEnv::workDir() + "/a/sermon-notes.pdf";
        const QString second = TestEnv::workDir() + "/b/sermon-notes.pdf";
        // Neither file exists. Both entries carry the same title, and only the first gets a tab,
        // showing its own path.
        const QStringList saved = {"D|" + first + "|sermon-notes.pdf", "S",
                                   "D|" + second + "|sermon-notes.pdf"};
        saveTabs(saved, 0);
        // The second round starts from the list the first close wrote, so the duplicate must
        // survive a full save and restore.
        for (int start = 0; start < 2; ++start) {
            MainWindow w;
            QCOMPARE(tabTitles(w), QStringList({"sermon-notes.pdf", "Sermon Builder"}));
            auto* shown = qobject_cast<DocumentReader*>(w.tabWidget()->widget(0));
            QVERIFY(shown);
            QCOMPARE(shown->filePath(), first);
            QCOMPARE(w.workspaceEntries(), saved);
            QVERIFY(w.close());
            QCOMPARE(savedTabs(), saved);
        }
    }

    void readerKeepsAnEntryItCannotShow_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("title");
        // Each row is an entry the reader opens but cannot show: a translation not installed,
        // chapter 99 of John, a book the file lacks, and an older form. In each case the tab title
        // comes from the entry itself.
        QTest::newRow("translation not installed") << "B|English Standard Version|43|3"
                                                   << "English Standard Version";
        QTest::newRow("chapter missing") << "B|King James Version|43|99" << "King James Version";
        QTest::newRow("book missing") << "B|Obadiah Only|31|2" << "Obadiah Only";
        QTest::newRow("older form") << "WEB|43|3" << "WEB";
    }

    void readerKeepsAnEntryItCannotShow()
    {
        QFETCH(QString, entry);
        QFETCH(QString, title);
        saveTabs({entry});
        MainWindow w;
        QCOMPARE(tabTitles(w), QStringList({title}));
        BibleReader* reader = readerAt(w, 0);
        QCOMPARE(reader->workspaceEntry(), entry);
        // A request that cannot be shown later changes nothing.
        w.onChapterSelected("King James Version", 43, 42);
        QCOMPARE(reader->workspaceEntry(), entry);
        QCOMPARE(w.workspaceEntries(), QStringList({entry}));
        // Showing another chapter makes the tab save what it shows.
        w.onChapterSelected("King James Version", 43, 2);
        QCOMPARE(reader->workspaceEntry(), QString("B|King James Version|43|2"));
        QCOMPARE(w.tabWidget()->tabText(0), QString("King James Version"));
    }

    void aiIsToldThePageOnScreen()
    {
        // Obadiah 2 is not in the file: Genesis 1 stays on screen.
        saveTabs({"B|King James Version|31|2"});
        MainWindow w;
        AiHelper* ai = w.aiHelper();
        // The AI helper is given Genesis 1, the page on screen, while the saved entry still names
        // Obadiah 2.
        QCOMPARE(ai->activeBook(), QString("Genesis"));
        QCOMPARE(ai->activeChapter(), 1);
        QVERIFY(ai->contextText().contains("Genesis 1"));
        QCOMPARE(w.workspaceEntries(), QStringList({"B|King James Version|31|2"}));
    }

    void nextChapterPastTheBookEnd()
    {
        saveTabs({"B|King James Version|43|3"});
        MainWindow w;
        BibleReader* reader = readerAt(w, 0);
        // John has three chapters here, so stepping forward twice stays at 3 and the saved entry
        // is unchanged.
        QCOMPARE(reader->chapter(), 3);
        emit reader->navigateRequested(1);
        emit reader->navigateRequested(1);
        QCOMPARE(reader->chapter(), 3);
        QCOMPARE(w.workspaceEntries(), QStringList({"B|King James Version|43|3"}));

        // A translation without John leaves the tab as it is, label included.
        emit w.sidebar()->bibleVersionChanged("WEB");
        QCOMPARE(reader->translation(), QString("King James Version"));
        QCOMPARE(w.tabWidget()->tabText(0), QString("King James Version"));
        QVERIFY(reader->currentText().contains("Jesus answered"));

        // Stepping back still works after the refused switch.
        emit reader->navigateRequested(-1);
        QCOMPARE(reader->chapter(), 2);
    }

    void chapterNotesInTwoTabs()
    {
        // Both tabs show Genesis 1 in different translations. getNote takes no translation, so the
        // two editors edit one shared note.
        saveTabs({"B|King James Version|1|1", "B|WEB|1|1"});
        MainWindow w;
        BibleReader* first = readerAt(w, 0);
        BibleReader* second = readerAt(w, 1);
        first->toggleAnnotations(true);
        second->toggleAnnotations(true);
        QTextEdit* a = first->findChild<QTextEdit*>("notesEditor");
        QTextEdit* b = second->findChild<QTextEdit*>("notesEditor");
        w.tabWidget()->setCurrentIndex(0);
        w.show();

        // The window is shown and the editor focused, so key clicks reach it as typing.
        a->setFocus();
        QTest::keyClicks(a, "Light");
        // The second tab's editor takes the change at once, without a reload.
        QCOMPARE(b->toPlainText(), QString("Light"));
        // Ctrl+End moves the cursor to the end, so the typing appends.
        QTest::keyClick(b, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(b, " and dark");
        QCOMPARE(a->toPlainText(), QString("Light and dark"));
        // The first editor's next keystroke keeps the second one's words.
        QTest::keyClick(a, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(a, ".");
        // The combined text is stored under verse index 0 of Genesis 1, and both editors show it.
        QCOMPARE(NoteManager::instance()->getNote("Genesis", 1, 0), QString("Light and dark."));
        QCOMPARE(b->toPlainText(), QString("Light and dark."));
    }

    void unreadableTranslationIsSaidSoAndNotTheDefault()
    {
        // A truncated XML file: it is still listed as a translation, so the saved entry opens a
        // tab that carries a warning.
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishESVBible.xml",
                                   "<bible><book number=\"1\"><chap"));
        BibleManager::instance()->clear();
        BibleManager::instance()->scanTranslations("bibles");
        saveTabs({"B|English Standard Version|1|1"});
        {
            MainWindow w;
            BibleReader* reader = readerAt(w, 0);
            QCOMPARE(reader->warningText(),
                     QString("The translation \"English Standard Version\" could not be read completely."));
            // Showing a readable translation clears it.
            w.onChapterSelected("King James Version", 1, 1);
            QCOMPARE(reader->warningText(), QString());
        }
        // A fresh workspace passes over it.
        saveTabs({});
        MainWindow fresh;
        QCOMPARE(tabTitles(fresh), QStringList({"Sermon Builder", "King James Version"}));
    }

    void aiResultsReachTheWindow()
    {
        MainWindow w;
        AiHelper* ai = w.aiHelper();
        // Appending brings the main sermon builder to the front and adds a marked block with the
        // text.
        emit ai->requestAppendToSermon("Amazing grace");
        QCOMPARE(w.tabWidget()->currentWidget(), w.mainBuilder());
        QVERIFY(w.mainBuilder()->currentText().contains("--- AI Response ---"));
        QVERIFY(w.mainBuilder()->currentText().contains("Amazing grace"));

        // A reference opens or shows a Bible tab at John 3.
        emit ai->bibleReferenceClicked("John 3:16");
        BibleReader* reader = qobject_cast<BibleReader*>(w.tabWidget()->currentWidget());
        QVERIFY(reader);
        QCOMPARE(reader->book(), 43);
        QCOMPARE(reader->chapter(), 3);

        // The context is in place when the request is built.
        ai->setContextText("stale");
        emit ai->aiRequestingContext();
        QVERIFY(ai->contextText().contains("John 3"));
        QCOMPARE(ai->activeBook(), QString("John"));
    }

    void sideBySideTabs()
    {
        saveTabs({"S", "B|King James Version|43|2"}, 1);
        MainWindow w;
        BibleReader* reader = readerAt(w, 1);
        w.applyTheme(2);
        // The parallel view opens as a new tab after the reader, titled with both translations and
        // at the reader's place.
        w.openParallelView(reader, "WEB");
        auto* view = w.currentPage<ParallelReader>();
        QVERIFY(view);
        QCOMPARE(w.tabWidget()->tabText(2), QString("King James Version / WEB"));
        QCOMPARE(view->v1(), QString("King James Version"));
        QCOMPARE(view->book(), 43);
        QCOMPARE(view->chapter(), 2);
        // The sidebar shows its left translation; it is not saved.
        QCOMPARE(w.sidebar()->bibleVersion(), QString("King James Version"));
        // The parallel tab adds no workspace entry.
        QCOMPARE(w.workspaceEntries(), QStringList({"S", "B|King James Version|43|2"}));
        // The AI hears both versions and its place when it asks.
        emit w.aiHelper()->aiRequestingContext();
        QCOMPARE(w.aiHelper()->activeBook(), QString("John"));
        QCOMPARE(w.aiHelper()->activeChapter(), 2);

        // With no Bible tab at all, the Bible pane opens at its place.
        w.tabWidget()->removeTab(1);
        w.tabWidget()->setCurrentWidget(view);
        QSignalSpy asked(w.mainBuilder(), &SermonBuilder::bibleContextRequested);
        emit w.mainBuilder()->bibleContextRequested();
        // The spy confirms the request fired once; the pane is a BibleReader child of the builder.
        QCOMPARE(asked.size(), 1);
        auto* pane = w.mainBuilder()->findChild<BibleReader*>();
        QVERIFY(pane);
        QCOMPARE(pane->translation(), QString("King James Version"));
        QCOMPARE(pane->book(), 43);
    }

    void aiRoutesToTheFirstSermon()
    {
        MainWindow w;
        AiHelper* ai = w.aiHelper();
        // Plain text with its line breaks; markup shows as text.
        emit ai->requestAppendToSermon("Line one\n<b>Line two</b>");
        const QString text = w.mainBuilder()->currentText();
        QVERIFY(text.contains("Line one\n<b>Line two</b>"));

        emit ai->requestUpdateSermonPrep({{"scripture", "John 3:16"}}, true);
        QCOMPARE(w.tabWidget()->currentWidget(), w.mainBuilder());
        QVERIFY(w.mainBuilder()->sermonPrep()->currentText().contains("John 3:16"));

        emit ai->requestUpdateSlides({{"Grace", {"Saved", "Through faith"}}});
        QVERIFY(w.mainBuilder()->slideBuilder()->hasContent());

        // No sermon open: slides are dropped, nothing opens.
        w.tabWidget()->removeTab(w.tabWidget()->indexOf(w.mainBuilder()));
        const int tabs = w.tabWidget()->count();
        emit ai->requestUpdateSlides({{"Dropped", {}}});
        QCOMPARE(w.tabWidget()->count(), tabs);
    }

    void aiContextOfTheSermonBuilder()
    {
        saveTabs({"B|King James Version|43|3", "S"});
        MainWindow w;
        AiHelper* ai = w.aiHelper();
        // Switching to the sermon builder keeps the last Bible chapter in the context, under a
        // heading that says so.
        w.tabWidget()->setCurrentIndex(1);
        QVERIFY(ai->contextText().contains(
            "[PREVIOUS BIBLE CONTEXT (User was just reading this before opening the Sermon Builder)]"));
        QVERIFY(ai->contextText().contains("Jesus answered"));
        QCOMPARE(ai->activeBook(), QString("John"));
        QCOMPARE(ai->activeChapter(), 3);
    }

    void bibleContextForThePane()
    {
        saveTabs({"S", "B|King James Version|43|3"});
        MainWindow w;
        SermonBuilder* builder = w.mainBuilder();
        // The builder is made current, with a John 3 reader in the other tab; the pane opens at
        // that reader's place.
        w.tabWidget()->setCurrentWidget(builder);
        emit builder->bibleContextRequested();
        auto* pane = builder->findChild<BibleReader*>();
        QVERIFY(pane);
        QCOMPARE(pane->translation(), QString("King James Version"));
        QCOMPARE(pane->book(), 43);
        QCOMPARE(pane->chapter(), 3);
    }

    void notesSetAsideAreMentionedOnce()
    {
        // A truncated notes file; loading it sets it aside as a copy under Cache/corrupt.
        QVERIFY(TestEnv::writeFile(NoteManager::instance()->filePath(), "<notes><note"));
        NoteManager::instance()->loadNotes();
        // Answers every prompt with OK and records each request it sees.
        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        MainWindow w;
        // Told once the window is up and its start-up dialogs are done.
        w.show();
        const auto told = [&answers] {
            QList<PromptRequest> found;
            for (const PromptRequest& r : answers.requests)
                if (r.title == "Notes File Unreadable")
                    found << r;
            return found;
        };
        // Waits up to 30 s, because the message comes after the start-up dialogs. The path shown
        // must be relative to the data folder, not the full data root.
        QTRY_COMPARE_WITH_TIMEOUT(told().size(), 1, 30000);
        // Where the copy is, as the user finds it in the data folder.
        QVERIFY2(told()[0].text.contains("kept unchanged at:\nCache/corrupt/user_notes.xml."),
                 qPrintable(told()[0].text));
        QVERIFY(!told()[0].text.contains(TestEnv::dataRoot()));
        // A short wait and a recount show that the message is not repeated.
        QTest::qWait(50);
        QCOMPARE(told().size(), 1);
    }

    // Each computer keeps its own tabs: a workspace an earlier version left
    // in the synced file is restored once, then kept in "this-computer.ini"
    // only; tabs arriving in the synced file later change nothing, and are
    // left there for the earlier version that wrote them.
    void tabsAreKeptPerComputer()
    {
        // Seeds the synced file as an earlier version would have left it.
        saveTabs({"S", "B|King James Version|43|3"}, 1);
        {
            MainWindow w;
            QCOMPARE(tabTitles(w), QStringList({"Sermon Builder", "King James Version"}));
            QCOMPARE(w.tabWidget()->currentIndex(), 1);
            QVERIFY(w.close());
        }
        QCOMPARE(savedTabs(), QStringList({"S", "B|King James Version|43|3"}));
        QCOMPARE(QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat)
                     .value("Workspace/activeIndex")
                     .toInt(),
                 1);
        // After close, the tabs and active index live in the per-computer file and are gone from
        // the synced one.
        QVERIFY(!syncedValue("Workspace/tabs").isValid());
        QVERIFY(!syncedValue("Workspace/activeIndex").isValid());

        const QStringList elsewhere = {"B|King James Version|1|1"};
        // A later write to the synced file, as another computer running an earlier version would
        // make.
        saveTabs(elsewhere, 0);
        {
            MainWindow w;
            QCOMPARE(tabTitles(w), QStringList({"Sermon Builder", "King James Version"}));
            // The per-computer list wins: tab 1 still shows John, not Genesis.
            QCOMPARE(readerAt(w, 1)->book(), 43);
            // Adds a search tab ("H"), so this close is seen to write the per-computer list.
            w.onSearchTabRequested();
            QVERIFY(w.close());
        }
        QCOMPARE(savedTabs(), QStringList({"S", "B|King James Version|43|3", "H"}));
        // The synced keys are left exactly as they were written.
        QCOMPARE(syncedValue("Workspace/tabs").toStringList(), elsewhere);
        QCOMPARE(syncedValue("Workspace/activeIndex").toInt(), 0);
    }

    // A document in the data folder is saved relative to it and reopens
    // where another computer (another user folder) keeps its data folder; one
    // that is not there says so on its page, with no box, and is saved as read.
    void documentsInTheDataFolderTravel()
    {
        writePdf(AppPaths::root() + "/Library/notes.pdf", "Travelling words");
        {
            MainWindow w;
            w.onOpenDocumentRequested(AppPaths::root() + "/Library/notes.pdf");
            QVERIFY(w.close());
        }
        // A document inside the data root is saved with the "QLY:" prefix and a path relative to
        // that root.
        QVERIFY(savedTabs().contains("D|QLY:Library/notes.pdf|notes.pdf"));

        const QString laptop = TestEnv::home() + "/laptop-user";
        QVERIFY(QDir().mkpath(laptop + "/Documents"));
        // Moves the whole data root under another home's Documents, where AppPaths::root looks
        // once HOME points there.
        QVERIFY(QDir().rename(TestEnv::dataRoot(), laptop + "/Documents/QLY"));
        const QStringList saved = {"D|QLY:Library/notes.pdf|notes.pdf",
                                   "D|QLY:Library/gone.pdf|gone.pdf",
                                   "D|/media/usb/Away.epub|Away.epub"};
        {
            const OtherHome home(laptop);
            QCOMPARE(AppPaths::root(), laptop + "/Documents/QLY");
            {
                // Written straight into that home's per-computer file. The inner block ends the
                // QSettings, so it is on disk before MainWindow reads it.
                QSettings s(AppPaths::localSettingsFile(), QSettings::IniFormat);
                s.setValue("Workspace/tabs", saved);
                s.setValue("Workspace/activeIndex", 0);
            }
            PromptAnswerer answers;
            MainWindow w;
            QCOMPARE(tabTitles(w), QStringList({"notes.pdf", "gone.pdf", "Away.epub"}));
            auto* notes = qobject_cast<DocumentReader*>(w.tabWidget()->widget(0));
            QVERIFY(notes);
            // The prefix resolves against the new root.
            QCOMPARE(notes->filePath(), laptop + "/Documents/QLY/Library/notes.pdf");
            QVERIFY(notes->pageView());

            // The missing page gives a data-folder file's relative path, but the full path of a
            // file outside the data folder.
            const QStringList pages = {
                "\u201Cgone.pdf\u201D was not found at Library/gone.pdf. It may have been moved or "
                "deleted, or its disk isn't connected.",
                "\u201CAway.epub\u201D was not found at /media/usb/Away.epub. It may have been "
                "moved or deleted, or its disk isn't connected."};
            for (int i = 1; i <= 2; ++i) {
                auto* missing = qobject_cast<DocumentReader*>(w.tabWidget()->widget(i));
                QVERIFY(missing);
                const QString text = missing->textView()->toPlainText();
                QVERIFY2(text.startsWith("Document Not Found"), qPrintable(text));
                QVERIFY2(text.contains(pages[i - 1]), qPrintable(text));
            }
            QTest::qWait(50);
            // Every recorded prompt must be of kind Dialog; a message box about a missing file
            // would fail here.
            for (const PromptRequest& r : answers.requests)
                QVERIFY2(r.kind == PromptRequest::Dialog, qPrintable(r.title));
            // Entries are saved as they were read, prefix included.
            QCOMPARE(w.workspaceEntries(), saved);
            QVERIFY(w.close());
            QCOMPARE(savedTabs(), saved);
        }
    }

    // A workspace of hundreds of tabs would hold the start for seconds: the
    // first 30 come back, the rest are neither opened nor saved again, and
    // entries that stand for nothing stay where they were, uncounted.
    void restoresAtMostThirtyTabs()
    {
        QStringList saved;
        // Forty Bible entries: i % 3 + 1 cycles chapters 2, 3, 1, all within John's three
        // chapters.
        for (int i = 1; i <= 40; ++i)
            saved << QString("B|King James Version|43|%1").arg(i % 3 + 1);
        // "X|1" at index 5 puts the first 30 Bible entries and "X|1" at indexes 0 to 30. "Q" at 35
        // falls among the Bible entries that are dropped.
        saved.insert(5, "X|1");
        saved.insert(35, "Q");
        saveTabs(saved, 0);
        {
            MainWindow w;
            QCOMPARE(w.tabWidget()->count(), kMaxRestoredTabs);
            // Only Bible entries count: 30 of the 40 reopen, and the two entries that stand for
            // nothing are not counted.
            QCOMPARE(w.statusBar()->currentMessage(), QString("Reopened 30 of 40 saved tabs."));
            QVERIFY(w.close());
        }
        // Bible entries past the thirtieth are dropped from the save. "X|1" keeps its place, and
        // "Q" follows the kept entries.
        QStringList expected = saved.mid(0, 31); // 30 Bible entries and "X|1"
        expected << "Q";
        QCOMPARE(savedTabs(), expected);
        // All 40 entries name one translation, so it is preloaded once.
        QCOMPARE(Startup::preloadList(saved), QStringList({"King James Version"}));
    }
};

QTEST_MAIN(TestWorkspace)
#include "tst_workspace.moc"
