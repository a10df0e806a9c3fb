// The HTTP/1.1 side of the test sync server, on its own thread: one
// Connection per socket, requests read with Content-Length bodies, answers
// written in order, faults applied.

#include "testsyncserver_p.h"

#include "httpreasonphrase.h"
#include "platform/threadsignalstack.h"

#include <QMetaObject>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTcpSocket>
#include <QTimer>

using TestSyncServerDetail::HttpRequest;
using TestSyncServerDetail::HttpResponse;
using TestSyncServerDetail::Plan;
using FaultKind = TestSyncServer::FaultKind;

namespace {

// Limit for the request head, its closing blank line included: a buffer that passes it with no
// blank line yet, or a head that ends past it, is refused with 400.
constexpr int MaxHeaderBytes = 64 * 1024;
// Bodies above this are still read off the socket, so the next request starts at the right byte,
// but they are not kept (bodyDiscarded); file PUTs use maxBlobBytes instead.
constexpr qint64 MaxJsonBodyBytes = 1024 * 1024;

// True only for a nonempty run of visible ASCII without HTTP separators; it checks the method and
// header names, so "GET" passes and "Content Type" fails on the space.
bool isToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c <= 32 || c >= 127 || c == ':' || c == '(' || c == ')' || c == ',' || c == '/'
            || c == ';' || c == '<' || c == '>' || c == '@' || c == '[' || c == ']' || c == '?'
            || c == '=' || c == '{' || c == '}' || c == '"' || c == '\\')
            return false;
    }
    return true;
}

// A fixed prefix followed by 48 random bytes; the leading control byte means the body never parses
// as JSON, and the random tail differs on every call.
QByteArray garbage()
{
    QByteArray bytes("\x01<<garbage>>");
    for (int i = 0; i < 48; ++i)
        bytes.append(char(QRandomGenerator::global()->bounded(256)));
    return bytes;
}

} // namespace

// One client connection. Requests are answered one at a time, in order.
class Connection : public QObject
{
public:
    // The connection is parented to the core, so Core::close can delete it, and it takes the
    // socket as its child, so the socket goes with it; LowDelayOption turns off Nagle's delay for
    // the small answers.
    Connection(QTcpSocket* socket, TestSyncServer::Shared* shared, TestSyncServer::Core* core)
        : QObject(core)
        , m_socket(socket)
        , m_shared(shared)
        , m_core(core)
    {
        socket->setParent(this);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, &Connection::onDisconnected);
    }

    // Called by Core::releaseHeld; m_waiting is false if the client disconnected meanwhile, and
    // then nothing is carried out.
    void release()
    {
        if (m_waiting)
            carryOutAndAnswer();
    }

