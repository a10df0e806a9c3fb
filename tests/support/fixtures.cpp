/*
 * Writes the small files the tests read: Bible XML text, SQLite databases for a tagged Bible and
 * for Strong's data, the sermon library's JSON index with a placeholder file per sermon,
 * crash-recovery snapshots, PNG bytes and filler prose. The two database writers share
 * withNewDatabase, which deletes any file at the path, opens a uniquely named SQLite connection,
 * runs a fill callback inside one transaction and then drops the connection; run logs a failed
 * statement through qWarning. The sermon and recovery writers place their files where
 * SermonLibrary::instance() and TestEnv::dataRoot() point.
 */
#include "fixtures.h"

#include "core/apppaths.h"
#include "sermon/sermonlibrary.h"
#include "testenv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <functional>

namespace Fixtures {

// Books come out in ascending book number because QMap iterates by key; e.g. {1: [["a","b"]]}
// gives book 1, chapter 1, verses 1 and 2, with each text appended as UTF-8 without escaping.
QByteArray bibleXml(const QMap<int, QList<QStringList>>& books)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<bible>\n";
    for (auto book = books.begin(); book != books.end(); ++book) {
        xml += "<testament><book number=\"" + QByteArray::number(book.key()) + "\">\n";
        for (int c = 0; c < book.value().size(); ++c) {
            xml += "<chapter number=\"" + QByteArray::number(c + 1) + "\">\n";
            const QStringList& verses = book.value()[c];
            for (int v = 0; v < verses.size(); ++v)
                xml += "<verse number=\"" + QByteArray::number(v + 1) + "\">" + verses[v].toUtf8()
                    + "</verse>\n";
            xml += "</chapter>\n";
        }
        xml += "</book></testament>\n";
    }
    xml += "</bible>\n";
    return xml;
}

namespace {

// Runs fill on a fresh database file (an older one at the path is replaced).
bool withNewDatabase(const QString& path, const std::function<bool(QSqlDatabase&)>& fill)
{
    // Removing the old file first keeps its tables from making the CREATE TABLE statements fail.
    QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A fresh connection name per call keeps this connection apart from any other open connection
    // in the process.
    const QString name = QStringLiteral("fixture_") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            db.transaction();
            ok = fill(db);
            // Commit runs even when fill failed; the result is true only when both fill and commit
            // succeed.
            ok = db.commit() && ok;
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool run(QSqlQuery& query, const QString& sql)
{
    if (query.exec(sql))
        return true;
    qWarning("Fixture SQL failed: %s", qPrintable(query.lastError().text()));
    return false;
}

} // namespace

bool writeTaggedBible(const QString& path, const QList<QPair<QString, QString>>& rows)
{
    return withNewDatabase(path, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        // COLLATE NOCASE makes comparisons on ref ignore letter case.
        if (!run(query, "CREATE TABLE bible (ref TEXT NOT NULL COLLATE NOCASE, verse TEXT NOT NULL)"))
            return false;
        query.prepare("INSERT INTO bible (ref, verse) VALUES (?, ?)");
        for (const auto& row : rows) {
            query.addBindValue(row.first);
            query.addBindValue(row.second);
            // Any failed insert stops the loop and makes the whole write report false.
            if (!query.exec())
                return false;
        }
        return true;
    });
}

bool writeStrongsDatabase(const QString& path, const QList<StrongsEntry>& entries,
                          const QList<ConcordanceRow>& concordance)
{
    return withNewDatabase(path, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        // number is the primary key, so two entries with the same number make the second insert
        // fail and the write return false.
        if (!run(query, "CREATE TABLE strongs (number TEXT NOT NULL PRIMARY KEY, lemma TEXT NOT NULL,"
                        " xlit TEXT NOT NULL, pronounce TEXT NOT NULL, description TEXT NOT NULL)")
            || !run(query, "CREATE TABLE concordance (strongs_number TEXT NOT NULL, book TEXT NOT NULL,"
                           " chapter INTEGER NOT NULL, verse INTEGER NOT NULL)"))
            return false;
        query.prepare("INSERT INTO strongs VALUES (?, ?, ?, ?, ?)");
        for (const StrongsEntry& e : entries) {
            // Binds the five fields in the column order of the CREATE TABLE, which the VALUES list
            // without column names relies on.
            for (const QString& value : {e.number, e.lemma, e.xlit, e.pronounce, e.description})
                query.addBindValue(value);
            if (!query.exec())
                return false;
        }
        query.prepare("INSERT INTO concordance VALUES (?, ?, ?, ?)");
        for (const ConcordanceRow& row : concordance) {
            query.addBindValue(row.number);
            query.addBindValue(row.book);
            query.addBindValue(row.chapter);
            query.addBindValue(row.verse);
            if (!query.exec())
                return false;
        }
        return true;
    });
}

bool writeSermonLibrary(const QList<SermonRecord>& sermons)
{
    QJsonArray array;
    for (const SermonRecord& sermon : sermons) {
        QDir().mkpath(QFileInfo(sermon.filePath).absolutePath());
        QFile file(sermon.filePath);
        // Each listed sermon gets a real six-byte file, and a short write counts as failure.
        if (!file.open(QIODevice::WriteOnly) || file.write("sermon") != 6)
            return false;
        file.close();
        QJsonObject object;
        // Stored in AppPaths::toStored form rather than as the absolute path the test passed in.
        object.insert(QStringLiteral("filePath"), AppPaths::toStored(sermon.filePath));
        object.insert(QStringLiteral("title"), sermon.title);
        object.insert(QStringLiteral("subject"), sermon.subject);
        object.insert(QStringLiteral("passage"), sermon.passage);
        object.insert(QStringLiteral("date"), sermon.date);
        object.insert(QStringLiteral("series"), sermon.series);
        object.insert(QStringLiteral("part"), sermon.part);
        // savedAt is always 0 in these records.
        object.insert(QStringLiteral("savedAt"), 0);
        array.append(object);
    }
    const QString path = SermonLibrary::instance()->filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile library(path);
    const QByteArray bytes = QJsonDocument(array).toJson();
    // Overwrites the whole library file; an empty list writes an empty JSON array.
    return library.open(QIODevice::WriteOnly) && library.write(bytes) == bytes.size();
}

QString writeRecoverySnapshot(const QString& session, const QString& id, const QDateTime& savedAt,
                              const QJsonObject& sermon)
{
    const QString dir = TestEnv::dataRoot() + "/Cache/Recovery/" + session;
    if (!QDir().mkpath(dir))
        return QString();
    QJsonObject object;
    if (savedAt.isValid())
        object.insert("savedAt", savedAt.toString("yyyy-MM-dd'T'HH:mm:ss"));
    object.insert("sermon", sermon);
    const QString path = dir + "/sermon-" + id + ".json";
    QFile file(path);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

QByteArray monoPng(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    // Fill value 0 sets every pixel of the one-bit image to the same colour index.
    image.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString prose(qsizetype chars, int lines)
{
    const QString words = QStringLiteral("and God saw the light that it was good ");
    QString text;
    text.reserve(chars + words.size());
    const qsizetype perLine = chars / lines + 1;
    int breaks = 0;
    while (text.size() < chars) {
        text += words;
        // Newlines go in only at phrase boundaries, once the length passes each multiple of
        // perLine, and at most lines - 1 of them.
        if (breaks < lines - 1 && text.size() >= (breaks + 1) * perLine) {
            text += QLatin1Char('\n');
            ++breaks;
        }
    }
    text.truncate(chars);
    return text;
}

} // namespace Fixtures
