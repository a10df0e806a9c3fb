#include "fixtures.h"
#include "promptanswerer.h"
#include "testenv.h"

#include "sermon/recoverymanager.h"
#include "sermon/sermonbuilder.h"
#include "sermon/sermonfile.h"
#include "sermon/sermonprep.h"
#include "sermon/slidebuilder.h"

#include <QJsonDocument>
#include <QLineEdit>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

namespace {

const QDateTime kStart(QDate(2024, 2, 1), QTime(12, 0, 0));
const QString kStamp = "2024-02-01 12.00.00";

QString recoveryRoot() { return TestEnv::dataRoot() + "/Cache/Recovery"; }
QString discarded() { return recoveryRoot() + "/Discarded"; }

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// A lock left by a copy that died: its process is gone (and a process that
// got its number since has another name).
void writeDeadLock(const QString& session)
{
    QProcess child;
    child.start("sh", {"-c", "exit 0"});
    QVERIFY(child.waitForStarted());
    const qint64 pid = child.processId();
    QVERIFY(child.waitForFinished());
    QVERIFY(TestEnv::writeFile(recoveryRoot() + "/" + session + "/session.lock",
                               QByteArray::number(pid) + "\nno-longer-running-copy\n"
                                   + QSysInfo::machineHostName().toUtf8() + "\n"));
}

QJsonObject sermon(const QString& title, const QString& filePath = QString())
{
    return QJsonObject{{"filePath", filePath}, {"title", title}, {"subject", ""},
                       {"passage", "John 3:16"}, {"date", "2024-01-14"}, {"series", ""},
                       {"part", 0}, {"html", "<p>" + title + " text</p>"}};
}

QJsonObject readJson(const QString& path)
{
    return QJsonDocument::fromJson(TestEnv::readFile(path)).object();
}

QStringList titles(const QList<RecoveryManager::Item>& items)
{
    QStringList out;
    for (const RecoveryManager::Item& item : items)
        out << item.sermon.value("title").toString();
    return out;
}

void type(SermonBuilder& b, const QString& title)
{
    b.findChild<QLineEdit*>("titleEdit")->setText(title);
}

// Collects the manager's warnings while it lives (they are still printed).
class Warnings
{
public:
    Warnings()
    {
        s_lines.clear();
        s_previous = qInstallMessageHandler(&Warnings::handle);
    }
    ~Warnings() { qInstallMessageHandler(s_previous); }
    QStringList lines() const { return s_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtWarningMsg && text.startsWith("Recovery:"))
            s_lines << text;
        s_previous(type, context, text);
    }
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

class TestRecoveryManager : public QObject
{
    Q_OBJECT

    QDateTime m_now;
    QList<SermonBuilder*> m_editors;

    std::unique_ptr<RecoveryManager> manager()
    {
        auto m = std::make_unique<RecoveryManager>([this] { return m_editors; });
        m->setClock([this] { return m_now; });
        return m;
    }

    QString sessionName() const
    {
        return "session-20240201-120000-" + QString::number(QCoreApplication::applicationPid());
    }

private slots:
    void initTestCase() { TestEnv::prepare(); }

    void init()
    {
        QDir(TestEnv::dataRoot()).removeRecursively();
        m_now = kStart;
        m_editors.clear();
    }

