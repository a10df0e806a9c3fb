#include "testenv.h"

#include "scripture/notemanager.h"
#include "sync/syncmanager.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

QString notesFile()
{
    return TestEnv::dataRoot() + "/Notes/user_notes.xml";
}

int syncNotices()
{
    return SyncManager::instance()->localChangeCount();
}

QStringList corruptCopies()
{
    return QDir(TestEnv::dataRoot() + "/Cache/corrupt").entryList(QDir::Files);
}

} // namespace

class TestNoteManager : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        TestEnv::prepare();
        NoteManager::instance()->loadNotes();
    }

    void emptyStoreThenFirstNote()
    {
        NoteManager* nm = NoteManager::instance();
        QCOMPARE(nm->filePath(), notesFile());
        QCOMPARE(nm->getNote("John", 3, 16), QString());
        QCOMPARE(nm->getHighlight("John", 3, 16), QString());
        QVERIFY(nm->allNotes().isEmpty());
        QVERIFY(!QFile::exists(notesFile()));

        const int before = syncNotices();
        nm->saveNote("John", 3, 16, "x", "");
        QCOMPARE(syncNotices(), before + 1);
        QCOMPARE(QString::fromUtf8(TestEnv::readFile(notesFile())),
                 QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<notes>\n"
                         "    <note book=\"John\" chapter=\"3\" verse=\"16\" color=\"\">x</note>\n"
                         "</notes>\n"));
    }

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
        QCOMPARE(listed, QStringList({"1 John|4|8", "Acts|1|1", "John|10|1", "John|2|1", "Romans|8|0"}));
        QCOMPARE(nm->getHighlight("Romans", 8, 28), QString("#ffd700"));

        const QString file = QString::fromUtf8(TestEnv::readFile(notesFile()));
        QCOMPARE(file.count("<note "), 8);
        QVERIFY(file.contains("<note book=\"Romans\" chapter=\"8\" verse=\"30\" color=\"\"></note>")
                || file.contains("<note book=\"Romans\" chapter=\"8\" verse=\"30\" color=\"\"/>"));
        QVERIFY(file.indexOf("book=\"1 John\"") < file.indexOf("book=\"Acts\""));

        // The whole record is replaced: the caller passes the other field along.
        nm->saveNote("Acts", 1, 1, nm->getNote("Acts", 1, 1), "");
        QCOMPARE(nm->getNote("Acts", 1, 1), QString("acts"));
        QCOMPARE(nm->getHighlight("Acts", 1, 1), QString());
        nm->saveNote("Acts", 1, 1, "", "");
        QCOMPARE(nm->getNote("Acts", 1, 1), QString());
    }

    void markupRoundTrips()
    {
        const QString text = "a <b>bold</b> & \"quoted\" 'text'\nsecond line > end ]]>";
        NoteManager::instance()->saveNote("Psalms", 23, 1, text, "rgb(1, 2, 3)");
        const QByteArray raw = TestEnv::readFile(notesFile());
        QVERIFY(!raw.contains("<b>"));
        NoteManager::instance()->loadNotes();
        QCOMPARE(NoteManager::instance()->getNote("Psalms", 23, 1), text);
        QCOMPARE(NoteManager::instance()->getHighlight("Psalms", 23, 1), QString("rgb(1, 2, 3)"));
    }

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
        QCOMPARE(nm->getNote("John", 1, 1), QString("later wins"));
        QCOMPARE(nm->getNote("", 0, 2), QString("no book"));
        QVERIFY(corruptCopies().isEmpty());
    }

    void brokenFileIsSetAsideBeforeItIsOverwritten()
    {
        const QByteArray broken =
            "<notes>\n<note book=\"John\" chapter=\"3\" verse=\"16\" color=\"\">kept</note>\n"
            "<note book=\"John\" chapter=\"3\" verse=\"17\" color=\"\">cut <b>off</b></note>\n"
            "<note book=\"John\" chapter=\"3\" verse=\"18\" color=\"\">lost from the main file</note>\n";
        QVERIFY(TestEnv::writeFile(notesFile(), broken));
        NoteManager* nm = NoteManager::instance();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be read whole"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("was copied aside to"));
        nm->loadNotes();
        QCOMPARE(nm->getNote("John", 3, 16), QString("kept"));
        QCOMPARE(nm->getNote("John", 3, 18), QString());

        const QStringList copies = corruptCopies();
        QCOMPARE(copies.size(), 1);
        QVERIFY(QRegularExpression(R"(^user_notes\.xml\.\d{8}-\d{6}$)").match(copies[0]).hasMatch());
        QCOMPARE(TestEnv::readFile(TestEnv::dataRoot() + "/Cache/corrupt/" + copies[0]), broken);

        nm->saveNote("John", 3, 17, "new", "");
        QVERIFY(TestEnv::readFile(notesFile()).contains(">new</note>"));
        QCOMPARE(corruptCopies().size(), 1);
    }

    void failedWriteKeepsMemoryAndSendsNoNotice()
    {
        NoteManager* nm = NoteManager::instance();
        nm->saveNote("Genesis", 1, 1, "before", "");

        // The Notes folder is replaced by a file: nothing can be written.
        QVERIFY(QDir(TestEnv::dataRoot() + "/Notes").removeRecursively());
        QVERIFY(TestEnv::writeFile(TestEnv::dataRoot() + "/Notes", "in the way"));
        const int before = syncNotices();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not save notes to"));
        nm->saveNote("Genesis", 1, 2, "unsaved", "");
        QCOMPARE(syncNotices(), before);
        QCOMPARE(nm->getNote("Genesis", 1, 2), QString("unsaved"));

        // Once writing works again, the change reaches the file.
        QVERIFY(QFile::remove(TestEnv::dataRoot() + "/Notes"));
        nm->saveNote("Genesis", 1, 3, "after", "");
        QCOMPARE(syncNotices(), before + 1);
        nm->loadNotes();
        QCOMPARE(nm->getNote("Genesis", 1, 1), QString("before"));
        QCOMPARE(nm->getNote("Genesis", 1, 2), QString("unsaved"));
        QCOMPARE(nm->getNote("Genesis", 1, 3), QString("after"));
    }

    void reloadReplacesMemoryWithTheFile()
    {
        NoteManager* nm = NoteManager::instance();
        nm->saveNote("Mark", 1, 1, "mine", "");
        QVERIFY(TestEnv::writeFile(notesFile(),
            "<notes><note book=\"Mark\" chapter=\"1\" verse=\"2\" color=\"\">synced</note></notes>"));
        nm->loadNotes();
        QCOMPARE(nm->getNote("Mark", 1, 1), QString());
        QCOMPARE(nm->getNote("Mark", 1, 2), QString("synced"));
    }
};

QTEST_GUILESS_MAIN(TestNoteManager)
#include "tst_notemanager.moc"
