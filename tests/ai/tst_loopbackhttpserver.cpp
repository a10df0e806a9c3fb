// The shared loopback HTTP server of the tests, checked against Qt's own
// client: what it records and each way it can shape an answer.
#include "loopbackhttpserver.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QtTest>

#include <memory>

namespace {

// The outcome of one request, copied out of the reply before fetch deletes it; status stays 0 when
// the reply carries no HTTP status, as when no HTTP answer arrived.
struct Result {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QUrl finalUrl;
    qint64 elapsedMs = 0;
};

// Sends any method through sendCustomRequest and blocks in a QSignalSpy, whose wait runs the event
// loop, until finished or timeoutMs passes. On a timeout the reply is aborted, so the error
// reflects the abort and the body holds only what had arrived. elapsedMs runs from just before
// sending to after reading, so it includes any delay the server adds.
Result fetch(QNetworkAccessManager& nam, const QNetworkRequest& request, const QByteArray& method = "GET",
             const QByteArray& body = QByteArray(), int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = nam.sendCustomRequest(request, method, body);
    QSignalSpy done(reply, &QNetworkReply::finished);
    // abort() finishes the reply, so the reads below always see a finished reply, never one still
    // running.
    if (!done.wait(timeoutMs))
        reply->abort();
    Result r;
    r.error = reply->error();
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    r.finalUrl = reply->url();
    r.elapsedMs = clock.elapsed();
    // Every field has been copied by now, so nothing returned refers to the deleted reply.
    delete reply;
    return r;
}

} // namespace

// Lets the Http2Cut enum travel in QTest data columns and through QFETCH in tlsModes.
Q_DECLARE_METATYPE(LoopbackHttpServer::Response::Http2Cut)

class TestLoopbackHttpServer : public QObject
{
    Q_OBJECT