private:
    // The loop in process() runs only in Head and Body; Waiting covers a dispatched but unanswered
    // request, and Closed follows a drop, a refusal, a closing answer or a disconnect.
    enum class Phase { Head, Body, Waiting, Closed };

    // Undoing the held count keeps heldCount() from counting a request that can no longer be
    // answered; the delay timer and release() then see m_waiting false. deleteLater is used
    // because the signal comes from the child socket.
    void onDisconnected()
    {
        m_phase = Phase::Closed;
        if (m_waiting) {
            m_waiting = false;
            --m_shared->held;
        }
        deleteLater();
    }

    void onReadyRead()
    {
        // Bytes after closing are read and thrown away so they do not pile up in the socket.
        if (m_phase == Phase::Closed) {
            m_socket->readAll();
            return;
        }
        m_buffer.append(m_socket->readAll());
        process();
    }

    void process()
    {
        // Loops so several pipelined requests in one read are all handled; it stops when more
        // bytes are needed or the request has gone to Waiting or Closed.
        while (m_phase == Phase::Head || m_phase == Phase::Body) {
            if (m_phase == Phase::Head && !readHead())
                return;
            if (m_phase == Phase::Body && !readBody())
                return;
        }
    }

    // False while the head is incomplete or after a malformed one.
    bool readHead()
    {
        const int end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            // Without a blank line the head may still be arriving, so it is refused only once the
            // buffer passes the limit.
            if (m_buffer.size() > MaxHeaderBytes)
                refuse();
            return false;
        }
        if (end + 4 > MaxHeaderBytes) {
            refuse();
            return false;
        }
        // Every line of the head, the last one too, ends in CRLF.
        const QByteArray head = m_buffer.left(end + 2);
        // Drops the head and its blank line, leaving body bytes and any later requests in the
        // buffer.
        m_buffer.remove(0, end + 4);

        // The head ends in CRLF, so splitting on LF leaves an empty last element, which is
        // removed; each remaining line must still end in CR, which refuses bare-LF heads.
        QList<QByteArray> lines = head.split('\n');
        lines.removeLast();
        HttpRequest request;
        QByteArray version;
        {
            if (!lines.first().endsWith('\r')) {
                refuse();
                return false;
            }
            const QByteArray line = lines.first().chopped(1);
            const QList<QByteArray> parts = line.split(' ');
            // Exactly three space-separated parts: a double space makes an empty part, which
            // isToken rejects.
            if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/')) {
                refuse();
                return false;
            }
            request.method = parts[0];
            request.target = parts[1];
            version = parts[2];
            if (version != "HTTP/1.1" && version != "HTTP/1.0") {
                refuse();
                return false;
            }
        }
        for (int i = 1; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            if (!line.endsWith('\r')) {
                refuse();
                return false;
            }
            line.chop(1);
            const int colon = line.indexOf(':');
            if (colon <= 0 || !isToken(line.left(colon))) {
                refuse();
                return false;
            }
            // Names are kept as the client spelled them; values lose surrounding whitespace.
            request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }

        qint64 length = 0;
        bool lengthSeen = false;
        // HTTP/1.1 keeps the connection open by default and 1.0 closes it, unless a Connection
        // header says otherwise.
        bool keepAlive = version == "HTTP/1.1";
        for (const auto& header : qAsConst(request.headers)) {
            const QByteArray name = header.first.toLower();
            // Only Content-Length bodies are read, so a chunked body would be taken for the next
            // request.
            if (name == "transfer-encoding") {
                refuse();
                return false;
            }
            if (name == "content-length") {
                bool ok = false;
                const qint64 value = header.second.toLongLong(&ok);
                // Only decimal digits are allowed, whatever toLongLong accepts; repeated headers
                // must agree, so 10 and 10 pass while 10 and 12 are refused.
                bool digits = !header.second.isEmpty();
                for (char c : header.second)
                    digits = digits && c >= '0' && c <= '9';
                if (!ok || !digits || value < 0 || (lengthSeen && value != length)) {
                    refuse();
                    return false;
                }
                length = value;
                lengthSeen = true;
            }
            if (name == "connection") {
                const QByteArray value = header.second.toLower();
                // "close" is tested first, so "keep-alive, close" closes.
                if (value.contains("close"))
                    keepAlive = false;
                else if (value.contains("keep-alive"))
                    keepAlive = true;
            }
        }

        m_request = request;
        m_request.bodySize = length;
        m_remaining = length;
        m_closeAfter = !keepAlive;
        qint64 keepLimit = MaxJsonBodyBytes;
        // Knobs change maxBlobBytes from other threads, hence the lock; a 2 MiB POST, over the 1
        // MiB default, is read but not kept.
        if (request.method == "PUT" && request.target.contains("/api/v1/files/")) {
            QMutexLocker locker(&m_shared->mutex);
            keepLimit = m_shared->options.maxBlobBytes;
        }
        m_request.bodyDiscarded = length > keepLimit;
        if (!m_request.bodyDiscarded)
            m_request.body.reserve(int(length));
        m_phase = Phase::Body;
        return true;
    }

    // False while body bytes are still missing.
    bool readBody()
    {
        // With a zero length, take is 0 and the request is dispatched at once, even on an empty
        // buffer.
        const qint64 take = qMin<qint64>(m_remaining, m_buffer.size());
        if (!m_request.bodyDiscarded)
            m_request.body.append(m_buffer.constData(), int(take));
        m_buffer.remove(0, int(take));
        m_remaining -= take;
        if (m_remaining > 0)
            return false;
        dispatch();
        return true;
    }

    // A malformed head leaves the stream position unknown, so the connection always closes; this
    // path bypasses admit, the hook and the observer.
    void refuse()
    {
        HttpResponse response;
        response.status = 400;
        response.body = R"({"error":"bad_request","message":"Malformed HTTP request."})";
        m_closeAfter = true;
        write(response);
    }

    void dispatch()
    {
        // Set first so the process loop stops while the answer is pending.
        m_phase = Phase::Waiting;
        {
            QMutexLocker locker(&m_shared->mutex);
            // admit yields the plan: the request's log index, whether a fault applies, and whether
            // this is an immediate resend of a dropped request.
            m_plan = m_shared->admit(m_request);
        }
        if (m_plan.dropResend) {
            drop();
            return;
        }
        if (!m_plan.hasFault) {
            carryOutAndAnswer();
            return;
        }
        const TestSyncServer::Fault& fault = m_plan.fault;
        switch (fault.kind) {
        case FaultKind::Status:
        case FaultKind::Garbage: {
            HttpResponse response;
            response.status = fault.status;
            response.body = fault.kind == FaultKind::Garbage ? garbage() : fault.body;
            response.headers = fault.headers;
            answer(response);
            break;
        }
        case FaultKind::Drop:
            drop();
            break;
        case FaultKind::DropAfterApply:
            // The server state changes before the abort, so the client cannot tell whether its
            // request took effect.
            carryOut();
            drop();
            break;
        case FaultKind::Delay:
            // Counted as held; the timer is tied to this object, and the m_waiting check skips it
            // if the client left before it fired.
            m_waiting = true;
            ++m_shared->held;
            QTimer::singleShot(fault.delayMs, this, [this] {
                if (m_waiting)
                    carryOutAndAnswer();
            });
            break;
        case FaultKind::Hold:
            m_waiting = true;
            ++m_shared->held;
            // The core keeps the connection until releaseHeld().
            m_core->hold(this);
            break;
        default:
            // WrongDigest, OtherNameBlob and OtherAccountBlob run normally here; adjustDownload in
            // carryOut changes the response.
            carryOutAndAnswer();
            break;
        }
    }

    HttpResponse carryOut()
    {
        // Handling, the account written to the log and the download tricks all happen under one
        // lock, so they cannot interleave with a knob call or another connection.
        QMutexLocker locker(&m_shared->mutex);
        QString account;
        HttpResponse response = m_shared->handle(m_request, &account);
        m_shared->setLoggedAccount(m_plan.index, account);
        m_shared->adjustDownload(m_plan, m_request, response);
        return response;
    }

    void carryOutAndAnswer()
    {
        // Clearing the flag here decrements the held count once, whether the timer, release() or a
        // direct call gets here.
        if (m_waiting) {
            m_waiting = false;
            --m_shared->held;
        }
        answer(carryOut());
    }

    // The status is written to the log before the hook sees it; the hook is copied under the lock
    // and called after it is released.
    void runHook(int status)
    {
        TestSyncServer::Hook hook;
        TestSyncServer::LoggedRequest logged;
        {
            QMutexLocker locker(&m_shared->mutex);
            m_shared->setLoggedStatus(m_plan.index, status);
            hook = m_shared->preReplyHook;
            logged = m_shared->loggedRequest(m_plan.index);
        }
        if (hook)
            hook(logged);
    }

    // Runs after write and rereads the log entry, so the observer sees the final status.
    void observe()
    {
        TestSyncServer::Hook observer;
        TestSyncServer::LoggedRequest logged;
        {
            QMutexLocker locker(&m_shared->mutex);
            observer = m_shared->observer;
            logged = m_shared->loggedRequest(m_plan.index);
        }
        if (observer)
            observer(logged);
    }

    void drop()
    {
        // Status 0 marks a dropped request in the log; abort resets the connection rather than
        // closing it gracefully.
        runHook(0);
        observe();
        m_phase = Phase::Closed;
        m_socket->abort();
    }

    void answer(const HttpResponse& response)
    {
        // The hook runs before any byte is sent, the observer after.
        runHook(response.status);
        write(response);
        observe();
    }

    void write(const HttpResponse& response)
    {
        if (m_phase == Phase::Closed)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
                          + httpReasonPhrase(response.status) + "\r\n";
        // Content-Type and Content-Length are always written; fault headers follow them and may
        // repeat those names.
        head += "Content-Type: " + response.contentType + "\r\n";
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        for (const auto& header : response.headers)
            head += header.first + ": " + header.second + "\r\n";
        if (m_closeAfter)
            head += "Connection: close\r\n";
        head += "\r\n";
        m_socket->write(head + response.body);
        // disconnectFromHost sends the queued answer before closing; the buffer is cleared so
        // pipelined requests behind it are ignored.
        if (m_closeAfter) {
            m_phase = Phase::Closed;
            m_buffer.clear();
            m_socket->disconnectFromHost();
            return;
        }
        m_request = HttpRequest();
        m_phase = Phase::Head;
        // Requests that arrived behind this one are answered next.
        if (!m_buffer.isEmpty())
            QMetaObject::invokeMethod(this, [this] { process(); }, Qt::QueuedConnection);
    }

    QTcpSocket* m_socket;
    TestSyncServer::Shared* m_shared;
    TestSyncServer::Core* m_core;
    QByteArray m_buffer;
    Phase m_phase = Phase::Head;
    HttpRequest m_request;
    qint64 m_remaining = 0;
    bool m_closeAfter = false;
    bool m_waiting = false;
    Plan m_plan;
};

