/*
 * Writes the tagged verse text into a fresh SQLite table, one row per verse in the order given,
 * under a "Joh 3:16" style reference. The rows go in inside one transaction, and the index on ref
 * is built after the COMMIT.
 */
#include "taggedbiblewriter.h"

#include "outputfile.h"

#include "scripture/bookabbreviations.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

QString TaggedBibleWriter::reference(const VerseKey& key)
{
    // When no abbreviation is found, the reference is empty rather than a partial "3:16".
    const QString abbreviation = abbrevForBook(key.book);
    if (abbreviation.isEmpty())
        return QString();
    // The abbreviation "Joh" with chapter 3 and verse 16 gives "Joh 3:16".
    return QStringLiteral("%1 %2:%3").arg(abbreviation).arg(key.chapter).arg(key.verse);
}

bool TaggedBibleWriter::write(const QString& path, const QList<TaggedVerse>& verses, QString* error)
{
    SqliteOutput out(path);
    if (!out.open(error))
        return false;
    // The view selects a chapter with "ref LIKE 'Gen 1:%'"; SQLite uses an
    // index for LIKE only when the column compares without regard to case.
    if (!out.exec({QStringLiteral("CREATE TABLE bible (ref TEXT NOT NULL COLLATE NOCASE, verse TEXT NOT NULL)"),
                   QStringLiteral("BEGIN")}, error))
        return false;
    QSqlQuery insert(out.database());
    if (!insert.prepare(QStringLiteral("INSERT INTO bible (ref, verse) VALUES (?, ?)"))) {
        *error = insert.lastError().text();
        return false;
    }
    for (const TaggedVerse& v : verses) {
        // Headings, introductions and books outside 1..66 get no row, so every ref has the book
        // chapter:verse form the view's LIKE patterns expect.
        if (!v.key.isVerse())
            continue;
        insert.bindValue(0, reference(v.key));
        insert.bindValue(1, notNull(v.tagged));
        if (!insert.exec()) {
            *error = QStringLiteral("cannot insert into %1: %2").arg(path, insert.lastError().text());
            return false;
        }
    }
    // The statement is finished so that none is still active when COMMIT runs.
    insert.finish();
    if (!out.exec({QStringLiteral("COMMIT"),
                   QStringLiteral("CREATE INDEX bible_by_ref ON bible (ref)")}, error))
        return false;
    return out.commit(error);
}
