/*
 * Checks a JSON update feed and downloads the chosen installer with integrity checks.
 * checkForUpdates validates the feed address and fetches it through RequestGate. onFeedFetched
 * uses chooseRelease to pick the newest usable release for this platform from the stable channel,
 * and from beta when m_beta is set; a release newer than the running version is stored in
 * m_release and announced. startDownload streams m_release into a ".part" file in a fresh cache
 * folder, hashing each chunk as it is written. onDownloadFinished then checks the SHA-256 digest
 * and the size, renames the file, prunes older download folders and hands the file to the
 * installer launcher. Every download failure goes through failDownload, which deletes the partial
 * file and its folder.
 */
#include "updatemanager.h"

#include "core/requestgate.h"
#include "core/storebudget.h"
#include "platform/installerlauncher.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>

#ifndef QLY_UPDATE_FEED_URL
// With this empty default and no QLY_UPDATE_FEED variable, feedUrl returns an empty address and a
// check reports kNoFeed.
#define QLY_UPDATE_FEED_URL ""
#endif

const char* const UpdateFeedUrl = QLY_UPDATE_FEED_URL;
const char* const PlatformKey = "linux";

namespace {

const char* const kNoFeed = "No update feed is configured for this build.";
const char* const kUnreadable = "The update server sent an unreadable update list.";
const char* const kMissingFingerprint =
    "This update is missing its security fingerprint, so it won't be installed.";
const char* const kMismatch =
    "The downloaded update didn't match its security fingerprint, so it was deleted instead of "
    "installed. Please try again later.";
const char* const kUnreachable = "Could not reach the update server: ";
const char* const kInsecure = "the address is not secure (https).";
const char* const kInvalid = "the address is not valid.";

// Reply properties set when a reply is stopped on purpose.
const char* const kTooLong = "qlyTooLong";

struct ParsedVersion {
    QList<qint64> numbers;
    QString suffix;
};

// Drops a leading v and splits off everything after the first dash as the suffix; dot parts that
// are not numbers count as 0. "v1.2.3-beta.1" gives [1,2,3] with suffix "beta.1", and "1.x" gives
// [1,0].
ParsedVersion parseVersion(const QString& text)
{
    QString v = text.trimmed();
    if (v.startsWith(QLatin1Char('v')) || v.startsWith(QLatin1Char('V')))
        v.remove(0, 1);
    ParsedVersion parsed;
    const qsizetype dash = v.indexOf(QLatin1Char('-'));
    if (dash >= 0) {
        parsed.suffix = v.mid(dash + 1);
        v.truncate(dash);
    }
    for (const QString& part : v.split(QLatin1Char('.'))) {
        bool ok = false;
        const qint64 n = part.toLongLong(&ok);
        parsed.numbers.append(ok ? n : 0);
    }
    return parsed;
}

bool isUsableDigest(const QByteArray& digest)
{
    // Exactly 64 lowercase hex digits, the hex form of a SHA-256 digest; chooseRelease lowercases
    // the feed value first, so an uppercase digest also passes.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(QString::fromLatin1(digest)).hasMatch();
}

// Qt's error text names the address; show it without user name, query or
// fragment, which may carry secrets.
QString errorText(const QNetworkReply* reply)
{
    QString text = reply->errorString();
    // Both the requested address and the reply's final one are replaced, so the text stays
    // redacted after a redirect.
    for (const QUrl& url : {reply->request().url(), reply->url()}) {
        const QString full = url.toString();
        if (!full.isEmpty())
            text.replace(full, RequestGate::redacted(url));
    }
    return text;
}

// Why an address may not be fetched; empty when it may.
QString addressProblem(const QUrl& url)
{
    // A relative or hostless address is refused before any request is made.
    if (!url.isValid() || url.host().isEmpty())
        return QLatin1String(kUnreachable) + QLatin1String(kInvalid);
    if (!RequestGate::addressAllowed(url))
        return QLatin1String(kUnreachable) + QLatin1String(kInsecure);
    return QString();
}

// A request that always goes to the network, its redirects followed to
// addresses the gate's rule accepts.
RequestGate::Request freshRequest(const QUrl& url, int transferTimeoutMs)
{
    // A feed or file trickled in ends like a silent one.
    RequestGate::Request request(url, RequestGate::Redirects::FollowChecked, transferTimeoutMs,
                                 RequestGate::Deadline::rate());
    request.alwaysNetwork = true;
    return request;
}

// Why a reply the gate ended was refused; empty when it was not.
QString refusal(const QNetworkReply* reply)
{
    // Turns the gate's refusal outcomes into user text; any other outcome, success included, gives
    // an empty string.
    switch (RequestGate::outcome(reply)) {
    case RequestGate::Outcome::AddressRefused:
        return QLatin1String(kUnreachable) + QLatin1String(kInsecure);
    case RequestGate::Outcome::RedirectRefused:
        return QLatin1String(kUnreachable)
            + QStringLiteral("the server redirected to %1, which is neither https nor on this "
                             "computer.")
                  .arg(RequestGate::refusedTarget(reply));
    default:
        return QString();
    }
}

} // namespace

