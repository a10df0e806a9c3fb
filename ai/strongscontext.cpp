/*
 * Builds the original-language block for a chat prompt: when a question calls for word-study data,
 * it gathers Strong's numbers and looks them up in a local SQLite lexicon, returning them as
 * indented JSON between fixed start and end markers. blockFor drives everything. It takes theme
 * seeds first, then numbers the concordance lists for the resolved passage, and only when both
 * gave none, numbers whose description holds words of the question and context. Each call opens a
 * named read-only connection and removes it before returning. It records every statement it
 * issues, with its bindings, in m_statements, and sets m_opened when the database proved usable.
 */
#include "ai/strongscontext.h"

#include "scripture/biblemanager.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <climits>

namespace {

// The name blockFor registers its connection under and removes again before returning;
// queryNumbers finds that same open connection by this name.
const QString kConnectionName = QStringLiteral("strongs_concordance_conn");

// A non-empty result of blockFor always starts and ends with these lines, surrounding newlines
// included.
const QString kBlockStart =
    QStringLiteral("\n[VERIFIED ORIGINAL LANGUAGE DATA (IMMUTABLE STRUCTURED JSON)]\n");
const QString kBlockEnd = QStringLiteral("\n[END VERIFIED ORIGINAL LANGUAGE DATA]\n\n");

// Phrases that make callsForData true on their own when found anywhere in the lower-cased
// question; matching is by substring, so a question about "Hebrews" already matches "hebrew".
const QStringList& keywords()
{
    static const QStringList list{
        QStringLiteral("word study"),
        QStringLiteral("greek"),
        QStringLiteral("hebrew"),
        QStringLiteral("strong's"),
        QStringLiteral("strongs"),
        QStringLiteral("lexicon"),
        QStringLiteral("original language"),
        QStringLiteral("transliteration"),
        QStringLiteral("etymology"),
        QStringLiteral("root word"),
        QStringLiteral("lemma"),
        QStringLiteral("lexical"),
        QStringLiteral("literal meaning"),
    };
    return list;
}

// One theme: finding any of words in the question selects seeds, the Strong's numbers looked up
// before any database search.
struct ThemeRow {
    QStringList words;
    QStringList seeds;
};

// In order: the first theme whose word is found gives the seeds.
const QList<ThemeRow>& themes()
{
    // Words match as substrings, so "sin" is also found inside "since" or "business", and "love"
    // inside "beloved"; because the first matching row wins, a question holding both "love" and
    // "grace" gets only the love seeds.
    static const QList<ThemeRow> rows{
        {{QStringLiteral("love")},
         {QStringLiteral("G25"), QStringLiteral("G26"), QStringLiteral("G5368"),
          QStringLiteral("G5373"), QStringLiteral("H157")}},
        {{QStringLiteral("prophesy"), QStringLiteral("prophecy"), QStringLiteral("prophet")},
         {QStringLiteral("H5012"), QStringLiteral("H5030"), QStringLiteral("G4395"),
          QStringLiteral("G4396")}},
        {{QStringLiteral("grace")}, {QStringLiteral("G5485"), QStringLiteral("H2580")}},
        {{QStringLiteral("faith"), QStringLiteral("believe")},
         {QStringLiteral("G4102"), QStringLiteral("G4100"), QStringLiteral("H539")}},
        {{QStringLiteral("peace")}, {QStringLiteral("H7965"), QStringLiteral("G1515")}},
        {{QStringLiteral("righteousness"), QStringLiteral("righteous")},
         {QStringLiteral("G1343"), QStringLiteral("H6666")}},
        {{QStringLiteral("sin"), QStringLiteral("sinner")},
         {QStringLiteral("G266"), QStringLiteral("H2398")}},
        {{QStringLiteral("hope")}, {QStringLiteral("G1680"), QStringLiteral("H8615")}},
        {{QStringLiteral("truth")}, {QStringLiteral("G225"), QStringLiteral("H571")}},
    };
    return rows;
}

// Lower-case book names; a hit in the question or context makes the definition search try Greek
// numbers first. Substring matching lets "mark" hit "remark" and "acts" hit "facts".
const QStringList& newTestamentNames()
{
    static const QStringList list{
        QStringLiteral("matthew"),     QStringLiteral("mark"),
        QStringLiteral("luke"),        QStringLiteral("john"),
        QStringLiteral("acts"),        QStringLiteral("romans"),
        QStringLiteral("corinthians"), QStringLiteral("galatians"),
        QStringLiteral("ephesians"),   QStringLiteral("philippians"),
        QStringLiteral("colossians"),  QStringLiteral("thessalonians"),
        QStringLiteral("timothy"),     QStringLiteral("titus"),
        QStringLiteral("philemon"),    QStringLiteral("hebrews"),
        QStringLiteral("james"),       QStringLiteral("peter"),
        QStringLiteral("jude"),        QStringLiteral("revelation"),
    };
    return list;
}

// Words definitionWords drops even when they are longer than three letters; entries are lower case
// because the text is lowered before the lookup.
const QSet<QString>& stopWords()
{
    static const QSet<QString> set{
        QStringLiteral("what"),      QStringLiteral("that"),        QStringLiteral("this"),
        QStringLiteral("about"),     QStringLiteral("your"),        QStringLiteral("study"),
        QStringLiteral("write"),     QStringLiteral("sermon"),      QStringLiteral("please"),
        QStringLiteral("helper"),    QStringLiteral("explain"),     QStringLiteral("verse"),
        QStringLiteral("chapter"),   QStringLiteral("bible"),       QStringLiteral("text"),
        QStringLiteral("context"),   QStringLiteral("information"), QStringLiteral("with"),
        QStringLiteral("from"),      QStringLiteral("shall"),       QStringLiteral("will"),
        QStringLiteral("have"),      QStringLiteral("they"),        QStringLiteral("them"),
        QStringLiteral("their"),     QStringLiteral("unto"),        QStringLiteral("upon"),
        QStringLiteral("into"),      QStringLiteral("there"),       QStringLiteral("these"),
        QStringLiteral("those"),     QStringLiteral("here"),        QStringLiteral("where"),
        QStringLiteral("when"),      QStringLiteral("then"),        QStringLiteral("some"),
        QStringLiteral("other"),     QStringLiteral("would"),       QStringLiteral("could"),
        QStringLiteral("should"),    QStringLiteral("more"),        QStringLiteral("most"),
        QStringLiteral("many"),      QStringLiteral("such"),        QStringLiteral("only"),
        QStringLiteral("same"),      QStringLiteral("beholding"),   QStringLiteral("explanation"),
        QStringLiteral("doing"),     QStringLiteral("name"),        QStringLiteral("names"),
        QStringLiteral("house"),     QStringLiteral("houses"),      QStringLiteral("concern"),
        QStringLiteral("concerned"), QStringLiteral("profane"),     QStringLiteral("profaned"),
        QStringLiteral("nation"),    QStringLiteral("nations"),     QStringLiteral("came"),
        QStringLiteral("come"),      QStringLiteral("went"),        QStringLiteral("go"),
        QStringLiteral("make"),      QStringLiteral("made"),        QStringLiteral("hath"),
        QStringLiteral("had"),       QStringLiteral("been"),        QStringLiteral("were"),
        QStringLiteral("was"),       QStringLiteral("are"),
    };
    return set;
}

// Occurrence texts keyed by Strong's number, reported by frequencyOf; the nt and ot suffixes are
// built on every call, but only the first call builds the static table from them.
const QHash<QString, QString>& frequencies()
{
    const QString nt = QStringLiteral(" occurrences in the Greek New Testament");
    const QString ot = QStringLiteral(" occurrences in the Hebrew Old Testament");
    static const QHash<QString, QString> table{
        {QStringLiteral("G26"), QStringLiteral("116") + nt},
        {QStringLiteral("G25"), QStringLiteral("143") + nt},
        {QStringLiteral("G5368"), QStringLiteral("25") + nt},
        {QStringLiteral("G5373"),
         QStringLiteral("1 occurrence in the Greek New Testament (James 4:4 only)")},
        {QStringLiteral("H157"), QStringLiteral("217") + ot},
        {QStringLiteral("H5012"), QStringLiteral("115") + ot},
        {QStringLiteral("H5030"), QStringLiteral("317") + ot},
        {QStringLiteral("G4395"), QStringLiteral("28") + nt},
        {QStringLiteral("G4396"), QStringLiteral("144") + nt},
        {QStringLiteral("G5485"), QStringLiteral("155") + nt},
        {QStringLiteral("H2580"), QStringLiteral("69") + ot},
        {QStringLiteral("G4102"), QStringLiteral("243") + nt},
        {QStringLiteral("G4100"), QStringLiteral("241") + nt},
        {QStringLiteral("H539"), QStringLiteral("108") + ot},
        {QStringLiteral("H7965"), QStringLiteral("237") + ot},
        {QStringLiteral("G1515"), QStringLiteral("92") + nt},
        {QStringLiteral("G1343"), QStringLiteral("92") + nt},
        {QStringLiteral("H6666"), QStringLiteral("157") + ot},
        {QStringLiteral("G266"), QStringLiteral("173") + nt},
        {QStringLiteral("H2398"), QStringLiteral("238") + ot},
        {QStringLiteral("G1680"), QStringLiteral("53") + nt},
        {QStringLiteral("H8615"), QStringLiteral("34") + ot},
        {QStringLiteral("G225"), QStringLiteral("109") + nt},
        {QStringLiteral("H571"), QStringLiteral("127") + ot},
        {QStringLiteral("H2009"), QStringLiteral("1059") + ot},
        {QStringLiteral("H2005"), QStringLiteral("100") + ot},
        {QStringLiteral("H6437"), QStringLiteral("212") + ot},
        {QStringLiteral("H5647"), QStringLiteral("289") + ot},
        {QStringLiteral("H2232"), QStringLiteral("40") + ot},
        {QStringLiteral("H120"), QStringLiteral("552") + ot},
        {QStringLiteral("H929"), QStringLiteral("190") + ot},
        {QStringLiteral("H7235"), QStringLiteral("224") + ot},
        {QStringLiteral("H6509"), QStringLiteral("29") + ot},
    };
    return table;
}

// Extra facts the JSON carries only when the theme word was "love"; a fresh array is built on each
// call.
QJsonArray negativeConstraints()
{
    return QJsonArray{
        QJsonObject{
            {QStringLiteral("word"), QStringLiteral("Eros (ἔρως)")},
            {QStringLiteral("fact"),
             QStringLiteral("Never appears in the Greek New Testament (0 occurrences). Describe "
                            "as classical Greek romance only.")},
        },
        QJsonObject{
            {QStringLiteral("word"), QStringLiteral("Storge (στοργή)")},
            {QStringLiteral("fact"),
             QStringLiteral("Never appears as a simple noun in the Greek New Testament (0 "
                            "occurrences). Only related compounds like 'philostorgos' and "
                            "'astorgos' appear.")},
        },
    };
}

// A run of digits as a number; a run too long for an int counts as INT_MAX,
// which lies beyond every chapter and verse.
int digitsValue(const QString& digits)
{
    if (digits.isEmpty())
        return 0;
    // More than nine digits could overflow toInt, so leading zeros go first: "0000000000012" has
    // 13 digits yet yields 12, while "12345678901" keeps 11 significant digits and yields INT_MAX.
    if (digits.size() > 9) {
        const QString significant =
            QString(digits).remove(QRegularExpression(QStringLiteral("^0+")));
        if (significant.size() > 9)
            return INT_MAX;
        // A run of zeros only strips to an empty string, which counts as 0.
        return significant.isEmpty() ? 0 : significant.toInt();
    }
    return digits.toInt();
}

// Only ASCII letters count, so accented, Greek or Hebrew letters become word separators in
// definitionWords.
bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

} // namespace

