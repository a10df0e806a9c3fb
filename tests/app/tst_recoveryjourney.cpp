// A copy of the program killed with unsaved work, and the next start. The
// helper program runs the real window with its real 20-second snapshot timer
// in this test's sandbox; the test then plays the next start.
#include "promptanswerer.h"
#include "testenv.h"

#include "app/mainwindow.h"
#include "app/recoverydialog.h"
#include "core/apppaths.h"
#include "sermon/recoverymanager.h"
#include "sermon/sermonbuilder.h"
#include "sermon/sermonfile.h"

#include <QJsonDocument>
#include <QListWidget>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/types.h>

namespace {

QString recoveryRoot() { return TestEnv::dataRoot() + "/Cache/Recovery"; }

// The snapshot files of every session folder.
QStringList snapshots()
{
    QStringList found;
    const QDir root(recoveryRoot());
    for (const QString& session : root.entryList({"session-*"}, QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& file : QDir(root.filePath(session)).entryList({"sermon-*.json"}, QDir::Files))
            found << root.filePath(session) + "/" + file;
    return found;
}

int recoveryOffers(const PromptAnswerer& answers)
{
    int n = 0;
    for (const PromptRequest& r : answers.requests)
        if (r.kind == PromptRequest::Dialog && r.title == "Recover Unsaved Work")
            ++n;
    return n;
}

QStringList rowTexts(QDialog* dialog)
{
    QStringList rows;
    auto* list = dialog->findChild<QListWidget*>("recoveryList");
    for (int i = 0; list && i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

bool lockedByOther(const QString& sessionDir)
{
    QLockFile probe(sessionDir + "/session.lock");
    return !probe.tryLock(0) && probe.error() == QLockFile::LockFailedError;
}

} // namespace

class TestRecoveryJourney : public QObject
{
    Q_OBJECT

    QProcess m_helper;

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat).setValue("firstRun_v2", false);
        QSettings synced(AppPaths::settingsFile(), QSettings::IniFormat);
        synced.setValue("showStartupDonationDialog", false);
        synced.setValue("Workspace/checkUpdateStartup", false);
    }

    void cleanup()
    {
        if (m_helper.state() != QProcess::NotRunning) {
            m_helper.kill();
            m_helper.waitForFinished();
        }
    }

    void killedCopyIsOfferedAtTheNextStart()
    {
        // A copy types a sermon and runs until its timer has written it.
        m_helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_helper.start(RECOVERYHELPER, {"Grace Alone", "By grace you have been saved through faith."});
        QVERIFY(m_helper.waitForStarted());
        QVERIFY(m_helper.waitForReadyRead(30000));
        QCOMPARE(m_helper.readLine().trimmed(), QByteArray("ready modified"));
        QTRY_VERIFY_WITH_TIMEOUT(snapshots().size() == 1, 40000);
        const QString snapshot = snapshots().first();
        const QString helperDir = QFileInfo(snapshot).absolutePath();
        const QJsonObject written = QJsonDocument::fromJson(TestEnv::readFile(snapshot)).object();
        QCOMPARE(written.value("sermon").toObject().value("title").toString(), QString("Grace Alone"));
        const QDateTime savedAt = QDateTime::fromString(written.value("savedAt").toString(), Qt::ISODate);
        QVERIFY(savedAt.isValid());

        // A second copy started beside it neither offers nor touches it.
        {
            PromptAnswerer answers;
            MainWindow beside;
            QTest::qWait(600);
            QCOMPARE(recoveryOffers(answers), 0);
            QVERIFY(beside.findChild<RecoveryManager*>()->leftoverItems().isEmpty());
            QCOMPARE(snapshots(), QStringList({snapshot}));
            QVERIFY(lockedByOther(helperDir));
            beside.findChild<RecoveryManager*>()->endSession();
        }

        // The crash.
        m_helper.kill();
        QVERIFY(m_helper.waitForFinished());
        QVERIFY(QFileInfo::exists(helperDir + "/session.lock"));
        QVERIFY(QFileInfo::exists(snapshot));

        const QString row = "Grace Alone  (never saved, last autosaved "
            + QLocale().toString(savedAt, QLocale::ShortFormat) + ")";

        // Next start: "Decide Later" keeps it for the start after.
        {
            PromptAnswerer answers;
            QStringList rows;
            answers.dialog([&rows](QDialog* d) {
                rows = rowTexts(d);
                qobject_cast<RecoveryDialog*>(d)->button(RecoveryDialog::Choice::DecideLater)->click();
            });
            MainWindow w;
            QTRY_COMPARE(recoveryOffers(answers), 1);
            QCOMPARE(rows, QStringList({row}));
            QVERIFY(QFileInfo::exists(snapshot));
            QVERIFY(!lockedByOther(helperDir));
            w.findChild<RecoveryManager*>()->endSession();
        }

        // The start after: "Recover Selected".
        PromptAnswerer answers;
        QStringList rows;
        answers.dialog([&rows](QDialog* d) {
            rows = rowTexts(d);
            qobject_cast<RecoveryDialog*>(d)->button(RecoveryDialog::Choice::RecoverSelected)->click();
        });
        MainWindow w;
        SermonBuilder* main = w.mainBuilder();
        QVERIFY(main->isBlank());
        QTRY_COMPARE(recoveryOffers(answers), 1);
        QCOMPARE(rows, QStringList({row}));

        QCOMPARE(w.tabWidget()->currentWidget(), main);
        QVERIFY(main->isModified());
        QCOMPARE(main->recoverySnapshot().value("title").toString(), QString("Grace Alone"));
        QCOMPARE(main->findChild<QTextEdit*>("manuscriptEdit")->toPlainText(), QString("By grace you have been saved through faith."));
        QCOMPARE(w.statusBar()->currentMessage(), QString("Recovered 1 sermon(s). Save them to keep your changes."));

        // The old session is gone, its snapshot set aside; this session
        // holds the restored sermon before its timer ever ran.
        QVERIFY(!QFileInfo::exists(helperDir));
        const QStringList discarded = QDir(recoveryRoot() + "/Discarded").entryList(QDir::Files);
        QCOMPARE(discarded.size(), 1);
        QVERIFY(discarded[0].endsWith(" " + QFileInfo(snapshot).fileName()));
        const QString own = w.findChild<RecoveryManager*>()->sessionDir();
        const QString ownSnapshot = own + "/sermon-" + main->recoveryId() + ".json";
        QCOMPARE(snapshots(), QStringList({ownSnapshot}));
        QCOMPARE(QJsonDocument::fromJson(TestEnv::readFile(ownSnapshot)).object().value("sermon").toObject(),
                 main->recoverySnapshot());

        // An orderly close: Cancel keeps the program and the session...
        answers.button(QMessageBox::Cancel);
        QVERIFY(!w.close());
        QVERIFY(QFileInfo::exists(ownSnapshot));
        // ...Discard ends it, and the session folder goes.
        answers.button(QMessageBox::Discard);
        QVERIFY(w.close());
        QVERIFY(!QFileInfo::exists(own));
        QCOMPARE(answers.unexpected, 0);
    }

    // Typed, autosaved, typed again, saved with Ctrl+S, killed before the
    // next tick: the next start takes the offer's defaults and saves, and
    // the paragraph typed before the save is still in the file.
    void crashRightAfterASaveKeepsTheSavedText()
    {
        QDir(recoveryRoot()).removeRecursively();
        const QString path = TestEnv::dataRoot() + "/Sermons/Grace Alone.odt";
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QString saved = "The paragraph typed before the save.";
        m_helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_helper.start(RECOVERYHELPER,
                       {"Grace Alone", "By grace you have been saved.", path, saved});
        QVERIFY(m_helper.waitForStarted());
        QVERIFY(m_helper.waitForReadyRead(30000));
        QCOMPARE(m_helper.readLine().trimmed(), QByteArray("ready modified"));
        QTRY_VERIFY_WITH_TIMEOUT(m_helper.canReadLine(), 30000);
        QCOMPARE(m_helper.readLine().trimmed(), QByteArray("saved unmodified snapshot-gone"));
        QVERIFY(SermonFile::load(path).data.html.contains(saved));

        // The crash.
        m_helper.kill();
        QVERIFY(m_helper.waitForFinished());

        // The next start: whatever is offered is taken as it stands, and
        // every recovered sermon saved.
        PromptAnswerer answers;
        answers.dialog([](QDialog* d) {
            qobject_cast<RecoveryDialog*>(d)
                ->button(RecoveryDialog::Choice::RecoverSelected)
                ->click();
        });
        MainWindow w;
        QTest::qWait(600);
        for (SermonBuilder* builder : w.openSermonBuilders())
            if (builder->isModified())
                QVERIFY(builder->saveSermon());
        QVERIFY(SermonFile::load(path).data.html.contains(saved));
        QCOMPARE(recoveryOffers(answers), 0);
        w.findChild<RecoveryManager*>()->endSession();
    }
    // SIGTERM or SIGHUP (a logout, a `kill`) right after typing: the copy
    // asks nothing, keeps the day planner's note and the sermon's snapshot,
    // ends with status 0, and the next start offers the sermon.
    void quitSignalsKeepTheLastEdit_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("boxOpen");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false;
        QTest::newRow("SIGTERM with a box open") << int(SIGTERM) << true;
    }

