/*
 * Keeps output files up to date and whole. needsRebuild compares modification times,
 * writeAtomically writes byte blobs through QSaveFile, and SqliteOutput builds a database under a
 * temporary .part name beside the target and renames it over the final path. SqliteOutput expects
 * this order: open(), then database() or exec() to fill it, then commit(). discard() closes the
 * connection and deletes the temporary file; the destructor always calls it, so a failed or
 * abandoned build leaves any earlier file at the final path untouched.
 */
#include "outputfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace OutputFile {

// For example, an output built at 10:00 with one source changed at 10:05 gives true. A missing
// output gives true before any source is looked at, and an existing output with an empty source
// list gives false.
bool needsRebuild(const QString& output, const QStringList& sources)
{
    const QFileInfo out(output);
    if (!out.exists())
        return true;
    const QDateTime built = out.lastModified();
    for (const QString& source : sources) {
        const QFileInfo in(source);
        if (!in.exists() || in.lastModified() > built)
            return true;
    }
    return false;
}

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("cannot create the folder of %1").arg(path);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    // A short write counts as a failure. Without commit(), QSaveFile drops its temporary file, so
    // the file already at path stays as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace OutputFile

SqliteOutput::SqliteOutput(const QString& finalPath)
    : m_finalPath(finalPath)
{
}

SqliteOutput::~SqliteOutput()
{
    discard();
}

bool SqliteOutput::open(QString* error)
{
    const QFileInfo target(m_finalPath);
    if (!QDir().mkpath(target.absolutePath())) {
        *error = QStringLiteral("cannot create the folder of %1").arg(m_finalPath);
        return false;
    }
    // A fresh, unique name in the same folder, so the final rename stays on
    // one file system and is atomic.
    QTemporaryFile temp(target.absoluteFilePath() + QStringLiteral(".XXXXXX.part"));
    // The QTemporaryFile object ends with open() while its file is still needed; discard() removes
    // the file instead.
    temp.setAutoRemove(false);
    if (!temp.open()) {
        *error = QStringLiteral("cannot create a temporary file beside %1: %2").arg(m_finalPath, temp.errorString());
        return false;
    }
    m_tempPath = temp.fileName();
    // The handle is closed because SQLite opens the file again by name.
    temp.close();
    // Readable by everyone, like the other resource files (temporary files start owner-only).
    QFile::setPermissions(m_tempPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ReadGroup | QFileDevice::ReadOther);

    m_connection = QStringLiteral("qlyconvert_") + target.fileName();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_tempPath);
    if (!db.open()) {
        *error = QStringLiteral("cannot open %1: %2").arg(m_tempPath, db.lastError().text());
        // Both m_connection and m_tempPath are already set, so discard() removes the connection
        // and the temporary file.
        discard();
        return false;
    }
    // The file is private until the rename: no journal, no syncing on the way.
    return exec({QStringLiteral("PRAGMA journal_mode=OFF"), QStringLiteral("PRAGMA synchronous=OFF")}, error);
}

QSqlDatabase SqliteOutput::database() const
{
    // false: returns the connection opened in open() without reopening it.
    return QSqlDatabase::database(m_connection, false);
}

bool SqliteOutput::exec(const QStringList& statements, QString* error)
{
    QSqlQuery query(database());
    for (const QString& sql : statements) {
        if (!query.exec(sql)) {
            *error = QStringLiteral("%1 failed on %2: %3").arg(sql.left(60), m_finalPath, query.lastError().text());
            return false;
        }
    }
    return true;
}

bool SqliteOutput::commit(QString* error)
{
    {
        QSqlDatabase db = database();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    // Cleared so that discard() after a failed rename does not remove the connection a second
    // time.
    m_connection.clear();
    // rename() replaces an existing file in one step; QFile::rename would not.
    if (std::rename(QFile::encodeName(m_tempPath).constData(), QFile::encodeName(m_finalPath).constData()) != 0) {
        *error = QStringLiteral("cannot move %1 to %2: %3").arg(m_tempPath, m_finalPath, QString::fromLocal8Bit(std::strerror(errno)));
        // Deletes the temporary file, leaving the final path as it was.
        discard();
        return false;
    }
    // With both members cleared, the destructor's discard() has nothing left to do.
    m_tempPath.clear();
    return true;
}

void SqliteOutput::discard()
{
    // Each part checks its own member, so discard() can run after a failed open(), after commit(),
    // and again from the destructor.
    if (!m_connection.isEmpty()) {
        {
            QSqlDatabase db = database();
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
        m_connection.clear();
    }
    if (!m_tempPath.isEmpty()) {
        QFile::remove(m_tempPath);
        m_tempPath.clear();
    }
}
