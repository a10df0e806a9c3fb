/*
 * Qt Test suite for the personal document library: DocumentLibrary, which lists and copies
 * documents in a folder under the test data root, and LibraryTab, the widget that lists that
 * folder and adds, opens and removes documents. The tests queue answers (chosen files, buttons,
 * cancel) on a PromptAnswerer before each action and then check the prompts it recorded, in order,
 * and its count of unexpected prompts. syncNotices() is read before and after an action to see
 * whether SyncManager was told of a local change. initTestCase builds a private icon theme so icon
 * names can be compared, and init empties the data root and the chosen folder before every test.
 */
#include "promptanswerer.h"
#include "testenv.h"

#include "core/apppaths.h"
#include "core/logger.h"
#include "scripture/documentlibrary.h"
#include "scripture/librarytab.h"
#include "sync/syncmanager.h"

#include <QIcon>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

QString libraryDir() { return TestEnv::dataRoot() + "/Library"; }

// Item texts in row order, so each comparison checks the sort order as well as the content.
QStringList names(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// SyncManager's local change count; tests take it before acting, so a difference of one means a
// single notice for the whole action.
int syncNotices() { return SyncManager::instance()->localChangeCount(); }

// Separators become "|" so a menu's layout, separators included, can be compared as one list.
QStringList actionTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* action : menu->actions())
        out << (action->isSeparator() ? QString("|") : action->text());
    return out;
}

} // namespace

