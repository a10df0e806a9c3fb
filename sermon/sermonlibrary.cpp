/*
 * Keeps the process-wide index of saved sermons as a map from cleaned file path to record, loaded
 * and saved through a StoreFile whose writer-thread side is LibraryIo. LibraryIo reads the JSON
 * array under a size budget and folds its objects into records. It serialises the map back in path
 * order, refusing any output over kMaxSermonLibraryBytes. An unreadable file is copied aside
 * through the shared SetAsideNotice, and while that copy has not been made, prepareWrite stops
 * every write. The constructor asks for the first read; callers that need the records wait for it,
 * and each change goes through changeRecords.
 */
#include "sermonlibrary.h"

#include "core/apppaths.h"
#include "core/storebudget.h"
#include "sync/syncmanager.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Set only inside instance(), so existing() stays null until something has built the library.
SermonLibrary* g_built = nullptr;

} // namespace

SermonLibrary* SermonLibrary::instance()
{
    static SermonLibrary library;
    // Assigned on each call; the static's address never changes, so only the first assignment
    // matters.
    g_built = &library;
    return &library;
}

SermonLibrary* SermonLibrary::existing() { return g_built; }

QString SermonLibrary::path()
{
    return AppPaths::file(QStringLiteral("History"), QStringLiteral("sermon_library.json"));
}

namespace {

using Records = QMap<QString, SermonRecord>;

// The library file on the writer thread.
class LibraryIo : public StoreFile::Io
{
public:
    LibraryIo(const QString& path, std::shared_ptr<SetAsideNotice> setAside)
        : m_path(path), m_setAside(std::move(setAside))
    {
    }

    Read read() override
    {
        // Each read judges the file afresh; setAside below may set the flag again.
        m_brokenFileUnsaved = false;
        Read result;
        result.records = Records();
        // The callback copies the file aside when readStore judges it unusable; with no bytes
        // back, the result keeps its empty map and no bytes.
        const std::optional<QByteArray> read = StoreBudget::readStore(
            m_path, kMaxSermonLibraryBytes, {"Sermon library", "starting with no sermons"},
            [this](SetAsideReason reason) { setAside(reason); });
        if (!read)
            return result;
        const QByteArray& bytes = *read;
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
        // A parse error or valid JSON that is not an array counts as unreadable, unless the file
        // is only whitespace: "{}" is copied aside, while "  \n" just gives an empty library.
        if (!document.isArray()) {
            // An empty file holds no records and nothing worth keeping.
            if (!bytes.trimmed().isEmpty()) {
                qWarning() << "The sermon library" << m_path << "is not a list of sermons:"
                           << (parseError.error != QJsonParseError::NoError
                                   ? parseError.errorString()
                                   : QStringLiteral("not an array"));
                setAside(SetAsideReason::Unreadable);
            }
            return result;
        }
        result.records = records(document.array());
        // Raw bytes travel with the records only when the array parsed.
        result.bytes = bytes;
        return result;
    }

    std::any parse(const QByteArray& bytes) override
    {
        // No error check here: a document that is not an array gives an empty array, so no
        // records.
        return records(QJsonDocument::fromJson(bytes).array());
    }