UpdateManager::UpdateManager(const QString& currentVersion, QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_currentVersion(currentVersion)
{
}

UpdateManager::~UpdateManager()
{
    // A download cut short by the window closing leaves nothing behind.
    if (m_reply) {
        // Disconnecting first matters: abort emits finished at once, which would otherwise run
        // onDownloadFinished during destruction.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply = nullptr;
        discardDownload();
    }
}

QUrl UpdateManager::feedUrl()
{
    // The environment variable overrides the build-time address; surrounding whitespace is
    // trimmed, and an empty result means no feed.
    const QString fromEnv = qEnvironmentVariable("QLY_UPDATE_FEED");
    const QString text = (fromEnv.isEmpty() ? QString::fromUtf8(UpdateFeedUrl) : fromEnv).trimmed();
    if (text.isEmpty())
        return QUrl();
    return QUrl(text, QUrl::TolerantMode);
}

// True when b is newer than a. Parts are compared as numbers, and missing parts count as 0: "1.2"
// against "1.10" is true (2 < 10), while "1.2" against "1.2.0" is false. Suffixes are compared
// case-insensitively as text.
bool UpdateManager::isNewer(const QString& a, const QString& b)
{
    const ParsedVersion va = parseVersion(a);
    const ParsedVersion vb = parseVersion(b);
    const qsizetype count = qMax(va.numbers.size(), vb.numbers.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 na = va.numbers.value(i, 0);
        const qint64 nb = vb.numbers.value(i, 0);
        if (na != nb)
            return nb > na;
    }
    // A release is newer than a pre-release of the same numbers.
    if (va.suffix.isEmpty() != vb.suffix.isEmpty())
        return vb.suffix.isEmpty();
    // "1.2-beta" against "1.2" returns true at the line above; two suffixes reach this line, so
    // "rc1" against "rc2" is true.
    return QString::compare(vb.suffix, va.suffix, Qt::CaseInsensitive) > 0;
}

UpdateManager::Release UpdateManager::chooseRelease(const QJsonObject& feed, bool beta,
                                                    const QUrl& feedAddress,
                                                    const QString& platformKey)
{
    QStringList channels{QStringLiteral("stable")};
    if (beta)
        channels.append(QStringLiteral("beta"));

    Release chosen;
    bool skipped = false;
    // Stable is read first, so beta replaces it only through the strict comparison below.
    for (const QString& name : channels) {
        const QJsonObject channel = feed.value(name).toObject();
        const QJsonObject platform = channel.value(platformKey).toObject();
        const QString version = channel.value(QLatin1String("version")).toString().trimmed();
        const QString file = platform.value(QLatin1String("file")).toString();
        if (version.isEmpty() || file.isEmpty())
            continue;
        // The version is shown in the update box and compared: never markup
        // or a wall of text.
        if (!isVersion(version)) {
            qWarning() << "Update: the" << name << "channel's version is no version; left out.";
            skipped = true;
            continue;
        }
        // At equal versions the stable channel stays.
        if (!chosen.version.isEmpty() && !isNewer(chosen.version, version))
            continue;
        chosen.version = version;
        chosen.notes = channel.value(QLatin1String("notes")).toString();
        chosen.url = feedAddress.resolved(QUrl(file, QUrl::TolerantMode));
        chosen.sha256 = platform.value(QLatin1String("sha256")).toString().toLatin1().toLower();
        // -1 when the feed gives no integer size; later checks then skip the size comparison and
        // rely on the byte ceiling.
        chosen.size = platform.value(QLatin1String("size")).toInteger(-1);
    }
    // Set only when nothing usable was chosen and at least one channel was skipped for its
    // version; a valid stable with a bad beta still yields stable.
    chosen.badVersion = chosen.version.isEmpty() && skipped;
    return chosen;
}

bool UpdateManager::isVersion(const QString& text)
{
    // An optional v, one to six dot-separated numbers of at most nine digits each, and an optional
    // dash suffix of up to 32 characters. "1.2.3-rc.1" matches, and seven numeric parts do not;
    // nine digits keep each part within a qint64.
    static const QRegularExpression version(QStringLiteral(
        "^[vV]?[0-9]{1,9}(\\.[0-9]{1,9}){0,5}(-[0-9A-Za-z.+-]{1,32})?$"));
    return version.match(text.trimmed()).hasMatch();
}

QString UpdateManager::downloadFileName(const QUrl& url)
{
    // A name that is not plain keeps only an alphanumeric suffix: "my setup.exe" becomes
    // "update.exe", ".hidden" becomes "update.hidden", and a name with no usable suffix becomes
    // "update".
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._+-]{0,127}$"));
    static const QRegularExpression suffixRule(QStringLiteral("^[A-Za-z0-9]{1,16}$"));
    const QString segment = url.fileName(QUrl::FullyDecoded);
    if (plain.match(segment).hasMatch())
        return segment;
    const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot >= 0 ? segment.mid(dot + 1) : QString();
    if (suffixRule.match(suffix).hasMatch())
        return QStringLiteral("update.") + suffix;
    return QStringLiteral("update");
}

