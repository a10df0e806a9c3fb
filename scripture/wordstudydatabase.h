#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QSqlQuery;

// The two read-only Strong's databases beside the program, as one word-study
// panel uses them: "av1769s.db" (table "bible": the King James text with
// Strong's tags, one row per verse) and "strongs.db" (tables "strongs", the
// lexicon, and "concordance", one row per occurrence). Each object opens
// connections of its own, read-only, and removes them when it goes; opening
// is tried once, so files added later are seen only by a new object.
class WordStudyDatabase
{
public:
    struct VerseRow {
        QString ref;    // "Gen 1:1"
        QString verse;  // tagged text as stored
    };
    struct Entry {
        QString lemma;
        QString xlit;
        QString pronounce;
        QString description;
    };

    // The suffix makes the connection names unique ("word_study_strongs_"
    // and "word_study_av1769_" followed by it).
    explicit WordStudyDatabase(const QString& connectionSuffix);
    ~WordStudyDatabase();
    WordStudyDatabase(const WordStudyDatabase&) = delete;
    WordStudyDatabase& operator=(const WordStudyDatabase&) = delete;

    // Locates and opens both files on the first call; later calls repeat
    // that first answer.
    bool ensureOpen();

    // The rows of one chapter by the book's abbreviation ("Gen"), in table
    // order; false when the query fails.
    bool chapterRows(const QString& abbreviation, int chapter, QList<VerseRow>* rows) const;
    // The lexicon entry of a number ("G26"); false when the query fails or
    // finds nothing.
    bool entry(const QString& number, Entry* out) const;
    // Up to limit places of the number as "Book chapter:verse", ordered by
    // the book's name as text; empty when the query fails.
    QStringList places(const QString& number, int limit = 20) const;

    // The file beside the executable, else in the working folder's "dict";
    // empty when neither exists.
    static QString locate(const QString& fileName);

    QString strongsConnectionName() const { return m_strongsName; }
    QString verseConnectionName() const { return m_verseName; }

private:
    // The three statements, prepared once on the open connections.
    QSqlQuery* statement(std::unique_ptr<QSqlQuery>& query, const QString& connection,
                         const QString& sql) const;

    QString m_strongsName;
    QString m_verseName;
    bool m_tried = false;
    bool m_open = false;
    bool m_added = false;
    mutable std::unique_ptr<QSqlQuery> m_chapterQuery;
    mutable std::unique_ptr<QSqlQuery> m_entryQuery;
    mutable std::unique_ptr<QSqlQuery> m_placesQuery;
};