    bool serialise(const std::any& any, QByteArray* bytes, QString* error, bool* refused) override
    {
        QJsonArray array;
        // Iterating the QMap writes records in ascending path order; the cast throws
        // std::bad_any_cast if the any holds another type.
        for (const SermonRecord& record : std::any_cast<const Records&>(any)) {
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
        *bytes = QJsonDocument(array).toJson(QJsonDocument::Indented);
        // What is written must read back at the next start.
        if (bytes->size() > kMaxSermonLibraryBytes) {
            qWarning() << "Sermon library not saved to" << m_path << ": it would be"
                       << bytes->size() << "bytes";
            *error = QStringLiteral("The sermon library would pass %1, the most Quillory reads "
                                    "back, so the change was not saved.")
                         .arg(StoreBudget::sizeText(kMaxSermonLibraryBytes));
            *refused = true;
            return false;
        }
        return true;
    }

    // Runs before a write. If an earlier copy aside failed, the copy is tried again here; if it
    // fails once more, the write is abandoned so the unreadable file is not overwritten.
    bool prepareWrite(QString* error) override
    {
        if (!m_brokenFileUnsaved)
            return true;
        QString fresh;
        if (!m_setAside->keep(m_path, m_brokenReason, &fresh)) {
            qWarning() << "Sermon library not saved: the unreadable file" << m_path
                       << "could not be copied aside";
            *error = QStringLiteral("The unreadable library file could not be kept aside.");
            return false;
        }
        m_brokenFileUnsaved = false;
        tell(fresh, m_brokenReason);
        return true;
    }

private:
    // A value that is not an object, or that has no filePath, yields an empty path and is skipped;
    // a missing part reads as 0.
    static Records records(const QJsonArray& array)
    {
        Records result;
        for (const QJsonValue& value : array) {
            const QJsonObject object = value.toObject();
            SermonRecord record;
            record.filePath = AppPaths::normalized(
                AppPaths::fromStored(object.value(QLatin1String("filePath")).toString()));
            if (record.filePath.isEmpty())
                continue;
            record.title = object.value(QLatin1String("title")).toString();
            record.subject = object.value(QLatin1String("subject")).toString();
            record.passage = object.value(QLatin1String("passage")).toString();
            record.date = object.value(QLatin1String("date")).toString();
            record.series = object.value(QLatin1String("series")).toString();
            record.part = object.value(QLatin1String("part")).toInt(0);
            record.savedAt = qint64(object.value(QLatin1String("savedAt")).toDouble());
            // Two spellings of one file (written before paths were cleaned)
            // are one record: the newest save wins, the later element on a
            // tie.
            const auto existing = result.constFind(record.filePath);
            // For example, saves of 12 then 10 keep the first; 10 then 10 keep the second, as
            // insert replaces it.
            if (existing != result.constEnd() && existing->savedAt > record.savedAt)
                continue;
            result.insert(record.filePath, record);
        }
        return result;
    }

    // Copies the file aside before anything may overwrite it, and tells.
    void setAside(SetAsideReason reason)
    {
        QString fresh;
        // A failed copy leaves the flag set and the reason stored, so prepareWrite retries with
        // the same reason.
        m_brokenFileUnsaved = !m_setAside->keep(m_path, reason, &fresh);
        m_brokenReason = reason;
        tell(fresh, reason);
    }

    // An empty path means no copy was made, so there is nothing to announce. The signal goes out
    // through StoreFile::post, and only if the library exists by then, so a notice never builds
    // one.
    static void tell(const QString& fresh, SetAsideReason reason)
    {
        if (fresh.isEmpty())
            return;
        StoreFile::post([fresh, reason] {
            if (SermonLibrary* library = SermonLibrary::existing())
                emit library->fileSetAside(fresh, reason);
        });
    }

    QString m_path;
    std::shared_ptr<SetAsideNotice> m_setAside;
    // An unreadable file that could not be copied aside yet is never
    // overwritten.
    bool m_brokenFileUnsaved = false;
    SetAsideReason m_brokenReason = SetAsideReason::Unreadable;
};

} // namespace

// Members are built in declaration order, so m_path and m_setAside are ready before m_file is
// handed them.
SermonLibrary::SermonLibrary()
    : m_path(path())
    , m_clock([] { return QDateTime::currentSecsSinceEpoch(); })
    , m_setAside(std::make_shared<SetAsideNotice>())
    , m_file(std::make_unique<StoreFile>(m_path, RecordMerge::Store::SermonLibrary,
                                         std::make_unique<LibraryIo>(m_path, m_setAside)))
{
    StoreFile::Handlers handlers;
    handlers.arrived = [this](std::any records) {
        // The arriving map replaces the whole in-memory one; m_read turns true only here.
        m_records = std::any_cast<Records>(std::move(records));
        m_read = true;
        emit sermonsChanged();
        emit StoreFile::notices()->recordsArrived(m_path);
    };
    // Each finished write tells sync that local data changed.
    handlers.written = [] { notifySyncLocalChange(); };
    handlers.failed = [this](const QString& error, bool refused) {
        if (!refused)
            qWarning() << "Could not save the sermon library to" << m_path << ":" << error;
    };
    m_file->setHandlers(std::move(handlers));
    // The first read is only requested; library() and the change methods wait for it.
    m_file->read();
}

const QMap<QString, SermonRecord>& SermonLibrary::library() const
{
    // Also waits while a reload is in flight, so callers never get the map the new read is about
    // to replace.
    if (!m_read || m_file->reading())
        m_file->waitForRead();
    return m_records;
}

void SermonLibrary::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

QList<SermonRecord> SermonLibrary::allSermons() const
{
    QList<SermonRecord> result;
    // Each call checks the disk for every record.
    for (const SermonRecord& record : library())
        if (QFile::exists(record.filePath))
            result.append(record);
    return result;
}

void SermonLibrary::recordSermon(const QString& path, const QString& title,
                                 const QString& subject, const QString& passage,
                                 const QString& date, const QString& series, int part)
{
    // Waits only for the first read, not for a reload in progress.
    if (!m_read)
        m_file->waitForRead();
    SermonRecord record;
    // Normalised like the keys records() builds, so another spelling of the same file replaces its
    // record instead of adding one.
    record.filePath = AppPaths::normalized(path);
    record.title = title;
    record.subject = subject;
    record.passage = passage;
    record.date = date;
    record.series = series;
    record.part = part;
    record.savedAt = m_clock();
    m_file->changeRecords(m_records,
                          [record](Records& records) { records.insert(record.filePath, record); });
    // Emitted on every call, even when the new record matches the old one.
    emit sermonsChanged();
}

bool SermonLibrary::waitForSave(QString* error)
{
    return m_file->waitForChanges(error);
}

bool SermonLibrary::forget(const QString& path, QString* error)
{
    if (!m_read)
        m_file->waitForRead();
    const QString key = AppPaths::normalized(path);
    // Checked before the change, so the signal fires only when a record was really removed; the
    // write happens either way.
    const bool had = m_records.contains(key);
    m_file->changeRecords(m_records, [key](Records& records) { records.remove(key); });
    if (had)
        emit sermonsChanged();
    // Waits for every write handed over so far, not only this removal.
    return waitForSave(error);
}

void SermonLibrary::reload() { m_file->read(); }

QString SermonLibrary::takeSetAsideNotice(SetAsideReason* reason)
{
    return m_setAside->take(reason);
}
