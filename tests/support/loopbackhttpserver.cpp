#include "loopbackhttpserver.h"

#include "httpreasonphrase.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

QByteArray LoopbackHttpServer::Request::header(const QByteArray& name) const
{
    const QByteArray key = name.toLower();
    for (const auto& h : headers)
        if (h.first == key)
            return h.second;
    return {};
}

bool LoopbackHttpServer::Request::hasHeader(const QByteArray& name) const
{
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
    m_fallback = Response::text(404, "not found");
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    close();
}

bool LoopbackHttpServer::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

void LoopbackHttpServer::close()
{
    m_server->close();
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
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QUrl LoopbackHttpServer::url(const QString& pathAndQuery) const
{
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
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        ++m_connectionCount;
        m_buffers.insert(socket, QByteArray());
        m_busy.insert(socket, false);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            m_busy.remove(socket);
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
    if (m_busy.value(socket))
        return;

    QByteArray& buffer = m_buffers[socket];
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.rawPath = requestLine.value(1);
    const qsizetype q = request.rawPath.indexOf('?');
    const QByteArray pathPart = q < 0 ? request.rawPath : request.rawPath.left(q);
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
        const qsizetype length = request.header("content-length").toLongLong();
        if (buffer.size() < bodyStart + length)
            return;
        request.body = buffer.mid(bodyStart, length);
        consumed = bodyStart + length;
    }
    buffer.remove(0, consumed);
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    request.receivedMs = clock.elapsed();

    m_requests.append(request);
    emit requestReceived(request);
    m_busy[socket] = true;
    answer(socket, request);
}

LoopbackHttpServer::Response LoopbackHttpServer::responseFor(const Request& request)
{
    Response response;
    if (m_handler && m_handler(request, &response))
        return response;
    auto queued = m_queued.find(request.path);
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
    if (response.chunked && !cut)
        socket->write("0\r\n\r\n");
    socket->flush();
    if (response.closeAfter || !response.contentLength || cut) {
        socket->disconnectFromHost();
        return;
    }
    m_busy[socket] = false;
    // A further request may already wait in the buffer.
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(0, this, [this, guard] {
        if (guard)
            onReadyRead(guard);
    });
}
