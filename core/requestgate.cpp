/*
 * Sends every outgoing request through one function that builds the QNetworkRequest, hands it to
 * dispatch, and then attaches watchers to the reply: a redirect check, an optional rate or fixed
 * deadline, and an optional size budget. A watcher that ends a reply records why as a dynamic
 * property on the reply before aborting it. outcome() later reads those properties, in the order:
 * the gate's own outcome, then size, then rate. No state is kept outside the reply and the timers
 * it owns, so everything goes when the reply is deleted.
 */
#include "core/requestgate.h"

#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QTimer>

#include <limits>
#include <memory>

namespace {

// Dynamic property names; the setters here and the readers below must use the same name for each.
const char* const TooLargeProperty = "qlyReplyTooLarge";
const char* const TooSlowProperty = "qlyRequestTooSlow";
const char* const OutcomeProperty = "qlyGateOutcome";
const char* const RefusedProperty = "qlyGateRefusedTarget";
const char* const HopsProperty = "qlyGateHops";

// The first reason to end a reply is the one it ends with.
void endFor(QNetworkReply* reply, RequestGate::Outcome why, const QString& target = QString())
{
    // A finished reply, or one that already has an outcome, is left alone, so a later watcher such
    // as the deadline cannot overwrite the first reason.
    if (reply->isFinished() || reply->property(OutcomeProperty).isValid())
        return;
    reply->setProperty(OutcomeProperty, int(why));
    if (!target.isEmpty())
        reply->setProperty(RefusedProperty, target);
    // The properties are set before the abort, so anything reacting to the abort already sees the
    // reason.
    reply->abort();
}

QNetworkReply* dispatch(QNetworkAccessManager& manager, const QNetworkRequest& request,
                        const RequestGate::Request& what)
{
    // Upper-cased so that "post" or "put" still takes the manager's own post or put path.
    const QByteArray method = what.method.toUpper();
    if (what.multiPart) {
        if (method == "POST")
            return manager.post(request, what.multiPart);
        if (method == "PUT")
            return manager.put(request, what.multiPart);
        return manager.sendCustomRequest(request, method, what.multiPart);
    }
    // A GET as such, so that a redirect it follows stays a GET.
    if (method == "GET" && what.body.isEmpty())
        return manager.get(request);
    // A body is passed only when non-empty, so a bodiless DELETE goes out without one.
    return what.body.isEmpty() ? manager.sendCustomRequest(request, method)
                               : manager.sendCustomRequest(request, method, what.body);
}

} // namespace

// Example: with a 30000 ms transfer time-out nothing ends before 300000 ms; at that point fewer
// than 4096 × 300 = 1,228,800 bytes moved means too slow.
bool SyncRequestLimits::isTooSlow(qint64 elapsedMs, qint64 bytesMoved, int transferTimeoutMs)
{
    if (transferTimeoutMs <= 0)
        return false;
    if (elapsedMs < qint64(transferTimeoutMs) * RequestDeadlineFactor)
        return false;
    // bytes / seconds < rate, kept in whole numbers.
    return bytesMoved * 1000 < MinAverageBytesPerSecond * elapsedMs;
}

