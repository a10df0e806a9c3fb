/*
 * Wraps two read-only SQLite connections, one for the lexicon and concordance file and one for the
 * tagged verse file, under names built from the constructor's suffix. ensureOpen must succeed
 * before any lookup: it finds both files once, registers the connections and opens them, and
 * statement hands out nullptr until then. Each of the three lookups prepares its forward-only
 * statement on first use, keeps it in a mutable member, rebinds it on each call and finishes it
 * afterwards. The destructor drops the statements, then closes and removes the connections, in
 * that order.
 */
#include "wordstudydatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// Registers the connection under the given name; the file is opened only by a later open() call.
QSqlDatabase addReadOnly(const QString& connection, const QString& path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    // Read-only: a lookup never creates or changes a database file.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    return db;
}

} // namespace

WordStudyDatabase::WordStudyDatabase(const QString& connectionSuffix)
    : m_strongsName(QStringLiteral("word_study_strongs_") + connectionSuffix)
    , m_verseName(QStringLiteral("word_study_av1769_") + connectionSuffix)
{
}

WordStudyDatabase::~WordStudyDatabase()
{
    // The cached statements hold the connections, so they go before the connections are closed and
    // removed.
    m_chapterQuery.reset();
    m_entryQuery.reset();
    m_placesQuery.reset();
    // Without m_added no connection was ever registered under these names, so there is nothing to
    // close or remove.
    if (!m_added)
        return;
    {
        // These handles live in this block only, because removeDatabase below needs every
        // QSqlDatabase copy of the name gone; false keeps database() from reopening a closed
        // connection.
        QSqlDatabase strongs = QSqlDatabase::database(m_strongsName, false);
        QSqlDatabase verses = QSqlDatabase::database(m_verseName, false);
        strongs.close();
        verses.close();
    }
    // Every handle is released above, so the names can go.
    QSqlDatabase::removeDatabase(m_strongsName);
    QSqlDatabase::removeDatabase(m_verseName);
}

QString WordStudyDatabase::locate(const QString& fileName)
{
    // The executable's folder is checked first, so a copy beside the program hides one in the
    // current directory.
    const QString besideProgram =
        QCoreApplication::applicationDirPath() + QStringLiteral("/dict/") + fileName;
    if (QFileInfo(besideProgram).isFile())
        return besideProgram;
    const QString inWorkingFolder = QDir::currentPath() + QStringLiteral("/dict/") + fileName;
    if (QFileInfo(inWorkingFolder).isFile())
        return inWorkingFolder;
    return QString();
}

bool WordStudyDatabase::ensureOpen()
{
    // Only the first call searches and opens; a failure is remembered, so files that appear later
    // are not picked up by this object.
    if (m_tried)
        return m_open;
    m_tried = true;

    const QString strongsPath = locate(QStringLiteral("strongs.db"));
    const QString versePath = locate(QStringLiteral("av1769s.db"));
    if (strongsPath.isEmpty() || versePath.isEmpty())
        return false;

    // Set before adding, so the destructor removes both names even when an open below fails.
    m_added = true;
    QSqlDatabase strongs = addReadOnly(m_strongsName, strongsPath);
    QSqlDatabase verses = addReadOnly(m_verseName, versePath);
    // && short-circuits: when the lexicon file fails to open, the verse file is not opened at all
    // and m_open stays false.
    m_open = strongs.open() && verses.open();
    return m_open;
}

QSqlQuery* WordStudyDatabase::statement(std::unique_ptr<QSqlQuery>& query,
                                        const QString& connection, const QString& sql) const
{
    if (!m_open)
        return nullptr;
    // Prepared once per statement; a failed prepare leaves the pointer empty, so the next call
    // tries again.
    if (!query) {
        query = std::make_unique<QSqlQuery>(QSqlDatabase::database(connection, false));
        // Forward-only results are read once with next() and need not be cached by the driver.
        query->setForwardOnly(true);
        if (!query->prepare(sql)) {
            query.reset();
            return nullptr;
        }
    }
    return query.get();
}

bool WordStudyDatabase::chapterRows(const QString& abbreviation, int chapter,
                                    QList<VerseRow>* rows) const
{
    // Cleared first, so a false return leaves no rows from an earlier chapter.
    rows->clear();
    QSqlQuery* query = statement(m_chapterQuery, m_verseName,
                                 QStringLiteral("SELECT ref, verse FROM bible WHERE ref LIKE ?"));
    if (!query)
        return false;
    // The colon keeps chapter 1 from taking chapters 10 to 19.
    query->bindValue(0, abbreviation + QLatin1Char(' ') + QString::number(chapter)
                            + QStringLiteral(":%"));
    // With "Gen" and chapter 1 the bound pattern is "Gen 1:%", which matches each ref that starts
    // with that text.
    if (!query->exec())
        return false;
    while (query->next())
        rows->append(VerseRow{query->value(0).toString(), query->value(1).toString()});
    // finish() releases the result set so the same prepared statement can run again on the next
    // call.
    query->finish();
    return true;
}

bool WordStudyDatabase::entry(const QString& number, Entry* out) const
{
    QSqlQuery* query = statement(
        m_entryQuery, m_strongsName,
        QStringLiteral("SELECT lemma, xlit, pronounce, description FROM strongs WHERE number = ?"));
    if (!query)
        return false;
    query->bindValue(0, number);
    // Only the first matching row is used; out is left untouched when nothing is found.
    const bool found = query->exec() && query->next();
    if (found)
        *out = Entry{query->value(0).toString(), query->value(1).toString(),
                     query->value(2).toString(), query->value(3).toString()};
    query->finish();
    return found;
}

QStringList WordStudyDatabase::places(const QString& number, int limit) const
{
    QStringList list;
    QSqlQuery* query = statement(m_placesQuery, m_strongsName,
                                 QStringLiteral("SELECT book, chapter, verse FROM concordance"
                                                " WHERE strongs_number = ?"
                                                " ORDER BY book, chapter, verse LIMIT ?"));
    if (!query)
        return list;
    query->bindValue(0, number);
    // The limit is bound like the number, so a limit of 20 returns at most the first 20 rows in
    // book, chapter and verse order.
    query->bindValue(1, limit);
    if (!query->exec())
        return list;
    // Each row becomes "book chapter:verse" from the three columns read as text; book "Gen",
    // chapter 1 and verse 1 give "Gen 1:1".
    while (query->next())
        list.append(QStringLiteral("%1 %2:%3")
                        .arg(query->value(0).toString(), query->value(1).toString(),
                             query->value(2).toString()));
    query->finish();
    return list;
}
