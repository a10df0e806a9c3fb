// The one way out for requests: what it does with a redirect, how every
// request ends, and what it sends, against real loopback servers.

#include "loopbackhttpserver.h"
#include "testenv.h"

#include "core/requestgate.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QtTest>

#include <memory>
#include <vector>

using Response = LoopbackHttpServer::Response;
using Redirects = RequestGate::Redirects;
using Outcome = RequestGate::Outcome;

// The declarations let the data functions use Redirects and Outcome as column types, and let
// QFETCH read them back in the test bodies.
Q_DECLARE_METATYPE(RequestGate::Redirects)
Q_DECLARE_METATYPE(RequestGate::Outcome)

namespace {

// Waits for the reply to end; generous, the machine is shared.
bool finishes(QNetworkReply* reply, int ms = 60000)
{
    // A reply that has already ended emitted finished before any spy existed, so waiting for the
    // signal here would just run out the clock and report failure.
    if (reply->isFinished())
        return true;
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // This is true only if finished arrives within ms; a timeout yields false, which the callers
    // feed to QVERIFY.
    return finished.wait(ms);
}

// The server's base URL as text, which is the form the tests expect refusedTarget and origin to
// report.
QString originOf(const LoopbackHttpServer& server) { return server.baseUrl().toString(); }

} // namespace

