#pragma once

// Every request the program sends leaves through RequestGate::send: it alone
// builds Qt's request, decides what happens to a redirect and sets the
// transfer time-out, so no sender can forget one of them. QtCore and
// QtNetwork only.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;

namespace SyncRequestLimits {

// The transfer time-out ends a request on silence only; a server that keeps
// sending a byte now and then would hold it for ever. Once this many
// transfer time-outs have passed since a request started, it ends as soon as
// fewer than MinAverageBytesPerSecond have moved (sent and received
// together) on average since its start.
constexpr int RequestDeadlineFactor = 10;
constexpr qint64 MinAverageBytesPerSecond = 4096;
// How often an armed request looks at its rate.
constexpr int DeadlineCheckMs = 1000;

// The rule itself: whether a request `elapsedMs` old that has moved
// `bytesMoved` bytes is to end. A transfer time-out of 0 or less (none)
// sets no deadline either.
bool isTooSlow(qint64 elapsedMs, qint64 bytesMoved, int transferTimeoutMs);

} // namespace SyncRequestLimits

// Watches `reply` from now on (call it right after sending, on the reply's
// thread) and aborts it when SyncRequestLimits::isTooSlow says so, checked
// once a second. The abort ends the reply as a time-out does
// (OperationCanceledError, no status); requestDeadlinePassed() tells the two
// apart.
void armRequestDeadline(QNetworkReply* reply, int transferTimeoutMs);
bool requestDeadlinePassed(const QNetworkReply* reply);

// Aborts `reply` once its body, declared (Content-Length) or waiting to be
// read, passes `budget` bytes. For replies read whole at the end, whose body
// stays in the reply's buffer until then; replyTooLarge() tells why it ended.
void limitReplySize(QNetworkReply* reply, qint64 budget);
bool replyTooLarge(const QNetworkReply* reply);

class RequestGate
{
public:
    // What a redirect answer leads to.
    enum class Redirects {
        // For a request carrying a key, a token or the user's text: a 3xx is
        // never followed, not even to the same origin. The reply is aborted
        // as soon as its headers arrive and ends RedirectRefused.
        Refuse,
        // For a download that carries no secret: each target is followed
        // only when addressAllowed() accepts it, at most MaxRedirects times;
        // a target refused is never connected to.
        FollowChecked,
    };
    static constexpr int MaxRedirects = 5;

    // How long a request may take as a whole, beside the silence the
    // transfer time-out counts.
    class Deadline
    {
    public:
        // None: a download whose length and speed are the user's business.
        static Deadline none() { return Deadline(Kind::None, QDeadlineTimer()); }
        // The reply ends at `until` (a retry may pass the same deadline on).
        static Deadline until(QDeadlineTimer until) { return Deadline(Kind::Until, until); }
        // SyncRequestLimits' rule on the request's transfer time-out.
        static Deadline rate() { return Deadline(Kind::Rate, QDeadlineTimer()); }

        enum class Kind { None, Until, Rate };
        Kind kind() const { return m_kind; }
        QDeadlineTimer timer() const { return m_timer; }

    private:
        Deadline(Kind kind, QDeadlineTimer timer)
            : m_kind(kind)
            , m_timer(timer)
        {
        }
        Kind m_kind;
        QDeadlineTimer m_timer;
    };

    static constexpr qint64 NoReplyBudget = -1;

    // One request as its sender describes it. What happens to a redirect,
    // the transfer time-out and the deadline are every sender's own choice,
    // so they have no defaults.
    struct Request {
        Request(const QUrl& url, Redirects redirects, int transferTimeoutMs, Deadline deadline)
            : url(url)
            , redirects(redirects)
            , transferTimeoutMs(transferTimeoutMs)
            , deadline(deadline)
        {
        }

        QUrl url;
        QByteArray method = QByteArrayLiteral("GET");
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Sent instead of `body` when set; the caller keeps ownership.
        QHttpMultiPart* multiPart = nullptr;
        Redirects redirects;
        // Silence allowed, in milliseconds; every byte starts it again.
        int transferTimeoutMs;
        Deadline deadline;
        // Bytes of body held before the reply is aborted (replyTooLarge), for
        // replies read whole at the end; NoReplyBudget for streamed ones.
        qint64 replyBudget = NoReplyBudget;
        // False asks for HTTP/1.1 on the first request and every redirect.
        bool http2Allowed = true;
        // True bypasses any cache.
        bool alwaysNetwork = false;
    };

    // Why a reply ended, when the gate ended it.
    enum class Outcome {
        Finished,        // the reply ended by itself (its own error, if any)
        AddressRefused,  // the first address fails addressAllowed(); nothing was sent
        RedirectRefused, // a redirect answer, or a target addressAllowed() refuses
        TooLarge,        // the reply budget was passed
        DeadlinePassed,  // the deadline was reached
    };

    // Builds the request and sends it on `manager`. Never null, and never
    // finished before it returns, so the caller may connect to it first. A
    // first address that addressAllowed() refuses is never connected to: its
    // reply ends AddressRefused (ProtocolUnknownError).
    static QNetworkReply* send(QNetworkAccessManager& manager, const Request& request);

    static Outcome outcome(const QNetworkReply* reply);
    // The origin of the address or redirect target that was refused; empty
    // when none was.
    static QString refusedTarget(const QNetworkReply* reply);

    // https with a host, or http on "localhost" or a loopback address.
    static bool addressAllowed(const QUrl& url);
    static bool isLoopbackHost(const QString& host);

    // The form of an address that may be shown or logged: no user name,
    // password, query or fragment.
    static QString redacted(const QUrl& url);
    // Scheme, host and port only: what a message names of a redirect target.
    static QString origin(const QUrl& url);
};
