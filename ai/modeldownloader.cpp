#include "ai/modeldownloader.h"

#include "ai/aifolders.h"
#include "ai/replyparser.h"
#include "core/requestgate.h"
#include "core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kFailed = QStringLiteral("Download failed: ");
const QString kPartSuffix = QStringLiteral(".part");
constexpr qint64 kReadBufferBytes = 4 * 1024 * 1024;

} // namespace

ModelDownloader::ModelDownloader(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_rateTimer(new QTimer(this))
{
    connect(m_rateTimer, &QTimer::timeout, this, &ModelDownloader::onRateWindowEnded);
}

ModelDownloader::~ModelDownloader()
{
    // A download cut short by the program's end leaves no half file behind.
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
        m_reply = nullptr;
    }
    m_rateTimer->stop();
    discardPartFile();
}

int ModelDownloader::percentOf(qint64 received, qint64 total)
{
    if (total <= 0)
        return -1;
    const double percent = std::round(100.0 * double(received) / double(total));
    return int(qBound(0.0, percent, 100.0));
}

bool ModelDownloader::endIsKnown(bool http2, bool hasLength, bool chunked)
{
    return hasLength || (chunked && !http2);
}

bool ModelDownloader::isAcceptableFileName(const QString& fileName)
{
    return !fileName.isEmpty() && !fileName.contains(QLatin1Char('/'))
        && !fileName.contains(QLatin1Char('\\')) && !fileName.contains(QStringLiteral(".."));
}

void ModelDownloader::downloadModel(const QString& fileName, const QString& url,
                                    const ModelExpectation& expected)
{
    if (m_reply)
        return;
    if (!isAcceptableFileName(fileName)) {
        emit errorOccurred(kFailed + QStringLiteral("invalid model file name"));
        return;
    }

    m_fileName = fileName;
    const QString folder = AiFolders::current().modelsDir();
    m_targetPath = folder + QLatin1Char('/') + fileName;
    QDir().mkpath(folder);

    // Truncated: there is no resuming, so a leftover part file starts over.
    // Unbuffered, so a failed write is seen at the write that failed.
    QString failure;
    m_file = openPartFile(m_targetPath + kPartSuffix, &failure);
    if (!m_file) {
        emit errorOccurred(failure.isEmpty() ? QStringLiteral("Could not open AI folder for "
                                                              "writing at: ")
                                                   + m_targetPath
                                             : failure);
        return;
    }
    m_written = 0;
    m_received = 0;
    m_windowStartBytes = 0;
    m_writeError.clear();
    m_refusal.clear();
    m_head.clear();
    m_expected = expected;
    m_expected.sha256 = m_expected.sha256.trimmed().toLower();
    m_hash.reset();

    // No secret travels with it, so a redirect is followed to any address
    // the gate's rule accepts. Counts silence, not the whole transfer:
    // every byte that arrives starts the wait again; a model takes as long
    // as the line needs (the rate check below watches a crawl).
    RequestGate::Request request(QUrl(url, QUrl::TolerantMode),
                                 RequestGate::Redirects::FollowChecked, m_transferTimeoutMs,
                                 RequestGate::Deadline::none());
    // HTTP/1.1, where a cut is seen against the length or the last chunk. A
    // redirect is a copy of this request, so it asks for HTTP/1.1 as well.
    request.http2Allowed = false;
    // The body arrives as the file, so the length the server announces is
    // the file's, and a cut is seen against it.
    request.headers.emplaceBack("Accept-Encoding", "identity");
    m_reply = RequestGate::send(*m_manager, request);
    // Bounds what the network layer holds ahead of the disk: when the file
    // is written more slowly than the bytes arrive, reading pauses instead of
    // the model piling up in memory.
    m_reply->setReadBufferSize(kReadBufferBytes);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &ModelDownloader::onDownloadProgress);
    connect(m_reply, &QNetworkReply::finished, this, &ModelDownloader::onDownloadFinished);
    connect(m_reply, &QNetworkReply::readyRead, this, &ModelDownloader::onReadyRead);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &ModelDownloader::onMetaDataChanged);
    m_rateTimer->start(m_slowWindowMs);
}

void ModelDownloader::cancel()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    m_rateTimer->stop();
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
    discardPartFile();
    emit downloadCancelled(m_fileName);
}