// Only stores the path and name; the database is opened anew inside each blockFor call.
StrongsContext::StrongsContext(const QString& databasePath)
    : m_databasePath(databasePath)
    , m_connectionName(kConnectionName)
{
}

// Prefers dict/strongs.db beside the program and otherwise returns the same relative path under
// the working directory without checking it; a missing file shows only when blockFor fails to open
// it.
QString StrongsContext::locateDatabase(const QString& applicationDir)
{
    const QString besideProgram = applicationDir + QStringLiteral("/dict/strongs.db");
    if (QFileInfo(besideProgram).isFile())
        return besideProgram;
    return QDir::currentPath() + QStringLiteral("/dict/strongs.db");
}

// True when any keyword appears or a theme matches, so a question such as "what is grace?" calls
// for data through its theme alone.
bool StrongsContext::callsForData(const QString& question)
{
    const QString q = question.toLower();
    for (const QString& word : keywords())
        if (q.contains(word))
            return true;
    return !themeFor(question).seeds.isEmpty();
}

// Returns an empty Theme (no seeds, love false) when no word matches; love is true only for the
// word "love" itself, not for other words of a row.
StrongsContext::Theme StrongsContext::themeFor(const QString& question)
{
    const QString q = question.toLower();
    for (const ThemeRow& row : themes()) {
        for (const QString& word : row.words) {
            if (q.contains(word)) {
                Theme theme;
                theme.seeds = row.seeds;
                theme.love = word == QLatin1String("love");
                return theme;
            }
        }
    }
    return Theme();
}

