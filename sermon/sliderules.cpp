/*
 * Small rules of the slide builder that turn text, screen lists and Bible references into slide
 * content, each using only its arguments. lookUpVerses gathers the verses of a reference from a
 * translation, and verseTitle writes the same range as the slide's reference line.
 */
#include "sliderules.h"

namespace SlideRules {

double scriptureFontScale(const QString& text)
{
    const qsizetype length = text.size();
    // The thresholds are strict: exactly 80 units keeps 1.0, 81 gives 0.85 and 401 gives 0.45.
    if (length > 400)
        return 0.45;
    if (length > 250)
        return 0.55;
    if (length > 150)
        return 0.7;
    if (length > 80)
        return 0.85;
    return 1.0;
}

QString verseText(const QStringList& lines) { return lines.join(QLatin1Char(' ')).trimmed(); }

QString subtitleText(const QStringList& lines)
{
    return lines.join(QStringLiteral("  ")).trimmed();
}

QStringList linesFromText(const QString& plainText)
{
    // Only parts that are truly empty are dropped: "a\n\nb" gives two lines, while "a\n \nb" keeps
    // " " as a third line.
    return plainText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString listEntryText(int row, const QString& title)
{
    return QStringLiteral("Slide %1: %2").arg(row + 1).arg(title);
}

int presentationScreen(int screenCount, int ownIndex)
{
    // With three screens and ownIndex 0 the result is 1. With one screen and ownIndex 0 the loop
    // finds nothing and 0 is returned.
    for (int i = 0; i < screenCount; ++i) {
        if (i != ownIndex)
            return i;
    }
    return screenCount > 0 ? ownIndex : -1;
}

// For names {"A", "B", "A"} and the name "A", lastIndexOf gives 2.
int screenNamed(const QStringList& names, const QString& name) { return names.lastIndexOf(name); }

QString verseTitle(const QString& bookName, int chapter, int firstVerse, int lastVerse)
{
    QString title = QStringLiteral("%1 %2:%3").arg(bookName).arg(chapter).arg(firstVerse);
    // A single verse, or a range whose end is not above its start, has no "-" part: (John, 3, 16,
    // 16) gives "John 3:16".
    if (firstVerse < lastVerse)
        title += QStringLiteral("-%1").arg(lastVerse);
    return title;
}

VerseLookup lookUpVerses(const BibleTranslation& translation, const ReferenceComponents& reference)
{
    VerseLookup lookup;
    for (const Book& book : translation.books) {
        if (book.number != reference.bookNumber)
            continue;
        lookup.bookName = book.name;
        // A chapter out of range stops the search with bookName set and no text, so found is false
        // even though the book exists.
        if (reference.chapter < 1 || reference.chapter > book.chapters.size())
            break;
        // Chapters by their position in the file, as verse previews take them.
        const Chapter& chapter = book.chapters.at(reference.chapter - 1);
        QStringList texts;
        for (const Verse& verse : chapter.verses) {
            if (verse.number < reference.verseStart || verse.number > reference.verseEnd)
                continue;
            const QString text = verse.quotedText().trimmed();
            if (!text.isEmpty())
                texts.append(text);
        }
        lookup.text = texts.join(QLatin1Char(' '));
        break;
    }
    // found rests on the text alone, so a range whose verses are all empty after trimming counts
    // as not found.
    lookup.found = !lookup.text.isEmpty();
    return lookup;
}

} // namespace SlideRules
