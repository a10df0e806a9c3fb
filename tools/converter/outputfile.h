#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Rules every resource output follows: it is rebuilt only when out of date,
// and it appears whole or not at all.
namespace OutputFile {

// True when the output is missing or older than one of its sources. A source
// that does not exist counts as new (rebuild rather than trust the old file).
bool needsRebuild(const QString& output, const QStringList& sources);

// Writes the bytes under a temporary name and renames them into place,
// creating the folder first.
bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error);

} // namespace OutputFile

// A null QString binds as SQL NULL; the text columns hold "" for "nothing".
inline QString notNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// An SQLite database written under a temporary name beside its final path
// and moved into place by commit(). Dropped without commit(), it leaves no
// file behind.
class SqliteOutput
{
public:
    explicit SqliteOutput(const QString& finalPath);
    ~SqliteOutput();
    SqliteOutput(const SqliteOutput&) = delete;
    SqliteOutput& operator=(const SqliteOutput&) = delete;

    bool open(QString* error);
    QSqlDatabase database() const;
    // Runs statements one after another; stops at the first failure.
    bool exec(const QStringList& statements, QString* error);
    bool commit(QString* error);

private:
    void discard();

    QString m_finalPath;
    QString m_tempPath;
    QString m_connection;
};