void armRequestDeadline(QNetworkReply* reply, int transferTimeoutMs)
{
    if (!reply || transferTimeoutMs <= 0 || reply->isFinished())
        return;

    struct Progress {
        QElapsedTimer since;
        qint64 sent = 0;
        qint64 received = 0;
    };
    // Shared by the progress handlers and the check, so all of them see one set of counts.
    const auto progress = std::make_shared<Progress>();
    progress->since.start();

    // Owned by the reply, so it lives on the reply's thread and goes with it.
    auto* check = new QTimer(reply);
    check->setInterval(SyncRequestLimits::DeadlineCheckMs);
    QObject::connect(reply, &QNetworkReply::uploadProgress, check, [progress](qint64 sent, qint64) {
        // The largest figure reported is kept, so a lower report never shrinks the count.
        progress->sent = qMax(progress->sent, sent);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, check,
                     [progress](qint64 received, qint64) {
                         progress->received = qMax(progress->received, received);
                     });
    // Context is the reply, so the check is disconnected when the reply goes.
    QObject::connect(check, &QTimer::timeout, reply, [reply, check, progress, transferTimeoutMs] {
        if (reply->isFinished()) {
            check->stop();
            return;
        }
        if (!SyncRequestLimits::isTooSlow(progress->since.elapsed(),
                                          progress->sent + progress->received, transferTimeoutMs))
            return;
        check->stop();
        // Set before the abort so requestDeadlinePassed() is already true when the aborted reply
        // finishes.
        reply->setProperty(TooSlowProperty, true);
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, check, &QTimer::stop);
    check->start();
}

bool requestDeadlinePassed(const QNetworkReply* reply)
{
    return reply && reply->property(TooSlowProperty).toBool();
}

void limitReplySize(QNetworkReply* reply, qint64 budget)
{
    const auto check = [reply, budget] {
        // A missing header converts to 0, which never passes a budget of 0 or more.
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (declared > budget || reply->bytesAvailable() > budget) {
            reply->setProperty(TooLargeProperty, true);
            reply->abort();
        }
    };
    // The declared length is checked when headers arrive, and the buffered body after each read
    // chunk; bytesAvailable() counts only unread bytes, so this limit holds for replies read whole
    // at the end.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, check);
}

bool replyTooLarge(const QNetworkReply* reply)
{
    return reply && reply->property(TooLargeProperty).toBool();
}

QNetworkReply* RequestGate::send(QNetworkAccessManager& manager, const Request& what)
{
    const bool allowed = addressAllowed(what.url);
    // An address the rule refuses is not even looked up: a scheme no one
    // serves ends the reply on the manager's next turn, like any failure.
    QNetworkRequest request(allowed ? what.url : QUrl(QStringLiteral("qly-refused:")));
    for (const auto& header : what.headers)
        request.setRawHeader(header.first, header.second);
    // A negative time-out becomes 0, which turns Qt's transfer time-out off.
    request.setTransferTimeout(qMax(0, what.transferTimeoutMs));
    if (!what.http2Allowed)
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (what.alwaysNetwork)
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
    switch (what.redirects) {
    case Redirects::Refuse:
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        break;
    case Redirects::FollowChecked:
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        // Qt's own limit matches the hop count below, so either one stops a long chain.
        request.setMaximumRedirectsAllowed(MaxRedirects);
        break;
    }

    QNetworkReply* reply = dispatch(manager, request, what);
    if (!allowed) {
        // No abort is needed here: the unknown scheme makes the reply fail by itself, and the
        // outcome is recorded up front.
        reply->setProperty(OutcomeProperty, int(Outcome::AddressRefused));
        reply->setProperty(RefusedProperty, origin(what.url));
        return reply;
    }

    if (what.redirects == Redirects::Refuse) {
        // Aborted at the headers, before any of its body is read: the body
        // of a redirect is no answer.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
            // A 3xx without a Location is let through as an ordinary answer.
            if (status < 300 || status > 399 || !target.isValid())
                return;
            // The target is resolved against the reply's URL because Location may be relative; a
            // target such as "/next" names the reply's own origin.
            endFor(reply, Outcome::RedirectRefused, origin(reply->url().resolved(target.toUrl())));
        });
    } else {
        QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
            // Counted on the reply itself, so with MaxRedirects 5 the sixth redirect is refused.
            const int hops = reply->property(HopsProperty).toInt() + 1;
            reply->setProperty(HopsProperty, hops);
            if (hops <= MaxRedirects && addressAllowed(target)) {
                // Under UserVerifiedRedirectPolicy Qt follows the redirect only after this signal.
                emit reply->redirectAllowed();
                return;
            }
            endFor(reply, Outcome::RedirectRefused, origin(target));
        });
    }

    switch (what.deadline.kind()) {
    case Deadline::Kind::None:
        break;
    case Deadline::Kind::Rate:
        armRequestDeadline(reply, what.transferTimeoutMs);
        break;
    case Deadline::Kind::Until: {
        if (what.deadline.timer().isForever())
            break;
        // The reply's own timer, so it goes with the reply. Started on the
        // next turn at the earliest, so the caller sees the reply end.
        auto* deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        deadline->setTimerType(Qt::PreciseTimer);
        QObject::connect(deadline, &QTimer::timeout, reply,
                         [reply] { endFor(reply, Outcome::DeadlinePassed); });
        QObject::connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
        // A deadline already passed gives 0, so the timer fires on the next event-loop turn rather
        // than before send() returns.
        const qint64 remaining = what.deadline.timer().remainingTime();
        // QTimer takes an int, so longer waits are capped at about 24.8 days.
        deadline->start(int(qMin<qint64>(remaining, std::numeric_limits<int>::max())));
        break;
    }
    }

    // A budget of 0 aborts any reply that declares or delivers a body.
    if (what.replyBudget >= 0)
        limitReplySize(reply, what.replyBudget);
    return reply;
}

RequestGate::Outcome RequestGate::outcome(const QNetworkReply* reply)
{
    if (!reply)
        return Outcome::Finished;
    const QVariant own = reply->property(OutcomeProperty);
    // The gate's own reason wins over the size and rate flags that may also be set.
    if (own.isValid())
        return Outcome(own.toInt());
    if (replyTooLarge(reply))
        return Outcome::TooLarge;
    if (requestDeadlinePassed(reply))
        return Outcome::DeadlinePassed;
    return Outcome::Finished;
}

QString RequestGate::refusedTarget(const QNetworkReply* reply)
{
    return reply ? reply->property(RefusedProperty).toString() : QString();
}

bool RequestGate::isLoopbackHost(const QString& host)
{
    // Lower-cased so that "LOCALHOST" matches; an IPv6 host from QUrl carries no brackets, so
    // "::1" is compared bare.
    const QString h = host.toLower();
    if (h == QLatin1String("localhost") || h == QLatin1String("::1"))
        return true;
    // 127.0.0.0/8 written as four decimal numbers.
    const QStringList parts = h.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int n = parts[i].toInt(&ok);
        if (!ok || n < 0 || n > 255 || parts[i].isEmpty())
            return false;
        if (i == 0 && n != 127)
            return false;
    }
    return true;
}

bool RequestGate::addressAllowed(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

QString RequestGate::redacted(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

QString RequestGate::origin(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery
                        | QUrl::RemoveFragment);
}
