#include "wordstudydatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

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
    if (!m_added)
        return;
    {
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
    if (m_tried)
        return m_open;
    m_tried = true;

    const QString strongsPath = locate(QStringLiteral("strongs.db"));
    const QString versePath = locate(QStringLiteral("av1769s.db"));
    if (strongsPath.isEmpty() || versePath.isEmpty())
        return false;

    m_added = true;
    QSqlDatabase strongs = addReadOnly(m_strongsName, strongsPath);
    QSqlDatabase verses = addReadOnly(m_verseName, versePath);
    m_open = strongs.open() && verses.open();
    return m_open;
}

bool WordStudyDatabase::chapterRows(const QString& abbreviation, int chapter,
                                    QList<VerseRow>* rows) const
{
    rows->clear();
    if (!m_open)
        return false;
    QSqlQuery query(QSqlDatabase::database(m_verseName, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT ref, verse FROM bible WHERE ref LIKE :pattern"));
    // The colon keeps chapter 1 from taking chapters 10 to 19.
    query.bindValue(QStringLiteral(":pattern"),
                    abbreviation + QLatin1Char(' ') + QString::number(chapter) + QStringLiteral(":%"));
    if (!query.exec())
        return false;
    while (query.next())
        rows->append(VerseRow{query.value(0).toString(), query.value(1).toString()});
    return true;
}

bool WordStudyDatabase::entry(const QString& number, Entry* out) const
{
    if (!m_open)
        return false;
    QSqlQuery query(QSqlDatabase::database(m_strongsName, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT lemma, xlit, pronounce, description FROM strongs WHERE number = :num"));
    query.bindValue(QStringLiteral(":num"), number);
    if (!query.exec() || !query.next())
        return false;
    *out = Entry{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                 query.value(3).toString()};
    return true;
}

QStringList WordStudyDatabase::places(const QString& number, int limit) const
{
    QStringList list;
    if (!m_open)
        return list;
    QSqlQuery query(QSqlDatabase::database(m_strongsName, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT book, chapter, verse FROM concordance"
                                 " WHERE strongs_number = :num ORDER BY book, chapter, verse"
                                 " LIMIT :limit"));
    query.bindValue(QStringLiteral(":num"), number);
    query.bindValue(QStringLiteral(":limit"), limit);
    if (!query.exec())
        return list;
    while (query.next())
        list.append(QStringLiteral("%1 %2:%3")
                        .arg(query.value(0).toString(), query.value(1).toString(),
                             query.value(2).toString()));
    return list;
}
