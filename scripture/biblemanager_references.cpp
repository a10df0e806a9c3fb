#include "biblemanager.h"

#include <QRegularExpression>

namespace {

// Canonical names, a stored key of notes and of the Strong's concordance:
// spelled exactly so.
const QStringList& bookMap()
{
    static const QStringList names = {
        "Genesis", "Exodus", "Leviticus", "Numbers", "Deuteronomy", "Joshua", "Judges", "Ruth",
        "1 Samuel", "2 Samuel", "1 Kings", "2 Kings", "1 Chronicles", "2 Chronicles", "Ezra",
        "Nehemiah", "Esther", "Job", "Psalms", "Proverbs", "Ecclesiastes", "Song of Solomon",
        "Isaiah", "Jeremiah", "Lamentations", "Ezekiel", "Daniel", "Hosea", "Joel", "Amos",
        "Obadiah", "Jonah", "Micah", "Nahum", "Habakkuk", "Zephaniah", "Haggai", "Zechariah",
        "Malachi", "Matthew", "Mark", "Luke", "John", "Acts", "Romans", "1 Corinthians",
        "2 Corinthians", "Galatians", "Ephesians", "Philippians", "Colossians", "1 Thessalonians",
        "2 Thessalonians", "1 Timothy", "2 Timothy", "Titus", "Philemon", "Hebrews", "James",
        "1 Peter", "2 Peter", "1 John", "2 John", "3 John", "Jude", "Revelation",
    };
    return names;
}

const QString kTranslationNotFound = QStringLiteral("Translation not found.");
const QString kReferenceNotFound = QStringLiteral("Reference not found.");

} // namespace

QString BibleManager::getBookName(int number)
{
    if (number < 1 || number > 66)
        return QStringLiteral("Unknown");
    return bookMap().at(number - 1);
}

int BibleManager::getBookNumber(const QString& name)
{
    const qsizetype index = bookMap().indexOf(name);
    return index < 0 ? -1 : static_cast<int>(index) + 1;
}

QStringList BibleManager::getAllBookNames()
{
    return bookMap();
}

BibleManager::ReferenceComponents BibleManager::parseReference(const QString& text) const
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^((?:[1-3]\s+)?(?:[A-Za-z]+))\s+(\d+):(\d+)(?:-(\d+))?$)"));
    ReferenceComponents ref;
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return ref;

    ref.book = m.captured(1);
    ref.chapter = m.captured(2).toInt();
    ref.verseStart = m.captured(3).toInt();
    ref.verseEnd = m.hasCaptured(4) ? m.captured(4).toInt() : ref.verseStart;
    ref.bookNumber = getBookNumber(ref.book);

    if (ref.bookNumber == -1) {
        const QString typed = ref.book.toLower();
        const QStringList& names = bookMap();
        for (int i = 0; i < names.size(); ++i) {
            const QString canonical = names[i].toLower();
            if (canonical.startsWith(typed) || typed.startsWith(canonical)) {
                ref.bookNumber = i + 1;
                ref.book = names[i];
                break;
            }
        }
    }
    ref.valid = ref.bookNumber != -1;
    return ref;
}

QString BibleManager::getVersePreview(const QString& translation, const QString& reference)
{
    const BibleTranslation* bible = getTranslation(translation);
    if (!bible)
        return kTranslationNotFound;

    static const QRegularExpression pattern(QStringLiteral(R"(^(.+)\s+(\d+):(\d+)(?:-(\d+))?$)"));
    const QRegularExpressionMatch m = pattern.match(reference.trimmed());
    if (!m.hasMatch())
        return kReferenceNotFound;

    const QString bookText = m.captured(1).trimmed().toLower();
    const int chapter = m.captured(2).toInt();
    const int first = m.captured(3).toInt();
    const int last = m.hasCaptured(4) ? m.captured(4).toInt() : first;

    for (const Book& book : bible->books) {
        if (book.name.toLower() != bookText)
            continue;
        if (chapter < 1 || chapter > book.chapters.size())
            return kReferenceNotFound;
        QString html;
        for (const Verse& verse : book.chapters[chapter - 1].verses) {
            if (verse.number < first || verse.number > last)
                continue;
            if (!html.isEmpty())
                html += QLatin1Char(' ');
            // Verse text is formatted resource text and goes in as stored.
            html += QStringLiteral("<span style='color: #888;'>%1</span> ").arg(verse.number)
                + verse.text;
        }
        return html.isEmpty() ? kReferenceNotFound : html;
    }
    return kReferenceNotFound;
}