void UpdateManager::checkForUpdates()
{
    // Emitted before the early errors, so listeners see the start before any error.
    emit checkStarted();

    const QUrl url = feedUrl();
    if (url.isEmpty()) {
        emit errorOccurred(QString::fromLatin1(kNoFeed));
        return;
    }
    if (const QString problem = addressProblem(url); !problem.isEmpty()) {
        emit errorOccurred(problem);
        return;
    }

    RequestGate::Request request = freshRequest(url, m_feedTimeoutMs);
    request.headers.emplaceBack("Cache-Control", "no-cache");

    // Each reply is handled on its own; a second check may run beside it.
    QNetworkReply* reply = RequestGate::send(*m_network, request);
    // The handler resolves relative file values against this stored address, even if another check
    // has started since.
    reply->setProperty("qlyFeedUrl", url);
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        // The property is set before abort, because abort finishes the reply at once; the check
        // keeps a reply from being aborted twice.
        if (received > MaxFeedBytes && !reply->property(kTooLong).toBool()) {
            reply->setProperty(kTooLong, true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, &UpdateManager::onFeedFetched);
}

void UpdateManager::onFeedFetched()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    // Queued for deletion at once, so every return below frees the reply.
    reply->deleteLater();

    // Checked before the error code, since the size abort also ends with OperationCanceledError.
    if (reply->property(kTooLong).toBool()) {
        emit errorOccurred(QString::fromLatin1(kUnreadable));
        return;
    }
    if (const QString refused = refusal(reply); !refused.isEmpty()) {
        qWarning() << "Update: refused" << refused;
        emit errorOccurred(refused);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // With size aborts already handled, a cancel here is reported as the server not answering
        // in time.
        const QString why = reply->error() == QNetworkReply::OperationCanceledError
            ? QStringLiteral("the server did not answer in time.")
            : errorText(reply);
        emit errorOccurred(QLatin1String(kUnreachable) + why);
        return;
    }

    // Bad JSON, a non-object and "{}" all give an empty object and are reported as unreadable.
    const QJsonObject feed = QJsonDocument::fromJson(reply->readAll()).object();
    if (feed.isEmpty()) {
        emit errorOccurred(QString::fromLatin1(kUnreadable));
        return;
    }

    // Relative "file" values belong to the feed that was actually read.
    const Release candidate = chooseRelease(feed, m_beta, reply->property("qlyFeedUrl").toUrl());
    if (candidate.badVersion) {
        emit errorOccurred(QString::fromLatin1(kUnreadable));
        return;
    }
    // m_release changes only when a newer release is found; otherwise it keeps its earlier value.
    if (!candidate.version.isEmpty() && isNewer(m_currentVersion, candidate.version)) {
        m_release = candidate;
        emit updateAvailable(candidate.version, candidate.notes);
    } else {
        emit noUpdateFound();
    }
}

