// A server that lies: bad names in the feed, payloads whose paths lead out of
// the data root, tampered or foreign blobs, wrong digests and feeds that never
// end. Nothing may be written where it must not, and every run must end.

#include "sync/syncengine.h"
#include "synctestsupport.h"
#include "testenv.h"
#include "testsyncserver.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace SyncTest;
using Fault = TestSyncServer::Fault;
using FaultKind = TestSyncServer::FaultKind;

namespace {

const char* const SkipLine = "Skipped a file that couldn't be decrypted.";

Fault feedFault(const QByteArray& body, int times = 1)
{
    return Fault::on(FaultKind::Status, "GET", "^/api/v1/changes", 200, body, times);
}

QByteArray page(const QJsonArray& changes, qint64 cursor, bool more = false)
{
    return QJsonDocument(QJsonObject{{"changes", changes}, {"cursor", cursor}, {"more", more}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

class TestSyncEngineHostile : public QObject
{
    Q_OBJECT
    TestSyncServer m_server;

    // Everything outside the roots that a hostile path could reach.
    QString outside() const { return TestEnv::home() + "/outside"; }

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        bypassProxies();
        QVERIFY(m_server.start());
    }

    void init()
    {
        m_server.clearFaults();
        m_server.clearRequestLog();
        QDir(outside()).removeRecursively();
        QVERIFY(QDir().mkpath(outside()));
    }

    void badFeedNamesNeverReachARequest()
    {
        const TestAccount account = newAccount(m_server);
        auto b = newRoot(m_server, account);
        const QJsonArray changes{
            QJsonObject{{"name", "../x"}, {"version", 1}},
            QJsonObject{{"name", QString(42, 'A')}, {"version", 2}},
            QJsonObject{{"name", "a/b"}, {"version", 3}},
            QJsonObject{{"name", QString("..%2Fx").leftJustified(43, 'A')}, {"version", 4}},
            QJsonObject{{"name", 5}, {"version", 5}},
            QJsonObject{{"name", QString(43, '.')}, {"version", 6}, {"deleted", true}},
            QJsonValue("not an object")};
        m_server.addFault(feedFault(page(changes, 0)));

        const RunResult r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.progress.count(SkipLine), 7);
        QCOMPARE(countRequests(m_server, "GET", "/api/v1/files/"), 0);
        for (const auto& request : m_server.requestLog())
            QVERIFY2(!request.path.contains("..") && !request.path.contains("a/b"), qPrintable(request.path));
        QVERIFY(readJson(b->statePath()).value("files").toObject().isEmpty());
    }

    void payloadPathsStayInside_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error");  // empty: the run succeeds, the file is skipped
        QTest::newRow("parent") << "../x" << "";
        QTest::newRow("deep parent") << "Notes/../../outside/x" << "";
        QTest::newRow("absolute") << "/abs" << "";
        QTest::newRow("backslash") << "a\\b" << "";
        QTest::newRow("drive") << "D:/a" << "";
        QTest::newRow("cache") << "Cache/x" << "";
        QTest::newRow("this computer") << "Settings/this-computer.ini" << "";
        QTest::newRow("device name")
            << "con.txt"
            << "A file from another computer has a name this computer can't use, so it wasn't downloaded.";
        QTest::newRow("through a linked folder")
            << "link/x" << "Couldn't save \"link/x\" here (is it open in another program?).";
        QTest::newRow("onto a link") << "linkfile" << "Couldn't save \"linkfile\" here (is it open in another program?).";
    }
    void payloadPathsStayInside()
    {
        QFETCH(QString, path);
        QFETCH(QString, error);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        auto b = newRoot(m_server, account);
        QVERIFY(QFile::link(outside(), b->abs("link")));
        QVERIFY(TestEnv::writeFile(outside() + "/target", "outside"));
        QVERIFY(QFile::link(outside() + "/target", b->abs("linkfile")));

        const QString name = a->serverName(path);
        QVERIFY(m_server.putBlob(account.email, name, a->sealFor(name, path, "hostile")) > 0);
        const RunResult r = b->sync();
        if (error.isEmpty()) {
            QVERIFY2(r.ok, qPrintable(r.error));
            QVERIFY(r.progress.contains(SkipLine));
        } else {
            QVERIFY(!r.ok);
            QCOMPARE(r.error, error);
        }
        QVERIFY(r.changedPaths.isEmpty());

        // Nothing outside the root, nothing in excluded places, nothing inside.
        QCOMPARE(readTree(outside()), (QMap<QString, QByteArray>{{"target", "outside"}}));
        QCOMPARE(readTree(TestEnv::home() + "/x").size(), 0);
        const QMap<QString, QByteArray> inside = b->allFiles();
        for (auto it = inside.begin(); it != inside.end(); ++it)
            QVERIFY2(it.value() != "hostile", qPrintable(it.key()));
        QVERIFY(!QFile::exists("/abs"));
    }

    void tamperedAndForeignBlobsWriteNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("flipped byte") << "flip";
        QTest::newRow("moved blob") << "moved";
        QTest::newRow("another account's blob") << "foreign";
        QTest::newRow("sealed for this name, other path inside") << "mismatch";
        QTest::newRow("server serves another name's blob") << "serveOtherName";
        QTest::newRow("server serves another account's blob") << "serveOtherAccount";
    }
    void tamperedAndForeignBlobsWriteNothing()
    {
        QFETCH(QString, how);
        const TestAccount account = newAccount(m_server);
        const TestAccount stranger = newAccount(m_server);
        auto a = newRoot(m_server, account);
        auto b = newRoot(m_server, account);
        auto s = newRoot(m_server, stranger);
        QVERIFY(a->write("one.txt", "one"));
        QVERIFY(a->sync().ok);
        QVERIFY(s->write("theirs.txt", "hostile"));
        QVERIFY(s->sync().ok);

        const QString one = a->serverName("one.txt");
        const QString two = a->serverName("two.txt");
        if (how == "flip") {
            QByteArray blob = m_server.blob(account.email, one);
            blob[blob.size() / 2] = char(blob[blob.size() / 2] ^ 0x01);
            m_server.putBlob(account.email, two, blob);
            m_server.putBlob(account.email, one, blob);
        } else if (how == "moved") {
            m_server.putBlob(account.email, two, m_server.blob(account.email, one));
        } else if (how == "foreign") {
            m_server.putBlob(account.email, two,
                             m_server.blob(stranger.email, s->serverName("theirs.txt")));
        } else if (how == "mismatch") {
            m_server.putBlob(account.email, two, a->sealFor(two, "one.txt", "hostile"));
        } else {
            QVERIFY(a->write("two.txt", "two"));
            QVERIFY(a->sync().ok);
            Fault fault;
            fault.kind = how == "serveOtherName" ? FaultKind::OtherNameBlob : FaultKind::OtherAccountBlob;
            fault.method = "GET";
            fault.pathPattern = "^/api/v1/files/";
            fault.times = -1;
            m_server.addFault(fault);
        }

        const RunResult r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        const QMap<QString, QByteArray> files = b->allFiles();
        for (auto it = files.begin(); it != files.end(); ++it) {
            QVERIFY2(it.value() != "hostile", qPrintable(it.key()));
            QVERIFY2(it.key() == "one.txt" || it.key() == "two.txt", qPrintable(it.key()));
        }
        if (how != "flip" && how != "serveOtherName" && how != "serveOtherAccount")
            QCOMPARE(b->read("one.txt"), QByteArray("one"));
        QVERIFY(!b->exists("two.txt"));
        QVERIFY(r.progress.contains(SkipLine) || how == "mismatch");
    }

