#include "loopbackhttpserver.h"

#include "httpreasonphrase.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QFile>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Milliseconds of one monotonic clock for the whole process.
qint64 monotonicMs()
{
    // The static is set up once, on first call, so receivedMs values from every server in the
    // process share one origin.
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

QString supportFile(const char* name)
{
    // QLY_TEST_SUPPORT_DIR is a string literal joined at compile time with the slash.
    return QStringLiteral(QLY_TEST_SUPPORT_DIR "/") + QLatin1String(name);
}

// Accepts connections as TLS sockets that start their handshake at once.
class TlsServer : public QTcpServer
{
public:
    TlsServer(const QSslConfiguration& configuration, QObject* parent)
        : QTcpServer(parent)
        , m_configuration(configuration)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // Parented to the server; addPendingConnection makes nextPendingConnection hand it out as
        // an ordinary QTcpSocket.
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(m_configuration);
        addPendingConnection(socket);
        // Encryption starts before any data arrives, so readyRead on this socket delivers
        // decrypted bytes.
        socket->startServerEncryption();
    }

private:
    QSslConfiguration m_configuration;
};

// HTTP/2 frame types and flags used here.
constexpr quint8 kData = 0x0;
constexpr quint8 kHeaders = 0x1;
constexpr quint8 kResetStream = 0x3;
constexpr quint8 kSettings = 0x4;
constexpr quint8 kPing = 0x6;
constexpr quint8 kEndStream = 0x1;
constexpr quint8 kAck = 0x1;
constexpr quint8 kEndHeaders = 0x4;
constexpr int kMaxDataFrame = 16384;
const QByteArray kPreface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

QByteArray frame(quint8 type, quint8 flags, quint32 stream, const QByteArray& payload)
{
    QByteArray out;
    const quint32 length = quint32(payload.size());
    out += char((length >> 16) & 0xff);
    out += char((length >> 8) & 0xff);
    out += char(length & 0xff);
    out += char(type);
    out += char(flags);
    // The mask clears the reserved top bit, leaving the 31-bit stream identifier; the 9-byte frame
    // header is 24-bit length, type, flags, then stream.
    out += char((stream >> 24) & 0x7f);
    out += char((stream >> 16) & 0xff);
    out += char((stream >> 8) & 0xff);
    out += char(stream & 0xff);
    return out + payload;
}

// An HPACK string: its length with a 7-bit prefix (no Huffman), then the bytes.
QByteArray hpackString(const QByteArray& text)
{
    QByteArray out;
    qsizetype length = text.size();
    // Lengths up to 126 fit the 7-bit prefix; otherwise the prefix is all ones and the rest
    // follows in 7-bit groups, e.g. 200 gives 127 then 73.
    if (length < 127) {
        out += char(length);
    } else {
        out += char(127);
        length -= 127;
        while (length >= 128) {
            out += char((length % 128) | 0x80);
            length /= 128;
        }
        out += char(length);
    }
    return out + text;
}

// A header field as a literal without indexing, with a new name.
QByteArray hpackLiteral(const QByteArray& name, const QByteArray& value)
{
    // A leading 0x00 byte marks a literal without indexing and a new name; the name is lowercased
    // as HTTP/2 requires.
    return char(0x00) + hpackString(name.toLower()) + hpackString(value);
}

} // namespace

QByteArray LoopbackHttpServer::Request::header(const QByteArray& name) const
{
    // Parsed header names are stored lowercased, so the lookup lowercases its argument to match;
    // the first match wins and an absent header gives an empty array.
    const QByteArray key = name.toLower();
    for (const auto& h : headers)
        if (h.first == key)
            return h.second;
    return {};
}