TestSyncServer::Core::Core(Shared* shared)
    : m_shared(shared)
    , m_server(this)
{
    // The server is a child of the core, so it moves to the server thread with it; every pending
    // socket is taken on each signal.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            new Connection(socket, m_shared, this);
    });
}

bool TestSyncServer::Core::listen(quint16 port, QString* error)
{
    // Listens on loopback only; port 0 lets the system choose, and port() reports the choice.
    if (m_server.listen(QHostAddress::LocalHost, port))
        return true;
    if (error)
        *error = m_server.errorString();
    return false;
}

quint16 TestSyncServer::Core::port() const
{
    return m_server.serverPort();
}

void TestSyncServer::Core::close()
{
    m_server.close();
    m_held.clear();
    // Direct children other than the server are connections; deleting them nulls the QPointers in
    // the cleared held list.
    const auto connections = findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly);
    for (QObject* child : connections) {
        if (child != &m_server)
            delete child;
    }
}

void TestSyncServer::Core::releaseHeld()
{
    // The list is copied and cleared first, because releasing can answer, read a pipelined request
    // and hold it again; that new hold waits for the next call.
    const QList<QPointer<Connection>> held = m_held;
    m_held.clear();
    for (const QPointer<Connection>& connection : held) {
        if (connection)
            connection->release();
    }
}

