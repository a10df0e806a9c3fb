/*
 * Maps book numbers 1..66 to canonical names and back, and parses typed references into
 * ReferenceComponents. One static list built on first use serves name, number, all and the
 * fallback in parseReference, so a book's number is always its list position plus one.
 * parseReference tries an exact name first, then the first name in canonical order that shares a
 * lower-case prefix with what was typed.
 */
#include "booknames.h"

#include <QRegularExpression>

namespace {

const QStringList& canonicalNames()
{
    // Position i holds book i + 1; moving or inserting an entry renumbers every later book.
    static const QStringList names = {
        "Genesis",
        "Exodus",
        "Leviticus",
        "Numbers",
        "Deuteronomy",
        "Joshua",
        "Judges",
        "Ruth",
        "1 Samuel",
        "2 Samuel",
        "1 Kings",
        "2 Kings",
        "1 Chronicles",
        "2 Chronicles",
        "Ezra",
        "Nehemiah",
        "Esther",
        "Job",
        "Psalms",
        "Proverbs",
        "Ecclesiastes",
        "Song of Solomon",
        "Isaiah",
        "Jeremiah",
        "Lamentations",
        "Ezekiel",
        "Daniel",
        "Hosea",
        "Joel",
        "Amos",
        "Obadiah",
        "Jonah",
        "Micah",
        "Nahum",
        "Habakkuk",
        "Zephaniah",
        "Haggai",
        "Zechariah",
        "Malachi",
        "Matthew",
        "Mark",
        "Luke",
        "John",
        "Acts",
        "Romans",
        "1 Corinthians",
        "2 Corinthians",
        "Galatians",
        "Ephesians",
        "Philippians",
        "Colossians",
        "1 Thessalonians",
        "2 Thessalonians",
        "1 Timothy",
        "2 Timothy",
        "Titus",
        "Philemon",
        "Hebrews",
        "James",
        "1 Peter",
        "2 Peter",
        "1 John",
        "2 John",
        "3 John",
        "Jude",
        "Revelation",
    };
    return names;
}

} // namespace

namespace BookNames {

QString name(int number)
{
    if (number < 1 || number > 66)
        return QStringLiteral("Unknown");
    return canonicalNames().at(number - 1);
}

int number(const QString& name)
{
    // indexOf is exact and case-sensitive, so "john" or "Jn" gives -1 here; parseReference does
    // the looser matching.
    const qsizetype index = canonicalNames().indexOf(name);
    return index < 0 ? -1 : static_cast<int>(index) + 1;
}

QStringList all() { return canonicalNames(); }

} // namespace BookNames

ReferenceComponents parseReference(const QString& text)
{
    // Captures 1 the book (an optional 1 to 3 and white space, then one run of letters), 2 the
    // chapter, 3 the start verse, 4 an optional end verse. Because both ends are anchored and the
    // name is one word, "Song of Solomon 1:1" and "1John 3:16" do not match, while "Song 1:1" does
    // and reaches the fallback.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^((?:[1-3]\s+)?(?:[A-Za-z]+))\s+(\d+):(\d+)(?:-(\d+))?$)"));
    ReferenceComponents ref;
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    // On no match the defaults stand: valid is false and every number is -1.
    if (!m.hasMatch())
        return ref;

    ref.book = m.captured(1);
    ref.chapter = m.captured(2).toInt();
    ref.verseStart = m.captured(3).toInt();
    // "Romans 8:28-30" gives 28 to 30; without a dash the end equals the start.
    ref.verseEnd = m.hasCaptured(4) ? m.captured(4).toInt() : ref.verseStart;
    ref.bookNumber = BookNames::number(ref.book);

    // "gen" matches because "genesis" begins with it, and "Johnny" matches "john" the other way
    // round. Order settles ties: "J" gives Joshua, book 6, the first name beginning with j. The
    // typed spacing is kept, so "1  John" with two spaces matches no name.
    if (ref.bookNumber == -1) {
        const QString typed = ref.book.toLower();
        const QStringList& names = canonicalNames();
        for (int i = 0; i < names.size(); ++i) {
            const QString canonical = names[i].toLower();
            if (canonical.startsWith(typed) || typed.startsWith(canonical)) {
                ref.bookNumber = i + 1;
                // The canonical spelling replaces the typed one, so whenever ref is valid,
                // ref.book is a canonical name.
                ref.book = names[i];
                break;
            }
        }
    }
    ref.valid = ref.bookNumber != -1;
    return ref;
}
