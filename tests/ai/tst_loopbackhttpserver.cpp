// The shared loopback HTTP server of the tests, checked against Qt's own
// client: what it records and each way it can shape an answer.
#include "loopbackhttpserver.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QtTest>

namespace {

struct Result {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QUrl finalUrl;
    qint64 elapsedMs = 0;
};

Result fetch(QNetworkAccessManager& nam, const QNetworkRequest& request, const QByteArray& method = "GET",
             const QByteArray& body = QByteArray(), int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = nam.sendCustomRequest(request, method, body);
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!done.wait(timeoutMs))
        reply->abort();
    Result r;
    r.error = reply->error();
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    r.finalUrl = reply->url();
    r.elapsedMs = clock.elapsed();
    delete reply;
    return r;
}

} // namespace

class TestLoopbackHttpServer : public QObject
{
    Q_OBJECT

    LoopbackHttpServer* server = nullptr;
    QNetworkAccessManager* nam = nullptr;

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    void init()
    {
        server = new LoopbackHttpServer(this);
        QVERIFY(server->listen());
        nam = new QNetworkAccessManager(this);
    }

    void cleanup()
    {
        delete nam;
        delete server;
    }

    void recordsRequests()
    {
        QVERIFY(server->port() > 0);
        QCOMPARE(server->baseUrl().host(), QStringLiteral("127.0.0.1"));
        server->setResponse("/a b", LoopbackHttpServer::Response::json(201, "{\"ok\":true}"));
        QNetworkRequest request(server->url("/a%20b?x=1&y=%C3%A9"));
        request.setRawHeader("X-Custom-Header", "Value");
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const Result r = fetch(*nam, request, "POST", "{\"q\":1}");
        QCOMPARE(r.status, 201);
        QCOMPARE(r.body, QByteArray("{\"ok\":true}"));

        QCOMPARE(server->requests().size(), 1);
        const LoopbackHttpServer::Request got = server->requests().first();
        QCOMPARE(got.method, QByteArray("POST"));
        QCOMPARE(got.path, QStringLiteral("/a b"));
        QCOMPARE(got.query, QStringLiteral("x=1&y=%C3%A9"));
        QCOMPARE(got.header("x-custom-header"), QByteArray("Value"));
        QCOMPARE(got.header("X-CUSTOM-HEADER"), QByteArray("Value"));
        QCOMPARE(got.header("content-type"), QByteArray("application/json"));
        QCOMPARE(got.body, QByteArray("{\"q\":1}"));
        QVERIFY(!got.hasHeader("authorization"));
        QCOMPARE(server->requestsFor("/a b").size(), 1);
    }

    void answersInOrderOfPrecedence()
    {
        server->setResponse("/p", LoopbackHttpServer::Response::text(200, "fixed"));
        server->queueResponse("/p", LoopbackHttpServer::Response::text(200, "first"));
        server->queueResponse("/p", LoopbackHttpServer::Response::text(500, "second"));
        QCOMPARE(fetch(*nam, QNetworkRequest(server->url("/p"))).body, QByteArray("first"));
        const Result second = fetch(*nam, QNetworkRequest(server->url("/p")));
        QCOMPARE(second.status, 500);
        QCOMPARE(second.body, QByteArray("second"));
        QCOMPARE(fetch(*nam, QNetworkRequest(server->url("/p"))).body, QByteArray("fixed"));
        QCOMPARE(fetch(*nam, QNetworkRequest(server->url("/other"))).status, 404);

        server->setHandler([](const LoopbackHttpServer::Request& request,
                              LoopbackHttpServer::Response* response) {
            if (request.query != QLatin1String("handled"))
                return false;
            *response = LoopbackHttpServer::Response::text(202, "by handler");
            return true;
        });
        QCOMPARE(fetch(*nam, QNetworkRequest(server->url("/p?handled"))).status, 202);
        QCOMPARE(fetch(*nam, QNetworkRequest(server->url("/p"))).body, QByteArray("fixed"));
        QCOMPARE(server->requests().size(), 6);
    }

    void bodyShapes_data()
    {
        QTest::addColumn<bool>("contentLength");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<int>("pieceSize");
        QTest::newRow("content length") << true << false << 0;
        QTest::newRow("no content length") << false << false << 0;
        QTest::newRow("chunked") << true << true << 0;
        QTest::newRow("slow pieces") << true << false << 1000;
        QTest::newRow("slow chunks") << true << true << 1000;
        QTest::newRow("slow pieces, no length") << false << false << 1000;
    }

    void bodyShapes()
    {
        QFETCH(bool, contentLength);
        QFETCH(bool, chunked);
        QFETCH(int, pieceSize);
        QByteArray body;
        for (int i = 0; i < 5000; ++i)
            body.append(char('a' + i % 26));
        LoopbackHttpServer::Response response = LoopbackHttpServer::Response::text(200, body);
        response.contentLength = contentLength;
        response.chunked = chunked;
        response.pieceSize = pieceSize;
        response.pieceIntervalMs = 20;
        server->setResponse("/b", response);
        const Result r = fetch(*nam, QNetworkRequest(server->url("/b")));
        QCOMPARE(r.error, QNetworkReply::NoError);
        QCOMPARE(r.body, body);
        if (pieceSize > 0)
            QVERIFY(r.elapsedMs >= 80);
        // A kept-alive connection still answers the next request.
        server->setResponse("/c", LoopbackHttpServer::Response::text(200, "next"));
        QCOMPARE(fetch(*nam, QNetworkRequest(server->url("/c"))).body, QByteArray("next"));
    }

    void cutShortFails()
    {
        LoopbackHttpServer::Response response = LoopbackHttpServer::Response::text(200, QByteArray(1000, 'x'));
        response.cutAfter = 100;
        server->setResponse("/cut", response);
        const Result r = fetch(*nam, QNetworkRequest(server->url("/cut")));
        QVERIFY(r.error != QNetworkReply::NoError);
    }

    void delayAndStall()
    {
        LoopbackHttpServer::Response slow = LoopbackHttpServer::Response::text(200, "late");
        slow.delayMs = 300;
        server->setResponse("/slow", slow);
        const Result r = fetch(*nam, QNetworkRequest(server->url("/slow")));
        QCOMPARE(r.body, QByteArray("late"));
        QVERIFY(r.elapsedMs >= 290);

        LoopbackHttpServer::Response stall;
        stall.stall = true;
        server->setResponse("/stall", stall);
        QNetworkRequest request(server->url("/stall"));
        request.setTransferTimeout(300);
        const Result stalled = fetch(*nam, request);
        QCOMPARE(stalled.error, QNetworkReply::OperationCanceledError);
        QCOMPARE(server->requestsFor("/stall").size(), 1);
    }

    void redirects()
    {
        server->setResponse("/from", LoopbackHttpServer::Response::redirect(302, "/to"));
        server->setResponse("/to", LoopbackHttpServer::Response::text(200, "arrived"));
        const Result followed = fetch(*nam, QNetworkRequest(server->url("/from")));
        QCOMPARE(followed.body, QByteArray("arrived"));
        QCOMPARE(followed.finalUrl.path(), QStringLiteral("/to"));

        QNetworkRequest manual(server->url("/from"));
        manual.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        const Result kept = fetch(*nam, manual);
        QCOMPARE(kept.status, 302);
        QCOMPARE(server->requestsFor("/to").size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLoopbackHttpServer)
#include "tst_loopbackhttpserver.moc"
