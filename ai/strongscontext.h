#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The verified original-language data given to the assistant with a question
// about Hebrew or Greek words or one of a few great biblical themes: Strong's
// numbers collected for the question (theme seeds, the words of a referenced
// passage, or a search of the lexicon's definitions), each number's lexicon
// entry, and all of it as one JSON block between fixed marker lines.
//
// The lexicon is a read-only SQLite file; it is opened for one question and
// closed again, and only when the question calls for data at all.
class StrongsContext
{
public:
    // A statement as it was run, with its bound values in order.
    struct Statement {
        QString sql;
        QVariantList bindings;
    };

    // The book and chapter a question is about, and its verses.
    struct Passage {
        QString book;      // canonical English name; empty when unknown
        int chapter = 0;   // 0 when unknown
        QList<int> verses; // in the order found; may repeat
    };

    struct Theme {
        QStringList seeds; // empty when no theme word is found
        bool love = false;
    };

    explicit StrongsContext(const QString& databasePath);

    // The verified data block for the question, or "" when the question calls
    // for none, the lexicon cannot be opened, or no number was collected.
    QString blockFor(const QString& question, const QString& contextText, const QString& activeBook,
                     int activeChapter);

    // What the last blockFor() did: whether it opened the lexicon, and the
    // statements it ran in order (for tests and the benchmark).
    bool openedDatabase() const { return m_opened; }
    QList<Statement> statements() const { return m_statements; }

    // "APP/dict/strongs.db" when it exists, else "./dict/strongs.db" (which
    // then may be missing: opening it fails without creating it).
    static QString locateDatabase(const QString& applicationDir);

    // ---- the rules, free of the database ----

    // A word-study keyword or a theme word in the lower-cased question.
    static bool callsForData(const QString& question);
    // The seeds of the first theme whose word is in the question.
    static Theme themeFor(const QString& question);
    // The passage a question refers to: a reference in the question when its
    // book is known, else the active book and chapter, with bare numbers of
    // the question as verses when no reference gave any.
    static Passage resolvePassage(const QString& question, const QString& activeBook,
                                  int activeChapter);
    // "JOH_3_16", "1CO_13_ALL" or "GENERAL_THEME".
    static QString verseKey(const Passage& passage);
    // A New Testament book name in the question or the context.
    static bool mentionsNewTestament(const QString& question, const QString& contextText);
    // The words the definition search looks for, at most six, in order.
    static QStringList definitionWords(const QString& question, const QString& contextText);
    // The occurrence text of a number, "Unknown frequency count" for most.
    static QString frequencyOf(const QString& number);

    // Verse numbers outside 1..176 (the longest chapter) are never taken.
    static constexpr int kMaxVerse = 176;
    static constexpr int kMaxDefinitionWords = 6;
    static constexpr int kContextSearchChars = 600;

private:
    QStringList queryNumbers(const QString& sql, const QVariantList& bindings);

    QString m_databasePath;
    QString m_connectionName;
    bool m_opened = false;
    QList<Statement> m_statements;
};