class TestRequestGate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        // The system proxy setup is turned off and every request goes direct, so the loopback
        // servers receive the requests themselves and connectionCount and requests reflect only
        // the gate's traffic.
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    // There are 2 policies × 5 redirect statuses × 3 targets, so 30 rows, with names such as
    // "follow 307 to port". "port" is a landing server on loopback that differs from the first hop
    // only by its port.
    void redirectsFollowTheAddressRule_data()
    {
        QTest::addColumn<Redirects>("redirects");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("target"); // "port", "invalid", "six hops"

        const QList<QPair<const char*, Redirects>> policies = {
            {"refuse", Redirects::Refuse}, {"follow", Redirects::FollowChecked}};
        for (const auto& policy : policies) {
            for (int status : {301, 302, 303, 307, 308}) {
                for (const char* target : {"port", "invalid", "six hops"}) {
                    QTest::addRow("%s %d to %s", policy.first, status, target)
                        << policy.second << status << QString::fromLatin1(target);
                }
            }
        }
    }

    // The test builds a redirect chain from the row, sends one request through the gate, and then
    // checks the ending expected for the policy and target.
    void redirectsFollowTheAddressRule()
    {
        QFETCH(Redirects, redirects);
        QFETCH(int, status);
        QFETCH(QString, target);

        // Each hop is a server of its own, so every redirect opens a fresh
        // connection; the last hop points at the landing server.
        const int hops = target == "six hops" ? 6 : 1;
        // The hop servers live until the test function returns, so they outlast the reply and the
        // scope guard that deletes it.
        std::vector<std::unique_ptr<LoopbackHttpServer>> chain;
        for (int hop = 0; hop < hops; ++hop) {
            chain.push_back(std::make_unique<LoopbackHttpServer>());
            QVERIFY(chain.back()->listen());
        }
        LoopbackHttpServer second;
        QVERIFY(second.listen());
        second.setResponse("/landing", Response::text(200, "landed"));
        for (int hop = 0; hop < hops; ++hop) {
            // Each hop except the last redirects to the next hop's /start. The last one points at
            // the unresolvable host for "invalid" and otherwise at the landing server. With "six
            // hops", chain[0] through chain[4] point onward and chain[5] points at /landing.
            const QByteArray to = hop + 1 < hops ? chain[hop + 1]->url("/start").toEncoded()
                : target == "invalid"            ? QByteArray("http://example.invalid/landing")
                                                 : second.url("/landing").toEncoded();
            chain[hop]->setResponse("/start", Response::redirect(status, to));
        }
        LoopbackHttpServer& first = *chain.front();

        QNetworkAccessManager manager;
        // The arguments are the start URL, the row's redirect policy, a 30000 ms transfer time-out
        // and no overall deadline.
        RequestGate::Request request(first.url("/start"), redirects, 30000,
                                     RequestGate::Deadline::none());
        request.headers.emplaceBack("Authorization", "Bearer secret-token");
        QNetworkReply* reply = RequestGate::send(manager, request);
        // The guard deletes the reply on every way out, including the early return a failed
        // QVERIFY or QCOMPARE makes.
        const auto cleanup = qScopeGuard([reply] { delete reply; });
        QVERIFY(finishes(reply));
        // This sums the requests every hop server received. Under Refuse the total must be exactly
        // 1, which shows that no hop beyond the first was contacted.
        const auto requestsAlongTheChain = [&chain] {
            int count = 0;
            for (const auto& server : chain)
                count += int(server->requests().size());
            return count;
        };

        if (redirects == Redirects::Refuse) {
            // Never followed, not even to its own origin.
            QCOMPARE(RequestGate::outcome(reply), Outcome::RedirectRefused);
            // The refused target is the origin of the first redirect's destination. That is the
            // second hop in a chain, the .invalid host, or the landing server for "port".
            const QString expected = hops > 1 ? originOf(*chain[1])
                : target == "invalid"         ? QStringLiteral("http://example.invalid")
                                              : originOf(second);
            QCOMPARE(RequestGate::refusedTarget(reply), expected);
            // The server that sent the redirect got one request and nothing came back to it, so
            // the refusal happened without any further connection.
            QCOMPARE(requestsAlongTheChain(), 1);
            QCOMPARE(second.connectionCount(), 0);
            QVERIFY(reply->readAll().isEmpty());
            return;
        }

        // Following is allowed, but the address rule still refuses plain http to a host that is
        // not loopback, and the landing server is never contacted.
        if (target == "invalid") {
            QCOMPARE(RequestGate::outcome(reply), Outcome::RedirectRefused);
            QCOMPARE(RequestGate::refusedTarget(reply), QStringLiteral("http://example.invalid"));
            QCOMPARE(second.connectionCount(), 0);
            return;
        }
        if (target == "six hops") {
            // Past the fifth redirect nothing is followed: the landing is
            // never reached.
            QVERIFY(reply->readAll() != QByteArray("landed"));
            QCOMPARE(second.connectionCount(), 0);
            return;
        }
        // The remaining case is "port" under FollowChecked. Here the redirect is followed to
        // another loopback port and the request ends normally.
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(RequestGate::outcome(reply), Outcome::Finished);
        QCOMPARE(reply->readAll(), QByteArray("landed"));
        // Qt may send a request it follows more than once; every one of them
        // stays on loopback.
        for (const auto& server : chain)
            QVERIFY(!server->requests().isEmpty());
        QVERIFY(!second.requests().isEmpty());
    }

    void firstAddressFollowsTheRule_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("origin");

        // https is allowed for any host. The origin keeps the scheme and host and drops the path
        // and the query.
        QTest::newRow("https") << QUrl("https://api.example.invalid/v1?key=1") << true
                               << "https://api.example.invalid";
        // Plain http passes only for loopback names and addresses. As these rows show, the origin
        // keeps an explicit port and lowercases the host name.
        QTest::newRow("http on loopback")
            << QUrl("http://127.0.0.9:8/x") << true << "http://127.0.0.9:8";
        QTest::newRow("http on localhost")
            << QUrl("http://LocalHost/x") << true << "http://localhost";
        QTest::newRow("http on ::1") << QUrl("http://[::1]:80/x") << true << "http://[::1]:80";
        // The user info, query and fragment are all left out of the origin, and the host is not
        // loopback, so the address is refused.
        QTest::newRow("http elsewhere")
            << QUrl("http://u:p@example.invalid/x?key=1#f") << false << "http://example.invalid";
        // The host begins with a loopback address but is a domain name, so it must not count as
        // loopback.
        QTest::newRow("http on a lookalike") << QUrl("http://127.0.0.1.example.invalid/") << false
                                             << "http://127.0.0.1.example.invalid";
        QTest::newRow("ftp") << QUrl("ftp://127.0.0.1/x") << false << "ftp://127.0.0.1";
        // Without a host, the origin collapses to the scheme and "://".
        QTest::newRow("no host") << QUrl("https:///x") << false << "https://";
        QTest::newRow("file") << QUrl("file:///etc/passwd") << false << "file://";
    }

    void firstAddressFollowsTheRule()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, allowed);
        QFETCH(QString, origin);
        QCOMPARE(RequestGate::addressAllowed(url), allowed);
        QCOMPARE(RequestGate::origin(url), origin);
        // The redacted form must hide the query and the credentials on every row, whether the
        // address is allowed or not.
        QVERIFY(!RequestGate::redacted(url).contains("key=1"));
        QVERIFY(!RequestGate::redacted(url).contains("u:p"));
        // Allowed rows stop here, so no request goes out to the addresses they name.
        if (allowed)
            return;

        QNetworkAccessManager manager;
        RequestGate::Request request(url, Redirects::FollowChecked, 30000,
                                     RequestGate::Deadline::none());
        QNetworkReply* reply = RequestGate::send(manager, request);
        const auto cleanup = qScopeGuard([reply] { delete reply; });
        // Not ended before the caller could connect to it.
        QVERIFY(!reply->isFinished());
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finishes(reply));
        // The spy was set up after send, and it must see exactly one finished signal.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(RequestGate::outcome(reply), Outcome::AddressRefused);
        QCOMPARE(RequestGate::refusedTarget(reply), origin);
        QVERIFY(reply->error() != QNetworkReply::NoError);
    }

    void everyRequestEnds_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("transferTimeoutMs");
        QTest::addColumn<QString>("deadline"); // "none", "until", "rate"
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("error");

        // Rows that use this value run without a reply size check.
        const qint64 none = RequestGate::NoReplyBudget;
        // The server never answers, and the request ends only through Qt's 1500 ms transfer
        // time-out. The gate reports Finished because the abort did not come from the gate.
        QTest::newRow("silent server") << "silent" << 1500 << "none" << none << Outcome::Finished
                                       << int(QNetworkReply::OperationCanceledError);
        // 200 bytes at one per 500 ms would take 100 s. Each byte keeps the 5000 ms transfer
        // time-out from firing, so only the 2000 ms deadline can end the request.
        QTest::newRow("a byte per 500 ms, whole deadline")
            << "trickle" << 5000 << "until" << none << Outcome::DeadlinePassed
            << int(QNetworkReply::OperationCanceledError);
        // Here the bytes also arrive faster than the 1000 ms transfer time-out, so the gate's rate
        // deadline has to be what stops the request.
        QTest::newRow("a byte per 500 ms, rate rule")
            << "trickle" << 1000 << "rate" << none << Outcome::DeadlinePassed
            << int(QNetworkReply::OperationCanceledError);
        // The 5000-byte body exceeds the 1000-byte budget. The second row leaves out
        // Content-Length, so the limit must also be enforced as the bytes arrive.
        QTest::newRow("declared too large")
            << "large" << 5000 << "none" << qint64(1000) << Outcome::TooLarge
            << int(QNetworkReply::OperationCanceledError);
        QTest::newRow("undeclared too large")
            << "large unannounced" << 5000 << "none" << qint64(1000) << Outcome::TooLarge
            << int(QNetworkReply::OperationCanceledError);
        // The 5-byte body fits the budget and arrives well before the 2000 ms deadline.
        QTest::newRow("within its budget") << "small" << 5000 << "until" << qint64(1000)
                                           << Outcome::Finished << int(QNetworkReply::NoError);
    }

    void everyRequestEnds()
    {
        QFETCH(QString, shape);
        QFETCH(int, transferTimeoutMs);
        QFETCH(QString, deadline);
        QFETCH(qint64, budget);
        QFETCH(Outcome, outcome);
        QFETCH(int, error);

        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // "large" and "large unannounced" keep this 5000-byte body. The other shapes replace it or
        // stall.
        Response response = Response::text(200, QByteArray(5000, 'x'));
        if (shape == "silent") {
            response.stall = true;
        } else if (shape == "trickle") {
            response.body = QByteArray(200, 'x');
            response.contentLength = false;
            response.pieceSize = 1;
            response.pieceIntervalMs = 500;
        } else if (shape == "large unannounced") {
            response.contentLength = false;
        } else if (shape == "small") {
            response.body = "small";
        }
        server.setResponse("/r", response);

        // QDeadlineTimer(2000) starts counting when it is built, just before the request is sent.
        const RequestGate::Deadline chosen = deadline == "until"
            ? RequestGate::Deadline::until(QDeadlineTimer(2000))
            : deadline == "rate" ? RequestGate::Deadline::rate()
                                 : RequestGate::Deadline::none();
        QNetworkAccessManager manager;
        RequestGate::Request request(server.url("/r"), Redirects::Refuse, transferTimeoutMs,
                                     chosen);
        request.replyBudget = budget;
        QNetworkReply* reply = RequestGate::send(manager, request);
        const auto cleanup = qScopeGuard([reply] { delete reply; });
        QVERIFY(finishes(reply));
        QCOMPARE(RequestGate::outcome(reply), outcome);
        if (shape == "silent") {
            // Qt's transfer time-out: its own abort, not one of the gate's.
            QVERIFY(reply->error() == QNetworkReply::OperationCanceledError
                    || reply->error() == QNetworkReply::TimeoutError);
        } else {
            QCOMPARE(int(reply->error()), error);
        }
        // Only the "within its budget" row reaches this check, and its whole body must come
        // through.
        if (outcome == Outcome::Finished && error == QNetworkReply::NoError)
            QCOMPARE(reply->readAll(), QByteArray("small"));
    }

    void sendsWhatItIsGiven_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("GET") << QByteArray("GET") << QByteArray();
        QTest::newRow("POST") << QByteArray("POST") << QByteArray("{\"q\":1}");
        QTest::newRow("PUT") << QByteArray("PUT") << QByteArray("file");
        QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray();
    }

    void sendsWhatItIsGiven()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);

        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setResponse("/r", Response::json(200, "{}"));
        QNetworkAccessManager manager;
        // This time the rate deadline is used together with a query string, so both are covered on
        // an ordinary request.
        RequestGate::Request request(server.url("/r?a=1"), Redirects::Refuse, 30000,
                                     RequestGate::Deadline::rate());
        request.method = method;
        request.body = body;
        request.headers.emplaceBack("X-One", "1");
        request.headers.emplaceBack("Content-Type", "application/json");
        QNetworkReply* reply = RequestGate::send(manager, request);
        const auto cleanup = qScopeGuard([reply] { delete reply; });
        QVERIFY(finishes(reply));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // Exactly one request arrived, so the gate sent no retries or duplicates for any method.
        QCOMPARE(server.requests().size(), 1);
        const LoopbackHttpServer::Request sent = server.requests().first();
        QCOMPARE(sent.method, method);
        // The query the caller gave reaches the server unchanged.
        QCOMPARE(sent.query, QStringLiteral("a=1"));
        QCOMPARE(sent.body, body);
        // A custom header from the request's header list must arrive with its value.
        QCOMPARE(sent.header("x-one"), QByteArray("1"));
    }

    void http11OnEveryHop()
    {
        // The default TLS configuration is global. It is saved and restored by the guard, even
        // when the test skips, so the added certificate authority does not leak into other tests.
        const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
        const auto restore =
            qScopeGuard([saved] { QSslConfiguration::setDefaultConfiguration(saved); });
        QSslConfiguration trusting = saved;
        // The client trusts the loopback servers' certificate, so the TLS handshakes succeed
        // without their errors being ignored.
        trusting.addCaCertificate(LoopbackHttpServer::tlsCertificate());
        QSslConfiguration::setDefaultConfiguration(trusting);

        LoopbackHttpServer first;
        LoopbackHttpServer second;
        // The test skips when either server cannot listen with TLS.
        if (!first.listenTls() || !second.listenTls())
            QSKIP("TLS is not available");
        // The redirect goes from one TLS server to another, so the HTTP/2 setting is tested on the
        // followed hop as well as the first.
        first.setResponse("/start", Response::redirect(302, second.url("/landing").toEncoded()));
        second.setResponse("/landing", Response::text(200, "landed"));
        // Anything that arrives over HTTP/2 is told apart by its answer.
        first.setHttp2Response(Response::text(500, "h2"));
        second.setHttp2Response(Response::text(500, "h2"));

        QNetworkAccessManager manager;
        RequestGate::Request request(first.url("/start"), Redirects::FollowChecked, 30000,
                                     RequestGate::Deadline::none());
        // Turning HTTP/2 off must hold on every hop. Any hop that negotiated HTTP/2 would get the
        // 500 "h2" answer, and the test would fail.
        request.http2Allowed = false;
        QNetworkReply* reply = RequestGate::send(manager, request);
        const auto cleanup = qScopeGuard([reply] { delete reply; });
        QVERIFY(finishes(reply));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("landed"));
        QVERIFY(!first.requests().isEmpty());
        QVERIFY(!second.requests().isEmpty());
        // The protocol each server recorded for its first request must be http/1.1.
        QCOMPARE(first.requests().first().protocol, QByteArray("http/1.1"));
        QCOMPARE(second.requests().first().protocol, QByteArray("http/1.1"));
    }
};

// The main function runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestRequestGate)
#include "tst_requestgate.moc"
