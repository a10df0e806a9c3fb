#include "syncengine.h"

#include "core/requestgate.h"
#include "core/viewbound.h"
#include "sync/synccrypto.h"
#include "sync/syncpayload.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

const char* const KeysMissingText =
    "Sync keys are missing on this computer. Please sign out and sign in again.";
const char* const StoppedText = "Sync was stopped.";
const char* const StateNotSavedText = "Couldn't save sync progress on this computer.";
const char* const TooSlowText =
    "The sync server answered too slowly, so this sync stopped. It will try again later.";

// Errors that mean no complete HTTP reply arrived: the connection, the proxy
// or the HTTP framing failed, or the request was aborted. Errors that Qt
// derives from an HTTP status (4xx, 5xx) keep that status.
bool isTransportError(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::NoError)
        return false;
    const int code = int(error);
    const bool fromContentStatus = code >= 201 && code <= 299;
    const bool fromServerStatus = code >= 401 && code <= 499;
    const bool fromBadRequest = error == QNetworkReply::ProtocolInvalidOperationError;
    return !(fromContentStatus || fromServerStatus || fromBadRequest);
}

} // namespace

SyncEngine::SyncEngine(QObject* parent)
    : QObject(parent)
{
}

SyncEngine::~SyncEngine()
{
    SyncCrypto::wipe(m_nameKey);
    SyncCrypto::wipe(m_contentKey);
    SyncCrypto::wipe(m_job.dataKey);
}

void SyncEngine::cancel()
{
    m_cancelRequested = true;
}

void SyncEngine::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void SyncEngine::setTransferTimeout(int ms)
{
    m_transferTimeoutMs = ms;
}

void SyncEngine::setFeedPageBudget(int pages) { m_feedPageBudget = pages; }

void SyncEngine::setStateBudget(qint64 bytes) { m_stateBudget = bytes; }

void SyncEngine::setReplacedCopiesBudget(qint64 bytes) { m_replacedBudget = bytes; }

void SyncEngine::setServerWaitBudget(int names) { m_serverWaitBudget = names; }

bool downloadReplyWaits(const SyncEngine::Reply& reply)
{
    if (reply.tooLarge || reply.tooSlow)
        return false;
    switch (reply.status) {
    case 0:
    case 401:
    case 429:
    case 502:
    case 503:
    case 504:
        return false;
    case 200:
        return !reply.contentSha256.isEmpty()
            && reply.contentSha256 != sha256Hex(reply.body).toLatin1();
    default:
        return true;
    }
}

bool SyncEngine::resetAllowed() const
{
    if (m_resetAt <= 0)
        return true;
    const qint64 nowMs = now().toMSecsSinceEpoch();
    // A time in the future (a clock set back since) counts as passed.
    return nowMs < m_resetAt || nowMs - m_resetAt >= ResetGapMs;
}

void SyncEngine::setBeforeLocalCheck(LocalCheckHook hook) { m_beforeLocalCheck = std::move(hook); }

void SyncEngine::addRunMessage(const QString& message)
{
    if (m_skippedSet.contains(message))
        return;
    m_skippedSet.insert(message);
    m_skippedMessages.append(message);
    m_runMessages.append(message);
}

void SyncEngine::addCopyKept(const QString& copy, const QString& message)
{
    if (m_skippedSet.contains(message))
        return;
    m_skippedSet.insert(message);
    m_copiesKept.append({copy, message});
    m_runMessages.append(message);
}

void SyncEngine::logRunMessages()
{
    // The run's error names one file, or a few copies: the log has the rest.
    const qsizetype logged = qMin<qsizetype>(m_runMessages.size(), MaxLoggedRunMessages);
    for (qsizetype i = 0; i < logged; ++i)
        qWarning().noquote() << "Sync:" << m_runMessages.at(i);
    if (m_runMessages.size() > logged)
        qWarning().noquote() << QStringLiteral("\u2026and %1 more sync messages in this run.")
                                    .arg(m_runMessages.size() - logged);
    m_runMessages.clear();
}

QString runErrorText(const QStringList& notSynced, const QList<SyncKeptCopy>& copiesKept)
{
    constexpr int CopiesNamed = 10;
    QString files;
    if (notSynced.size() == 1)
        files = notSynced.first();
    else if (notSynced.size() > 1)
        files = QStringLiteral("%1 files weren't synced. %2")
                    .arg(QString::number(notSynced.size()), notSynced.first());
    QString copies;
    if (copiesKept.size() == 1) {
        copies = copiesKept.first().message;
    } else if (copiesKept.size() > 1) {
        QStringList paths;
        for (const SyncKeptCopy& copy : copiesKept)
            paths.append(QLatin1Char('"') + copy.path + QLatin1Char('"'));
        // Paths whole: a cut path could not be found.
        copies = QStringLiteral("Sync kept %1 copies so that nothing was lost: %2.")
                     .arg(QString::number(copiesKept.size()),
                          RecordMerge::namesText(paths, CopiesNamed, 0));
    }
    if (files.isEmpty())
        return copies;
    if (copies.isEmpty())
        return files;
    return files + QLatin1Char(' ') + copies;
}