    void leftoversAreFoundNewestFirst()
    {
        // A crashed session: two good snapshots, one without "sermon", one
        // that is no JSON.
        writeDeadLock("session-a");
        const QString older =
            Fixtures::writeRecoverySnapshot("session-a", "older", QDateTime(QDate(2024, 1, 15), QTime(9, 30, 5)), sermon("Older"));
        const QString newer =
            Fixtures::writeRecoverySnapshot("session-a", "newer", QDateTime(QDate(2024, 1, 16), QTime(10, 0)), sermon("Newer"));
        QVERIFY(TestEnv::writeFile(recoveryRoot() + "/session-a/sermon-nosermon.json", R"({"savedAt":"2024-01-16T10:00:00"})"));
        QVERIFY(TestEnv::writeFile(recoveryRoot() + "/session-a/sermon-broken.json", "{\"savedAt\": \"2024-"));
        // Another crashed session, without a lock file and without a time.
        const QString timeless = Fixtures::writeRecoverySnapshot("session-b", "timeless", QDateTime(), sermon("No Time"));
        // A third from between the two.
        const QString middle =
            Fixtures::writeRecoverySnapshot("session-c", "middle", QDateTime(QDate(2024, 1, 15), QTime(12, 0)), sermon("Middle"));
        // A crashed session with nothing in it.
        writeDeadLock("session-empty");
        // A running copy's session (the test holds its lock).
        const QString running =
            Fixtures::writeRecoverySnapshot("session-running", "theirs", kStart, sermon("Theirs"));
        QLockFile runningLock(recoveryRoot() + "/session-running/session.lock");
        QVERIFY(runningLock.tryLock(0));
        const QByteArray runningBytes = TestEnv::readFile(running);

        QTest::ignoreMessage(QtInfoMsg, "Recovery: found 4 unsaved sermon(s) from a session that didn't close normally");
        auto m = manager();
        m->start();

        const QList<RecoveryManager::Item> items = m->leftoverItems();
        QCOMPARE(titles(items), QStringList({"Newer", "Middle", "Older", "No Time"}));
        QCOMPARE(items[0].path, newer);
        QCOMPARE(items[2].path, older);
        QCOMPARE(items[3].path, timeless);
        QCOMPARE(items[1].path, middle);
        QCOMPARE(items[2].savedAt, QDateTime(QDate(2024, 1, 15), QTime(9, 30, 5)));
        QVERIFY(!items[3].savedAt.isValid());
        QCOMPARE(items[0].sermon, sermon("Newer"));

        // The unusable files were set aside, not deleted; the good ones stay
        // where they are until the user decides.
        QCOMPARE(entries(discarded()), QStringList({kStamp + " sermon-broken.json", kStamp + " sermon-nosermon.json"}));
        QCOMPARE(TestEnv::readFile(discarded() + "/" + kStamp + " sermon-broken.json"), QByteArray("{\"savedAt\": \"2024-"));
        QCOMPARE(entries(recoveryRoot() + "/session-a"), QStringList({"sermon-newer.json", "sermon-older.json", "session.lock"}));
        QVERIFY(!QFileInfo::exists(recoveryRoot() + "/session-empty"));

        // The running copy's folder is untouched.
        QCOMPARE(entries(recoveryRoot() + "/session-running"), QStringList({"sermon-theirs.json", "session.lock"}));
        QCOMPARE(TestEnv::readFile(running), runningBytes);

        // The leftover folders are held until the user decides.
        for (const QString& session : QStringList({"session-a", "session-b", "session-c"})) {
            QLockFile probe(recoveryRoot() + "/" + session + "/session.lock");
            QVERIFY2(!probe.tryLock(0), qPrintable(session));
        }
        // And this session has its own folder, locked.
        QCOMPARE(m->sessionDir(), recoveryRoot() + "/" + sessionName());
        QVERIFY(m->isSessionLocked());
        QCOMPARE(entries(m->sessionDir()), QStringList({"session.lock"}));
    }

    void aRunningCopyIsNeverTouched()
    {
        // Two copies in one process: the second never takes the first's
        // session for a leftover, even with a snapshot in it.
        SermonBuilder b;
        type(b, "Mine");
        m_editors = {&b};
        auto first = manager();
        first->start();
        first->snapshotNow();
        const QStringList before = entries(first->sessionDir());
        QCOMPARE(before.size(), 2);

        m_now = kStart.addSecs(1);
        auto second = manager();
        m_editors.clear();
        second->start();
        QVERIFY(second->leftoverItems().isEmpty());
        QVERIFY(second->sessionDir() != first->sessionDir());
        QCOMPARE(entries(first->sessionDir()), before);
    }