    void quitSignalsKeepTheLastEdit()
    {
        QFETCH(int, signal);
        QFETCH(bool, boxOpen);
        QDir(recoveryRoot()).removeRecursively();
        const QString planner = TestEnv::dataRoot() + "/Calendar/day_planner.json";
        QFile::remove(planner);
        const QString note = QString("Call the elders %1").arg(signal);

        m_helper.setProcessChannelMode(QProcess::SeparateChannels);
        m_helper.start(RECOVERYHELPER,
                       {"--until-quit-signal", note, "Grace upon grace.", boxOpen ? "box" : ""});
        QVERIFY(m_helper.waitForStarted());
        QVERIFY(m_helper.waitForReadyRead(30000));
        QCOMPARE(m_helper.readLine().trimmed(), QByteArray("ready modified"));
        if (boxOpen) {
            QTRY_VERIFY_WITH_TIMEOUT(m_helper.canReadLine(), 30000);
            QCOMPARE(m_helper.readLine().trimmed(), QByteArray("box open"));
        }
        QTest::qWait(100);
        QCOMPARE(::kill(pid_t(m_helper.processId()), signal), 0);
        QVERIFY(m_helper.waitForFinished(60000));
        QCOMPARE(m_helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_helper.exitCode(), 0);
        // Nothing waiting on the box went on with an answer no one gave.
        QVERIFY(!m_helper.readAllStandardOutput().contains("box answered"));
        QVERIFY(m_helper.readAllStandardError().contains(
            QString("Ended by signal %1").arg(signal).toUtf8()));

        QVERIFY(TestEnv::readFile(planner).contains(note.toUtf8()));
        QCOMPARE(snapshots().size(), 1);

        // The next start offers the sermon typed before the signal.
        PromptAnswerer answers;
        QStringList rows;
        answers.dialog([&rows](QDialog* d) {
            rows = rowTexts(d);
            qobject_cast<RecoveryDialog*>(d)->button(RecoveryDialog::Choice::DecideLater)->click();
        });
        MainWindow w;
        QTRY_COMPARE(recoveryOffers(answers), 1);
        QCOMPARE(rows.size(), 1);
        QVERIFY2(rows[0].startsWith("Kept on a Signal  (never saved"), qPrintable(rows[0]));
        w.findChild<RecoveryManager*>()->endSession();
        QDir(recoveryRoot()).removeRecursively();
}

