/*
 * Maps the book names and verse keys printed by the SWORD module tools, and OSIS book identifiers,
 * to book numbers 1..66 in canonical order. parseVerseKey splits a key into book name, chapter and
 * verse, and leaves all three at 0 when the key or its book is not recognised.
 */
#include "versekey.h"

#include "scripture/biblemanager.h"

#include <QRegularExpression>
#include <QStringList>

int bookNumberForSwordName(const QString& name)
{
    // SWORD spells ordinals as Roman numerals and calls the last book
    // "Revelation of John"; otherwise its names are the canonical ones.
    static const QRegularExpression ordinal(QStringLiteral("^(I{1,3}) "));
    QString canonical = name;
    const QRegularExpressionMatch m = ordinal.match(canonical);
    if (m.hasMatch())
        canonical.replace(0, m.capturedLength(1), QString::number(m.capturedLength(1)));
    if (canonical == QLatin1String("Revelation of John"))
        canonical = QStringLiteral("Revelation");
    return BibleManager::getBookNumber(canonical);
}

int bookNumberForOsisId(QStringView id)
{
    static const QStringList ids = {
        "Gen", "Exod", "Lev", "Num", "Deut", "Josh", "Judg", "Ruth", "1Sam", "2Sam",
        "1Kgs", "2Kgs", "1Chr", "2Chr", "Ezra", "Neh", "Esth", "Job", "Ps", "Prov",
        "Eccl", "Song", "Isa", "Jer", "Lam", "Ezek", "Dan", "Hos", "Joel", "Amos",
        "Obad", "Jonah", "Mic", "Nah", "Hab", "Zeph", "Hag", "Zech", "Mal", "Matt",
        "Mark", "Luke", "John", "Acts", "Rom", "1Cor", "2Cor", "Gal", "Eph", "Phil",
        "Col", "1Thess", "2Thess", "1Tim", "2Tim", "Titus", "Phlm", "Heb", "Jas", "1Pet",
        "2Pet", "1John", "2John", "3John", "Jude", "Rev",
    };
    // The position in the list is the book number, "Gen" giving 1 and "Rev" 66. The match is
    // case-sensitive, so "gen" gives -1.
    const qsizetype index = ids.indexOf(id.toString());
    return index < 0 ? -1 : static_cast<int>(index) + 1;
}

VerseKey parseVerseKey(const QString& key)
{
    // The greedy name group takes everything up to the last blank before the numbers, so "I Samuel
    // 3:4" gives "I Samuel", 3 and 4. Headings such as "[ Module Heading ]" do not match.
    static const QRegularExpression pattern(QStringLiteral("^(.+) (\\d+):(\\d+)$"));
    VerseKey result;
    const QRegularExpressionMatch m = pattern.match(key.trimmed());
    if (!m.hasMatch())
        return result;
    const int book = bookNumberForSwordName(m.captured(1));
    // Unknown and deuterocanonical names give -1, which leaves an all-zero key.
    if (book < 1)
        return result;
    result.book = book;
    // The captures are digits only, but a run too long for int makes toInt() return 0.
    result.chapter = m.captured(2).toInt();
    result.verse = m.captured(3).toInt();
    return result;
}