    void snapshotCycle()
    {
        SermonBuilder a;
        SermonBuilder b;
        m_editors = {&a, &b};
        auto m = manager();
        m->start();
        const QString fileA = m->sessionDir() + "/sermon-" + a.recoveryId() + ".json";
        const QString fileB = m->sessionDir() + "/sermon-" + b.recoveryId() + ".json";

        // Untouched editors leave nothing.
        m->snapshotNow();
        QCOMPARE(entries(m->sessionDir()), QStringList({"session.lock"}));

        // Written: compact, with the time and the editor's snapshot.
        m_now = QDateTime(QDate(2024, 1, 15), QTime(9, 30, 5, 250));
        type(a, "Grace Alone");
        m->snapshotNow();
        QVERIFY(QFileInfo::exists(fileA));
        QVERIFY(!QFileInfo::exists(fileB));
        const QByteArray bytes = TestEnv::readFile(fileA);
        QVERIFY(!bytes.contains('\n'));
        QCOMPARE(bytes, QJsonDocument(readJson(fileA)).toJson(QJsonDocument::Compact));
        QCOMPARE(readJson(fileA).keys(), QStringList({"savedAt", "sermon"}));
        QCOMPARE(readJson(fileA).value("savedAt").toString(), QString("2024-01-15T09:30:05"));
        QCOMPARE(readJson(fileA).value("sermon").toObject(), a.recoverySnapshot());
        QVERIFY(!readJson(fileA).value("sermon").toObject().contains("slides"));

        // The same revision is not written again.
        m_now = m_now.addSecs(20);
        m->snapshotNow();
        QCOMPARE(TestEnv::readFile(fileA), bytes);

        // A new revision is.
        type(a, "Grace Alone, Part 2");
        m->snapshotNow();
        QCOMPARE(readJson(fileA).value("savedAt").toString(), QString("2024-01-15T09:30:25"));
        QCOMPARE(readJson(fileA).value("sermon").toObject().value("title").toString(), QString("Grace Alone, Part 2"));

        // Slides travel only when there are some.
        a.slideBuilder()->populateSlides({{"By Grace", {"Through faith"}}});
        m->snapshotNow();
        QCOMPARE(readJson(fileA).value("sermon").toObject().value("slides").toString(), a.slideBuilder()->serializeSlides());

        // Saved: the snapshot goes at the next tick.
        type(b, "Second");
        m->snapshotNow();
        QVERIFY(QFileInfo::exists(fileB));
        QVERIFY(a.saveToFile(TestEnv::workDir() + "/Grace.odt"));
        QVERIFY(!a.isModified());
        m->snapshotNow();
        QVERIFY(!QFileInfo::exists(fileA));
        QVERIFY(QFileInfo::exists(fileB));

        // Closed with unsaved changes: its snapshot goes too.
        m_editors = {&a};
        m->snapshotNow();
        QVERIFY(!QFileInfo::exists(fileB));
        QCOMPARE(entries(m->sessionDir()), QStringList({"session.lock"}));
    }

    // A crash right after a save must not offer the text from before it:
    // the save retires the snapshot at once, as the window wires it. A save
    // that leaves the editor modified (its slides failed) keeps it.
    void aSaveRetiresTheSnapshotAtOnce()
    {
        SermonBuilder a;
        m_editors = {&a};
        auto m = manager();
        m->start();
        QObject::connect(&a, &SermonBuilder::saved, m.get(), [&] { m->editorSaved(&a); });
        const QString file = m->sessionDir() + "/sermon-" + a.recoveryId() + ".json";

        type(a, "Grace Alone");
        m->snapshotNow();
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(a.saveToFile(TestEnv::workDir() + "/Grace.odt"));
        QVERIFY(!QFileInfo::exists(file));
        // Edited again: written again at the next tick, as a new snapshot.
        type(a, "Grace Alone, Part 2");
        m->snapshotNow();
        QVERIFY(QFileInfo::exists(file));

        // The slides cannot be written (a folder stands where their file
        // goes): the sermon stays modified, and so does its snapshot.
        const QString blocked = TestEnv::workDir() + "/Blocked.odt";
        QVERIFY(QDir().mkpath(TestEnv::workDir() + "/Blocked.slides"));
        a.slideBuilder()->populateSlides({{"By Grace", {"Through faith"}}});
        m->snapshotNow();
        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        QVERIFY(!a.saveToFile(blocked));
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Save Failed"));
        QVERIFY(a.isModified());
        m->editorSaved(&a);
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(readJson(file).value("sermon").toObject(), a.recoverySnapshot());
    }