// The personal library: its folder, copying documents in, and the tab.
class TestLibraryTab : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, before any test; the environment and logger are set up before the first
    // LibraryTab is built.
    void initTestCase()
    {
        TestEnv::prepare();
        Logger::init("test");
        // An icon theme of our own, so the icons the tab asks for exist.
        const QString themes = TestEnv::sandbox() + "/icons";
        // Theme lookup only searches directories that index.theme declares, so it names the one
        // 16x16 fixed directory the pixmaps go into.
        QVERIFY(TestEnv::writeFile(themes + "/studytest/index.theme",
                                   "[Icon Theme]\nName=studytest\nDirectories=16x16\n\n"
                                   "[16x16]\nSize=16\nType=Fixed\n"));
        QVERIFY(QDir().mkpath(themes + "/studytest/16x16"));
        // One gray placeholder per icon name; only QIcon::name() is compared, so the pixels do not
        // matter.
        for (const char* name : {"document-pdf", "document-epub", "list-add", "list-remove"}) {
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::gray);
            QVERIFY(pixmap.save(themes + "/studytest/16x16/" + name + ".png"));
        }
        // Themed icons then resolve against this sandbox theme rather than the system's.
        QIcon::setThemeSearchPaths({themes});
        QIcon::setThemeName("studytest");
    }

    void init()
    {
        // Removing the data root also removes the library folder, so each test starts with no
        // folder at all; missingFolderIsMadeAndEmpty relies on this.
        QDir(TestEnv::dataRoot()).removeRecursively();
        QDir(TestEnv::workDir() + "/chosen").removeRecursively();
    }

    // --- the folder ---

    void listsDocumentsByNameIgnoringCase()
    {
        // Mixes case, a non-document extension, a hidden file and upper-case extensions; only the
        // four visible .pdf/.epub files are expected, sorted ignoring case: alpha, Beta, BOOK,
        // Zeta.
        for (const char* name : {"Beta.pdf", "alpha.epub", "BOOK.PDF", "notes.txt", ".hidden.pdf",
                                 "Zeta.Epub"})
            QVERIFY(TestEnv::writeFile(libraryDir() + "/" + name, "x"));
        // A folder named like a PDF and a PDF inside a subfolder must both be left out: only
        // regular files directly in the folder count.
        QVERIFY(QDir().mkpath(libraryDir() + "/folder.pdf"));
        QVERIFY(TestEnv::writeFile(libraryDir() + "/sub/inner.pdf", "x"));

        const DocumentLibrary library(libraryDir());
        QCOMPARE(library.documents(),
                 QStringList({libraryDir() + "/alpha.epub", libraryDir() + "/Beta.pdf",
                              libraryDir() + "/BOOK.PDF", libraryDir() + "/Zeta.Epub"}));

        // The tab reads the same folder when built; each item's text is the file name and its
        // UserRole data is the full path.
        LibraryTab tab;
        auto* list = tab.list();
        QCOMPARE(names(list), QStringList({"alpha.epub", "Beta.pdf", "BOOK.PDF", "Zeta.Epub"}));
        QCOMPARE(list->item(0)->data(Qt::UserRole).toString(), libraryDir() + "/alpha.epub");
        // The icon follows the extension whatever its case: BOOK.PDF gets document-pdf and
        // Zeta.Epub gets document-epub.
        QCOMPARE(list->item(0)->icon().name(), QString("document-epub"));
        QCOMPARE(list->item(1)->icon().name(), QString("document-pdf"));
        QCOMPARE(list->item(2)->icon().name(), QString("document-pdf"));
        QCOMPARE(list->item(3)->icon().name(), QString("document-epub"));
        QCOMPARE(tab.workspaceEntry(), QString("L"));
    }

    void missingFolderIsMadeAndEmpty()
    {
        // Building the tab creates the missing folder and shows it empty.
        LibraryTab tab;
        QVERIFY(QFileInfo(libraryDir()).isDir());
        QCOMPARE(tab.libraryFolder(), libraryDir());
        QCOMPARE(tab.list()->count(), 0);
    }

    void aFailedCopyKeepsTheDocumentItWouldReplace()
    {
        // The target name is the source's file name, so copying /proc/self/mem would land on this
        // "mem".
        QVERIFY(TestEnv::writeFile(libraryDir() + "/mem", "the user's own copy"));
        DocumentLibrary library(libraryDir());
        // The kernel refuses to read this file from its start: the copy
        // fails after it began.
        QString error;
        // The copy must fail, return false with a non-empty error, and leave the existing file's
        // content untouched.
        QVERIFY(!library.addDocument("/proc/self/mem", &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(TestEnv::readFile(libraryDir() + "/mem"), QByteArray("the user's own copy"));
        // Nothing is left behind under another name.
        QCOMPARE(QDir(libraryDir()).entryList(QDir::Files | QDir::Hidden), QStringList({"mem"}));

        // A source that cannot be opened, or a folder in the target's place.
        QVERIFY(!library.addDocument(TestEnv::workDir() + "/missing.pdf", &error));
        // A folder already stands where the copy would go; the add fails and the folder stays a
        // folder.
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/chosen/shelf.pdf", "pdf"));
        QVERIFY(QDir().mkpath(libraryDir() + "/shelf.pdf"));
        QVERIFY(!library.addDocument(TestEnv::workDir() + "/chosen/shelf.pdf", &error));
        QVERIFY(QFileInfo(libraryDir() + "/shelf.pdf").isDir());
    }

    void aLinkInTheLibraryIsNotWrittenThrough()
    {
        // The real file lies outside the library; the library holds only a link to it, named like
        // the incoming file.
        const QString target = TestEnv::workDir() + "/elsewhere/own.pdf";
        QVERIFY(TestEnv::writeFile(target, "the target's own text"));
        QVERIFY(QDir().mkpath(libraryDir()));
        QVERIFY(QFile::link(target, libraryDir() + "/linked.pdf"));
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/chosen/linked.pdf", "new pdf"));
        DocumentLibrary library(libraryDir());
        QString error;
        // The add is refused with an error naming the symbolic link; the link stays a link and the
        // target's text is unchanged.
        QVERIFY(!library.addDocument(TestEnv::workDir() + "/chosen/linked.pdf", &error));
        QVERIFY2(error.contains("symbolic link"), qPrintable(error));
        QVERIFY(QFileInfo(libraryDir() + "/linked.pdf").isSymLink());
        QCOMPARE(TestEnv::readFile(target), QByteArray("the target's own text"));
    }

    // --- adding ---

    void addingCountsWhatWasCopied()
    {
        const QString chosen = TestEnv::workDir() + "/chosen/";
        for (const char* name : {"one.pdf", "two.epub", "three.pdf"})
            QVERIFY(TestEnv::writeFile(chosen + name, QByteArray("new ") + name));
        // An existing two.epub makes this run ask the overwrite question for that file only.
        QVERIFY(TestEnv::writeFile(libraryDir() + "/two.epub", "old two"));

        LibraryTab tab;
        const int notices = syncNotices();
        // Answers are queued in the order the prompts come: the file list, No to the overwrite
        // question, Ok to the success message.
        PromptAnswerer answers;
        answers.files({chosen + "one.pdf", chosen + "two.epub", chosen + "three.pdf"});
        answers.button(QMessageBox::No); // keep the library's two.epub
        answers.button(QMessageBox::Ok);
        tab.onAddToLibrary();

        QCOMPARE(answers.unexpected, 0);
        // Three prompts: the file dialog, one question for the clashing two.epub, and the success
        // message; one.pdf and three.pdf copy without asking.
        QCOMPARE(answers.requests.size(), 3);
        const PromptRequest& dialog = answers.requests.at(0);
        QCOMPARE(dialog.kind, PromptRequest::OpenFiles);
        QCOMPARE(dialog.text, QString("Add Documents to Library"));
        QCOMPARE(dialog.filter, QString("Study Documents (*.pdf *.epub);;PDF Files (*.pdf);;EPUB "
                                        "Files (*.epub)"));
        const PromptRequest& exists = answers.requests.at(1);
        QCOMPARE(exists.kind, PromptRequest::Question);
        QCOMPARE(exists.title, QString("File Exists"));
        QCOMPARE(exists.text,
                 QString("The file 'two.epub' already exists in your library. Overwrite?"));
        QCOMPARE(exists.buttons, QMessageBox::Yes | QMessageBox::No);
        const PromptRequest& success = answers.requests.at(2);
        QCOMPARE(success.kind, PromptRequest::Information);
        QCOMPARE(success.title, QString("Success"));
        // Two counts one.pdf and three.pdf; the declined two.epub is not counted.
        QCOMPARE(success.text, QString("Successfully added 2 document(s) to your library."));

        QCOMPARE(TestEnv::readFile(libraryDir() + "/one.pdf"), QByteArray("new one.pdf"));
        QCOMPARE(TestEnv::readFile(libraryDir() + "/two.epub"), QByteArray("old two"));
        // The list is reloaded after adding and stays sorted by name.
        QCOMPARE(names(tab.list()), QStringList({"one.pdf", "three.pdf", "two.epub"}));
        // One notice for the whole run, although two files were copied.
        QCOMPARE(syncNotices(), notices + 1);

        // Yes replaces the library's copy.
        PromptAnswerer again;
        again.files({chosen + "two.epub"});
        again.button(QMessageBox::Yes);
        again.button(QMessageBox::Ok);
        // A second run on the same tab; Yes overwrites two.epub and the count rises by one more.
        tab.onAddToLibrary();
        QCOMPARE(again.unexpected, 0);
        QCOMPARE(again.requests.last().text,
                 QString("Successfully added 1 document(s) to your library."));
        QCOMPARE(TestEnv::readFile(libraryDir() + "/two.epub"), QByteArray("new two.epub"));
        QCOMPARE(syncNotices(), notices + 2);
    }

    void nothingAddedSaysNothing()
    {
        const QString chosen = TestEnv::workDir() + "/chosen/";
        QVERIFY(TestEnv::writeFile(chosen + "a.pdf", "new"));
        QVERIFY(TestEnv::writeFile(libraryDir() + "/a.pdf", "old"));
        LibraryTab tab;
        const int notices = syncNotices();
        {
            PromptAnswerer answers;
            answers.files({chosen + "a.pdf"});
            answers.button(QMessageBox::No);
            tab.onAddToLibrary();
            QCOMPARE(answers.unexpected, 0);
            // Only the file dialog and the question: with nothing copied there is no success
            // message.
            QCOMPARE(answers.requests.size(), 2);
        }
        {
            // Closing the question counts as No.
            PromptAnswerer answers;
            answers.files({chosen + "a.pdf"});
            // Escape is handled as No: still two prompts and the library's copy is kept.
            answers.button(QMessageBox::Escape);
            tab.onAddToLibrary();
            QCOMPARE(answers.requests.size(), 2);
        }
        {
            PromptAnswerer answers;
            // Cancelling the file dialog ends the action after that one prompt.
            answers.cancel();
            tab.onAddToLibrary();
            QCOMPARE(answers.requests.size(), 1);
        }
        QCOMPARE(TestEnv::readFile(libraryDir() + "/a.pdf"), QByteArray("old"));
        // None of the three runs told sync anything.
        QCOMPARE(syncNotices(), notices);
    }

    void theLibrarysOwnCopySurvives()
    {
        QVERIFY(TestEnv::writeFile(libraryDir() + "/own.pdf", "precious"));
        LibraryTab tab;
        const int notices = syncNotices();
        PromptAnswerer answers;
        // Source and target are the same path, so the file is skipped without a question, a copy
        // or a message.
        answers.files({libraryDir() + "/own.pdf"});
        tab.onAddToLibrary();
        // Nothing to copy, nothing to ask.
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.unexpected, 0);
        QCOMPARE(TestEnv::readFile(libraryDir() + "/own.pdf"), QByteArray("precious"));
        QCOMPARE(syncNotices(), notices);
    }

    void aFailedCopySaysSo()
    {
        const QString chosen = TestEnv::workDir() + "/chosen/";
        QVERIFY(TestEnv::writeFile(chosen + "good.pdf", "good"));
        // A folder named folder.pdf is chosen; copying it fails while good.pdf is copied.
        QVERIFY(QDir().mkpath(chosen + "folder.pdf"));
        LibraryTab tab;
        const int notices = syncNotices();
        PromptAnswerer answers;
        answers.files({chosen + "folder.pdf", chosen + "good.pdf"});
        answers.button(QMessageBox::Ok);
        answers.button(QMessageBox::Ok);
        tab.onAddToLibrary();
        QCOMPARE(answers.unexpected, 0);
        // Order: file dialog, success for the one copied file, then the warning that lists each
        // failure as "name: reason".
        QCOMPARE(answers.requests.size(), 3);
        QCOMPARE(answers.requests.at(1).text,
                 QString("Successfully added 1 document(s) to your library."));
        const PromptRequest& failed = answers.requests.at(2);
        QCOMPARE(failed.kind, PromptRequest::Warning);
        QCOMPARE(failed.title, QString("Add to Library Failed"));
        // Only the prefix is checked, since the reason text comes from the failed copy.
        QVERIFY(failed.text.startsWith(
            "These documents could not be added to your library:\nfolder.pdf: "));
        QCOMPARE(names(tab.list()), QStringList({"good.pdf"}));
        QCOMPARE(syncNotices(), notices + 1);

        // Only failures: the warning alone, and sync is not told.
        PromptAnswerer only;
        // With only failures the run yields the dialog and the warning, no success message, and
        // the sync count is unchanged.
        only.files({chosen + "folder.pdf"});
        only.button(QMessageBox::Ok);
        tab.onAddToLibrary();
        QCOMPARE(only.requests.size(), 2);
        QCOMPARE(only.requests.at(1).kind, PromptRequest::Warning);
        QCOMPARE(syncNotices(), notices + 1);
    }

    // --- opening and removing ---

    void openingAndTheContextMenu()
    {
        QVERIFY(TestEnv::writeFile(libraryDir() + "/a.pdf", "a"));
        QVERIFY(TestEnv::writeFile(libraryDir() + "/b.epub", "b"));
        LibraryTab tab;
        tab.resize(600, 600);
        // Shown and exposed so visualItemRect gives real geometry and mouse events reach the
        // viewport.
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QSignalSpy open(&tab, &LibraryTab::openDocumentRequested);
        QListWidget* list = tab.list();

        const QPoint second = list->visualItemRect(list->item(1)).center();
        // The single click only selects; the spy holds one emission after the double-click, so the
        // click itself opened nothing.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.takeFirst().at(0).toString(), libraryDir() + "/b.epub");
        // Return and Enter open the current entry once each, as a
        // double-click does.
        list->setCurrentRow(0);
        // Exactly one emission per key press, carrying the current row's path.
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.takeFirst().at(0).toString(), libraryDir() + "/a.pdf");
        // The keypad Enter arrives as Key_Enter with KeypadModifier, a different key from Return,
        // and is checked separately.
        QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.takeFirst().at(0).toString(), libraryDir() + "/a.pdf");

        // Below the entries there is no menu.
        QCOMPARE(tab.buildContextMenu(QPoint(5, list->viewport()->height() - 5)), nullptr);
        // The point is in viewport coordinates; the returned menu is owned by the caller, hence
        // the unique_ptr, while nullptr means no item lies under the point.
        std::unique_ptr<QMenu> menu(
            tab.buildContextMenu(list->visualItemRect(list->item(0)).center()));
        QVERIFY(menu);
        QCOMPARE(actionTexts(menu.get()), QStringList({"Open Document", "Remove from Library"}));
        QCOMPARE(menu->actions().at(1)->icon().name(), QString("list-remove"));
        // Triggering Open emits the same signal as a double-click, with the clicked item's path.
        menu->actions().at(0)->trigger();
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.takeFirst().at(0).toString(), libraryDir() + "/a.pdf");
    }

    void removing()
    {
        QVERIFY(TestEnv::writeFile(libraryDir() + "/a.pdf", "a"));
        QVERIFY(TestEnv::writeFile(libraryDir() + "/b.epub", "b"));
        LibraryTab tab;
        const int notices = syncNotices();
        QListWidget* list = tab.list();
        // Reused by all three blocks: once a.pdf is removed, b.epub moves up into row 0 and the
        // same point hits it.
        const QPoint first = list->visualItemRect(list->item(0)).center();

        {
            PromptAnswerer answers;
            // No leaves the file on disk and brings no further prompt.
            answers.button(QMessageBox::No);
            std::unique_ptr<QMenu> menu(tab.buildContextMenu(first));
            menu->actions().at(1)->trigger();
            QCOMPARE(answers.requests.size(), 1);
            const PromptRequest& ask = answers.requests.at(0);
            QCOMPARE(ask.kind, PromptRequest::Warning);
            QCOMPARE(ask.title, QString("Remove Document"));
            QCOMPARE(ask.text, QString("Are you sure you want to permanently remove 'a.pdf' "
                                       "from your library?"));
            QCOMPARE(ask.buttons, QMessageBox::Yes | QMessageBox::No);
            QVERIFY(QFile::exists(libraryDir() + "/a.pdf"));
        }
        {
            PromptAnswerer answers;
            answers.button(QMessageBox::Yes);
            std::unique_ptr<QMenu> menu(tab.buildContextMenu(first));
            menu->actions().at(1)->trigger();
            // No prompt beyond the queued Yes; the file is gone from disk and from the list.
            QCOMPARE(answers.unexpected, 0);
            QVERIFY(!QFile::exists(libraryDir() + "/a.pdf"));
            QCOMPARE(names(list), QStringList({"b.epub"}));
        }
        {
            // The file went away meanwhile: the removal fails and says so.
            PromptAnswerer answers;
            answers.button(QMessageBox::Yes);
            answers.button(QMessageBox::Ok);
            std::unique_ptr<QMenu> menu(tab.buildContextMenu(first));
            // The file is deleted after the menu was built but before Remove is triggered, so the
            // removal fails.
            QVERIFY(QFile::remove(libraryDir() + "/b.epub"));
            menu->actions().at(1)->trigger();
            QCOMPARE(answers.requests.size(), 2);
            QCOMPARE(answers.requests.at(1).kind, PromptRequest::Critical);
            QCOMPARE(answers.requests.at(1).title, QString("Error"));
            QCOMPARE(answers.requests.at(1).text,
                     QString("Could not remove the file. It may be in use by another program."));
            // After the failed removal the list still shows b.epub; it is not reloaded.
            QCOMPARE(names(list), QStringList({"b.epub"}));
        }
        // Removals reach other computers with the next sync run.
        QCOMPARE(syncNotices(), notices);
    }

    void menuAndRefresh()
    {
        LibraryTab tab;
        // One "Library" menu holding Add and Refresh; the tab offers no file or view actions.
        const QList<QMenu*> menus = tab.menus();
        QCOMPARE(menus.size(), 1);
        QCOMPARE(menus.first()->title(), QString("Library"));
        QCOMPARE(actionTexts(menus.first()), QStringList({"Add to Library...", "Refresh Library"}));
        QCOMPARE(tab.fileActions().size(), 0);
        QCOMPARE(tab.viewActions().size(), 0);

        // Files put in the folder by other means appear on a refresh.
        QVERIFY(TestEnv::writeFile(libraryDir() + "/late.pdf", "x"));
        // A file written by other means is not picked up until a refresh.
        QCOMPARE(tab.list()->count(), 0);
        menus.first()->actions().at(1)->trigger();
        QCOMPARE(names(tab.list()), QStringList({"late.pdf"}));
        QVERIFY(TestEnv::writeFile(libraryDir() + "/later.epub", "x"));
        // The refresh button, found by its object name, reloads the list just as the menu action
        // does.
        QTest::mouseClick(tab.findChild<QPushButton*>("refreshButton"), Qt::LeftButton);
        QCOMPARE(names(tab.list()), QStringList({"late.pdf", "later.epub"}));

        PromptAnswerer answers;
        answers.cancel();
        // The Add action starts the same flow as onAddToLibrary; cancelling stops it at the file
        // dialog.
        menus.first()->actions().at(0)->trigger();
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests.at(0).kind, PromptRequest::OpenFiles);
    }
};

// QTEST_MAIN supplies main() and the application object the widgets need.
QTEST_MAIN(TestLibraryTab)
#include "tst_librarytab.moc"
