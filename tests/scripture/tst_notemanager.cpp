/*
 * Exercises the note store singleton against a real data folder. Each test starts from a freshly
 * prepared environment with the notes reloaded. It then saves or loads notes and checks four
 * things: memory, the XML file on disk, the copies set aside under Cache/corrupt, and the number
 * of local-change notices that reach sync. Saves finish in the background, so every check of the
 * file, of notices or of set-aside copies comes after StoreFile::waitForWrites(). The three
 * helpers give the expected notes path, the notice count and the list of set-aside copies.
 */
#include "testenv.h"

#include "app/startup.h"
#include "core/storefile.h"
#include "scripture/notemanager.h"
#include "sync/syncmanager.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Path the store is expected to use; emptyStoreThenFirstNote compares filePath() against it, and
// every test that reads or plants a file goes through it.
QString notesFile()
{
    return TestEnv::dataRoot() + "/Notes/user_notes.xml";
}

// Tests read this before and after a save to tell whether a write announced itself; the count only
// moves because initTestCase wired the store to sync.
int syncNotices()
{
    return SyncManager::instance()->localChangeCount();
}

// Only plain files are listed. A folder that does not exist yields an empty list, which tests read
// as "nothing was set aside".
QStringList corruptCopies()
{
    return QDir(TestEnv::dataRoot() + "/Cache/corrupt").entryList(QDir::Files);
}

} // namespace

