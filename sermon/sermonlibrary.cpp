#include "sermonlibrary.h"

#include "core/apppaths.h"
#include "core/corruptfiles.h"
#include "core/errortext.h"
#include "core/storebudget.h"
#include "core/wholefile.h"
#include "sync/syncmanager.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

SermonLibrary* g_built = nullptr;

} // namespace

SermonLibrary* SermonLibrary::instance()
{
    static SermonLibrary library;
    g_built = &library;
    return &library;
}

SermonLibrary* SermonLibrary::existing() { return g_built; }

QString SermonLibrary::path()
{
    return AppPaths::file(QStringLiteral("History"), QStringLiteral("sermon_library.json"));
}

SermonLibrary::SermonLibrary()
    : m_path(path())
    , m_clock([] { return QDateTime::currentSecsSinceEpoch(); })
{
    load();
}

void SermonLibrary::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

QList<SermonRecord> SermonLibrary::allSermons() const
{
    QList<SermonRecord> result;
    for (const SermonRecord& record : m_records)
        if (QFile::exists(record.filePath))
            result.append(record);
    return result;
}

bool SermonLibrary::recordSermon(const QString& path, const QString& title,
                                 const QString& subject, const QString& passage,
                                 const QString& date, const QString& series, int part,
                                 QString* error)
{
    SermonRecord record;
    record.filePath = AppPaths::normalized(path);
    record.title = title;
    record.subject = subject;
    record.passage = passage;
    record.date = date;
    record.series = series;
    record.part = part;
    record.savedAt = m_clock();
    m_records.insert(record.filePath, record);
    emit sermonsChanged();
    return persist(error);
}

bool SermonLibrary::forget(const QString& path, QString* error)
{
    if (m_records.remove(AppPaths::normalized(path)) > 0)
        emit sermonsChanged();
    return persist(error);
}

void SermonLibrary::reload()
{
    m_records.clear();
    m_brokenFileUnsaved = false;
    load();
    emit sermonsChanged();
}

void SermonLibrary::setAside(SetAsideReason reason)
{
    QString fresh;
    m_brokenFileUnsaved = !m_setAside.keep(m_path, reason, &fresh);
    m_brokenReason = reason;
    if (!fresh.isEmpty())
        emit fileSetAside(fresh, reason);
}

QString SermonLibrary::takeSetAsideNotice(SetAsideReason* reason)
{
    return m_setAside.take(reason);
}

void SermonLibrary::load()
{
    const std::optional<QByteArray> read = StoreBudget::readStore(
        m_path, kMaxSermonLibraryBytes, {"Sermon library", "starting with no sermons"},
        [this](SetAsideReason reason) { setAside(reason); });
    if (!read)
        return;
    const QByteArray& bytes = *read;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (!document.isArray()) {
        // An empty file holds no records and nothing worth keeping.
        if (!bytes.trimmed().isEmpty()) {
            qWarning() << "The sermon library" << m_path << "is not a list of sermons:"
                       << (parseError.error != QJsonParseError::NoError
                               ? parseError.errorString()
                               : QStringLiteral("not an array"));
            setAside(SetAsideReason::Unreadable);
        }
        return;
    }

    const QJsonArray array = document.array();
    for (const QJsonValue& value : array) {
        const QJsonObject object = value.toObject();
        SermonRecord record;
        record.filePath =
            AppPaths::normalized(AppPaths::fromStored(object.value(QLatin1String("filePath")).toString()));
        if (record.filePath.isEmpty())
            continue;
        record.title = object.value(QLatin1String("title")).toString();
        record.subject = object.value(QLatin1String("subject")).toString();
        record.passage = object.value(QLatin1String("passage")).toString();
        record.date = object.value(QLatin1String("date")).toString();
        record.series = object.value(QLatin1String("series")).toString();
        record.part = object.value(QLatin1String("part")).toInt(0);
        record.savedAt = qint64(object.value(QLatin1String("savedAt")).toDouble());
        // Two spellings of one file (written before paths were cleaned) are
        // one record: the newest save wins, the later element on a tie.
        const auto existing = m_records.constFind(record.filePath);
        if (existing != m_records.constEnd() && existing->savedAt > record.savedAt)
            continue;
        m_records.insert(record.filePath, record);
    }
}

bool SermonLibrary::persist(QString* error)
{
    if (m_brokenFileUnsaved) {
        QString fresh;
        if (!m_setAside.keep(m_path, m_brokenReason, &fresh)) {
            qWarning() << "Sermon library not saved: the unreadable file" << m_path
                       << "could not be copied aside";
            setError(error, QStringLiteral("The unreadable library file could not be kept aside."));
            return false;
        }
        m_brokenFileUnsaved = false;
        if (!fresh.isEmpty())
            emit fileSetAside(fresh, m_brokenReason);
    }

    QJsonArray array;
    for (const SermonRecord& record : std::as_const(m_records)) {
        QJsonObject object;
        object.insert(QStringLiteral("filePath"), AppPaths::toStored(record.filePath));
        object.insert(QStringLiteral("title"), record.title);
        object.insert(QStringLiteral("subject"), record.subject);
        object.insert(QStringLiteral("passage"), record.passage);
        object.insert(QStringLiteral("date"), record.date);
        object.insert(QStringLiteral("series"), record.series);
        object.insert(QStringLiteral("part"), record.part);
        object.insert(QStringLiteral("savedAt"), QJsonValue(record.savedAt));
        array.append(object);
    }
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Indented);
    // What is written must read back at the next start.
    if (bytes.size() > kMaxSermonLibraryBytes) {
        qWarning() << "Sermon library not saved to" << m_path << ": it would be" << bytes.size()
                   << "bytes";
        setError(error,
                 QStringLiteral("The sermon library would pass %1, the most Quillory reads "
                                "back, so the change was not saved.")
                     .arg(StoreBudget::sizeText(kMaxSermonLibraryBytes)));
        return false;
    }

    // The folder may have gone since start-up (deleted by hand or by sync).
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QString reason;
    if (!WholeFile::write(m_path, bytes, &reason)) {
        qWarning() << "Could not save the sermon library to" << m_path << ":" << reason;
        setError(error, reason);
        return false;
    }
    notifySyncLocalChange();
    return true;
}