    // Saved, typed on, autosaved; another writer renames its package over
    // the file; killed. The next start takes the offer's defaults and
    // saves: the other writer's text stays in the file, the text typed
    // here is in a "(recovered ...)" copy beside it.
    void crashWithASecondWriterKeepsBothTexts()
    {
        QDir(recoveryRoot()).removeRecursively();
        const QString folder = TestEnv::dataRoot() + "/Sermons";
        const QString path = folder + "/Easter Morning.odt";
        QDir().mkpath(folder);
        const QString typed = "Typed here after the save.";
        m_helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_helper.start(RECOVERYHELPER,
                       {"--second-writer", "Easter Morning", "He is risen.", path, typed});
        QVERIFY(m_helper.waitForStarted());
        QVERIFY(m_helper.waitForReadyRead(30000));
        QCOMPARE(m_helper.readLine().trimmed(), QByteArray("ready modified"));
        QTRY_VERIFY_WITH_TIMEOUT(m_helper.canReadLine(), 30000);
        QCOMPARE(m_helper.readLine().trimmed(), QByteArray("autosaved modified"));
        QVERIFY(QFileInfo::exists(path));

        // The other writer: a whole package renamed over the file.
        QTextDocument theirs;
        theirs.setPlainText("Their text, saved elsewhere.");
        SermonData data;
        data.html = theirs.toHtml();
        const QString temporary = folder + "/.Easter Morning.odt.part";
        QVERIFY(SermonFile::save(temporary, theirs, data));
        QVERIFY(std::rename(QFile::encodeName(temporary).constData(),
                            QFile::encodeName(path).constData())
                == 0);
        const QByteArray theirBytes = TestEnv::readFile(path);

        // The crash.
        m_helper.kill();
        QVERIFY(m_helper.waitForFinished());

        PromptAnswerer answers;
        answers.dialog([](QDialog* d) {
            qobject_cast<RecoveryDialog*>(d)
                ->button(RecoveryDialog::Choice::RecoverSelected)
                ->click();
        });
        MainWindow w;
        QTRY_COMPARE(recoveryOffers(answers), 1);
        for (SermonBuilder* builder : w.openSermonBuilders())
            if (builder->isModified())
                QVERIFY(builder->saveSermon());
        QCOMPARE(TestEnv::readFile(path), theirBytes);
        const QStringList copies =
            QDir(folder).entryList({"Easter Morning (recovered *).odt"}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QVERIFY(SermonFile::load(folder + "/" + copies.first()).data.html.contains(typed));
        QCOMPARE(answers.unexpected, 0);
        w.findChild<RecoveryManager*>()->endSession();
    }
};

QTEST_MAIN(TestRecoveryJourney)
#include "tst_recoveryjourney.moc"