    void failedWriteIsRetried()
    {
        SermonBuilder a;
        SermonBuilder b;
        m_editors = {&a, &b};
        auto m = manager();
        m->start();
        const QString dir = m->sessionDir();
        type(b, "Written before");
        m->snapshotNow();

        // The folder replaced by a plain file: nothing can be written, and
        // the failure is logged once however many ticks fail.
        QVERIFY(QDir(dir).removeRecursively());
        QVERIFY(TestEnv::writeFile(dir, "in the way"));
        type(a, "Grace Alone");
        {
            Warnings warnings;
            m->snapshotNow();
            m->snapshotNow();
            QCOMPARE(warnings.lines().size(), 1);
            QVERIFY2(warnings.lines()[0].contains(dir), qPrintable(warnings.lines()[0]));
        }

        // Once the folder can be made again it is, locked again, and both
        // editors are written (the earlier snapshot went with the folder).
        QVERIFY(QFile::remove(dir));
        m->snapshotNow();
        QCOMPARE(m->sessionDir(), dir);
        QStringList expected = {"sermon-" + a.recoveryId() + ".json", "sermon-" + b.recoveryId() + ".json", "session.lock"};
        expected.sort();
        QCOMPARE(entries(dir), expected);
        QVERIFY(m->isSessionLocked());
        QLockFile probe(dir + "/session.lock");
        QVERIFY(!probe.tryLock(0));
        QCOMPARE(probe.error(), QLockFile::LockFailedError);

        // A folder that simply vanished is made again at the next tick.
        QVERIFY(QDir(dir).removeRecursively());
        m->snapshotNow();
        QCOMPARE(entries(dir).size(), 3);
        QVERIFY(m->isSessionLocked());
    }

    // A sermon past what its reader takes is not written: the snapshot
    // before stays, the reason is logged once, and a sermon back within the
    // budget is written again.
    void aSnapshotPastTheReadersBudgetKeepsThePrevious()
    {
        SermonBuilder a;
        m_editors = {&a};
        auto m = manager();
        m->start();
        const QString file = m->sessionDir() + "/sermon-" + a.recoveryId() + ".json";
        type(a, "Grace Alone");
        m->snapshotNow();
        const QByteArray before = TestEnv::readFile(file);
        QVERIFY(!before.isEmpty());

        a.sermonPrep()->updateFields({{"point1", QString(SermonFile::kMaxFieldChars, 'b')}});
        {
            Warnings warnings;
            m->snapshotNow();
            m->snapshotNow();
            QCOMPARE(TestEnv::readFile(file), before);
            QCOMPARE(warnings.lines().size(), 1);
            QVERIFY2(warnings.lines()[0].contains(SermonFile::tooMuchFieldTextReason()),
                     qPrintable(warnings.lines()[0]));
        }

        a.sermonPrep()->updateFields({{"point1", "Grace upon grace"}});
        m->snapshotNow();
        QCOMPARE(readJson(file).value("sermon").toObject(), a.recoverySnapshot());
    }

    void ownFolderTakenTriesNextName()
    {
        const QString base = recoveryRoot() + "/" + sessionName();
        QVERIFY(QDir().mkpath(base));
        QLockFile taken(base + "/session.lock");
        QVERIFY(taken.tryLock(0));

        auto m = manager();
        m->start();
        QCOMPARE(m->sessionDir(), base + "-2");
        QVERIFY(m->isSessionLocked());
        QVERIFY(m->leftoverItems().isEmpty());
    }

