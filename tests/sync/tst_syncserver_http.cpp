// The test sync server's HTTP: framing, keep-alive, what it refuses and how,
// and the qly-sync-testserver program around it.

#include "synctestsupport.h"
#include "testenv.h"
#include "testsyncserver.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QtTest>

using namespace SyncTest;

namespace {

// Talks to the test sync server over raw loopback sockets and through SyncTest's request() helper,
// and runs the standalone server program as a child process. Raw tests write hand-built request
// bytes and parse replies with readAnswer, which leaves unread bytes in a caller-owned buffer so
// that pipelined answers come out one by one; waitClosed then tells whether the server hung up.
// Every test shares the server started in initTestCase and the one account token made there, so
// tests that change the blob limit or add Fault entries undo that before they end. Name is the
// file name used in PUT paths.
const QString Name = QString(43, QLatin1Char('N'));

// One HTTP answer read from a socket: status, headers, body.
struct Answer {
    // Stays 0 when no complete header section arrived before the timeout or the close, so a status
    // check then fails instead of hanging.
    int status = 0;
    // The status line and headers, without the blank line that ends them; the lines inside still
    // end in carriage returns.
    QByteArray head;
    QByteArray body;
    // Set once the socket has left the connected state while waiting for more bytes; reading stops
    // then.
    bool closed = false;
};

// Reads one answer from buffer plus whatever the socket delivers. The buffer belongs to the caller
// and outlives the call: bytes after this answer's body stay in it, so two answers that arrive
// back to back are split correctly over two calls. Returns an answer with status 0 when no header
// end appears within timeoutMs.
Answer readAnswer(QTcpSocket& socket, QByteArray& buffer, int timeoutMs = 5000)
{
    Answer answer;
    QElapsedTimer timer;
    timer.start();
    // Waits at most 100 ms, and only when nothing is already pending; bytes that arrived before a
    // close are still appended by the readAll below.
    auto more = [&] {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(100)) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                answer.closed = true;
        }
        buffer += socket.readAll();
    };
    int end = -1;
    // Loops until the blank line that ends the headers is buffered, the time is up or the peer has
    // gone.
    while ((end = buffer.indexOf("\r\n\r\n")) < 0 && timer.elapsed() < timeoutMs && !answer.closed)
        more();
    if (end < 0)
        return answer;
    answer.head = buffer.left(end);
    // Drops the headers and their 4-byte terminator, so the buffer starts at the body.
    buffer.remove(0, end + 4);
    // Takes the three digits after the version: in "HTTP/1.1 200 OK", positions 9 to 11 hold
    // "200".
    answer.status = answer.head.mid(9, 3).toInt();
    qint64 length = 0;
    // Header names are matched case-insensitively. mid(15) skips the 15 characters of
    // "content-length:", and trimmed() removes the space and the trailing carriage return. A later
    // Content-Length line overrides an earlier one, and with no such header the length stays 0.
    for (const QByteArray& line : answer.head.split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    // Reads until the whole body is buffered; on a timeout or a close the body comes back short.
    while (buffer.size() < length && timer.elapsed() < timeoutMs && !answer.closed)
        more();
    answer.body = buffer.left(int(length));
    // Leaves any bytes of a following answer in the buffer for the next call.
    buffer.remove(0, int(length));
    return answer;
}

// Polls until the socket is unconnected or timeoutMs has passed, draining whatever arrives so the
// socket can see the peer's close. Returns true only if the socket actually closed.
bool waitClosed(QTcpSocket& socket, int timeoutMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (socket.state() != QAbstractSocket::UnconnectedState && timer.elapsed() < timeoutMs) {
        socket.waitForReadyRead(50);
        socket.readAll();
    }
    return socket.state() == QAbstractSocket::UnconnectedState;
}

QByteArray digestOf(const QByteArray& body)
{
    // Lowercase hex SHA-256 of the body, the form sent in X-Content-SHA256.
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
}

} // namespace

class TestSyncServerHttp : public QObject
{
    Q_OBJECT
    TestSyncServer m_server;
    // Bearer token of the account created in initTestCase; every authenticated raw request here
    // uses it.
    QString m_token;