void UpdateManager::startDownload()
{
    // Returns silently when nothing has been chosen or a download is already running.
    if (m_release.url.isEmpty() || m_reply)
        return;
    // The digest is checked before any folder or file is created.
    if (!isUsableDigest(m_release.sha256)) {
        emit errorOccurred(QString::fromLatin1(kMissingFingerprint));
        return;
    }
    const QUrl url = m_release.url;
    if (const QString problem = addressProblem(url); !problem.isEmpty()) {
        emit errorOccurred(problem);
        return;
    }
    // A size of -1 (none declared) never exceeds the ceiling here.
    if (m_release.size > m_maxDownloadBytes) {
        qWarning() << "Update: the feed declares" << m_release.size << "bytes; refused.";
        emit errorOccurred(tooLargeText());
        return;
    }

    // A private folder (owner-only) per download, kept after exit so the
    // verified file stays where the user was told it is.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir().mkpath(cache);
    auto dir = std::make_unique<QTemporaryDir>(cache + QStringLiteral("/update-XXXXXX"));
    // Auto-removal is off, so deleting the QTemporaryDir object later leaves the folder on disk.
    dir->setAutoRemove(false);
    if (!dir->isValid()) {
        emit errorOccurred(QStringLiteral("Could not create a file for the download in ")
                           + QDir::toNativeSeparators(cache));
        return;
    }
    auto file =
        std::make_unique<QFile>(dir->filePath(downloadFileName(url) + QStringLiteral(".part")));
    // NewOnly fails if the file already exists; the folder is then removed while the unique_ptr
    // still owns it.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qWarning() << "Update: could not create" << file->fileName() << file->errorString();
        dir->remove();
        emit errorOccurred(QStringLiteral("Could not create a file for the download in ")
                           + QDir::toNativeSeparators(dir->path()));
        return;
    }

    // Members take ownership only after folder and file both exist. m_downloading is a snapshot,
    // so a later feed check that changes m_release leaves the running download alone.
    m_downloading = m_release;
    m_downloadDir = dir.release();
    m_file = file.release();
    m_hash.reset();
    m_received = 0;
    // -1 ensures the first percentage, even 0, is emitted.
    m_lastPercent = -1;
    m_abortReason.clear();

    // Aborts only when no data arrives for this long.
    const RequestGate::Request request = freshRequest(url, m_stallTimeoutMs);
    qInfo() << "Update: downloading" << m_downloading.version << "from"
            << RequestGate::redacted(url);

    m_reply = RequestGate::send(*m_network, request);
    // Reading no further ahead than this lets a slow disk or hash hold the
    // transfer back instead of buffering the whole file.
    m_reply->setReadBufferSize(DownloadBufferBytes);
    // A length past the ceiling is refused as soon as the headers say so,
    // before any of the body is written.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this, reply = m_reply] {
        // Ignores a reply that has been replaced, and one already being aborted.
        if (reply != m_reply || !m_abortReason.isEmpty())
            return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_maxDownloadBytes) {
            m_abortReason = tooLargeText();
            reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateManager::onDownloadReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &UpdateManager::onDownloadProgress);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateManager::onDownloadFinished);
}

// Counts the chunk, checks it against the declared size and the ceiling, then hashes and writes
// it. With a declared size of 1000, chunks of 600 and 500 reach 1100 on the second, which is then
// neither hashed nor written. Returns false after setting m_abortReason.
bool UpdateManager::consume(const QByteArray& chunk)
{
    if (chunk.isEmpty())
        return true;
    m_received += chunk.size();
    // Past the declared size the file can only be wrong: stop reading.
    if (m_downloading.size >= 0 && m_received > m_downloading.size) {
        m_abortReason = QString::fromLatin1(kMismatch);
        return false;
    }
    // Without a declared size, the ceiling stops a body that never ends.
    if (m_received > m_maxDownloadBytes) {
        m_abortReason = tooLargeText();
        return false;
    }
    m_hash.addData(chunk);
    if (m_file->write(chunk) != chunk.size()) {
        m_abortReason = QStringLiteral("Download failed: the file could not be written (%1).")
                            .arg(m_file->errorString());
        return false;
    }
    return true;
}

void UpdateManager::onDownloadReadyRead()
{
    // After an abort reason is set, late data is ignored.
    if (!m_reply || sender() != m_reply || !m_abortReason.isEmpty())
        return;
    if (!consume(m_reply->readAll()))
        m_reply->abort(); // finishes at once, through onDownloadFinished
}

void UpdateManager::onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (!m_reply || sender() != m_reply)
        return;
    // Qt reports a total at the end even when none was announced: only a
    // length the server sent, or the feed's size, makes a percentage.
    Q_UNUSED(bytesTotal);
    const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 length = announced.isValid() ? announced.toLongLong() : -1;
    // A positive Content-Length is preferred, then the feed size. For a total of 2,000,000 and
    // 500,000 received, the percentage is 25; qBound holds it at 100 if more arrives than
    // announced.
    const qint64 total = length > 0 ? length : m_downloading.size;
    if (total <= 0)
        return;
    const int percent =
        static_cast<int>(qBound(qint64(0), bytesReceived * 100 / total, qint64(100)));
    // Emits only when the whole percentage changes.
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    emit progressUpdated(percent);
}

