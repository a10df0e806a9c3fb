/*
 * Tests the sermon library singleton against the JSON file it keeps under the data root's History
 * folder. The tests cover recording, replacing and forgetting records, and how paths under the
 * data root are stored with a "QLY:" prefix and read back. They also cover tolerant and failing
 * loads, and what happens to a file that cannot be read or written. Before each test, init
 * rebuilds the sandbox and pins the library's clock to m_now, so savedAt values are predictable.
 * Writes land asynchronously, so tests wait through StoreFile::waitForWrites or waitForSave before
 * reading the file or counting sync changes and corrupt copies.
 */
#include "testenv.h"

#include "core/apppaths.h"
#include "core/storefile.h"
#include "sermon/sermonlibrary.h"
#include "sync/syncmanager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The location the library is expected to use; recordWritesTheStoredForm checks that filePath()
// reports the same string.
QString libraryFile()
{
    return TestEnv::dataRoot() + "/History/sermon_library.json";
}

// The file once every change handed over has landed.
QJsonArray storedArray()
{
    StoreFile::waitForWrites();
    // Invalid JSON or a non-array document reads as an empty array here, so a size of zero cannot
    // tell those cases from an empty list.
    return QJsonDocument::fromJson(TestEnv::readFile(libraryFile())).array();
}

// Keeps the list's order, so comparisons check both which records are listed and their sequence.
QStringList paths(const QList<SermonRecord>& records)
{
    QStringList result;
    for (const SermonRecord& r : records)
        result << r.filePath;
    return result;
}

QString sermonFile(const QString& name)
{
    const QString path = TestEnv::dataRoot() + "/Sermons/" + name;
    TestEnv::writeFile(path, "package");
    return path;
}

// Copies the library set aside land in Cache/corrupt; counting them before and after a write shows
// whether a broken file was copied again.
QStringList corruptCopies()
{
    return QDir(TestEnv::dataRoot() + "/Cache/corrupt").entryList(QDir::Files);
}

} // namespace