// Starts from the passage shown in the reader; an explicit reference in the question replaces
// book, chapter and verses, and without verses from it, standalone numbers in the question become
// verses of the current chapter.
StrongsContext::Passage StrongsContext::resolvePassage(const QString& question,
                                                       const QString& activeBook, int activeChapter)
{
    // Book, chapter:verse and an optional "-last"; the book may begin with 1 to 3 and blanks, as
    // in "1 John 4:8". Only the first match in the question counts.
    static const QRegularExpression fullRefRe(
        QStringLiteral("((?:[1-3]\\s+)?[A-Za-z]+)\\s+(\\d+):(\\d+)(?:-(\\d+))?"),
        QRegularExpression::CaseInsensitiveOption);
    // Any standalone number, with or without a verse word before it, so "chapter 3 verse 16"
    // yields both 3 and 16 as verses.
    static const QRegularExpression verseRe(
        QStringLiteral("\\b(?:v|ver|vs|verse|verses)?\\s*(\\d+)\\b"),
        QRegularExpression::CaseInsensitiveOption);

    Passage passage;
    passage.book = activeBook;
    passage.chapter = activeChapter;

    const QRegularExpressionMatch reference = fullRefRe.match(question);
    if (reference.hasMatch()) {
        const QString bookPart = reference.captured(1).trimmed();
        int number = BibleManager::getBookNumber(bookPart);
        // When getBookNumber returns -1, the first of books 1..66 whose name starts with the
        // written part, or is a prefix of it, is taken, so an abbreviation such as "Rom" resolves
        // by prefix.
        if (number == -1) {
            const QString lower = bookPart.toLower();
            for (int b = 1; b <= 66; ++b) {
                const QString name = BibleManager::getBookName(b).toLower();
                if (name.startsWith(lower) || lower.startsWith(name)) {
                    number = b;
                    break;
                }
            }
        }
        // An unknown book leaves the active book and chapter and no verses, so the number search
        // below still runs: "Foo 3:16" then gives verses 3 and 16 of the active chapter.
        if (number > 0) {
            passage.book = BibleManager::getBookName(number);
            const int chapter = digitsValue(reference.captured(2));
            // A chapter number beyond any int names no chapter.
            passage.chapter = chapter == INT_MAX ? 0 : chapter;
            // "John 3:16" gives first = last = 16 and the single verse 16; "John 3:16-18" gives
            // 16, 17 and 18.
            const int first = digitsValue(reference.captured(3));
            const int last =
                reference.captured(4).isEmpty() ? first : digitsValue(reference.captured(4));
            // Only the part of the range inside 1..176 is walked, so even
            // "3:1-2000000000" costs at most 176 steps; a backwards range
            // gives nothing.
            if (first <= last) {
                const int from = std::max(first, 1);
                const int to = std::min(last, kMaxVerse);
                for (int v = from; v <= to; ++v)
                    passage.verses.append(v);
            }
        }
    }

    // Runs only when the reference gave no verses and a book and positive chapter are known;
    // numbers outside 1..kMaxVerse are skipped and repeats are kept.
    if (passage.verses.isEmpty() && !passage.book.isEmpty() && passage.chapter > 0) {
        QRegularExpressionMatchIterator it = verseRe.globalMatch(question);
        while (it.hasNext()) {
            const int v = digitsValue(it.next().captured(1));
            if (v >= 1 && v <= kMaxVerse)
                passage.verses.append(v);
        }
    }
    return passage;
}

