/*
 * Fills a fresh SQLite file from the converted data with two tables: the lexicon, one row per
 * number, and the concordance, one row for each Strong's number listed in each verse. The tables
 * are created first, and then all rows go in through two prepared statements inside one
 * BEGIN…COMMIT transaction. The indexes are built after the commit. Any failing step ends the
 * write with false, so the caller gets no partial success.
 */
#include "strongsdatabasewriter.h"

#include "outputfile.h"

#include "scripture/biblemanager.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

bool StrongsDatabaseWriter::write(const QString& path, const QList<LexiconEntry>& lexicon,
                                  const QList<TaggedVerse>& verses, QString* error)
{
    SqliteOutput out(path);
    if (!out.open(error))
        return false;
    if (!out.exec({QStringLiteral("CREATE TABLE strongs (number TEXT NOT NULL PRIMARY KEY, lemma TEXT NOT NULL, "
                                  "xlit TEXT NOT NULL, pronounce TEXT NOT NULL, description TEXT NOT NULL)"),
                   QStringLiteral("CREATE TABLE concordance (strongs_number TEXT NOT NULL, book TEXT NOT NULL, "
                                  "chapter INTEGER NOT NULL, verse INTEGER NOT NULL)"),
                   QStringLiteral("BEGIN")}, error))
        return false;

    QSqlQuery insert(out.database());
    if (!insert.prepare(QStringLiteral("INSERT INTO strongs (number, lemma, xlit, pronounce, description) "
                                       "VALUES (?, ?, ?, ?, ?)"))) {
        *error = insert.lastError().text();
        return false;
    }
    // The primary key on number would reject a second row for the same number and fail the whole
    // write. So the first entry of each number is kept and later ones are skipped, along with
    // empty numbers: entries G25, G25, G26 give two rows.
    QSet<QString> seen;
    for (const LexiconEntry& e : lexicon) {
        if (e.number.isEmpty() || seen.contains(e.number))
            continue;
        seen.insert(e.number);
        insert.bindValue(0, e.number);
        insert.bindValue(1, notNull(e.lemma));
        insert.bindValue(2, notNull(e.xlit));
        insert.bindValue(3, notNull(e.pronounce));
        insert.bindValue(4, notNull(e.description));
        if (!insert.exec()) {
            *error = QStringLiteral("cannot insert %1 into %2: %3").arg(e.number, path, insert.lastError().text());
            return false;
        }
    }
    // Finishing the statement leaves no query active on the connection when the next one is
    // prepared and COMMIT runs.
    insert.finish();

    QSqlQuery place(out.database());
    if (!place.prepare(QStringLiteral("INSERT INTO concordance (strongs_number, book, chapter, verse) "
                                      "VALUES (?, ?, ?, ?)"))) {
        *error = place.lastError().text();
        return false;
    }
    for (const TaggedVerse& v : verses) {
        // Introductions, headings and books outside 1..66 have no verse to cite, so they add no
        // concordance rows.
        if (!v.key.isVerse())
            continue;
        // The book name is looked up once per verse, not once per number.
        const QString book = BibleManager::getBookName(v.key.book);
        // Each listed number becomes one row. TaggedVerse keeps each number once, so a verse that
        // tags G26 three times still gives a single row.
        for (const QString& number : v.strongs) {
            place.bindValue(0, number);
            place.bindValue(1, book);
            place.bindValue(2, v.key.chapter);
            place.bindValue(3, v.key.verse);
            if (!place.exec()) {
                *error = QStringLiteral("cannot insert into %1: %2").arg(path, place.lastError().text());
                return false;
            }
        }
    }
    place.finish();

    // Indexes after the rows: quicker, and the file comes out the same each time.
    // The first serves "WHERE strongs_number = ? ORDER BY book, chapter, verse",
    // the second the look-up of a passage's numbers.
    return out.exec({QStringLiteral("COMMIT"),
                     QStringLiteral("CREATE INDEX concordance_by_number ON concordance (strongs_number, book, chapter, verse)"),
                     QStringLiteral("CREATE INDEX concordance_by_verse ON concordance (book, chapter, verse)")},
                    error)
        && out.commit(error);
}