class TestNoteManager : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before all tests; the sync connection made here is what syncNotices() observes in
    // every later test.
    void initTestCase()
    {
        TestEnv::prepare();
        // The program wires the store's announcements to sync at start-up.
        Startup::connectSyncNotices();
    }

    // Before each test, the data is reset and memory reloaded from the fresh state. Any writes the
    // load starts are awaited. A pending set-aside notice is consumed, so a test that calls
    // takeSetAsideNotice sees only what it caused itself.
    void init()
    {
        TestEnv::prepare();
        NoteManager::instance()->loadNotes();
        StoreFile::waitForWrites();
        NoteManager::instance()->takeSetAsideNotice();
    }

    // On an empty store, lookups return a null QString and no file exists until the first save.
    // That save writes one notice and a fixed XML layout: four-space indent, a color attribute
    // even when it is empty, and a trailing newline.
    void emptyStoreThenFirstNote()
    {
        NoteManager* nm = NoteManager::instance();
        QCOMPARE(nm->filePath(), notesFile());
        QCOMPARE(nm->getNote("John", 3, 16), QString());
        QCOMPARE(nm->getHighlight("John", 3, 16), QString());
        QVERIFY(nm->allNotes().isEmpty());
        QVERIFY(!QFile::exists(notesFile()));

        // Read before the save so the comparison counts exactly the notices this one save
        // produced.
        const int before = syncNotices();
        nm->saveNote("John", 3, 16, "x", "");
        StoreFile::waitForWrites();
        QCOMPARE(syncNotices(), before + 1);
        QCOMPARE(QString::fromUtf8(TestEnv::readFile(notesFile())),
                 QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<notes>\n"
                         "    <note book=\"John\" chapter=\"3\" verse=\"16\" color=\"\">x</note>\n"
                         "</notes>\n"));
    }

    // allNotes() lists only entries with non-blank text, ordered by the key string. The file still
    // keeps all eight records, including a highlight-only one, a blank one and an empty one.
    void keyOrderAndWhatIsListed()
    {
        NoteManager* nm = NoteManager::instance();
        nm->saveNote("John", 2, 1, "second chapter", "");
        nm->saveNote("Acts", 1, 1, "acts", "#ffd700");
        nm->saveNote("John", 10, 1, "tenth chapter", "");
        nm->saveNote("1 John", 4, 8, "love", "");
        nm->saveNote("Romans", 8, 0, "chapter note", "");
        nm->saveNote("Romans", 8, 28, "", "#ffd700");    // highlight only
        nm->saveNote("Romans", 8, 29, "   ", "");         // blank text
        nm->saveNote("Romans", 8, 30, "", "");            // empty record is kept

        QStringList listed;
        for (const UserNote& n : nm->allNotes())
            listed << NoteManager::key(n.book, n.chapter, n.verse);
        // The order is textual, not numeric. "1 John" sorts before "Acts" because '1' precedes
        // 'A', and "John|10|1" comes before "John|2|1" because '1' precedes '2'. Romans 8:28 to
        // 8:30 are missing because their text is empty or blank.
        QCOMPARE(listed, QStringList({"1 John|4|8", "Acts|1|1", "John|10|1", "John|2|1", "Romans|8|0"}));
        // A highlight-only record still answers getHighlight even though allNotes() leaves it out.
        QCOMPARE(nm->getHighlight("Romans", 8, 28), QString("#ffd700"));

        StoreFile::waitForWrites();
        const QString file = QString::fromUtf8(TestEnv::readFile(notesFile()));
        // Every saved record reaches the file, including the three that allNotes() skips.
        QCOMPARE(file.count("<note "), 8);
        // Both empty-element spellings are accepted, so the check does not depend on how the
        // writer serializes empty text.
        QVERIFY(file.contains("<note book=\"Romans\" chapter=\"8\" verse=\"30\" color=\"\"></note>")
                || file.contains("<note book=\"Romans\" chapter=\"8\" verse=\"30\" color=\"\"/>"));
        // The file is written in the same key order as allNotes().
        QVERIFY(file.indexOf("book=\"1 John\"") < file.indexOf("book=\"Acts\""));

        // The whole record is replaced: the caller passes the other field along.
        nm->saveNote("Acts", 1, 1, nm->getNote("Acts", 1, 1), "");
        // The text survives only because it was read back and passed again; the empty color
        // argument removed the highlight.
        QCOMPARE(nm->getNote("Acts", 1, 1), QString("acts"));
        QCOMPARE(nm->getHighlight("Acts", 1, 1), QString());
        // Empty text and an empty color clear the note for lookups, but as Romans 8:30 shows, such
        // a record is still kept in the file.
        nm->saveNote("Acts", 1, 1, "", "");
        QCOMPARE(nm->getNote("Acts", 1, 1), QString());
    }

    // Text with element syntax, an ampersand, both quote kinds, a newline and "]]>" must survive a
    // save and a reload exactly. The color string with spaces and commas must survive too.
    void markupRoundTrips()
    {
        const QString text = "a <b>bold</b> & \"quoted\" 'text'\nsecond line > end ]]>";
        NoteManager::instance()->saveNote("Psalms", 23, 1, text, "rgb(1, 2, 3)");
        StoreFile::waitForWrites();
        const QByteArray raw = TestEnv::readFile(notesFile());
        // No literal "<b>" in the raw bytes shows the text was escaped rather than spliced in as
        // markup.
        QVERIFY(!raw.contains("<b>"));
        NoteManager::instance()->loadNotes();
        QCOMPARE(NoteManager::instance()->getNote("Psalms", 23, 1), text);
        QCOMPARE(NoteManager::instance()->getHighlight("Psalms", 23, 1), QString("rgb(1, 2, 3)"));
    }

    // Parsing is tolerant. The root element's name is not checked, notes nested inside other
    // elements are still read, and a missing or non-numeric verse or chapter reads as 0. A missing
    // book reads as empty.
    void tolerantReading()
    {
        QVERIFY(TestEnv::writeFile(notesFile(),
            "<?xml version=\"1.0\"?>\n<anything>\n"
            "<note book=\"Romans\" chapter=\"8\">no verse</note>\n"
            "<note book=\"Romans\" chapter=\"9\" verse=\"abc\" color=\"red\">bad verse</note>\n"
            "<other><note book=\"John\" chapter=\"1\" verse=\"1\">first</note></other>\n"
            "<note book=\"John\" chapter=\"1\" verse=\"1\">later wins</note>\n"
            "<note chapter=\"x\" verse=\"2\">no book</note>\n"
            "</anything>\n"));
        NoteManager* nm = NoteManager::instance();
        nm->loadNotes();
        QCOMPARE(nm->getNote("Romans", 8, 0), QString("no verse"));
        QCOMPARE(nm->getNote("Romans", 9, 0), QString("bad verse"));
        QCOMPARE(nm->getHighlight("Romans", 9, 0), QString("red"));
        // The nested "first" and the later top-level record share the key John|1|1, and the later
        // one in document order wins.
        QCOMPARE(nm->getNote("John", 1, 1), QString("later wins"));
        QCOMPARE(nm->getNote("", 0, 2), QString("no book"));
        StoreFile::waitForWrites();
        // None of the oddities above count as damage: nothing is copied aside.
        QVERIFY(corruptCopies().isEmpty());
    }

    // The root element is never closed, so parsing stops partway. Records read before the error
    // are kept, and verse 18, past the error, is absent. The damaged bytes are copied aside once
    // before any save can overwrite them.
    void brokenFileIsSetAsideBeforeItIsOverwritten()
    {
        const QByteArray broken =
            "<notes>\n<note book=\"John\" chapter=\"3\" verse=\"16\" color=\"\">kept</note>\n"
            "<note book=\"John\" chapter=\"3\" verse=\"17\" color=\"\">cut <b>off</b></note>\n"
            "<note book=\"John\" chapter=\"3\" verse=\"18\" color=\"\">lost from the main file</note>\n";
        QVERIFY(TestEnv::writeFile(notesFile(), broken));
        NoteManager* nm = NoteManager::instance();
        // Both warnings must appear, in this order, for the test to pass.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be read whole"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("was copied aside to"));
        nm->loadNotes();
        QCOMPARE(nm->getNote("John", 3, 16), QString("kept"));
        // Verse 18 is well formed but lies past the point where reading stopped.
        QCOMPARE(nm->getNote("John", 3, 18), QString());

        StoreFile::waitForWrites();
        const QStringList copies = corruptCopies();
        QCOMPARE(copies.size(), 1);
        // The copy is named after the file plus a suffix of eight digits, a dash and six digits.
        QVERIFY(QRegularExpression(R"(^user_notes\.xml\.\d{8}-\d{6}$)").match(copies[0]).hasMatch());
        // The copy must be byte-for-byte what was planted, not a re-serialization of what was
        // understood.
        QCOMPARE(TestEnv::readFile(TestEnv::dataRoot() + "/Cache/corrupt/" + copies[0]), broken);

        nm->saveNote("John", 3, 17, "new", "");
        StoreFile::waitForWrites();
        QVERIFY(TestEnv::readFile(notesFile()).contains(">new</note>"));
        // Overwriting the main file afterwards makes no second copy.
        QCOMPARE(corruptCopies().size(), 1);
    }

    // When a write fails, memory keeps the change and no notice is sent. The next save that
    // succeeds writes the whole of memory, so the failed note reaches the file late.
    void failedWriteKeepsMemoryAndSendsNoNotice()
    {
        NoteManager* nm = NoteManager::instance();
        nm->saveNote("Genesis", 1, 1, "before", "");

        // The Notes folder is replaced by a file: nothing can be written.
        StoreFile::waitForWrites();
        // Deleting the folder and putting a plain file at its path makes both creating the folder
        // and writing the notes file fail.
        QVERIFY(QDir(TestEnv::dataRoot() + "/Notes").removeRecursively());
        QVERIFY(TestEnv::writeFile(TestEnv::dataRoot() + "/Notes", "in the way"));
        const int before = syncNotices();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not save notes to"));
        nm->saveNote("Genesis", 1, 2, "unsaved", "");
        StoreFile::waitForWrites();
        // An unchanged count shows that a failed write announces nothing to sync.
        QCOMPARE(syncNotices(), before);
        QCOMPARE(nm->getNote("Genesis", 1, 2), QString("unsaved"));

        // Once writing works again, the change reaches the file.
        QVERIFY(QFile::remove(TestEnv::dataRoot() + "/Notes"));
        // This save writes the full in-memory set, which also carries the earlier "unsaved" note.
        nm->saveNote("Genesis", 1, 3, "after", "");
        StoreFile::waitForWrites();
        // One successful write gives exactly one notice, however many changes it carries.
        QCOMPARE(syncNotices(), before + 1);
        nm->loadNotes();
        QCOMPARE(nm->getNote("Genesis", 1, 1), QString("before"));
        QCOMPARE(nm->getNote("Genesis", 1, 2), QString("unsaved"));
        QCOMPARE(nm->getNote("Genesis", 1, 3), QString("after"));
    }

    // With a symbolic link at the notes path, a save must not write through it. The link stays a
    // link, the target keeps its own bytes, and the note lives on in memory only.
    void linkedNotesFileIsNotWrittenThrough()
    {
        NoteManager* nm = NoteManager::instance();
        nm->saveNote("Genesis", 1, 1, "before", "");
        const QString target = TestEnv::workDir() + "/elsewhere/notes.xml";
        StoreFile::waitForWrites();
        QVERIFY(TestEnv::writeFile(target, "the target's own text"));
        QVERIFY(QFile::remove(notesFile()));
        QVERIFY(QFile::link(target, notesFile()));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not save notes to"));
        nm->saveNote("Genesis", 1, 2, "kept in memory", "");
        StoreFile::waitForWrites();
        // If the save had replaced the link with a regular file, this would fail even with the
        // target untouched.
        QVERIFY(QFileInfo(notesFile()).isSymLink());
        QCOMPARE(TestEnv::readFile(target), QByteArray("the target's own text"));
        QCOMPARE(nm->getNote("Genesis", 1, 2), QString("kept in memory"));
        // The link is removed so later tests do not meet it.
        QVERIFY(QFile::remove(notesFile()));
    }

    // saveStateChanged fires only when the save state flips: not on a first success, once on
    // entering failure and once on leaving it. notesSaved counts successful writes and
    // notesChanged counts memory changes.
    void failedWriteIsReportedUntilAWriteSucceeds()
    {
        NoteManager* nm = NoteManager::instance();
        QSignalSpy changed(nm, &NoteManager::notesChanged);
        QSignalSpy saved(nm, &NoteManager::notesSaved);
        QSignalSpy state(nm, &NoteManager::saveStateChanged);
        QString error;
        nm->saveNote("Genesis", 1, 1, "first", "");
        StoreFile::waitForWrites();
        QVERIFY(nm->lastSaveError().isEmpty());
        QVERIFY(!nm->hasUnsavedChanges());
        StoreFile::waitForWrites();
        QCOMPARE(saved.size(), 1);
        // Going from clean to clean is no transition, so no state signal is sent.
        QCOMPARE(state.size(), 0);

        QVERIFY(QDir(TestEnv::dataRoot() + "/Notes").removeRecursively());
        // A directory at the file's own path makes the write fail while the Notes folder exists.
        QVERIFY(QDir().mkpath(notesFile()));   // a folder where the file goes
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not save notes to"));
        nm->saveNote("Genesis", 1, 2, "second", "");
        StoreFile::waitForWrites();
        error = nm->lastSaveError();
        QVERIFY(!error.isEmpty());
        QVERIFY(nm->hasUnsavedChanges());
        // Reading the error again returns the same text; the read does not clear it.
        QCOMPARE(nm->lastSaveError(), error);
        StoreFile::waitForWrites();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(state.size(), 1);
        QCOMPARE(changed.size(), 2);   // memory changed both times

        QVERIFY(QDir(notesFile()).removeRecursively());
        nm->saveNote("Genesis", 1, 3, "third", "");
        StoreFile::waitForWrites();
        QVERIFY(!nm->hasUnsavedChanges());
        // The second transition, back to clean, once the directory is gone and a write succeeds.
        QCOMPARE(state.size(), 2);
        nm->loadNotes();
        // "second" failed on disk but reached the file with the third save's full write.
        QCOMPARE(nm->getNote("Genesis", 1, 2), QString("second"));
    }

    // Text pasted from other programs can hold characters XML 1.0 forbids;
    // one of them must never stop every later save.
    void forbiddenCharactersNeverStopSaving_data()
    {
        // "typed" is what the note holds in memory; "reread" is what a reload from the file gives
        // back.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reread");
        QTest::newRow("form feed") << QString("page one\fpage two") << QString("page onepage two");
        QTest::newRow("vertical tab") << QString("line\vbreak") << QString("linebreak");
        // The literal is split into pieces so that \x1f does not swallow the following "c" into a
        // longer hex escape. 0x01 and 0x1F are dropped as controls XML 1.0 forbids, while 0x7F is
        // allowed and stays, giving "abc\x7f".
        QTest::newRow("other controls") << QString("a\x01" "b\x1f" "c\x7f") << QString("abc\x7f");
        QTest::newRow("non-characters")
            << (QString("x") + QChar(0xFFFE) + QChar(0xFFFF) + "y") << QString("xy");
        QTest::newRow("lone surrogates")
            << (QString("p") + QChar(0xD800) + "q" + QChar(0xDC00)) << QString("pq");
        // The row name states that a valid pair stays, unlike the lone surrogates of the row
        // before.
        QTest::newRow("a pair stays") << QString::fromUtf8("praise \xF0\x9F\x99\x8F")
                                      << QString::fromUtf8("praise \xF0\x9F\x99\x8F");
        // XML parsers normalize line ends on reading, so this row passes only if carriage returns
        // are written in a form that survives that.
        QTest::newRow("carriage returns come back")
            << QString("one\r\ntwo\rthree\n") << QString("one\r\ntwo\rthree\n");
        QTest::newRow("tabs and blanks") << QString("\t indented  ") << QString("\t indented  ");
    }

    void forbiddenCharactersNeverStopSaving()
    {
        QFETCH(QString, typed);
        QFETCH(QString, reread);
        NoteManager* nm = NoteManager::instance();
        // The color carries a form feed, which rereads as plain "#ffd700", so the color attribute
        // is filtered like the text.
        nm->saveNote("Acts", 2, 1, typed, QString("#ffd700") + QChar(0x0C));
        // Later saves of other notes go through as well.
        nm->saveNote("Acts", 2, 2, "next", "");
        nm->saveNote("Acts", 2, 0, "chapter", "");
        // Three saves in a row leave nothing unsaved: the forbidden characters did not make the
        // write fail.
        QVERIFY(!nm->hasUnsavedChanges());

        // As after a restart: only what the file holds.
        nm->loadNotes();
        QCOMPARE(nm->getNote("Acts", 2, 1), reread);
        QCOMPARE(nm->getHighlight("Acts", 2, 1), QString("#ffd700"));
        QCOMPARE(nm->getNote("Acts", 2, 2), QString("next"));
        QCOMPARE(nm->getNote("Acts", 2, 0), QString("chapter"));
        StoreFile::waitForWrites();
        // Filtering happens on write, so the reloaded file parses whole and nothing is set aside.
        QVERIFY(corruptCopies().isEmpty());
    }

    // A truncated file is copied aside. takeSetAsideNotice hands out the copy's full path once,
    // and a second call returns an empty string.
    void setAsideFileIsMentionedOnce()
    {
        NoteManager* nm = NoteManager::instance();
        QVERIFY(TestEnv::writeFile(notesFile(), "<notes><note book="));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be read whole"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("was copied aside to"));
        nm->loadNotes();
        StoreFile::waitForWrites();
        const QString copy = nm->takeSetAsideNotice();
        QCOMPARE(copy, TestEnv::dataRoot() + "/Cache/corrupt/" + corruptCopies().value(0));
        QCOMPARE(TestEnv::readFile(copy), QByteArray("<notes><note book="));
        QCOMPARE(nm->takeSetAsideNotice(), QString());
    }

    // loadNotes replaces memory wholesale. A note saved earlier but missing from the changed file
    // is gone, not merged in.
    void reloadReplacesMemoryWithTheFile()
    {
        NoteManager* nm = NoteManager::instance();
        nm->saveNote("Mark", 1, 1, "mine", "");
        StoreFile::waitForWrites();
        QVERIFY(TestEnv::writeFile(notesFile(),
            "<notes><note book=\"Mark\" chapter=\"1\" verse=\"2\" color=\"\">synced</note></notes>"));
        nm->loadNotes();
        QCOMPARE(nm->getNote("Mark", 1, 1), QString());
        QCOMPARE(nm->getNote("Mark", 1, 2), QString("synced"));
    }

    // One byte over the budget: never opened, copied aside once, told with
    // its reason, empty notes, and the file left exactly as it was.
    void fileOverTheBudgetIsKeptAndNeverRead()
    {
        NoteManager* nm = NoteManager::instance();
        nm->saveNote("John", 1, 1, "before", "");
        StoreFile::waitForWrites();
        {
            QFile file(notesFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(kMaxNotesFileBytes + 1));
        }
        StoreFile::waitForWrites();
        const QDateTime modified = QFileInfo(notesFile()).lastModified();
        QSignalSpy told(nm, &NoteManager::fileSetAside);
        const QRegularExpression over("^Notes file .* is over 32 MiB, so it was not read");
        QTest::ignoreMessage(QtWarningMsg, over);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("was copied aside to"));
        nm->loadNotes();
        QCOMPARE(nm->getNote("John", 1, 1), QString());
        StoreFile::waitForWrites();
        QCOMPARE(told.size(), 1);
        // Signal argument 0 is the copy's path and argument 1 is the reason.
        QCOMPARE(told.at(0).at(1).value<SetAsideReason>(), SetAsideReason::TooLarge);
        QCOMPARE(corruptCopies().size(), 1);
        const QString copy = TestEnv::dataRoot() + "/Cache/corrupt/" + corruptCopies()[0];
        QCOMPARE(told.at(0).at(0).toString(), copy);
        // The reason starts at a different value, so the comparison proves takeSetAsideNotice
        // wrote it.
        SetAsideReason reason = SetAsideReason::Unreadable;
        QCOMPARE(nm->takeSetAsideNotice(&reason), copy);
        QCOMPARE(reason, SetAsideReason::TooLarge);

        QTest::ignoreMessage(QtWarningMsg, over);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is already kept as"));
        nm->loadNotes();
        StoreFile::waitForWrites();
        QCOMPARE(corruptCopies().size(), 1);
        QCOMPARE(told.size(), 1);
        QCOMPARE(nm->takeSetAsideNotice(), QString());
        QCOMPARE(QFileInfo(notesFile()).size(), kMaxNotesFileBytes + 1);
        // The same size and modification time show that neither load, nor setting the file aside,
        // touched the main file.
        QCOMPARE(QFileInfo(notesFile()).lastModified(), modified);

        // The next note replaces the file with one that reads back.
        nm->saveNote("John", 1, 2, "after", "");
        // The save replaced the oversized file, so this reload reads the new file back.
        nm->loadNotes();
        QCOMPARE(nm->getNote("John", 1, 2), QString("after"));
    }

    // Neither row is a regular file: one is a named pipe and the other a link to a character
    // device.
    void pathThatIsNoFileIsNeverOpened_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "FIFO";
        QTest::newRow("link to /dev/zero") << "link to /dev/zero";
    }

    // A path that is not a regular file is not opened. Opening a FIFO for reading would block with
    // no writer, and a device like /dev/zero never ends. Memory is emptied, but nothing is copied
    // aside, no signal is sent and the path is left as it was.
    void pathThatIsNoFileIsNeverOpened()
    {
        QFETCH(QString, kind);
        NoteManager* nm = NoteManager::instance();
        nm->saveNote("John", 1, 1, "before", "");
        StoreFile::waitForWrites();
        QVERIFY(QFile::remove(notesFile()));
        // mkfifo returns 0 on success; mode 0600 is owner read and write.
        if (kind == "FIFO")
            QCOMPARE(mkfifo(QFile::encodeName(notesFile()).constData(), 0600), 0);
        else
            QVERIFY(QFile::link("/dev/zero", notesFile()));

        QSignalSpy told(nm, &NoteManager::fileSetAside);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("is not a regular file, so it was "
                                                "not read"));
        nm->loadNotes();
        QCOMPARE(nm->getNote("John", 1, 1), QString());
        StoreFile::waitForWrites();
        QCOMPARE(told.size(), 0);
        QVERIFY(corruptCopies().isEmpty());
        QCOMPARE(nm->takeSetAsideNotice(), QString());
        const QFileInfo after(notesFile());
        if (kind == "FIFO")
            QVERIFY(after.exists() && !after.isFile() && !after.isSymLink());
        else
            QCOMPARE(after.symLinkTarget(), QString("/dev/zero"));
        QVERIFY(QFile::remove(notesFile()));
    }

    // A note that would make the file pass the budget is not written: the
    // file stays, memory keeps the change, and the save state says why.
    void documentOverTheBudgetIsNotWritten()
    {
        NoteManager* nm = NoteManager::instance();
        nm->saveNote("John", 1, 1, "small", "");
        StoreFile::waitForWrites();
        const QByteArray before = TestEnv::readFile(notesFile());
        QString error;
        // The warning must give the would-be size in bytes.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Notes not saved to .*: the file "
                                                "would be \\d+ bytes$"));
        nm->saveNote("John", 1, 2, QString(int(kMaxNotesFileBytes), QLatin1Char('x')), "");
        StoreFile::waitForWrites();
        error = nm->lastSaveError();
        QCOMPARE(error,
                 QString("Your notes would pass 32 MiB, the most Quillory reads back, so "
                         "the change was not saved. Remove some entries and try again."));
        QVERIFY(nm->hasUnsavedChanges());
        QCOMPARE(nm->lastSaveError(), error);
        StoreFile::waitForWrites();
        // The previous file bytes are intact, so the refused write left no partial file.
        QCOMPARE(TestEnv::readFile(notesFile()), before);
        QCOMPARE(nm->getNote("John", 1, 2).size(), int(kMaxNotesFileBytes));

        nm->saveNote("John", 1, 2, "shorter", "");
        StoreFile::waitForWrites();
        // Replacing the huge text brings the document back under budget, so the save succeeds and
        // the unsaved state clears.
        QVERIFY(!nm->hasUnsavedChanges());
    }
};

// No widgets are needed here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestNoteManager)
#include "tst_notemanager.moc"
