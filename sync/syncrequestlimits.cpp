/*
 * Puts two guards on network replies. The first is a deadline that aborts a request which has
 * moved too few bytes over a long time. The second is a size cap that aborts a reply whose body
 * grows past a budget. Each guard sets a dynamic property on the reply before aborting it, and the
 * matching query function reads that property once the reply has ended.
 */
#include "syncrequestlimits.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace {

const char* const TooLargeProperty = "qlyReplyTooLarge";
const char* const TooSlowProperty = "qlyRequestTooSlow";

} // namespace

bool SyncRequestLimits::isTooSlow(qint64 elapsedMs, qint64 bytesMoved, int transferTimeoutMs)
{
    if (transferTimeoutMs <= 0)
        return false;
    // Nothing is judged before the grace period ends, which is 300000 ms for a 30000 ms time-out.
    // At that point, 1000000 bytes moved gives 1000000000, below 4096 × 300000 = 1228800000, so
    // the request ends.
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
    // The struct is shared by the lambdas below, which outlive this call. The two counters only
    // grow, holding the highest totals reported.
    const auto progress = std::make_shared<Progress>();
    progress->since.start();

    // Owned by the reply, so it lives on the reply's thread and goes with it.
    auto* check = new QTimer(reply);
    check->setInterval(SyncRequestLimits::DeadlineCheckMs);
    QObject::connect(reply, &QNetworkReply::uploadProgress, check, [progress](qint64 sent, qint64) {
        progress->sent = qMax(progress->sent, sent);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, check,
                     [progress](qint64 received, qint64) {
                         progress->received = qMax(progress->received, received);
                     });
    QObject::connect(check, &QTimer::timeout, reply, [reply, check, progress, transferTimeoutMs] {
        if (reply->isFinished()) {
            check->stop();
            return;
        }
        if (!SyncRequestLimits::isTooSlow(progress->since.elapsed(),
                                          progress->sent + progress->received, transferTimeoutMs))
            return;
        check->stop();
        // The property is set before abort() so that anything run during the abort already sees
        // why the reply ended.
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
        // A missing Content-Length reads as 0 and passes. The bytes already buffered are checked
        // as well.
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (declared > budget || reply->bytesAvailable() > budget) {
            reply->setProperty(TooLargeProperty, true);
            reply->abort();
        }
    };
    // The check runs when the headers arrive and again each time more of the body is buffered.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, check);
}

bool replyTooLarge(const QNetworkReply* reply)
{
    return reply && reply->property(TooLargeProperty).toBool();
}