    void noFolderGoesOnUnlocked()
    {
        // "Cache/Recovery" is a plain file: no session folder can be made.
        QVERIFY(TestEnv::writeFile(recoveryRoot(), "in the way"));
        SermonBuilder a;
        m_editors = {&a};
        auto m = manager();
        {
            Warnings warnings;
            m->start();
            QCOMPARE(warnings.lines().size(), 1);
            QVERIFY(warnings.lines()[0].startsWith("Recovery: couldn't lock session folder"));
        }
        QCOMPARE(m->sessionDir(), recoveryRoot() + "/" + sessionName());
        QVERIFY(!m->isSessionLocked());

        // Crash protection picks up as soon as the folder can be made.
        QVERIFY(QFile::remove(recoveryRoot()));
        type(a, "Grace Alone");
        m->snapshotNow();
        QVERIFY(m->isSessionLocked());
        QVERIFY(QFileInfo::exists(m->sessionDir() + "/sermon-" + a.recoveryId() + ".json"));
    }

    void resolve_data()
    {
        QTest::addColumn<bool>("recoverOne");
        QTest::newRow("one recovered") << true;
        QTest::newRow("discard all") << false;
    }

    void resolve()
    {
        QFETCH(bool, recoverOne);
        writeDeadLock("session-a");
        const QString first = Fixtures::writeRecoverySnapshot("session-a", "first", kStart.addDays(-1), sermon("First"));
        const QString second = Fixtures::writeRecoverySnapshot("session-b", "second", kStart.addDays(-2), sermon("Second"));
        // A name already taken in the discarded folder is kept.
        QVERIFY(TestEnv::writeFile(discarded() + "/" + kStamp + " sermon-second.json", "older copy"));

        SermonBuilder target;
        m_editors = {&target};
        auto m = manager();
        m->start();
        QCOMPARE(m->leftoverItems().size(), 2);

        QStringList recovered;
        if (recoverOne) {
            target.restoreFromSnapshot(m->leftoverItems()[0].sermon);
            recovered << first;
        }
        m_now = kStart.addSecs(5);
        m->resolveLeftovers(recovered);

        // Everything the user decided on lies in the discarded folder,
        // stamped with the time of the decision.
        const QString stamp = "2024-02-01 12.00.05";
        QCOMPARE(entries(discarded()), QStringList({kStamp + " sermon-second.json", stamp + " sermon-first.json", stamp + " sermon-second.json"}));
        QCOMPARE(TestEnv::readFile(discarded() + "/" + kStamp + " sermon-second.json"), QByteArray("older copy"));
        QCOMPARE(QFileInfo(discarded() + "/" + stamp + " sermon-first.json").lastModified(), kStart.addSecs(5));
        QCOMPARE(readJson(discarded() + "/" + stamp + " sermon-first.json").value("sermon").toObject(), sermon("First"));
        QVERIFY(!QFileInfo::exists(recoveryRoot() + "/session-a"));
        QVERIFY(!QFileInfo::exists(recoveryRoot() + "/session-b"));
        QVERIFY(m->leftoverItems().isEmpty());

        // The restored sermon is in this session before any tick.
        const QString own = m->sessionDir() + "/sermon-" + target.recoveryId() + ".json";
        QCOMPARE(QFileInfo::exists(own), recoverOne);
        if (recoverOne)
            QCOMPARE(readJson(own).value("sermon").toObject().value("title").toString(), QString("First"));

        // Nothing is offered again once this session ends in order.
        m->endSession();
        m.reset();
        auto next = manager();
        next->start();
        QVERIFY(next->leftoverItems().isEmpty());
    }

    // A snapshot over the budget, or one that is no regular file, is never
    // opened: it goes to the discarded folder unread, is logged, and is
    // named once for the start-up notice; the others are offered.
    void snapshotsOverTheBudgetAreNeverRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("notice"); // empty: none
        const QString tooLarge = "A recovery snapshot was too large to read; it was kept in "
                                 "Cache/Recovery/Discarded.";
        const QString notAFile = "A recovery snapshot was not a regular file, so it was not read; "
                                 "it was kept in Cache/Recovery/Discarded.";
        QTest::newRow("two sparse files one byte over")
            << "over" << QStringList({"sermon-big1.json", "sermon-big2.json"})
            << "Recovery: snapshot larger than \"97 MiB\" set aside unread" << tooLarge;
        QTest::newRow("a sparse file at the budget: read, no snapshot")
            << "at" << QStringList({"sermon-big1.json"}) << "Recovery: unusable snapshot set aside"
            << QString();
        QTest::newRow("a FIFO") << "fifo" << QStringList({"sermon-fifo.json"})
                                << "Recovery: snapshot that is not a regular file" << notAFile;
        QTest::newRow("a link to a device")
            << "device" << QStringList({"sermon-zero.json"})
            << "Recovery: snapshot that is not a regular file" << notAFile;
    }

