// The limits every sync request carries: the whole-request deadline (its rule
// and its watch on a real reply) and the reply size budget.

#include "loopbackhttpserver.h"
#include "synctestsupport.h"
#include "testenv.h"

#include "core/requestgate.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QtTest>

using namespace SyncRequestLimits;

// Splits into a data-driven check of the pure slowness rule, then checks on real replies from a
// loopback server, each arming the deadline or size limit on the reply just created.
class TestSyncRequestLimits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        SyncTest::bypassProxies();
    }

    void tooSlowRule_data()
    {
        // The rows encode the rule isTooSlow is expected to keep. Before ten transfer time-outs
        // have elapsed nothing is too slow. From then on, a request is too slow when it has moved
        // fewer than 4096 bytes per elapsed second. With 300 ms the deadline is 3000 ms, so 2999
        // ms with nothing moved passes and 3000 ms fails.
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<qint64>("bytesMoved");
        QTest::addColumn<int>("transferTimeoutMs");
        QTest::addColumn<bool>("tooSlow");
        QTest::newRow("nothing moved, before the deadline")
            << qint64(2999) << qint64(0) << 300 << false;
        QTest::newRow("nothing moved, at the deadline") << qint64(3000) << qint64(0) << 300 << true;
        // At 3000 ms the floor is 3 × 4096 = 12288 bytes; 12287 falls under it and 12288 meets it,
        // so only bytes strictly below the floor count as too slow.
        QTest::newRow("a byte short of the rate")
            << qint64(3000) << qint64(3 * 4096 - 1) << 300 << true;
        QTest::newRow("at the rate") << qint64(3000) << qint64(3 * 4096) << 300 << false;
        // 1 MiB is 1048576 bytes. At 60 s the floor is 245760, well under that, but at 300 s it is
        // 1228800, so a fast start that then stalls is caught once the average drops.
        QTest::newRow("fast, then stalled long")
            << qint64(60000) << qint64(1 << 20) << 300 << false;
        QTest::newRow("stalled long enough to fall under")
            << qint64(300000) << qint64(1 << 20) << 300 << true;
        // With the 180000 ms time-out the deadline is 1800000 ms, thirty minutes. There the floor
        // is 1800 × 4096 bytes, and one byte less fails.
        QTest::newRow("sync run, just under thirty minutes")
            << qint64(1799999) << qint64(0) << 180000 << false;
        QTest::newRow("sync run, thirty minutes at 4 KiB/s")
            << qint64(1800000) << qint64(1800 * 4096) << 180000 << false;
        QTest::newRow("sync run, thirty minutes, slower")
            << qint64(1800000) << qint64(1800 * 4096 - 1) << 180000 << true;
        // 1690000 ms is still before the 1800000 ms deadline, and the bytes are above the floor
        // anyway, so a large slow upload is not cut.
        QTest::newRow("a 99 MiB upload at 60 KiB/s")
            << qint64(1690000) << qint64(1690LL * 60 * 1024) << 180000 << false;
        // A zero or negative time-out turns the check off whatever the elapsed time.
        QTest::newRow("no time-out, no deadline") << qint64(1) << qint64(0) << 0 << false;
        QTest::newRow("negative time-out") << qint64(1000000) << qint64(0) << -1 << false;
    }
    void tooSlowRule()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(qint64, bytesMoved);
        QFETCH(int, transferTimeoutMs);
        QFETCH(bool, tooSlow);
        QCOMPARE(isTooSlow(elapsedMs, bytesMoved, transferTimeoutMs), tooSlow);
    }

    // On a real reply: a trickle is ended by the deadline, silence by the
    // transfer time-out, and the reply tells which.
    void deadlineEndsATrickleOnly_data()
    {
        QTest::addColumn<bool>("trickle");
        QTest::addColumn<bool>("deadlinePassed");
        QTest::newRow("a byte per 100 ms") << true << true;
        QTest::newRow("silence") << false << false;
    }
    void deadlineEndsATrickleOnly()
    {
        QFETCH(bool, trickle);
        QFETCH(bool, deadlinePassed);
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        auto response = LoopbackHttpServer::Response::text(200, QByteArray(6000, 'x'));
        // 6000 bytes at one byte per 100 ms would take 600 s, far past the 60 s wait below, so the
        // reply can only finish by being ended early. The trickle keeps each gap under the 500 ms
        // transfer time-out, so only the deadline (5000 ms under the rule above) can stop it. A
        // stall sends nothing and trips the transfer time-out first.
        if (trickle) {
            response.pieceSize = 1;
            response.pieceIntervalMs = 100;
        } else {
            response.stall = true;
        }
        server.setResponse("/slow", response);

        const int timeoutMs = 500;
        QNetworkAccessManager network;
        QNetworkRequest request(server.url("/slow"));
        request.setTransferTimeout(timeoutMs);
        QNetworkReply* reply = network.get(request);
        // The deadline watch gets the same time-out the request carries, so its deadline follows
        // the ten-times rule checked above.
        armRequestDeadline(reply, timeoutMs);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(60000));
        QVERIFY(reply->error() != QNetworkReply::NoError);
        // True is expected only for the trickle; the stalled reply also fails, but through the
        // transfer time-out.
        QCOMPARE(requestDeadlinePassed(reply), deadlinePassed);
        // No size limit was armed here, so neither ending may be reported as oversize.
        QVERIFY(!replyTooLarge(reply));
        delete reply;
    }

    // What was sent counts: an upload of 48 KiB keeps the average above the
    // floor for 12 seconds, however slowly the answer trickles after it. Load
    // can only delay the end, so the lower bound is safe.
    void sentBytesCount()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        auto trickle = LoopbackHttpServer::Response::text(200, QByteArray(6000, 'x'));
        trickle.pieceSize = 1;
        trickle.pieceIntervalMs = 100;
        server.setResponse("/upload", trickle);

        const int timeoutMs = 500;
        QNetworkAccessManager network;
        QNetworkRequest request(server.url("/upload"));
        request.setTransferTimeout(timeoutMs);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        QElapsedTimer clock;
        clock.start();
        // 48 × 1024 = 49152 bytes equals the floor for 12 s (12 × 4096). The deadline therefore
        // cannot fire before about 12 s, since the trickle adds only ten bytes a second.
        QNetworkReply* reply = network.post(request, QByteArray(48 * 1024, 'u'));
        armRequestDeadline(reply, timeoutMs);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(90000));
        QVERIFY(requestDeadlinePassed(reply));
        // 9000 ms sits below the 12 s the sent bytes buy. If the upload were not counted, the
        // reply would end near the 5000 ms deadline and fail this check.
        QVERIFY2(clock.elapsed() >= 9000, qPrintable(QString::number(clock.elapsed())));
        // The server saw exactly one request carrying the whole body, so the upload completed
        // before the reply was ended.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().body.size(), 48 * 1024);
        delete reply;
    }

    void sizeBudget_data()
    {
        QTest::addColumn<bool>("declared");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("tooLarge");
        QTest::newRow("declared over") << true << 5000 << true;
        QTest::newRow("sent over, undeclared") << false << 5000 << true;
        QTest::newRow("at the budget") << true << 4096 << false;
    }
    void sizeBudget()
    {
        QFETCH(bool, declared);
        QFETCH(int, bytes);
        QFETCH(bool, tooLarge);
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        auto response = LoopbackHttpServer::Response::text(200, QByteArray(bytes, 'x'));
        // contentLength chooses whether the server declares the size up front. The undeclared row
        // checks that bytes actually received are counted against the budget too.
        response.contentLength = declared;
        server.setResponse("/big", response);

        QNetworkAccessManager network;
        QNetworkReply* reply = network.get(QNetworkRequest(server.url("/big")));
        // The budget is 4096 bytes and inclusive: a 4096-byte body passes, a 5000-byte one does
        // not.
        limitReplySize(reply, 4096);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(30000));
        QCOMPARE(replyTooLarge(reply), tooLarge);
        // An over-budget reply must end in an error, and a reply within budget must deliver every
        // byte.
        QCOMPARE(reply->error() == QNetworkReply::NoError, !tooLarge);
        if (!tooLarge)
            QCOMPARE(reply->readAll().size(), bytes);
        delete reply;
    }
};

QTEST_GUILESS_MAIN(TestSyncRequestLimits)
#include "tst_syncrequestlimits.moc"