bool LoopbackHttpServer::Request::hasHeader(const QByteArray& name) const
{
    // Lets a caller tell an absent header from one sent with an empty value, which header()
    // cannot.
    const QByteArray key = name.toLower();
    for (const auto& h : headers)
        if (h.first == key)
            return true;
    return false;
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::json(int status, const QByteArray& body)
{
    return text(status, body, "application/json");
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::text(int status, const QByteArray& body,
                                                                const QByteArray& contentType)
{
    Response r;
    r.status = status;
    r.body = body;
    r.headers.append({"Content-Type", contentType});
    return r;
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::redirect(int status,
                                                                    const QByteArray& location)
{
    Response r;
    r.status = status;
    // A redirect carries no body and no Content-Type.
    r.headers.append({"Location", location});
    return r;
}

LoopbackHttpServer::Response& LoopbackHttpServer::Response::withHeader(const QByteArray& name,
                                                                       const QByteArray& value)
{
    headers.append({name, value});
    return *this;
}

LoopbackHttpServer::LoopbackHttpServer(QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    qRegisterMetaType<LoopbackHttpServer::Request>();
    // Unmatched paths get this 404 until setFallback replaces it.
    m_fallback = Response::text(404, "not found");
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    close();
}

bool LoopbackHttpServer::listen(quint16 port)
{
    // Port 0 lets the system pick a free port, which port() and baseUrl() then report.
    return m_server->listen(QHostAddress::LocalHost, port);
}

QSslCertificate LoopbackHttpServer::tlsCertificate()
{
    const QList<QSslCertificate> found =
        QSslCertificate::fromPath(supportFile("loopbacktls.crt"), QSsl::Pem);
    return found.value(0);
}

bool LoopbackHttpServer::listenTls(quint16 port)
{
    // Refused once listening, because the listening server is about to be replaced.
    if (!QSslSocket::supportsSsl() || m_server->isListening())
        return false;
    QFile keyFile(supportFile("loopbacktls.key"));
    if (!keyFile.open(QIODevice::ReadOnly))
        return false;
    const QSslKey key(&keyFile, QSsl::Ec, QSsl::Pem);
    const QSslCertificate certificate = tlsCertificate();
    if (key.isNull() || certificate.isNull())
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    // VerifyNone keeps the server from asking clients for a certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setAllowedNextProtocols(
        {QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1});
    // The plain server made in the constructor is discarded, so its connection is made again for
    // the TLS one.
    delete m_server;
    m_server = new TlsServer(configuration, this);
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
    m_tls = true;
    return m_server->listen(QHostAddress::LocalHost, port);
}

void LoopbackHttpServer::close()
{
    m_server->close();
    // The keys are copied first so the loop does not walk m_buffers while the disconnected handler
    // may remove entries from it.
    const auto sockets = m_buffers.keys();
    for (QTcpSocket* s : sockets)
        s->abort();
}

quint16 LoopbackHttpServer::port() const
{
    return m_server->serverPort();
}

QUrl LoopbackHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2")
                    .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port()));
}

QUrl LoopbackHttpServer::url(const QString& pathAndQuery) const
{
    // Plain string joining, so pathAndQuery should begin with a slash.
    return QUrl(baseUrl().toString() + pathAndQuery);
}

void LoopbackHttpServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void LoopbackHttpServer::setResponse(const QString& path, const Response& response)
{
    m_fixed.insert(path, response);
}

void LoopbackHttpServer::queueResponse(const QString& path, const Response& response)
{
    m_queued[path].append(response);
}

void LoopbackHttpServer::setFallback(const Response& response)
{
    m_fallback = response;
}

void LoopbackHttpServer::setHttp2Response(const Response& response)
{
    m_http2Response = response;
    m_hasHttp2Response = true;
}

void LoopbackHttpServer::clearResponses()
{
    m_fixed.clear();
    m_queued.clear();
}

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requestsFor(const QString& path) const
{
    QList<Request> out;
    for (const Request& r : m_requests)
        if (r.path == path)
            out.append(r);
    return out;
}

QByteArray LoopbackHttpServer::reasonPhrase(int status)
{
    return httpReasonPhrase(status);
}

void LoopbackHttpServer::onNewConnection()
{
    // Drains every pending connection, since one signal can stand for several.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        ++m_connectionCount;
        m_buffers.insert(socket, QByteArray());
        m_busy.insert(socket, false);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            m_busy.remove(socket);
            m_http2.remove(socket);
            // deleteLater rather than delete, as the socket is still emitting this signal.
            socket->deleteLater();
        });
    }
}

namespace {

// Decodes a chunked body from the start of data; returns false while incomplete.
bool decodeChunked(const QByteArray& data, QByteArray* body, qsizetype* consumed)
{
    qsizetype pos = 0;
    body->clear();
    for (;;) {
        const qsizetype lineEnd = data.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return false;
        bool ok = false;
        // Chunk extensions after a semicolon are dropped and the size is read as hexadecimal.
        const QByteArray sizeField = data.mid(pos, lineEnd - pos).split(';').first().trimmed();
        const qsizetype size = sizeField.toLongLong(&ok, 16);
        if (!ok)
            return false;
        pos = lineEnd + 2;
        if (size == 0) {
            // Trailers end with an empty line.
            const qsizetype end = data.indexOf("\r\n", pos);
            if (end < 0)
                return false;
            *consumed = end + 2;
            return true;
        }
        // A chunk counts only once its data and trailing CRLF have both arrived.
        if (data.size() < pos + size + 2)
            return false;
        body->append(data.mid(pos, size));
        pos += size + 2;
    }
}

} // namespace