class TestSermonLibrary : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function and before every data row.
    void init()
    {
        TestEnv::prepare();
        m_now = 1700000000;
        // The lambda reads m_now on each call, so raising m_now between records gives the later
        // record a larger savedAt.
        SermonLibrary::instance()->setClock([this] { return m_now; });
        // Drops whatever the singleton kept from the previous test and reads the fresh sandbox.
        SermonLibrary::instance()->reload();
        // Lets any write queued by reload finish, so later counts of sync changes and corrupt
        // copies start clean.
        StoreFile::waitForWrites();
    }

    void recordWritesTheStoredForm()
    {
        SermonLibrary* library = SermonLibrary::instance();
        QCOMPARE(library->filePath(), libraryFile());
        QSignalSpy changed(library, &SermonLibrary::sermonsChanged);
        // Each landed write is expected to add one local change, so two recordings give syncBefore
        // + 2.
        const int syncBefore = SyncManager::instance()->localChangeCount();

        const QString inside = sermonFile("Grace.odt");
        const QString outside = TestEnv::workDir() + "/Elsewhere.odt";
        QString error;
        library->recordSermon(inside, "Grace", "Mercy", "Eph 2:8-9", "2025-03-02", "Ephesians", 2);
        // Succeeds once the first write has landed; error is only needed on failure.
        QVERIFY(library->waitForSave(&error));
        m_now += 10;
        library->recordSermon(outside, "Away", "", "", "2025-03-09", "", 0);
        QCOMPARE(changed.count(), 2);
        StoreFile::waitForWrites();
        QCOMPARE(SyncManager::instance()->localChangeCount(), syncBefore + 2);

        const QByteArray bytes = TestEnv::readFile(libraryFile());
        // The prefix expected here is the four-space indentation of QJsonDocument's indented
        // output.
        QVERIFY(bytes.startsWith("[\n    {\n"));   // indented
        const QJsonArray array = storedArray();
        QCOMPARE(array.size(), 2);
        // Map order: the sandbox's work folder sorts after its home folder.
        const QJsonObject first = array[0].toObject();
        // A path under the data root is stored relative to it behind the "QLY:" marker; the path
        // outside it, checked below, is kept as given.
        QCOMPARE(first.value("filePath").toString(), QString("QLY:Sermons/Grace.odt"));
        QCOMPARE(first.value("title").toString(), QString("Grace"));
        QCOMPARE(first.value("subject").toString(), QString("Mercy"));
        QCOMPARE(first.value("passage").toString(), QString("Eph 2:8-9"));
        QCOMPARE(first.value("date").toString(), QString("2025-03-02"));
        QCOMPARE(first.value("series").toString(), QString("Ephesians"));
        QCOMPARE(first.value("part").toInt(), 2);
        // Taken from the pinned clock, before the ten-second step, not from wall time.
        QCOMPARE(first.value("savedAt").toInteger(), 1700000000);
        QCOMPARE(array[1].toObject().value("filePath").toString(), outside);
    }

    void sameSermonTwiceKeepsOneRecord()
    {
        SermonLibrary* library = SermonLibrary::instance();
        const QString path = sermonFile("Grace.odt");
        library->recordSermon(path, "Old title", "", "", "", "", 0);
        m_now += 60;
        // Same path, so the record is replaced in place: one record, the new title, and savedAt
        // 1700000060.
        library->recordSermon(path, "New title", "", "", "", "", 1);
        QCOMPARE(library->allSermons().size(), 1);
        QCOMPARE(library->allSermons()[0].title, QString("New title"));
        QCOMPARE(library->allSermons()[0].savedAt, m_now);

        // Saved under a new name: a second record, the old one stays.
        library->recordSermon(sermonFile("Grace 2.odt"), "Copy", "", "", "", "", 0);
        // Both records now carry savedAt 1700000060, yet the new path is expected first.
        QCOMPARE(paths(library->allSermons()), QStringList({sermonFile("Grace 2.odt"), path}));
    }

    // Each row is checked in both directions, so the stored text must read back to exactly the
    // input path.
    void storedPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("stored");
        const QString root = TestEnv::dataRoot();
        QTest::newRow("in the data folder") << root + "/Sermons/a.odt" << "QLY:Sermons/a.odt";
        QTest::newRow("outside") << "/srv/sermons/a.odt" << "/srv/sermons/a.odt";
        // Only an exact-case spelling of the root gets the marker; this row expects the path to be
        // kept as given.
        QTest::newRow("root in another case")
            << root.toLower() + "/Sermons/a.odt" << root.toLower() + "/Sermons/a.odt";
        // The text starts with the root but names a different folder, so a match must end at a
        // path separator.
        QTest::newRow("a sibling sharing the prefix") << root + "-old/a.odt" << root + "-old/a.odt";
    }

    void storedPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, stored);
        QCOMPARE(AppPaths::toStored(path), stored);
        QCOMPARE(AppPaths::fromStored(stored), path);
    }

    void storedTextsReadBack()
    {
        const QString root = TestEnv::dataRoot();
        QCOMPARE(AppPaths::fromStored("QLY:Sermons/b.odt"), root + "/Sermons/b.odt");
        // The marker is matched case-sensitively. A lowercase one, like a drive-letter path, comes
        // back unchanged.
        QCOMPARE(AppPaths::fromStored("qly:Sermons/b.odt"), QString("qly:Sermons/b.odt"));
        QCOMPARE(AppPaths::fromStored("C:/Users/x/b.odt"), QString("C:/Users/x/b.odt"));
    }

    void tolerantLoad()
    {
        const QString a = sermonFile("A.odt");
        const QString b = sermonFile("B.odt");
        // A non-object, entries without a path, a duplicate path and wrong-typed fields: the load
        // keeps what it can and sets nothing aside.
        QVERIFY(TestEnv::writeFile(libraryFile(), R"([
            "not an object",
            {"filePath": "", "title": "no path"},
            {"title": "no path at all"},
            {"filePath": "QLY:Sermons/A.odt", "title": "first", "savedAt": 5},
            {"filePath": "QLY:Sermons/A.odt", "title": "later wins", "part": "3",
             "savedAt": 1700000123.9},
            {"filePath": "QLY:Sermons/B.odt", "part": 4, "series": 7}
        ])"));
        SermonLibrary* library = SermonLibrary::instance();
        QSignalSpy changed(library, &SermonLibrary::sermonsChanged);
        library->reload();
        StoreFile::waitForWrites();
        QCOMPARE(changed.count(), 1);

        const QList<SermonRecord> records = library->allSermons();
        QCOMPARE(paths(records), QStringList({a, b}));
        // The surviving A entry is the second one, which is both later in the file and has the
        // larger savedAt.
        QCOMPARE(records[0].title, QString("later wins"));
        // Its part was the string "3", so it reads as 0 rather than being converted.
        QCOMPARE(records[0].part, 0);
        // The fractional savedAt 1700000123.9 is truncated to 1700000123.
        QCOMPARE(records[0].savedAt, 1700000123);
        QCOMPARE(records[1].part, 4);
        // A number given for series reads as empty, and the missing title reads as empty as well.
        QCOMPARE(records[1].series, QString());
        QCOMPARE(records[1].title, QString());

        // Elements without a path are gone after the next write.
        QVERIFY(library->forget("/nothing/recorded"));
        QCOMPARE(storedArray().size(), 2);
        StoreFile::waitForWrites();
        QVERIFY(corruptCopies().isEmpty());
    }

    // Every spelling must collapse to the clean path, and to the marker form when it lies under
    // the root.
    void spellingsOfOnePathAreOneRecord_data()
    {
        QTest::addColumn<QString>("spelling");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("stored");
        const QString root = TestEnv::dataRoot();
        const QString rootName = QFileInfo(root).fileName();
        const QString inFolder = root + "/Sermons/New.odt";
        QTest::newRow("folder and back")
            << root + "/Sermons/../Sermons/New.odt" << inFolder << "QLY:Sermons/New.odt";
        QTest::newRow("dot") << root + "/Sermons/./New.odt" << inFolder << "QLY:Sermons/New.odt";
        QTest::newRow("double slash")
            << root + "//Sermons/New.odt" << inFolder << "QLY:Sermons/New.odt";
        // Leaving the root with ".." and entering it again by name still counts as inside.
        QTest::newRow("out of the root and in again")
            << root + "/../" + rootName + "/Sermons/New.odt" << inFolder << "QLY:Sermons/New.odt";
        // A relative spelling is resolved against the process's current folder.
        QTest::newRow("relative to the working folder")
            << QDir(QDir::currentPath()).relativeFilePath(inFolder) << inFolder
            << "QLY:Sermons/New.odt";
        // Outside the root the path is still normalized, but it gets no marker.
        QTest::newRow("outside the root") << "/srv/a/../b/New.odt"
                                          << "/srv/b/New.odt"
                                          << "/srv/b/New.odt";
    }

    void spellingsOfOnePathAreOneRecord()
    {
        QFETCH(QString, spelling);
        QFETCH(QString, path);
        QFETCH(QString, stored);
        SermonLibrary* library = SermonLibrary::instance();
        QCOMPARE(AppPaths::toStored(spelling), stored);
        library->recordSermon(path, "First", "", "", "", "", 0);
        m_now += 10;
        // The second spelling replaces the first record rather than adding one, and the record
        // keeps the clean path.
        library->recordSermon(spelling, "Second", "", "", "", "", 0);
        QCOMPARE(library->records().size(), 1);
        QCOMPARE(library->records()[0].filePath, path);
        QCOMPARE(library->records()[0].title, QString("Second"));
        QCOMPARE(storedArray().size(), 1);
        QCOMPARE(storedArray()[0].toObject().value("filePath").toString(), stored);
        // forget accepts the unnormalized spelling too.
        QVERIFY(library->forget(spelling));
        QVERIFY(library->records().isEmpty());
    }

    void spellingsCollidingOnLoadMerge()
    {
        const QString a = sermonFile("A.odt");
        // Three spellings of one file. The entry with the largest savedAt wins even though it
        // comes first, so the merge goes by savedAt, not by file order.
        QVERIFY(TestEnv::writeFile(libraryFile(), R"([
            {"filePath": "QLY:Sermons/A.odt", "title": "newest", "savedAt": 300},
            {"filePath": "QLY:Sermons/../Sermons/A.odt", "title": "older", "savedAt": 200},
            {"filePath": "QLY:./Sermons/A.odt", "title": "oldest", "savedAt": 100}
        ])"));
        SermonLibrary* library = SermonLibrary::instance();
        library->reload();
        QCOMPARE(library->records().size(), 1);
        QCOMPARE(library->records()[0].filePath, a);
        QCOMPARE(library->records()[0].title, QString("newest"));
    }

    // records() keeps entries whose file is missing; allSermons checks existence on each call.
    void missingFilesAreHiddenNotForgotten()
    {
        SermonLibrary* library = SermonLibrary::instance();
        const QString a = sermonFile("A.odt");
        const QString b = sermonFile("B.odt");
        library->recordSermon(b, "B", "", "", "", "", 0);
        library->recordSermon(a, "A", "", "", "", "", 0);
        QCOMPARE(paths(library->allSermons()), QStringList({a, b}));

        StoreFile::waitForWrites();
        QVERIFY(QFile::remove(a));
        QCOMPARE(paths(library->allSermons()), QStringList({b}));
        // The missing file's record is still held.
        QCOMPARE(library->records().size(), 2);
        QVERIFY(TestEnv::writeFile(a, "back again"));
        // The file exists again, so the record shows again with no reload.
        QCOMPARE(paths(library->allSermons()), QStringList({a, b}));

        QSignalSpy changed(library, &SermonLibrary::sermonsChanged);
        QVERIFY(library->forget(a));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(paths(library->allSermons()), QStringList({b}));
        StoreFile::waitForWrites();
        QVERIFY(QFile::exists(a));      // the sermon file itself stays
        QCOMPARE(storedArray().size(), 1);
    }

    // Both rows make the load fail: truncated JSON, and a valid object where an array is expected.
    void brokenFileIsSetAsideBeforeItIsReplaced_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("[{\"filePath\": \"QLY:Sermons/A.odt\",");
        QTest::newRow("an object") << QByteArray("{\"filePath\": \"QLY:Sermons/A.odt\"}");
    }

    void brokenFileIsSetAsideBeforeItIsReplaced()
    {
        QFETCH(QByteArray, content);
        QVERIFY(TestEnv::writeFile(libraryFile(), content));
        SermonLibrary* library = SermonLibrary::instance();
        library->reload();
        QVERIFY(library->records().isEmpty());
        StoreFile::waitForWrites();
        // The original bytes are copied aside unchanged before anything replaces the file.
        QCOMPARE(corruptCopies().size(), 1);
        QCOMPARE(TestEnv::readFile(TestEnv::dataRoot() + "/Cache/corrupt/" + corruptCopies()[0]),
                 content);

        library->recordSermon(sermonFile("New.odt"), "New", "", "", "", "", 0);
        QCOMPARE(storedArray().size(), 1);
        StoreFile::waitForWrites();
        // The next write replaces the broken file but makes no second copy.
        QCOMPARE(corruptCopies().size(), 1);
    }

    void emptyFileIsNoBrokenFile()
    {
        // A zero-byte file counts as an empty library, not as a broken one.
        QVERIFY(TestEnv::writeFile(libraryFile(), ""));
        SermonLibrary::instance()->reload();
        QVERIFY(SermonLibrary::instance()->records().isEmpty());
        StoreFile::waitForWrites();
        QVERIFY(corruptCopies().isEmpty());
    }

    void failedWriteKeepsTheChange()
    {
        SermonLibrary* library = SermonLibrary::instance();
        const QString path = sermonFile("Kept.odt");
        // A file where the History folder should be: nothing can be written.
        QVERIFY(QDir(TestEnv::dataRoot() + "/History").removeRecursively());
        // With a regular file at the folder's path, the library file can be neither created nor
        // written.
        QVERIFY(TestEnv::writeFile(TestEnv::dataRoot() + "/History", "a file, not a folder"));
        const int syncBefore = SyncManager::instance()->localChangeCount();
        QString error;
        library->recordSermon(path, "Kept", "", "", "", "", 0);
        // The failure is reported through waitForSave, with a non-empty message.
        QVERIFY(!library->waitForSave(&error));
        QVERIFY(!error.isEmpty());
        StoreFile::waitForWrites();
        // A write that did not land adds no sync change.
        QCOMPARE(SyncManager::instance()->localChangeCount(), syncBefore);
        // The change survives in memory even though it was never stored.
        QCOMPARE(paths(library->allSermons()), QStringList({path}));

        // Once the folder can be made again, the next write stores it.
        QVERIFY(QFile::remove(TestEnv::dataRoot() + "/History"));
        library->recordSermon(sermonFile("Other.odt"), "Other", "", "", "", "", 0);
        // The next write stores both records, so the earlier change was kept, not lost.
        QCOMPARE(storedArray().size(), 2);
    }

    void reloadTakesWhatSyncBroughtIn()
    {
        SermonLibrary* library = SermonLibrary::instance();
        library->recordSermon(sermonFile("Here.odt"), "Here", "", "", "", "", 0);
        const QString there = sermonFile("There.odt");
        QJsonArray array;
        array.append(QJsonObject{{"filePath", "QLY:Sermons/There.odt"}, {"title", "There"}});
        // Lets the write for Here land first, so it cannot overwrite the file written next.
        StoreFile::waitForWrites();
        QVERIFY(TestEnv::writeFile(libraryFile(), QJsonDocument(array).toJson()));
        library->reload();
        // reload replaces the in-memory records with the file's contents instead of merging them,
        // so Here is gone.
        QCOMPARE(paths(library->allSermons()), QStringList({there}));
    }

    void fileThatCannotBeUsedIsNeverOpened_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("one byte over the budget") << "over";
        QTest::newRow("FIFO") << "FIFO";
        QTest::newRow("link to /dev/zero") << "link to /dev/zero";
    }

    // Over the budget: copied aside once and told with its reason; a FIFO or
    // a device: left alone, nothing told. Either way the library is empty
    // and the file as it was.
    void fileThatCannotBeUsedIsNeverOpened()
    {
        QFETCH(QString, kind);
        SermonLibrary* library = SermonLibrary::instance();
        library->recordSermon(sermonFile("A.odt"), "A", "", "", "", "", 0);
        StoreFile::waitForWrites();
        QVERIFY(QFile::remove(libraryFile()));
        if (kind == "over") {
            QFile file(libraryFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // One byte past the size limit the library accepts.
            QVERIFY(file.resize(kMaxSermonLibraryBytes + 1));
        } else if (kind == "FIFO") {
            // mkfifo returns 0 on success. Opening a FIFO for reading blocks until a writer
            // appears, so it must be refused before any open.
            QCOMPARE(mkfifo(QFile::encodeName(libraryFile()).constData(), 0600), 0);
        } else {
            // Reading through this link would never reach an end.
            QVERIFY(QFile::link("/dev/zero", libraryFile()));
        }

        QSignalSpy told(library, &SermonLibrary::fileSetAside);
        // Two reloads, so the check below shows the over-budget file is reported and copied only
        // once.
        for (int read = 0; read < 2; ++read) {
            library->reload();
            QVERIFY(library->records().isEmpty());
        }
        const bool over = kind == "over";
        StoreFile::waitForWrites();
        QCOMPARE(told.size(), over ? 1 : 0);
        QCOMPARE(corruptCopies().size(), over ? 1 : 0);
        if (over) {
            // The signal's second argument carries the reason.
            QCOMPARE(told.at(0).at(1).value<SetAsideReason>(), SetAsideReason::TooLarge);
            // The notice is the path of the copy set aside.
            QCOMPARE(library->takeSetAsideNotice(),
                     TestEnv::dataRoot() + "/Cache/corrupt/" + corruptCopies()[0]);
            // The original stays in place, still one byte over.
            QCOMPARE(QFileInfo(libraryFile()).size(), kMaxSermonLibraryBytes + 1);
        } else {
            QCOMPARE(library->takeSetAsideNotice(), QString());
            // The FIFO or link is still there, but it is not a regular file.
            QVERIFY(!QFileInfo(libraryFile()).isFile());
        }
        // Clears the special file so that nothing else tries to open it.
        QVERIFY(QFile::remove(libraryFile()));
    }

    // What the library writes must read back at the next start.
    void documentOverTheBudgetIsNotWritten()
    {
        SermonLibrary* library = SermonLibrary::instance();
        library->recordSermon(sermonFile("A.odt"), "A", "", "", "", "", 0);
        StoreFile::waitForWrites();
        const QByteArray before = TestEnv::readFile(libraryFile());
        QString error;
        // A title as long as the whole budget pushes the document over it.
        library->recordSermon(sermonFile("B.odt"),
                              QString(int(kMaxSermonLibraryBytes), QLatin1Char('x')), "", "", "",
                              "", 0);
        QVERIFY(!library->waitForSave(&error));
        // The message is expected to state the budget as 32 MiB.
        QVERIFY(error.contains("32 MiB"));
        StoreFile::waitForWrites();
        // The last good file is left exactly as it was.
        QCOMPARE(TestEnv::readFile(libraryFile()), before);
        // Both records stay in memory although the document was not written.
        QCOMPARE(library->records().size(), 2);
    }

private:
    // Seconds returned by the clock set in init; tests advance it by hand.
    qint64 m_now = 0;
};

// Runs the tests with a Qt application object but no GUI.
QTEST_GUILESS_MAIN(TestSermonLibrary)
#include "tst_sermonlibrary.moc"
