#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

class QSslCertificate;
class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for tests of outside services (AI
// providers, model lists, the update feed and downloads, the bug tracker,
// model downloads). It runs on the thread that created it, driven by that
// thread's event loop, so a test that waits with QTRY_* or QSignalSpy::wait
// lets it answer. QtCore and QtNetwork only.
//
// What it records: every request, in arrival order, with its method, path
// (percent-decoded), raw query, headers (names lower-cased) and body, and the
// time it arrived (milliseconds of a monotonic clock).
//
// What it answers, in this order of precedence:
//   1. the handler callback, when one is set and returns a response;
//   2. the next scripted response queued for the request's path (queued
//      responses are used once each, in turn);
//   3. the fixed response set for the path;
//   4. the fallback response (404 "not found" unless changed).
//
// A response can be shaped to exercise the client: a delay before anything
// is sent, a stall (the request is read and never answered), no
// Content-Length (the body ends when the connection closes), a body cut
// short (the full length is announced, part is sent, then the connection is
// closed), chunked transfer encoding, slow pieces (the body written a piece
// at a time with a pause between pieces), and redirects (Location header).
//
// Typical use:
//     LoopbackHttpServer server;
//     QVERIFY(server.listen());
//     server.setResponse("/feed.json", LoopbackHttpServer::Response::json(200, "{...}"));
//     ... point the code under test at server.url("/feed.json") ...
//     QTRY_COMPARE(server.requests().size(), 1);
//     QCOMPARE(server.requests().first().header("user-agent"), ...);
// Clients should bypass proxies (QNetworkProxy::NoProxy).
//
// TLS mode (listenTls): https on 127.0.0.1 with the certificate kept beside
// this file (tlsCertificate(); a client trusts it through its own
// QSslConfiguration), offering "h2" and "http/1.1" by ALPN. A connection
// that settles on HTTP/1.1 is served as above. One that settles on "h2" is
// spoken to in HTTP/2 frames written here: the server's SETTINGS, then for
// each request stream a HEADERS frame (":status" and the response's headers,
// HPACK literals without indexing or Huffman coding) and DATA frames, ending
// with END_STREAM, or, for a body cut short, with RST_STREAM(NO_ERROR) or the
// connection's close (Response::http2Cut). Its request headers are not
// decoded: every stream gets the response set with setHttp2Response() (the
// fallback when none is set) and is recorded with only its protocol. There is
// no flow control: a body over 65,535 bytes is not for this mode.
class LoopbackHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QByteArray method;                              // "GET", "POST", ...
        QString path;                                   // percent-decoded, without the query
        QByteArray rawPath;                             // the request target as sent, query included
        QString query;                                  // raw query without "?"; empty when none
        QList<QPair<QByteArray, QByteArray>> headers;   // names lower-cased, in order
        QByteArray body;
        qint64 receivedMs = 0;                          // monotonic ms (one clock per process), when complete
        QByteArray protocol = "http/1.1";               // "h2" for a stream of an HTTP/2 connection

        // The first value of a header (name compared lower-cased); empty when absent.
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
    };

    struct Response {
        int status = 200;
        QByteArray reason;                              // empty: a standard phrase for the status
        QList<QPair<QByteArray, QByteArray>> headers;   // sent as given
        QByteArray body;

        int delayMs = 0;          // wait before the status line is sent
        bool stall = false;       // never answer (the connection stays open)
        bool contentLength = true;// false: no Content-Length; the connection closes after the body
        int cutAfter = -1;        // >= 0: send only this many body bytes, then close
        bool chunked = false;     // Transfer-Encoding: chunked (one chunk per piece)
        int pieceSize = 0;        // > 0: write the body in pieces of this size ...
        int pieceIntervalMs = 0;  // ... with this pause between them
        bool closeAfter = false;  // close the connection after this response
        // HTTP/2 only: how a body cut short (cutAfter) ends.
        enum class Http2Cut { Reset, Close };
        Http2Cut http2Cut = Http2Cut::Reset;

        static Response json(int status, const QByteArray& body);
        static Response text(int status, const QByteArray& body,
                             const QByteArray& contentType = "text/plain; charset=utf-8");
        static Response redirect(int status, const QByteArray& location);
        Response& withHeader(const QByteArray& name, const QByteArray& value);
    };

    // Fills *response and returns true to answer; returns false to fall
    // through to the scripted and fixed responses.
    using Handler = std::function<bool(const Request& request, Response* response)>;

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    // Listens on 127.0.0.1; port 0 picks a free port.
    bool listen(quint16 port = 0);
    // The same over TLS (see above); false when TLS is not available.
    bool listenTls(quint16 port = 0);
    // The certificate the TLS mode presents (for 127.0.0.1).
    static QSslCertificate tlsCertificate();
    void close();
    quint16 port() const;
    // "http://127.0.0.1:<port>" ("https://" in TLS mode)
    QUrl baseUrl() const;
    QUrl url(const QString& pathAndQuery) const;

    void setHandler(Handler handler);
    void setResponse(const QString& path, const Response& response);
    void queueResponse(const QString& path, const Response& response);
    void setFallback(const Response& response);
    // The answer to every HTTP/2 stream.
    void setHttp2Response(const Response& response);
    void clearResponses();

    QList<Request> requests() const { return m_requests; }
    QList<Request> requestsFor(const QString& path) const;
    void clearRequests() { m_requests.clear(); }
    // Connections accepted so far.
    int connectionCount() const { return m_connectionCount; }

    // Standard reason phrase ("OK", "Not Found", ...).
    static QByteArray reasonPhrase(int status);

signals:
    void requestReceived(const LoopbackHttpServer::Request& request);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Request& request);
    void send(QTcpSocket* socket, const Response& response);
    void sendPieces(QTcpSocket* socket, const QByteArray& body, const Response& response,
                    int offset);
    Response responseFor(const Request& request);
    void readHttp2(QTcpSocket* socket);
    void answerHttp2(QTcpSocket* socket, quint32 stream, const Response& response);

    QTcpServer* m_server = nullptr;
    Handler m_handler;
    QHash<QString, Response> m_fixed;
    QHash<QString, QList<Response>> m_queued;
    Response m_fallback;
    QList<Request> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QHash<QTcpSocket*, bool> m_busy;   // a response is being sent on this connection
    QHash<QTcpSocket*, bool> m_http2;  // the connection speaks HTTP/2 (its preface was read)
    bool m_tls = false;
    bool m_hasHttp2Response = false;
    Response m_http2Response;
    int m_connectionCount = 0;
};

Q_DECLARE_METATYPE(LoopbackHttpServer::Request)