    void wrongDigestHoldsTheCursor()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        auto b = newRoot(m_server, account);
        QVERIFY(a->write("a.txt", "a"));
        QVERIFY(a->sync().ok);
        m_server.addFault(Fault::on(FaultKind::WrongDigest, "GET", "^/api/v1/files/"));

        RunResult r = b->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QString("A download was corrupted in transit; it will be retried next sync."));
        QVERIFY(!r.offline);
        QVERIFY(!b->exists("a.txt"));
        QCOMPARE(readJson(b->statePath()).value("cursor").toInteger(), 0);

        r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(b->read("a.txt"), QByteArray("a"));
    }

    void brokenFeedsEnd_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("times");
        QTest::addColumn<bool>("fromSecondPage");
        QTest::newRow("array") << QByteArray("[]") << 1 << false;
        QTest::newRow("binary") << QByteArray("\x01\x02\xff garbage") << 1 << false;
        QTest::newRow("no cursor") << QByteArray(R"({"changes":[]})") << 1 << false;
        QTest::newRow("cursor as text") << QByteArray(R"({"changes":[],"cursor":"5"})") << 1 << false;
        QTest::newRow("negative cursor") << QByteArray(R"({"changes":[],"cursor":-1})") << 1 << false;
        QTest::newRow("fractional cursor") << QByteArray(R"({"changes":[],"cursor":1.5})") << 1 << false;
        QTest::newRow("changes not a list") << QByteArray(R"({"changes":"x","cursor":1})") << 1 << false;
        QTest::newRow("endless reset") << QByteArray(R"({"reset":true,"changes":[],"cursor":0})") << -1 << false;
        QTest::newRow("more without moving") << QByteArray(R"({"changes":[],"cursor":0,"more":true})") << -1 << false;
        QTest::newRow("more moving back") << QByteArray(R"({"changes":[],"cursor":1,"more":true})") << -1 << true;
    }
    void brokenFeedsEnd()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, times);
        QFETCH(bool, fromSecondPage);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        auto b = newRoot(m_server, account);
        m_server.setPageSize(1);
        QVERIFY(a->write("a.txt", "a"));
        QVERIFY(a->write("b.txt", "b"));
        QVERIFY(a->write("c.txt", "c"));
        QVERIFY(a->sync().ok);

        Fault fault = feedFault(body, times);
        fault.nth = fromSecondPage ? 3 : 1;
        m_server.addFault(fault);
        const RunResult r = b->sync();
        m_server.setPageSize(TestSyncServer::DefaultPageSize);
        QCOMPARE(r.finishedCount, 1);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QString("Checking for changes failed (HTTP 200)"));
        QVERIFY(m_server.requestCount() < 20);

        m_server.clearFaults();
        const RunResult again = b->sync();
        QVERIFY2(again.ok, qPrintable(again.error));
        QCOMPARE(b->syncedFiles(), a->syncedFiles());
    }
};

QTEST_GUILESS_MAIN(TestSyncEngineHostile)
#include "tst_syncengine_hostile.moc"