    void snapshotsOverTheBudgetAreNeverRead()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, names);
        QFETCH(QString, logged);
        QFETCH(QString, notice);
        QCOMPARE(RecoveryManager::kMaxSnapshotBytes, qint64(97) * 1024 * 1024);
        writeDeadLock("session-a");
        const QString dir = recoveryRoot() + "/session-a";
        Fixtures::writeRecoverySnapshot("session-a", "good", kStart.addSecs(-60), sermon("Good"));
        for (const QString& name : names) {
            const QString path = dir + "/" + name;
            if (kind == "fifo") {
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            } else if (kind == "device") {
                QVERIFY(QFile::link("/dev/zero", path));
            } else {
                QFile sparse(path);
                QVERIFY(sparse.open(QIODevice::WriteOnly));
                QVERIFY(
                    sparse.resize(RecoveryManager::kMaxSnapshotBytes + (kind == "over" ? 1 : 0)));
            }
        }

        Warnings warnings;
        QTest::ignoreMessage(
            QtInfoMsg,
            "Recovery: found 1 unsaved sermon(s) from a session that didn't close normally");
        auto m = manager();
        m->start();
        QCOMPARE(titles(m->leftoverItems()), QStringList({"Good"}));
        QCOMPARE(entries(dir), QStringList({"sermon-good.json", "session.lock"}));
        QStringList aside;
        for (const QString& name : names)
            aside << kStamp + " " + name;
        QCOMPARE(entries(discarded()), aside);
        // Moved as they were: a FIFO is still one, a link still a link.
        const QFileInfo first(discarded() + "/" + aside.first());
        QCOMPARE(first.isSymLink(), kind == "device");
        QCOMPARE(first.isFile(), kind == "over" || kind == "at");
        QCOMPARE(warnings.lines().size(), names.size());
        for (const QString& line : warnings.lines())
            QVERIFY2(line.startsWith(logged), qPrintable(line));

        QCOMPARE(m->hasStartupNotice(), !notice.isEmpty());
        QCOMPARE(m->takeStartupNotice(), notice);
        QVERIFY(!m->hasStartupNotice());
        QVERIFY(m->takeStartupNotice().isEmpty());
    }

    void sameNameTwiceInDiscarded()
    {
        QVERIFY(TestEnv::writeFile(discarded() + "/" + kStamp + " sermon-x.json", "1"));
        QVERIFY(TestEnv::writeFile(discarded() + "/" + kStamp + " sermon-x 2.json", "2"));
        Fixtures::writeRecoverySnapshot("session-a", "x", kStart, sermon("X"));
        auto m = manager();
        m->start();
        m->resolveLeftovers({});
        QCOMPARE(entries(discarded()), QStringList({kStamp + " sermon-x 2.json", kStamp + " sermon-x 3.json", kStamp + " sermon-x.json"}));
        QCOMPARE(TestEnv::readFile(discarded() + "/" + kStamp + " sermon-x.json"), QByteArray("1"));
    }

    void snapshotThatCannotBeMovedStays()
    {
        // The discarded folder cannot be made: a plain file stands there.
        QVERIFY(TestEnv::writeFile(discarded(), "in the way"));
        const QString kept = Fixtures::writeRecoverySnapshot("session-a", "kept", kStart, sermon("Kept"));
        QVERIFY(TestEnv::writeFile(recoveryRoot() + "/session-b/sermon-broken.json", "not json"));
        const QByteArray bytes = TestEnv::readFile(kept);

        auto m = manager();
        m->start();
        // The unusable file could not be set aside: its folder stays.
        QCOMPARE(entries(recoveryRoot() + "/session-b"), QStringList({"sermon-broken.json"}));
        QCOMPARE(titles(m->leftoverItems()), QStringList({"Kept"}));

        m->resolveLeftovers({});
        QCOMPARE(TestEnv::readFile(kept), bytes);
        QLockFile probe(recoveryRoot() + "/session-a/session.lock");
        QVERIFY(probe.tryLock(0));
        probe.unlock();

        // Offered again at the next start, and set aside once that works.
        m.reset();
        QVERIFY(QFile::remove(discarded()));
        auto next = manager();
        next->start();
        QCOMPARE(titles(next->leftoverItems()), QStringList({"Kept"}));
        QVERIFY(!QFileInfo::exists(recoveryRoot() + "/session-b"));
        QCOMPARE(entries(discarded()), QStringList({kStamp + " sermon-broken.json"}));
        next->resolveLeftovers({});
        QVERIFY(!QFileInfo::exists(recoveryRoot() + "/session-a"));
        QCOMPARE(TestEnv::readFile(discarded() + "/" + kStamp + " sermon-kept.json"), bytes);
    }

    void deferKeepsFilesAndFreesLocks()
    {
        writeDeadLock("session-a");
        const QString path = Fixtures::writeRecoverySnapshot("session-a", "later", kStart, sermon("Later"));
        const QByteArray bytes = TestEnv::readFile(path);
        auto m = manager();
        m->start();
        QCOMPARE(m->leftoverItems().size(), 1);
        m->deferLeftovers();
        QVERIFY(m->leftoverItems().isEmpty());
        QCOMPARE(TestEnv::readFile(path), bytes);
        QVERIFY(!QFileInfo::exists(discarded()) || entries(discarded()).isEmpty());
        {
            QLockFile probe(recoveryRoot() + "/session-a/session.lock");
            QVERIFY(probe.tryLock(0));
        }

        // The next start offers it again.
        m.reset();
        auto next = manager();
        next->start();
        QCOMPARE(titles(next->leftoverItems()), QStringList({"Later"}));
    }

    void pruning()
    {
        QVERIFY(TestEnv::writeFile(discarded() + "/recent.json", "29 days"));
        QVERIFY(TestEnv::writeFile(discarded() + "/old.json", "31 days"));
        const QDateTime now = QDateTime::currentDateTime();
        for (const auto& [name, days] : {std::pair{"recent.json", 29}, std::pair{"old.json", 31}}) {
            QFile file(discarded() + "/" + name);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(now.addDays(-days), QFileDevice::FileModificationTime));
        }
        RecoveryManager m([] { return QList<SermonBuilder*>(); });
        m.start();
        QCOMPARE(entries(discarded()), QStringList({"recent.json"}));
    }

    void endingTheSession()
    {
        SermonBuilder a;
        type(a, "Grace Alone");
        m_editors = {&a};
        auto m = manager();
        m->start();
        m->snapshotNow();
        const QString dir = m->sessionDir();
        QCOMPARE(entries(dir).size(), 2);

        m->endSession();
        QVERIFY(!QFileInfo::exists(dir));
        QVERIFY(m->sessionDir().isEmpty());
        m->endSession();
        m->snapshotNow();
        QVERIFY(!QFileInfo::exists(dir));
        QCOMPARE(entries(recoveryRoot()), QStringList({"Discarded"}));
    }

    void destroyedWithoutEndingLeavesTheSession()
    {
        SermonBuilder a;
        type(a, "Grace Alone");
        m_editors = {&a};
        auto m = manager();
        m->start();
        m->snapshotNow();
        const QString dir = m->sessionDir();
        m.reset();
        QVERIFY(QFileInfo::exists(dir + "/sermon-" + a.recoveryId() + ".json"));

        m_editors.clear();
        m_now = kStart.addSecs(60);
        auto next = manager();
        next->start();
        QCOMPARE(titles(next->leftoverItems()), QStringList({"Grace Alone"}));
        QCOMPARE(next->leftoverItems()[0].savedAt, kStart);
    }
};

QTEST_MAIN(TestRecoveryManager)
#include "tst_recoverymanager.moc"