bool ModelDownloader::replyIsSuccess() const
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return !status.isValid() || (status.toInt() >= 200 && status.toInt() <= 299);
}

void ModelDownloader::refuse(const QString& failure)
{
    if (!m_reply || !m_refusal.isEmpty())
        return;
    m_refusal = failure;
    m_reply->abort();
}

void ModelDownloader::onMetaDataChanged()
{
    // Redirects and error answers are judged when they end.
    if (!m_reply || !replyIsSuccess())
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    const bool http2 = m_reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
    const bool chunked = m_reply->rawHeader("Transfer-Encoding").toLower().contains("chunked");
    if (!endIsKnown(http2, length.isValid(), chunked)) {
        refuse(kFailed + QStringLiteral("the server did not say how long the file is"));
        return;
    }

    // A pinned size that the server contradicts fails before the body.
    if (m_expected.bytes <= 0)
        return;
    const QByteArray encoding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (length.isValid() && (encoding.isEmpty() || encoding == "identity")
        && length.toLongLong() != m_expected.bytes) {
        refuse(kFailed
               + QStringLiteral("the file has %1 bytes, expected %2")
                     .arg(length.toLongLong())
                     .arg(m_expected.bytes));
    }
}

void ModelDownloader::onRateWindowEnded()
{
    if (!m_reply)
        return;
    if (m_received - m_windowStartBytes < m_minBytesPerWindow) {
        refuse(kFailed
               + QStringLiteral("less than %1 MB arrived in %2 seconds")
                     .arg(QString::number(double(m_minBytesPerWindow) / (1024.0 * 1024.0), 'g', 3),
                          QString::number(m_slowWindowMs / 1000.0, 'g', 6)));
        return;
    }
    m_windowStartBytes = m_received;
}

void ModelDownloader::onReadyRead()
{
    if (!m_reply || !m_file || !m_refusal.isEmpty())
        return;
    const QByteArray chunk = m_reply->readAll();
    if (chunk.isEmpty())
        return;
    m_received += chunk.size();
    // An error page's body is no part of any file; its status is reported
    // when the transfer ends.
    if (!replyIsSuccess())
        return;
    const qsizetype magicSize = qsizetype(sizeof(ModelMagic) - 1);
    if (m_head.size() < magicSize) {
        m_head += chunk.left(magicSize - m_head.size());
        if (m_head.size() == magicSize && m_head != ModelMagic) {
            refuse(kFailed + QStringLiteral("the server did not send a model file"));
            return;
        }
    }
    if (!m_expected.sha256.isEmpty())
        m_hash.addData(chunk);
    if (m_file->write(chunk) != chunk.size()) {
        m_writeError = m_file->errorString();
        // Ends the transfer now; finished() follows and cleans up.
        m_reply->abort();
        return;
    }
    m_written += chunk.size();
}

void ModelDownloader::onDownloadProgress(qint64 received, qint64 total)
{
    // A report of a reply that already ended (queued behind its end, or from
    // an earlier download) would show a finished download as running again.
    if (!m_reply || sender() != m_reply)
        return;
    // Without an announced length the network layer still reports the end as
    // received of received; that is no known total.
    if (!m_reply->header(QNetworkRequest::ContentLengthHeader).isValid())
        return;
    const int percent = percentOf(received, total);
    if (percent >= 0)
        emit progressUpdated(percent);
}