void LoopbackHttpServer::onReadyRead(QTcpSocket* socket)
{
    if (!m_buffers.contains(socket))
        return;
    m_buffers[socket].append(socket->readAll());
    // An h2 connection goes to readHttp2 before the busy check, so its frames are handled even
    // while a response is pending.
    if (auto* tls = qobject_cast<QSslSocket*>(socket);
        tls && tls->sslConfiguration().nextNegotiatedProtocol() == QSslConfiguration::ALPNProtocolHTTP2) {
        readHttp2(socket);
        return;
    }
    // While a response is pending, further bytes only accumulate; sendPieces parses them once it
    // is done.
    if (m_busy.value(socket))
        return;

    QByteArray& buffer = m_buffers[socket];
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    Request request;
    // Splitting on LF and trimming each line also strips the CR of CRLF endings.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.rawPath = requestLine.value(1);
    const qsizetype q = request.rawPath.indexOf('?');
    const QByteArray pathPart = q < 0 ? request.rawPath : request.rawPath.left(q);
    // The path is percent-decoded for matching against registered paths; the query stays as sent.
    request.path = QUrl::fromPercentEncoding(pathPart);
    request.query = q < 0 ? QString() : QString::fromUtf8(request.rawPath.mid(q + 1));
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        request.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }

    const qsizetype bodyStart = headerEnd + 4;
    qsizetype consumed = bodyStart;
    if (request.header("transfer-encoding").toLower().contains("chunked")) {
        qsizetype used = 0;
        if (!decodeChunked(buffer.mid(bodyStart), &request.body, &used))
            return;
        consumed = bodyStart + used;
    } else {
        // Without Content-Length this yields 0, so the request has an empty body.
        const qsizetype length = request.header("content-length").toLongLong();
        if (buffer.size() < bodyStart + length)
            return;
        request.body = buffer.mid(bodyStart, length);
        consumed = bodyStart + length;
    }
    // Only this request's bytes leave the buffer; a pipelined request behind it stays for the next
    // parse.
    buffer.remove(0, consumed);
    request.receivedMs = monotonicMs();

    m_requests.append(request);
    emit requestReceived(request);
    m_busy[socket] = true;
    answer(socket, request);
}

LoopbackHttpServer::Response LoopbackHttpServer::responseFor(const Request& request)
{
    Response response;
    // The handler gets a default Response; when it returns false, anything it wrote there is
    // discarded.
    if (m_handler && m_handler(request, &response))
        return response;
    auto queued = m_queued.find(request.path);
    // Each request takes one queued response, and once the path's queue is empty the fixed
    // response or fallback applies.
    if (queued != m_queued.end() && !queued->isEmpty())
        return queued->takeFirst();
    auto fixed = m_fixed.constFind(request.path);
    if (fixed != m_fixed.constEnd())
        return *fixed;
    return m_fallback;
}

void LoopbackHttpServer::answer(QTcpSocket* socket, const Request& request)
{
    const Response response = responseFor(request);
    if (response.stall)
        return;   // stays busy: nothing more is read or answered on this connection
    // The guard lets a delayed send skip a socket deleted after disconnecting.
    QPointer<QTcpSocket> guard(socket);
    if (response.delayMs > 0) {
        QTimer::singleShot(response.delayMs, this, [this, guard, response] {
            if (guard)
                send(guard, response);
        });
    } else {
        send(socket, response);
    }
}