void UpdateManager::onDownloadFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply || sender() != reply)
        return;
    // The remaining bytes are consumed only on a clean finish with no abort pending.
    if (reply->error() == QNetworkReply::NoError && m_abortReason.isEmpty())
        consume(reply->readAll());
    // Cleared before any failure handling, so a new startDownload is accepted afterwards.
    m_reply = nullptr;
    reply->deleteLater();

    // The recorded reason comes first, because this class's own abort would otherwise read as a
    // stall.
    if (!m_abortReason.isEmpty()) {
        failDownload(m_abortReason);
        return;
    }
    if (const QString refused = refusal(reply); !refused.isEmpty()) {
        qWarning() << "Update: refused" << refused;
        failDownload(refused);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // Seconds are rounded up: 30500 ms reads as 31 seconds.
        const QString why = requestDeadlinePassed(reply)
            ? QStringLiteral("the server sent the file too slowly.")
            : reply->error() == QNetworkReply::OperationCanceledError
            ? QStringLiteral("no data arrived for %1 seconds.").arg((m_stallTimeoutMs + 999) / 1000)
            : errorText(reply);
        failDownload(QStringLiteral("Download failed: ") + why);
        return;
    }

    const bool written = m_file->flush();
    m_file->close();
    // The size is read after close, so it counts every byte flushed.
    const qint64 fileSize = QFileInfo(m_file->fileName()).size();
    if (!written) {
        failDownload(QStringLiteral("Download failed: the file could not be written (%1).")
                         .arg(m_file->errorString()));
        return;
    }
    // The hex digest of the bytes written is compared with the feed's lowercased digest, and the
    // size is compared only when the feed declared one.
    const bool bad = m_hash.result().toHex() != m_downloading.sha256
        || (m_downloading.size >= 0 && fileSize != m_downloading.size);
    if (bad) {
        qWarning() << "Update: the download did not match its digest or size; deleted.";
        failDownload(QString::fromLatin1(kMismatch));
        return;
    }

    const QString partPath = m_file->fileName();
    // Strips the ".part" added in startDownload to get the final name.
    const QString finalPath = partPath.left(partPath.size() - int(qstrlen(".part")));
    if (!QFile::rename(partPath, finalPath)) {
        failDownload(QStringLiteral("Could not create a file for the download in ")
                     + QDir::toNativeSeparators(m_downloadDir->path()));
        return;
    }
    delete m_file;
    m_file = nullptr;
    const QString keptFolder = m_downloadDir->path();
    delete m_downloadDir; // kept on disk: auto-remove is off
    m_downloadDir = nullptr;
    // Older folders are removed only after this download has been verified and renamed.
    removeOlderDownloads(keptFolder);

    // A launcher set on the object takes precedence; an empty result means the hand-over failed,
    // and the verified file stays on disk.
    const QString place = m_launcher ? m_launcher(finalPath) : InstallerLauncher::launch(finalPath);
    if (place.isEmpty()) {
        emit errorOccurred(QStringLiteral("The update was downloaded and checked, but could not "
                                          "be handed over for installation."));
        return;
    }
    emit downloadFinished(place);
}

void UpdateManager::removeOlderDownloads(const QString& keptFolder)
{
    // Each verified download replaces the ones before it; only folders of our
    // own naming go, and a link is never followed.
    const QFileInfo kept(keptFolder);
    const QDir cache = kept.dir();
    const QFileInfoList folders = cache.entryInfoList(
        {QStringLiteral("update-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& folder : folders) {
        // Symbolic links and the folder just kept are skipped.
        if (folder.isSymLink() || folder.fileName() == kept.fileName())
            continue;
        if (!QDir(folder.absoluteFilePath()).removeRecursively())
            qWarning() << "Update: could not remove the older download"
                       << folder.absoluteFilePath();
    }
}

void UpdateManager::discardDownload()
{
    // Members already null are skipped, so a second call does nothing.
    if (m_file) {
        m_file->close();
        m_file->remove();
        delete m_file;
        m_file = nullptr;
    }
    if (m_downloadDir) {
        m_downloadDir->remove();
        delete m_downloadDir;
        m_downloadDir = nullptr;
    }
}

QString UpdateManager::tooLargeText() const
{
    return QStringLiteral("Download failed: the file is larger than %1, the most an update may be.")
        .arg(StoreBudget::sizeText(m_maxDownloadBytes));
}

// Cleans up before emitting, so listeners never see a partial file left in place.
void UpdateManager::failDownload(const QString& message)
{
    discardDownload();
    qWarning() << "Update: download failed:" << message;
    emit errorOccurred(message);
}