void ModelDownloader::onDownloadFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply) {
        discardPartFile();
        return;
    }
    m_rateTimer->stop();

    // Whatever is still buffered belongs to the file too.
    if (m_writeError.isEmpty() && m_refusal.isEmpty() && reply->error() == QNetworkReply::NoError)
        onReadyRead();

    QString failure = failureOfFinishedReply();
    if (m_file) {
        m_file->close();
        if (failure.isEmpty() && m_file->error() != QFileDevice::NoError)
            failure = kFailed + m_file->errorString();
        delete m_file;
        m_file = nullptr;
    }

    const QString partPath = m_targetPath + kPartSuffix;
    if (failure.isEmpty()) {
        // rename(2) puts the complete file in place in one step, replacing an
        // earlier model without a moment in which neither exists.
        if (std::rename(QFile::encodeName(partPath).constData(),
                        QFile::encodeName(m_targetPath).constData())
            != 0) {
            failure = kFailed + QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    if (!failure.isEmpty())
        QFile::remove(partPath);

    // Idle again before anyone hears of it, so a receiver may start the next
    // download at once.
    reply->deleteLater();
    m_reply = nullptr;

    if (failure.isEmpty())
        emit downloadFinished(m_fileName);
    else
        emit errorOccurred(failure);
}

QString ModelDownloader::failureOfFinishedReply()
{
    if (!m_refusal.isEmpty())
        return m_refusal;
    if (!m_writeError.isEmpty())
        return kFailed + m_writeError;
    if (RequestGate::outcome(m_reply) == RequestGate::Outcome::AddressRefused) {
        return kFailed
            + QStringLiteral("the address %1 is neither https nor on this computer.")
                  .arg(RequestGate::refusedTarget(m_reply));
    }
    if (RequestGate::outcome(m_reply) == RequestGate::Outcome::RedirectRefused) {
        return kFailed
            + QStringLiteral("the server redirected to %1, which is neither https nor on this "
                             "computer.")
                  .arg(RequestGate::refusedTarget(m_reply));
    }
    // The transfer time-out is the only abort that is not ours.
    if (m_reply->error() == QNetworkReply::OperationCanceledError
        || m_reply->error() == QNetworkReply::TimeoutError) {
        return kFailed
            + QStringLiteral("no data arrived for %1 seconds")
                  .arg(QString::number(m_transferTimeoutMs / 1000.0, 'g', 6));
    }
    if (m_reply->error() != QNetworkReply::NoError)
        return kFailed + redactedErrorText();

    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        return kFailed
            + QStringLiteral("the server answered %1 %2")
                  .arg(status.toInt())
                  .arg(m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    }

    // With a known length every byte must have arrived; a body that is
    // content-encoded has another length once decoded.
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (length.isValid() && (encoding.isEmpty() || encoding == "identity")
        && length.toLongLong() != m_written) {
        return kFailed
            + QStringLiteral("the transfer ended after %1 of %2 bytes")
                  .arg(m_written)
                  .arg(length.toLongLong());
    }

    // Checked again at the end: a body shorter than the magic never had it
    // checked while it arrived.
    if (m_head != ModelMagic)
        return kFailed + QStringLiteral("the server did not send a model file");
    if (m_expected.bytes > 0 && m_written != m_expected.bytes) {
        return kFailed
            + QStringLiteral("the file has %1 bytes, expected %2")
                  .arg(m_written)
                  .arg(m_expected.bytes);
    }
    if (!m_expected.sha256.isEmpty() && m_hash.result().toHex() != m_expected.sha256)
        return kFailed + QStringLiteral("the file's SHA-256 checksum does not match");
    return QString();
}

QString ModelDownloader::redactedErrorText() const
{
    QString text = m_reply->errorString();
    for (const QUrl& url : {m_reply->request().url(), m_reply->url()}) {
        const QString shown = RequestGate::redacted(url);
        for (const QString& form :
             {url.toString(), url.toDisplayString(), QString::fromUtf8(url.toEncoded())}) {
            if (!form.isEmpty() && form != shown)
                text.replace(form, shown);
        }
    }
    // Any other form of an address (one the network layer rewrote) loses its
    // user part and query too.
    return ReplyParser::redactUrls(text);
}

QFile* ModelDownloader::openPartFile(const QString& path, QString* failure)
{
    // O_NOFOLLOW: a link standing at the part file (even one that points
    // nowhere) fails the open itself, so the model is never written wherever
    // it points, and the link and its target stay as they are.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == ELOOP) {
            const QString linked = WholeFile::refusal(path);
            *failure = kFailed
                + (linked.isEmpty() ? QString::fromLocal8Bit(std::strerror(ELOOP)) : linked);
        }
        return nullptr;
    }
    auto* file = new QFile(this);
    if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                    QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        delete file;
        return nullptr;
    }
    return file;
}

void ModelDownloader::discardPartFile()
{
    if (!m_file)
        return;
    m_file->close();
    delete m_file;
    m_file = nullptr;
    // The file was opened from its descriptor, so it is removed by its name.
    QFile::remove(m_targetPath + kPartSuffix);
}