// A short key for the JSON: the first three letters of the upper-cased book without blanks, the
// chapter, then the verses or "ALL". "1 John" chapter 4 with verses 7 and 8 becomes "1JO_4_7_8"; a
// missing book or chapter gives "GENERAL_THEME".
QString StrongsContext::verseKey(const Passage& passage)
{
    if (passage.book.isEmpty() || passage.chapter <= 0)
        return QStringLiteral("GENERAL_THEME");
    const QString code = passage.book.trimmed().toUpper().remove(QLatin1Char(' ')).left(3);
    QStringList verses;
    for (int v : passage.verses)
        verses.append(QString::number(v));
    return code + QLatin1Char('_') + QString::number(passage.chapter) + QLatin1Char('_')
        + (verses.isEmpty() ? QStringLiteral("ALL") : verses.join(QLatin1Char('_')));
}

// Substring test of both lower-cased texts against the New Testament names; the first hit returns
// true.
bool StrongsContext::mentionsNewTestament(const QString& question, const QString& contextText)
{
    const QString q = question.toLower();
    const QString context = contextText.toLower();
    for (const QString& name : newTestamentNames())
        if (q.contains(name) || context.contains(name))
            return true;
    return false;
}

// Takes the question, then the first kContextSearchChars of the context, both lowered. Everything
// but ASCII letters and whitespace becomes a blank. It keeps distinct words longer than three
// letters and not in the stop list, in order of first appearance, up to kMaxDefinitionWords.
// "Explain God's mercy" gives "explain", "god" and "s"; only "mercy" is kept.
QStringList StrongsContext::definitionWords(const QString& question, const QString& contextText)
{
    QString text =
        question.toLower() + QLatin1Char(' ') + contextText.left(kContextSearchChars).toLower();
    for (QChar& c : text)
        if (!isAsciiLetter(c) && !c.isSpace())
            c = QLatin1Char(' ');

    QStringList words;
    const QStringList parts =
        text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part.size() <= 3 || stopWords().contains(part) || words.contains(part))
            continue;
        words.append(part);
        if (words.size() == kMaxDefinitionWords)
            break;
    }
    return words;
}