QDateTime SyncEngine::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

SyncEngine::Reply SyncEngine::call(const QByteArray& method, const QString& path, qint64 budget,
                                   const QByteArray& body, const HeaderList& headers)
{
    Reply result;
    // Once stopped, nothing more goes out; the caller reports the stop.
    if (m_cancelRequested)
        return result;

    // A redirect could carry the token and the files somewhere else. The
    // transfer time-out only catches silence; the rate deadline ends a
    // trickle.
    RequestGate::Request request(QUrl(m_job.server + path, QUrl::TolerantMode),
                                 RequestGate::Redirects::Refuse, m_transferTimeoutMs,
                                 RequestGate::Deadline::rate());
    request.method = method;
    request.body = body;
    request.headers.emplaceBack("Authorization", "Bearer " + m_job.token.toUtf8());
    request.headers.append(headers);
    QNetworkReply* reply = RequestGate::send(*m_networkManager, request);

    // The body is taken as it arrives and counted, so a reply larger than its
    // budget is cut off instead of filling memory.
    bool tooLarge = false;
    const auto take = [&] {
        if (tooLarge || !reply->isOpen())
            return;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (declared > budget) {
            tooLarge = true;
        } else {
            if (declared > 0 && result.body.capacity() < declared)
                result.body.reserve(qsizetype(declared));
            const qint64 waiting = reply->bytesAvailable();
            if (result.body.size() + waiting > budget)
                tooLarge = true;
            else if (waiting > 0)
                result.body.append(reply->read(waiting));
        }
        if (tooLarge) {
            result.body.clear();
            result.body.squeeze();
            reply->abort();
        }
    };

    if (!reply->isFinished()) {
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        connect(reply, &QNetworkReply::metaDataChanged, &loop, take);
        connect(reply, &QNetworkReply::readyRead, &loop, take);
        QTimer cancelCheck;
        cancelCheck.setInterval(CancelCheckMs);
        connect(&cancelCheck, &QTimer::timeout, reply, [this, reply] {
            if (m_cancelRequested)
                reply->abort();
        });
        cancelCheck.start();
        if (!reply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    take();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A redirect refused at its headers is judged by its status, as before.
    const bool refused = RequestGate::outcome(reply) == RequestGate::Outcome::RedirectRefused;
    if (!tooLarge && (refused || !isTransportError(reply->error())) && status.isValid())
        result.status = status.toInt();
    result.tooLarge = tooLarge;
    result.tooSlow = requestDeadlinePassed(reply);
    if (!tooLarge)
        result.contentSha256 = reply->rawHeader("X-Content-SHA256");
    // The event loop has returned, so nothing of the reply is on the stack:
    // deleting it now keeps a long run from piling up finished replies.
    delete reply;

    if (result.status == 401)
        m_unauthorized = true;
    return result;
}

bool SyncEngine::failRequest(const Reply& reply, const QString& what, QString* error)
{
    if (m_cancelRequested) {
        *error = QString::fromLatin1(StoppedText);
        return false;
    }
    if (reply.tooLarge) {
        *error =
            QStringLiteral("%1 failed: the sync server's answer was too large to read.").arg(what);
        return false;
    }
    if (reply.tooSlow) {
        *error = QString::fromLatin1(TooSlowText);
        return false;
    }
    switch (reply.status) {
    case 0:
    case 502:
    case 503:
    case 504:
        m_offline = true;
        *error = QStringLiteral(
            "Couldn't reach the sync server. Your changes will sync when the connection is back.");
        return false;
    case 401:
        *error = QStringLiteral("This computer was signed out of sync.");
        return false;
    default:
        break;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    const QJsonValue message = doc.isObject() ? doc.object().value(QStringLiteral("message"))
                                              : QJsonValue();
    // The run error is kept, logged and shown: a server's message, however
    // long, keeps only its head.
    const QString text = message.isString() ? ViewBound::head(message.toString()) : QString();
    *error = QStringLiteral("%1 failed (HTTP %2)%3")
                 .arg(what, QString::number(reply.status),
                      text.isEmpty() ? QString() : QStringLiteral(": ") + text);
    return false;
}

// A 200 reply that does not keep the contract (not JSON, no cursor, a page
// that claims more but brings no change or does not move on, a second
// reset): the pull stops rather than loop or forget where it was.
bool SyncEngine::malformedFeed(QString* error)
{
    Reply reply;
    reply.status = 200;
    return failRequest(reply, QStringLiteral("Checking for changes"), error);
}

bool SyncEngine::takeMissingAfterSignIn(QString* error)
{
    if (!m_signInStateKept)
        return true;
    // The root check's rule for an old state: the folder is still the one
    // the files were synced in when at least half of them are there.
    qint64 known = 0;
    qint64 present = 0;
    QStringList missing;
    for (auto it = m_files.constBegin(); it != m_files.constEnd(); ++it) {
        if (isMadeAtStartup(it->path))
            continue;
        ++known;
        const QFileInfo info(absolute(it->path));
        if (info.exists() || info.isSymLink())
            ++present;
        else
            missing.append(it.key());
    }
    if (2 * present >= known)
        return true;
    // Emptied while signed out: the files wait for the server's text, and
    // that is on disk before anything is asked.
    for (const QString& name : qAsConst(missing))
        forgetEntry(name);
    if (!saveState()) {
        *error = QString::fromLatin1(StateNotSavedText);
        return false;
    }
    const QString line =
        QStringLiteral("Most files this computer synced before are missing, so "
                       "they were downloaded again rather than deleted everywhere.");
    emit progress(line);
    qInfo().noquote() << "Sync:" << line;
    return true;
}

void SyncEngine::run(const SyncJob& job)
{
    m_job = job;
    m_cancelRequested = false;
    m_unauthorized = false;
    m_offline = false;
    m_changedPaths.clear();
    m_skippedMessages.clear();
    m_copiesKept.clear();
    m_runMessages.clear();
    m_skippedSet.clear();
    m_unreadableCounts.clear();
    m_unreadableAnnounced = false;
    m_missingTakenAnnounced = false;
    m_putBackRun = false;
    m_conflictedPaths.clear();
    m_serverWaits.clear();
    m_refusedNames.clear();
    m_endedTooLarge = false;
    m_rootChecked = false;
    m_rootRefused = false;
    m_feedPagesRead = 0;
    m_replacedFolder.clear();
    m_keepStateAsIs = false;
    m_runStartMs = now().toMSecsSinceEpoch();

    m_nameKey = SyncCrypto::deriveSubkey(m_job.dataKey, SyncCrypto::NameKey);
    m_contentKey = SyncCrypto::deriveSubkey(m_job.dataKey, SyncCrypto::ContentKey);

    if (!m_networkManager)
        m_networkManager = new QNetworkAccessManager(this);

    bool ok = !m_nameKey.isEmpty() && !m_contentKey.isEmpty();
    QString error;
    if (!ok)
        error = QString::fromLatin1(KeysMissingText);

    m_keyId = SyncCrypto::serverFileName(m_nameKey, QStringLiteral(".qly-key-id"));
    m_markerName = SyncCrypto::serverFileName(m_nameKey, QString::fromLatin1(RestoreMarkerPath));

    loadState();
    removeOldReplacedCopies();
    trimReplacedCopies();
    if (ok && !takeMissingAfterSignIn(&error))
        ok = false;

    // Known files and no readable folder: a walk would find nothing and
    // take every file for deleted.
    if (ok && !m_files.isEmpty() && !rootIsReadable(&error))
        ok = false;

    bool again = false;
    for (int round = 0; ok && round < MaxRounds; ++round) {
        again = false;
        ok = pull(&error) && push(&again, &error);
        // After the last round refused files wait for a later run.
        if (!again)
            break;
    }
    // The restore goes up after every upload of the run, so its marker lies
    // above them; not after a failed request or a stop, and not before the
    // re-read of the feed is over. Files too large end the run without
    // stopping it.
    if ((ok || m_endedTooLarge) && !m_cancelRequested && m_announceRestore >= 0 && !m_fromStart
        && !m_markerName.isEmpty() && !announceRestore(&error))
        ok = false;

    // Still refused after the last round: said, so that "Synced" never
    // stands over an edit that did not leave this computer.
    if (ok && again && !m_cancelRequested) {
        for (const QString& path : qAsConst(m_conflictedPaths))
            addRunMessage(
                QStringLiteral("Couldn't upload \"%1\": it changed on another computer during this "
                               "sync. It will be tried again.")
                    .arg(path));
    }

    if (ok && m_cancelRequested) {
        ok = false;
        error = QString::fromLatin1(StoppedText);
    }

    if (ok && (!m_skippedMessages.isEmpty() || !m_copiesKept.isEmpty())) {
        ok = false;
        error = runErrorText(m_skippedMessages, m_copiesKept);
    }

    // A refused root or reset leaves the state as it was, byte for byte.
    if (!m_rootRefused && !m_keepStateAsIs) {
        if (saveState()) {
            if (m_job.afterSignIn && !m_keyId.isEmpty())
                emit afterSignInSaved();
        } else if (ok) {
            ok = false;
            error = QString::fromLatin1(StateNotSavedText);
        }
    }

    logSkippedCounts();
    logRunMessages();

    SyncCrypto::wipe(m_nameKey);
    SyncCrypto::wipe(m_contentKey);
    SyncCrypto::wipe(m_job.dataKey);
    m_job.token.clear();

    m_changedPaths.removeDuplicates();
    emit finished(ok, ok ? QString() : error, m_changedPaths, m_unauthorized, m_offline);
}