    // Connects to the server's loopback port and waits up to 3 s. A failed connect is not reported
    // here; it shows up later as a read with status 0.
    std::unique_ptr<QTcpSocket> connectTo(quint16 port)
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
        socket->waitForConnected(3000);
        return socket;
    }

    // A GET of the account with the shared token and a Host header. extra must be whole header
    // lines, each ending in CRLF, because the last CRLF here closes the header section.
    QByteArray accountRequest(const QByteArray& extra = QByteArray()) const
    {
        return "GET /api/v1/account HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + m_token.toUtf8()
               + "\r\n" + extra + "\r\n";
    }

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        bypassProxies();
        QVERIFY(m_server.start());
        // The token is kept for all later tests.
        m_token = m_server.createAccount("http@example.org");
        // Raw sockets connect to LocalHost on port(), so the base URL must also be the IPv4
        // loopback for both kinds of test to reach the same server.
        QVERIFY(m_server.baseUrl().startsWith("http://127.0.0.1:"));
    }

    void keepAliveAndPipelining()
    {
        auto socket = connectTo(m_server.port());
        QByteArray buffer;
        // Both requests go out in one write. The second answer may already sit in the buffer after
        // the first read, and readAnswer keeps it there for the second call.
        socket->write(accountRequest() + accountRequest());
        const Answer first = readAnswer(*socket, buffer);
        const Answer second = readAnswer(*socket, buffer);
        QCOMPARE(first.status, 200);
        QCOMPARE(second.status, 200);
        QVERIFY(second.body.contains("quota_bytes"));
        // The connection is still open after two answers: HTTP/1.1 keeps it alive without a
        // Connection header.
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);

        // Methods are case-sensitive; header names are not.
        socket->write("get /api/v1/account HTTP/1.1\r\n\r\n");
        // A lowercase method is refused with 405, not 400.
        QCOMPARE(readAnswer(*socket, buffer).status, 405);
        // A fresh connection and an empty buffer, so the next check does not depend on whether the
        // 405 left the old connection open.
        socket = connectTo(m_server.port());
        buffer.clear();
        // Lowercase authorization and uppercase CONTENT-LENGTH are still recognised.
        socket->write("GET /api/v1/account HTTP/1.1\r\nauthorization: Bearer " + m_token.toUtf8()
                      + "\r\nCONTENT-LENGTH: 0\r\n\r\n");
        QCOMPARE(readAnswer(*socket, buffer).status, 200);
    }

    void connectionClose()
    {
        auto socket = connectTo(m_server.port());
        QByteArray buffer;
        socket->write(accountRequest("Connection: close\r\n"));
        const Answer answer = readAnswer(*socket, buffer);
        QCOMPARE(answer.status, 200);
        // The server repeats Connection: close in its answer and then hangs up.
        QVERIFY(answer.head.contains("Connection: close"));
        QVERIFY(waitClosed(*socket));

        socket = connectTo(m_server.port());
        buffer.clear();
        // An HTTP/1.0 request with no keep-alive header is answered, and then the connection is
        // closed.
        socket->write("GET /api/v1/account HTTP/1.0\r\nAuthorization: Bearer " + m_token.toUtf8() + "\r\n\r\n");
        QCOMPARE(readAnswer(*socket, buffer).status, 200);
        QVERIFY(waitClosed(*socket));
    }

    void malformedRequestsAre400AndClose_data()
    {
        QTest::addColumn<QByteArray>("request");
        // The rows cover the request line, header syntax, line endings, body framing and size.
        // Transfer-Encoding chunked is refused rather than decoded.
        QTest::newRow("chunked") << QByteArray("POST /api/v1/prelogin HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                                               "2\r\n{}\r\n0\r\n\r\n");
        QTest::newRow("garbled request line") << QByteArray("HELLO THERE\r\n\r\n");
        QTest::newRow("no version") << QByteArray("GET /api/v1/account\r\n\r\n");
        QTest::newRow("http 2") << QByteArray("GET /api/v1/account HTTP/2.0\r\n\r\n");
        QTest::newRow("header without colon") << QByteArray("GET /api/v1/account HTTP/1.1\r\nBroken\r\n\r\n");
        QTest::newRow("folded header") << QByteArray("GET /api/v1/account HTTP/1.1\r\nA: b\r\n c\r\n\r\n");
        // Only the request line ends in a bare LF; the rest uses CRLF.
        QTest::newRow("bare line feeds") << QByteArray("GET /api/v1/account HTTP/1.1\nA: b\r\n\r\n");
        QTest::newRow("bad length") << QByteArray("POST /api/v1/prelogin HTTP/1.1\r\nContent-Length: 1x\r\n\r\n");
        QTest::newRow("negative length") << QByteArray("POST /api/v1/prelogin HTTP/1.1\r\nContent-Length: -1\r\n\r\n");
        // Two different Content-Length values leave the body's end ambiguous, so the request is
        // refused.
        QTest::newRow("two lengths") << QByteArray("POST /api/v1/prelogin HTTP/1.1\r\nContent-Length: 2\r\n"
                                                   "Content-Length: 3\r\n\r\n{}");
        // 70 KiB of header value (71680 bytes) goes past the 64 KiB (65536-byte) limit on the
        // header section.
        QTest::newRow("header section over 64 KiB")
            << "GET /api/v1/account HTTP/1.1\r\nX-Big: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n";
        // No blank line ever comes, so the server must stop at the limit instead of waiting for
        // the end of the headers.
        QTest::newRow("endless header") << "GET /api/v1/account HTTP/1.1\r\nX-Big: " + QByteArray(70 * 1024, 'a');
    }
    void malformedRequestsAre400AndClose()
    {
        QFETCH(QByteArray, request);
        auto socket = connectTo(m_server.port());
        QByteArray buffer;
        socket->write(request);
        // Each refusal carries Connection: close and a JSON body whose error is bad_request, and
        // the server then closes the connection.
        const Answer answer = readAnswer(*socket, buffer);
        QCOMPARE(answer.status, 400);
        QVERIFY(answer.head.contains("Connection: close"));
        QCOMPARE(QJsonDocument::fromJson(answer.body).object().value("error").toString(), QString("bad_request"));
        QVERIFY(waitClosed(*socket));
    }

    void headerSectionJustUnderTheLimit()
    {
        auto socket = connectTo(m_server.port());
        QByteArray buffer;
        // 60 KiB of padding is 61440 bytes. That leaves 4096 bytes below 65536 for the request
        // line and the other headers, token included.
        socket->write(accountRequest("X-Pad: " + QByteArray(60 * 1024, 'p') + "\r\n"));
        QCOMPARE(readAnswer(*socket, buffer).status, 200);
    }

    void oversizedBodyIsReadThenRefused()
    {
        // With a 1000-byte limit, the 5 MiB body (5242880 bytes) is far over.
        m_server.setMaxBlobSize(1000);
        auto socket = connectTo(m_server.port());
        QByteArray buffer;
        const QByteArray body(5 * 1024 * 1024, 'x');
        // The digest matches the body, so size is the only thing wrong with this upload.
        socket->write("PUT /api/v1/files/" + Name.toLatin1() + " HTTP/1.1\r\nAuthorization: Bearer "
                      + m_token.toUtf8() + "\r\nX-Base-Version: 0\r\nX-Content-SHA256: " + digestOf(body)
                      + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n");
        socket->write(body);
        // A longer timeout, since the server reads all 5 MiB before it answers.
        const Answer answer = readAnswer(*socket, buffer, 10000);
        QCOMPARE(answer.status, 413);
        QCOMPARE(QJsonDocument::fromJson(answer.body).object().value("error").toString(),
                 QString("payload_too_large"));
        // The connection stays usable: the body was read to its end.
        socket->write(accountRequest());
        // This request is parsed cleanly only because the server consumed the rejected body up to
        // its Content-Length.
        QCOMPARE(readAnswer(*socket, buffer).status, 200);
        // Reset, so the second half starts from the default before the limit is lowered again.
        m_server.setMaxBlobSize(TestSyncServer::DefaultMaxBlobBytes);

        // A client sees the status, not a broken connection.
        m_server.setMaxBlobSize(1000);
        const Http r = request("PUT", m_server.baseUrl() + "/api/v1/files/" + Name, body,
                               bearer(m_token) + HeaderList{{"X-Base-Version", "0"},
                                                            {"X-Content-SHA256", digestOf(body)}});
        QCOMPARE(r.status, 413);
        // Restores the default limit for the tests that follow.
        m_server.setMaxBlobSize(TestSyncServer::DefaultMaxBlobBytes);
    }

    void droppedRequestAndItsResend()
    {
        // A Drop entry for exactly GET /api/v1/account; the anchors keep longer paths out of it.
        TestSyncServer::Fault drop;
        drop.kind = TestSyncServer::FaultKind::Drop;
        drop.method = "GET";
        drop.pathPattern = "^/api/v1/account$";
        m_server.addFault(drop);
        const Http first = request("GET", m_server.baseUrl() + "/api/v1/account", QByteArray(), bearer(m_token));
        // A dropped request gets no HTTP status, only a network error.
        QCOMPARE(first.status, 0);
        QVERIFY(first.error != QNetworkReply::NoError);
        // The repeat gets 200, so this Drop entry covered only one matching request.
        const Http next = request("GET", m_server.baseUrl() + "/api/v1/account", QByteArray(), bearer(m_token));
        QCOMPARE(next.status, 200);
        m_server.clearFaults();
    }

    void heldAndDelayedRequests()
    {
        TestSyncServer::Fault hold;
        // No method is set on this Hold; the GET below is held.
        hold.kind = TestSyncServer::FaultKind::Hold;
        hold.pathPattern = "^/api/v1/devices$";
        m_server.addFault(hold);
        auto socket = connectTo(m_server.port());
        QByteArray buffer;
        socket->write("GET /api/v1/devices HTTP/1.1\r\nAuthorization: Bearer " + m_token.toUtf8() + "\r\n\r\n");
        // QTRY waits until the server has parked the request.
        QTRY_COMPARE(m_server.heldCount(), 1);
        // No byte arrives within 200 ms while the request is held.
        QVERIFY(!socket->waitForReadyRead(200));
        m_server.releaseHeld();
        // Releasing lets the held request run normally and be answered.
        QCOMPARE(readAnswer(*socket, buffer).status, 200);
        QCOMPARE(m_server.heldCount(), 0);
        m_server.clearFaults();
    }

    void programAnswersTheContract()
    {
        // QLY_SYNC_TESTSERVER is a compile-time string with the path to the server program.
        const QString program = QStringLiteral(QLY_SYNC_TESTSERVER);
        const QString log = TestEnv::home() + "/server-log.jsonl";
        QProcess server;
        // Port 0 asks the system for a free port. With quota 100, page size 1 and max blob 120,
        // the small uploads below reach each limit.
        server.start(program, {"--port", "0", "--prefix", "/sync/", "--quota", "100", "--page-size", "1",
                               "--max-blob", "120", "--log", log});
        QVERIFY(server.waitForStarted(5000));
        QVERIFY(server.waitForReadyRead(5000));
        // The program prints its base URL as its first line of output; the prefix given as
        // "/sync/" comes back without the trailing slash.
        const QString base = QString::fromUtf8(server.readLine()).trimmed();
        QVERIFY2(QRegularExpression("^http://127\\.0\\.0\\.1:[0-9]+/sync$").match(base).hasMatch(),
                 qPrintable(base));

        const QJsonObject signup{{"email", "prog@example.org"},
                                 {"auth_key", QString(QByteArray(32, 'k').toBase64())},
                                 {"kdf_salt", QString(QByteArray(16, 's').toBase64())},
                                 {"kdf_params", QJsonObject{{"alg", "argon2id"}, {"t", 3}, {"m", 65536}, {"p", 1}}},
                                 {"key_bundle", QString(QByteArray(151, 'b').toBase64())},
                                 {"device_name", "here"}};
        // Signs up through the program itself; the token it returns authorises the uploads.
        Http r = request("POST", base + "/api/v1/signup", QJsonDocument(signup).toJson());
        QCOMPARE(r.status, 200);
        const QString token = r.json().value("token").toString();
        auto put = [&](const QString& name, const QByteArray& body) {
            return request("PUT", base + "/api/v1/files/" + name, body,
                           bearer(token) + HeaderList{{"X-Base-Version", "0"}, {"X-Content-SHA256", digestOf(body)}});
        };
        // 60 + 40 = 100 bytes fills the quota exactly, so the next 40 bytes are refused with 507.
        QCOMPARE(put(QString(43, 'a'), QByteArray(60, 'x')).status, 200);
        QCOMPARE(put(QString(43, 'b'), QByteArray(40, 'x')).status, 200);
        QCOMPARE(put(QString(43, 'c'), QByteArray(40, 'x')).status, 507);
        // 121 bytes is one over the 120-byte blob limit. 413 comes back even though the quota is
        // also full, so the size check runs first.
        QCOMPARE(put(QString(43, 'd'), QByteArray(121, 'x')).status, 413);
        // Two files exist, but page size 1 returns one change with more = true.
        r = request("GET", base + "/api/v1/changes?since=0", QByteArray(), bearer(token));
        QCOMPARE(r.json().value("changes").toArray().size(), 1);
        QCOMPARE(r.json().value("more").toBool(), true);

        // terminate() asks the program to stop; NormalExit shows that it shut down by itself
        // rather than crashing.
        server.terminate();
        QVERIFY(server.waitForFinished(5000));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);

        // The log holds one JSON object per line; the split leaves an empty last element, which is
        // skipped below.
        const QList<QByteArray> lines = TestEnv::readFile(log).split('\n');
        int entries = 0;
        for (const QByteArray& line : lines) {
            if (line.isEmpty())
                continue;
            ++entries;
            // No log line may contain the bearer token.
            QVERIFY(!line.contains(token.toUtf8()));
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            QVERIFY(entry.contains("method") && entry.contains("path") && entry.contains("status"));
        }
        // Six requests were made: the signup, four uploads and one changes query.
        QCOMPARE(entries, 6);
    }

    void programRefusesBadOptions()
    {
        QProcess server;
        // 70000 is above the largest TCP port, 65535, so the program must exit with a nonzero
        // code.
        server.start(QStringLiteral(QLY_SYNC_TESTSERVER), {"--port", "70000"});
        QVERIFY(server.waitForFinished(5000));
        QVERIFY(server.exitCode() != 0);
    }
};

// A core application is enough here, since nothing in these tests needs widgets.
QTEST_GUILESS_MAIN(TestSyncServerHttp)
#include "tst_syncserver_http.moc"