    LoopbackHttpServer* server = nullptr;
    // Both are created in init and deleted in cleanup, so no test sees another's responses,
    // recorded requests or kept-alive connections.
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
        // listen() must succeed before url() or baseUrl() mean anything; recordsRequests then
        // expects a nonzero port on 127.0.0.1.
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
        // The answer is keyed by the decoded path: the client sends /a%20b, and the server records
        // and matches /a b while keeping the query exactly as sent, still percent-encoded.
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
        // Header lookup ignores case: lower-case and upper-case names both find the header the
        // client sent as X-Custom-Header.
        QCOMPARE(got.header("x-custom-header"), QByteArray("Value"));
        QCOMPARE(got.header("X-CUSTOM-HEADER"), QByteArray("Value"));
        QCOMPARE(got.header("content-type"), QByteArray("application/json"));
        QCOMPARE(got.body, QByteArray("{\"q\":1}"));
        QVERIFY(!got.hasHeader("authorization"));
        QCOMPARE(server->requestsFor("/a b").size(), 1);
    }

    // Shows how the server picks an answer: a handler that returns true, then queued answers one
    // per request in the order queued, then the fixed answer, and a 404 for a path with none of
    // these.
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

        // A handler returning false leaves the request to the normal lookup, as the last fetch
        // shows by still getting the fixed body.
        server->setHandler([](const LoopbackHttpServer::Request& request,
                              LoopbackHttpServer::Response* response) {
            if (request.query != QLatin1String("handled"))
                return false;
            *response = LoopbackHttpServer::Response::text(202, "by handler");
            return true;
        });
        QCOMPARE(fetch(*nam, QNetworkRequest(server->url("/p?handled"))).status, 202);
        QCOMPARE(fetch(*nam, QNetworkRequest(server->url("/p"))).body, QByteArray("fixed"));
        // Every request is recorded whatever answered it: three to /p, one 404, one handled and
        // one fixed make six.
        QCOMPARE(server->requests().size(), 6);
    }

    void bodyShapes_data()
    {
        QTest::addColumn<bool>("contentLength");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<int>("pieceSize");
        // The rows combine a Content-Length header, chunked encoding and writing the body in
        // pieces of pieceSize bytes, 20 ms apart.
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
        // 5000 bytes cycling through a to z, so a lost or reordered piece changes the compared
        // body.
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
        // 5000 bytes in 1000-byte pieces are five writes with four 20 ms gaps, at least 80 ms in
        // all.
        if (pieceSize > 0)
            QVERIFY(r.elapsedMs >= 80);
        // A kept-alive connection still answers the next request.
        server->setResponse("/c", LoopbackHttpServer::Response::text(200, "next"));
        QCOMPARE(fetch(*nam, QNetworkRequest(server->url("/c"))).body, QByteArray("next"));
    }

    void cutShortFails()
    {
        LoopbackHttpServer::Response response = LoopbackHttpServer::Response::text(200, QByteArray(1000, 'x'));
        // The server stops after 100 of the 1000 bytes; Qt's client must report an error rather
        // than hand back the short body as complete.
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
        // Allows 10 ms less than the 300 ms delay for timer granularity.
        QVERIFY(r.elapsedMs >= 290);

        LoopbackHttpServer::Response stall;
        // A stalled answer never comes; the 300 ms transfer timeout makes Qt cancel well inside
        // fetch's 5 s wait, and the server has still recorded the request once.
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
        // Qt's client follows the 302 by default, so the body and the final URL both come from
        // /to.
        const Result followed = fetch(*nam, QNetworkRequest(server->url("/from")));
        QCOMPARE(followed.body, QByteArray("arrived"));
        QCOMPARE(followed.finalUrl.path(), QStringLiteral("/to"));

        QNetworkRequest manual(server->url("/from"));
        manual.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // With a manual policy the 302 itself is returned and /to is not asked again: its one
        // recorded request comes from the followed fetch above.
        const Result kept = fetch(*nam, manual);
        QCOMPARE(kept.status, 302);
        QCOMPARE(server->requestsFor("/to").size(), 1);
    }

    // The TLS mode offers h2 and http/1.1: a client that allows HTTP/2 gets
    // frames written by hand (a body of several DATA frames, a cut ended by
    // a reset or a close), one that does not gets HTTP/1.1.
    void tlsModes_data()
    {
        using Cut = LoopbackHttpServer::Response::Http2Cut;
        QTest::addColumn<bool>("allowHttp2");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<Cut>("http2Cut");
        QTest::addColumn<bool>("failed");
        // http2Cut only matters in rows where cut is set; the other rows ignore it.
        QTest::newRow("HTTP/1.1") << false << false << Cut::Reset << false;
        QTest::newRow("HTTP/2, whole") << true << false << Cut::Reset << false;
        // Reported as a normal end: what a download cannot tell from one.
        QTest::newRow("HTTP/2, cut by a reset") << true << true << Cut::Reset << false;
        // A connection closed mid-body is the one cut the client reports as an error.
        QTest::newRow("HTTP/2, cut by a close") << true << true << Cut::Close << true;
    }

    void tlsModes()
    {
        using Cut = LoopbackHttpServer::Response::Http2Cut;
        QFETCH(bool, allowHttp2);
        QFETCH(bool, cut);
        QFETCH(Cut, http2Cut);
        QFETCH(bool, failed);
        // A server of its own, apart from the one init starts, so the TLS setup and the connection
        // count concern only this test.
        LoopbackHttpServer tls;
        if (!tls.listenTls())
            QSKIP("TLS is not available (Qt's TLS backend plugin)");
        QCOMPARE(tls.baseUrl().scheme(), QString("https"));
        QByteArray body;
        // 40000 bytes, so the cut at 20000 lands mid-body.
        for (int i = 0; i < 40000; ++i)
            body.append(char('a' + i % 26));
        LoopbackHttpServer::Response response = LoopbackHttpServer::Response::text(200, body);
        response.withHeader("X-Kind", "whole");
        if (cut) {
            // Without a Content-Length the client has no length to hold the 20000 bytes against,
            // so only the way the stream ends tells the cut apart.
            response.contentLength = false;
            response.cutAfter = 20000;
            response.http2Cut = http2Cut;
        }
        tls.setResponse("/b", response);
        // The same response is registered for HTTP/1.1 and for the HTTP/2 frames, so either
        // negotiated protocol answers alike.
        tls.setHttp2Response(response);

        // Trusted by this client alone.
        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        trusting.addCaCertificate(LoopbackHttpServer::tlsCertificate());
        // Builds a fresh request on each call with the same trusting configuration and HTTP/2
        // choice, both captured by reference.
        const auto get = [&] {
            QNetworkRequest request(tls.url("/b"));
            request.setSslConfiguration(trusting);
            request.setAttribute(QNetworkRequest::Http2AllowedAttribute, allowHttp2);
            return nam->get(request);
        };
        std::unique_ptr<QNetworkReply> reply(get());
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000);
        QCOMPARE(reply->error() != QNetworkReply::NoError, failed);
        // HTTP/2 is used exactly when the client allows it, since the server offers h2.
        QCOMPARE(reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool(), allowHttp2);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->rawHeader("X-Kind"), QByteArray("whole"));
        // When cut, only the first 20000 bytes arrive, even in the reset row that reports no
        // error.
        QCOMPARE(reply->readAll(), body.left(cut ? 20000 : body.size()));
        QCOMPARE(tls.requests().size(), 1);
        // The server records the protocol agreed in the TLS handshake by its ALPN name.
        QCOMPARE(tls.requests().first().protocol,
                 allowHttp2 ? QByteArray("h2") : QByteArray("http/1.1"));
        if (allowHttp2 && !cut) {
            // The next stream of the same connection is answered too.
            reply.reset(get());
            QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000);
            QCOMPARE(reply->readAll(), body);
            // One connection for both replies shows the second stream went over the first
            // connection.
            QCOMPARE(tls.connectionCount(), 1);
        }
    }
};

// No widgets are used, so a GUI-less application suffices.
QTEST_GUILESS_MAIN(TestLoopbackHttpServer)
#include "tst_loopbackhttpserver.moc"
