/*
 * Turns a translation and a reference into HTML of its verses, or into one of two fixed messages.
 * getVersePreview gets the translation through getTranslation, splits the reference with a regular
 * expression, finds the book by case-insensitive name and joins the chosen verses.
 * isPreviewNotFound compares with these same two strings, so they must stay exactly as they are.
 * Book-name lookups pass straight to BookNames.
 */
#include "biblemanager.h"

#include "core/htmlmeasure.h"
#include "scripture/booknames.h"

#include <QRegularExpression>

namespace {

const QString kTranslationNotFound = QStringLiteral("Translation not found.");
const QString kReferenceNotFound = QStringLiteral("Reference not found.");

} // namespace

QString BibleManager::getBookName(int number) { return BookNames::name(number); }

int BibleManager::getBookNumber(const QString& name) { return BookNames::number(name); }

QStringList BibleManager::getAllBookNames() { return BookNames::all(); }

BibleManager::ReferenceComponents BibleManager::parseReference(const QString& text) const
{
    return ::parseReference(text);
}

bool BibleManager::isPreviewNotFound(const QString& preview)
{
    return preview == kTranslationNotFound || preview == kReferenceNotFound;
}

QString BibleManager::getVersePreview(const QString& translation, const QString& reference)
{
    const BibleTranslation* bible = getTranslation(translation);
    if (!bible)
        return kTranslationNotFound;

    // The greedy first group takes all before the last blank and numbers: "1 John 3:16-18" gives
    // book "1 John", chapter 3, verses 16 to 18; "John 3" has no verse and does not match.
    static const QRegularExpression pattern(QStringLiteral(R"(^(.+)\s+(\d+):(\d+)(?:-(\d+))?$)"));
    const QRegularExpressionMatch m = pattern.match(reference.trimmed());
    if (!m.hasMatch())
        return kReferenceNotFound;

    const QString bookText = m.captured(1).trimmed().toLower();
    const int chapter = m.captured(2).toInt();
    const int first = m.captured(3).toInt();
    // A reversed range such as 5-3 selects no verse.
    const int last = m.hasCaptured(4) ? m.captured(4).toInt() : first;

    for (const Book& book : bible->books) {
        // Book names come from getBookName when the file is parsed, so an abbreviation never
        // matches.
        if (book.name.toLower() != bookText)
            continue;
        // The chapter is taken by its place in the list, not by its number attribute.
        if (chapter < 1 || chapter > book.chapters.size())
            return kReferenceNotFound;
        const auto preview = [&](bool escaped) {
            QString html;
            for (const Verse& verse : book.chapters[chapter - 1].verses) {
                if (verse.number < first || verse.number > last)
                    continue;
                if (!html.isEmpty())
                    html += QLatin1Char(' ');
                // Verse text is formatted resource text and goes in as
                // stored; a quotation leaves a psalm's title out.
                html += QStringLiteral("<span style='color: #888;'>%1</span> ").arg(verse.number)
                    + (escaped ? verse.quotedText().toHtmlEscaped() : verse.quotedText());
            }
            return html;
        };
        const QString html = HtmlMeasure::shown(preview(false));
        if (html.isEmpty())
            return kReferenceNotFound;
        // Markup nested deeper than a view lays out in reasonable time is
        // shown as the text it is.
        if (!HtmlMeasure::fitsView(html))
            return preview(true);
        return html;
    }
    // The first book whose name matches decides the result; later ones are never looked at.
    return kReferenceNotFound;
}