void TestSyncServer::Core::hold(Connection* connection)
{
    m_held.append(connection);
}

void TestSyncServer::Thread::run()
{
    prepareThreadSignalStack();
    exec();
}

bool TestSyncServer::start(QString* error)
{
    // Does nothing while already running.
    if (m_thread)
        return true;
    m_thread = new Thread;
    m_thread->setObjectName(QStringLiteral("TestSyncServer"));
    // The core is made here and moved, and listen runs on the server thread through a blocking
    // call, so the listening socket belongs to that thread; results return through the captured
    // locals.
    m_core = new Core(m_shared.get());
    m_core->moveToThread(m_thread);
    m_thread->start();

    bool ok = false;
    QString why;
    quint16 port = 0;
    QMetaObject::invokeMethod(
        m_core,
        [&] {
            ok = m_core->listen(m_shared->options.port, &why);
            port = m_core->port();
        },
        Qt::BlockingQueuedConnection);
    if (!ok) {
        if (error)
            *error = why;
        // A failed listen tears the thread down again, leaving the server stopped.
        stop();
        return false;
    }
    m_port = port;
    return true;
}

void TestSyncServer::stop()
{
    if (!m_thread)
        return;
    Core* core = m_core;
    // The core and its sockets belong to the server thread, so they are closed and deleted there;
    // the call blocks until that is done, and only then does the event loop quit.
    QMetaObject::invokeMethod(
        core,
        [core] {
            core->close();
            delete core;
        },
        Qt::BlockingQueuedConnection);
    m_core = nullptr;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

void TestSyncServer::releaseHeld()
{
    if (!m_core)
        return;
    Core* core = m_core;
    // Queued, not blocking: this returns before the held requests are answered.
    QMetaObject::invokeMethod(core, [core] { core->releaseHeld(); }, Qt::QueuedConnection);
}

int TestSyncServer::heldCount() const
{
    // Counts Delay and Hold requests that are neither answered nor disconnected.
    return m_shared->held;
}