void LoopbackHttpServer::send(QTcpSocket* socket, const Response& response)
{
    const QByteArray reason = response.reason.isEmpty() ? reasonPhrase(response.status)
                                                        : response.reason;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason + "\r\n";
    for (const auto& h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    // A missing Content-Length or a cut body can only be delimited by closing the connection.
    const bool close = response.closeAfter || !response.contentLength || response.cutAfter >= 0;
    if (response.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (response.contentLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (close)
        head += "Connection: close\r\n";
    head += "\r\n";
    socket->write(head);

    QByteArray body = response.body;
    if (response.cutAfter >= 0)
        body = body.left(response.cutAfter);
    sendPieces(socket, body, response, 0);
}

void LoopbackHttpServer::sendPieces(QTcpSocket* socket, const QByteArray& body,
                                    const Response& response, int offset)
{
    // pieceSize 0 sends the whole body in one write; e.g. 10 bytes with pieceSize 4 go out at
    // offsets 0, 4 and 8, pieceIntervalMs apart.
    const int size = response.pieceSize > 0 ? response.pieceSize : int(body.size());
    const QByteArray piece = body.mid(offset, size);
    if (!piece.isEmpty()) {
        if (response.chunked)
            socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        else
            socket->write(piece);
    }
    const int next = offset + int(piece.size());
    if (next < body.size()) {
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(response.pieceIntervalMs, this, [this, guard, body, response, next] {
            if (guard)
                sendPieces(guard, body, response, next);
        });
        return;
    }

    const bool cut = response.cutAfter >= 0;
    // A cut chunked response never gets its terminating zero chunk.
    if (response.chunked && !cut)
        socket->write("0\r\n\r\n");
    socket->flush();
    if (response.closeAfter || !response.contentLength || cut) {
        socket->disconnectFromHost();
        return;
    }
    // Clearing busy only here keeps a second request on this connection from being answered before
    // the first is finished.
    m_busy[socket] = false;
    // A further request may already wait in the buffer.
    QPointer<QTcpSocket> guard(socket);
    // Deferred through the event loop, so the next parse does not run inside this call.
    QTimer::singleShot(0, this, [this, guard] {
        if (guard)
            onReadyRead(guard);
    });
}

void LoopbackHttpServer::readHttp2(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    if (!m_http2.value(socket)) {
        if (buffer.size() < kPreface.size())
            return;
        // A connection that negotiated h2 but does not open with the client preface is dropped.
        if (!buffer.startsWith(kPreface)) {
            socket->abort();
            return;
        }
        buffer.remove(0, kPreface.size());
        m_http2.insert(socket, true);
        // An empty SETTINGS frame is the server's own preface.
        socket->write(frame(kSettings, 0, 0, QByteArray()));
    }
    while (buffer.size() >= 9) {
        const auto byte = [&](int i) { return quint32(quint8(buffer.at(i))); };
        const quint32 length = (byte(0) << 16) | (byte(1) << 8) | byte(2);
        // A frame is handled only once all of its payload has arrived.
        if (quint32(buffer.size()) < 9 + length)
            return;
        const quint8 type = quint8(byte(3));
        const quint8 flags = quint8(byte(4));
        const quint32 stream = ((byte(5) & 0x7f) << 24) | (byte(6) << 16) | (byte(7) << 8) | byte(8);
        const QByteArray payload = buffer.mid(9, length);
        buffer.remove(0, 9 + length);
        if (type == kSettings && !(flags & kAck)) {
            socket->write(frame(kSettings, kAck, 0, QByteArray()));
        } else if (type == kPing && !(flags & kAck)) {
            socket->write(frame(kPing, kAck, 0, payload));
        } else if (type == kHeaders) {
            // Header blocks are not decoded, so the request has an empty method and path, and only
            // protocol and receivedMs are set.
            Request request;
            request.protocol = "h2";
            request.receivedMs = monotonicMs();
            m_requests.append(request);
            emit requestReceived(request);
            Response response;
            if (!m_handler || !m_handler(request, &response))
                response = m_hasHttp2Response ? m_http2Response : m_fallback;
            answerHttp2(socket, stream, response);
        }
        // WINDOW_UPDATE, PRIORITY, GOAWAY and the rest need no answer here.
    }
}

void LoopbackHttpServer::answerHttp2(QTcpSocket* socket, quint32 stream, const Response& response)
{
    const bool cut = response.cutAfter >= 0;
    const QByteArray body = cut ? response.body.left(response.cutAfter) : response.body;
    QByteArray block = hpackLiteral(":status", QByteArray::number(response.status));
    for (const auto& h : response.headers)
        block += hpackLiteral(h.first, h.second);
    // As in HTTP/1.1, the full body's length is announced even when the body is cut.
    if (response.contentLength)
        block += hpackLiteral("content-length", QByteArray::number(response.body.size()));
    // END_STREAM goes on HEADERS only when no DATA frames follow and the body is not cut.
    const bool headersEnd = body.isEmpty() && !cut;
    socket->write(frame(kHeaders, kEndHeaders | (headersEnd ? kEndStream : 0), stream, block));
    // DATA frames stay within the 16384-byte default maximum frame size.
    for (qsizetype at = 0; at < body.size(); at += kMaxDataFrame) {
        const QByteArray piece = body.mid(at, kMaxDataFrame);
        const bool last = at + piece.size() >= body.size();
        socket->write(frame(kData, last && !cut ? kEndStream : 0, stream, piece));
    }
    if (cut) {
        if (response.http2Cut == Response::Http2Cut::Reset) {
            // RST_STREAM with a zero error code ends just this stream and leaves the connection
            // open.
            socket->write(frame(kResetStream, 0, stream, QByteArray(4, '\0')));
        } else {
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
    }
    socket->flush();
}