QString StrongsContext::frequencyOf(const QString& number)
{
    return frequencies().value(number, QStringLiteral("Unknown frequency count"));
}

// Records the statement and bindings before running it, so m_statements also lists statements that
// fail to prepare or execute. Bindings go in by position, which for named placeholders such as
// :book and :chapter follows their order in the text. Returns the non-empty first-column values in
// result order.
QStringList StrongsContext::queryNumbers(const QString& sql, const QVariantList& bindings)
{
    m_statements.append(Statement{sql, bindings});
    QStringList numbers;
    // Fetches the connection blockFor already opened without opening it again, so this only works
    // while blockFor holds that connection.
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        return numbers;
    for (int i = 0; i < bindings.size(); ++i)
        query.bindValue(i, bindings.at(i));
    // A failed query counts as one that found nothing.
    if (!query.exec())
        return numbers;
    while (query.next()) {
        const QString number = query.value(0).toString();
        if (!number.isEmpty())
            numbers.append(number);
    }
    return numbers;
}

QString StrongsContext::blockFor(const QString& question, const QString& contextText,
                                 const QString& activeBook, int activeChapter)
{
    // Reset first, so a call that returns early leaves m_opened false and m_statements empty.
    m_opened = false;
    m_statements.clear();
    if (!callsForData(question))
        return QString();

    const Theme theme = themeFor(question);
    QStringList numbers = theme.seeds;
    // Appends only numbers not yet present and returns how many were new; that count decides
    // whether the definition search tries the other alphabet.
    const auto addNew = [&numbers](const QStringList& found) {
        int added = 0;
        for (const QString& n : found) {
            if (!numbers.contains(n)) {
                numbers.append(n);
                ++added;
            }
        }
        return added;
    };

    QString result;
    {
        // Registered anew under the fixed name on each call and removed again after the inner
        // scope ends.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(m_databasePath);
        // Read-only: a lookup never creates or changes the lexicon, also when
        // the file is missing.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        bool usable = db.open();
        QString error = db.lastError().text();
        if (usable) {
            // SQLite reads the file only at the first statement: a file that
            // is not a database shows here, not at open().
            QSqlQuery probe(db);
            usable = probe.exec(QStringLiteral("SELECT 1 FROM sqlite_master LIMIT 1"));
            if (!usable)
                error = probe.lastError().text();
        }

        if (!usable) {
            qWarning().noquote() << "Failed to open local Strongs Database:" << error;
        } else {
            m_opened = true;
            const Passage passage = resolvePassage(question, activeBook, activeChapter);

            // The IN list holds only integers from resolvePassage within 1..kMaxVerse; book and
            // chapter go in as bound values.
            if (!passage.book.isEmpty() && passage.chapter > 0 && !passage.verses.isEmpty()) {
                QStringList verses;
                for (int v : passage.verses)
                    verses.append(QString::number(v));
                addNew(queryNumbers(
                    QStringLiteral("SELECT DISTINCT strongs_number FROM concordance WHERE book = "
                                   ":book AND chapter = :chapter")
                        + QStringLiteral(" AND verse IN (") + verses.join(QLatin1Char(','))
                        + QLatin1Char(')'),
                    {passage.book, passage.chapter}));
            }

            // Runs only when neither the theme nor the concordance gave a number. Each word is
            // searched first in the preferred alphabet (G when a New Testament book is named, else
            // H). The other alphabet is tried only when that added nothing, so each word adds at
            // most two new numbers.
            if (numbers.isEmpty()) {
                const bool newTestament = mentionsNewTestament(question, contextText);
                const QString first = newTestament ? QStringLiteral("G") : QStringLiteral("H");
                const QString other = newTestament ? QStringLiteral("H") : QStringLiteral("G");
                // The letter is only ever "G" or "H" and is pasted into the text; the search word
                // is bound with "%" on both sides.
                const auto search = [](const QString& letter) {
                    return QStringLiteral("SELECT number FROM strongs WHERE ")
                        + QStringLiteral("(number LIKE '") + letter
                        + QStringLiteral("%') AND (description LIKE :pat) LIMIT 2");
                };
                for (const QString& word : definitionWords(question, contextText)) {
                    const QString pattern = QLatin1Char('%') + word + QLatin1Char('%');
                    if (addNew(queryNumbers(search(first), {pattern})) == 0)
                        addNew(queryNumbers(search(other), {pattern}));
                }
            }

            // The JSON is built whenever a number was gathered, even when no number has a row in
            // strongs and lexicon_entries ends up empty.
            if (!numbers.isEmpty()) {
                QJsonArray entries;
                const QString lookup = QStringLiteral(
                    "SELECT number, lemma, xlit, pronounce, description FROM strongs WHERE number "
                    "= :num");
                QSqlQuery query(db);
                query.setForwardOnly(true);
                const bool prepared = query.prepare(lookup);
                for (const QString& number : numbers) {
                    // Recorded before running, so the statement list names each number even when
                    // preparing failed and nothing ran.
                    m_statements.append(Statement{lookup, {number}});
                    if (!prepared)
                        continue;
                    query.bindValue(0, number);
                    // A number without a row in strongs is skipped and adds no entry.
                    if (!query.exec() || !query.next())
                        continue;
                    entries.append(QJsonObject{
                        {QStringLiteral("strongs_id"), query.value(0).toString().trimmed()},
                        {QStringLiteral("lemma"), query.value(1).toString().trimmed()},
                        {QStringLiteral("transliteration"), query.value(2).toString().trimmed()},
                        {QStringLiteral("pronunciation"), query.value(3).toString().trimmed()},
                        {QStringLiteral("definition"), query.value(4).toString().trimmed()},
                        {QStringLiteral("frequency"), frequencyOf(number)},
                    });
                    // Releases the current result so the same prepared query can run for the next
                    // number.
                    query.finish();
                }

                QJsonObject object{
                    {QStringLiteral("verse_key"), verseKey(passage)},
                    {QStringLiteral("data_source"),
                     QStringLiteral("OFFLINE_SQLITE_LEXICON_THAYER_BDB")},
                    {QStringLiteral("immutability_status"), QStringLiteral("READ_ONLY_FACTS")},
                    {QStringLiteral("lexicon_entries"), entries},
                };
                if (theme.love)
                    object.insert(QStringLiteral("negative_constraints"), negativeConstraints());
                // toJson gives UTF-8 bytes, turned back into text and placed between the markers.
                result = kBlockStart
                    + QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented))
                    + kBlockEnd;
            }
        }
        db.close();
    }
    // Every query and handle above has gone, so the name can be removed
    // without leaving a connection in use.
    QSqlDatabase::removeDatabase(m_connectionName);
    // Empty when the question called for no data, the database was unusable, or no number was
    // gathered.
    return result;
}
