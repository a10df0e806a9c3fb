/*
 * Converts module entries into the commentary JSON. noteHtml turns one entry's markup, read
 * through tokenizeMarkup, into light HTML. For each start tag it pushes the text its end tag
 * should write, and tidyLines then squeezes the blank runs. build parses each key and files
 * non-empty notes by book, chapter and verse in nested std::maps. Several entries at the same
 * place are joined with an empty line, and verse-0 introductions are moved in front of verse 1
 * before the nested JSON objects are written.
 */
#include "commentarywriter.h"

#include "markuptokenizer.h"
#include "versekey.h"

#include "scripture/bookabbreviations.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <map>

namespace {

// Drops blanks around line breaks and keeps at most one empty line in a row.
QString tidyLines(const QString& text)
{
    QStringList lines;
    bool blankPending = false;
    // Each line is simplified, so runs of blanks inside a line also shrink to one space. The empty
    // tag pairs are removed after that, so a heading with no words leaves a blank line rather than
    // "<b></b>".
    for (const QString& raw : text.split(u'\n')) {
        QString line = raw.simplified();
        line.remove(QStringLiteral("<b></b>"));
        line.remove(QStringLiteral("<i></i>"));
        if (line.isEmpty()) {
            // A blank is only recorded once some line exists and is only emitted before a later
            // non-empty line. Leading and trailing blank lines therefore vanish, and "a\n\n\n\nb"
            // becomes "a\n\nb".
            blankPending = !lines.isEmpty();
            continue;
        }
        if (blankPending)
            lines.append(QString());
        blankPending = false;
        lines.append(line);
    }
    return lines.join(u'\n');
}

} // namespace

QString CommentaryWriter::usfmCode(int book) { return usfmCodeForBook(book); }

QString CommentaryWriter::noteHtml(const QString& body)
{
    QString html;
    // Every start tag pushes one entry, an empty one for unrecognised elements, so end tags are
    // matched to start tags by position and not by name.
    QStringList closers;   // what each open element writes when it ends

    for (const MarkupToken& t : tokenizeMarkup(body)) {
        switch (t.kind) {
        case MarkupToken::Text:
            html += escapeMarkupCharacters(t.text);
            break;
        case MarkupToken::StartTag: {
            QString closer;
            // Joining "type" and "rend" lets either attribute mark the style. Bold is tested
            // first, so a value containing both "bold" and "italic" gives <b>.
            const QString type = t.attribute(QStringLiteral("type")) + t.attribute(QStringLiteral("rend"));
            if (t.name == QLatin1String("title")) {
                html += QLatin1String("\n\n<b>");
                closer = QStringLiteral("</b>\n\n");
            } else if (t.name == QLatin1String("hi") && type.contains(QLatin1String("bold"))) {
                html += QLatin1String("<b>");
                closer = QStringLiteral("</b>");
            } else if (t.name == QLatin1String("hi") && type.contains(QLatin1String("italic"))) {
                html += QLatin1String("<i>");
                closer = QStringLiteral("</i>");
            } else if (t.name == QLatin1String("table") || t.name == QLatin1String("p")
                       || t.name == QLatin1String("div")) {
                html += QLatin1String("\n\n");
                closer = QStringLiteral("\n\n");
            } else if (t.name == QLatin1String("row") || t.name == QLatin1String("item")) {
                html += u'\n';
                closer = QStringLiteral("\n");
            } else if (t.name == QLatin1String("cell")) {
                // A cell writes nothing before it and a space after it, so neighbouring cells in a
                // row do not run together.
                closer = QStringLiteral(" ");
            }
            closers.append(closer);
            break;
        }
        case MarkupToken::EndTag:
            // An end tag with no open start tag is dropped.
            if (!closers.isEmpty())
                html += closers.takeLast();
            break;
        case MarkupToken::EmptyTag:
            // Paragraph and section milestones (<div sID/>, <div eID/>) and
            // line breaks.
            if (t.name == QLatin1String("div") || t.name == QLatin1String("p"))
                html += QLatin1String("\n\n");
            else if (t.name == QLatin1String("lb"))
                html += u'\n';
            break;
        }
    }
    // Elements still open when the markup ends are closed innermost first.
    while (!closers.isEmpty())
        html += closers.takeLast();
    // The "\n\n" written around titles and paragraphs can stack up; tidyLines reduces each stack
    // to one empty line.
    return tidyLines(html);
}

QByteArray CommentaryWriter::build(const QList<ImpEntry>& entries, const QString& title)
{
    std::map<int, std::map<int, std::map<int, QString>>> notes;   // book, chapter, verse
    std::map<std::pair<int, int>, QString> introductions;         // (book, chapter)

    for (const ImpEntry& entry : entries) {
        const VerseKey key = parseVerseKey(entry.key);
        // Keys that name no canonical book are skipped before their body is converted.
        if (!key.isCanonicalBook())
            continue;
        const QString note = noteHtml(entry.body);
        if (note.isEmpty())
            continue;
        if (key.verse == 0) {
            // Example: an entry at chapter 0, verse 0 (a book introduction) is filed under chapter
            // 1; one at chapter 5, verse 0 stays with chapter 5.
            QString& intro = introductions[{key.book, qMax(key.chapter, 1)}];
            intro += (intro.isEmpty() ? QString() : QStringLiteral("\n\n")) + note;
        } else if (key.chapter >= 1) {
            QString& text = notes[key.book][key.chapter][key.verse];
            text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + note;
        }
    }
    // Introductions are merged only after all notes are collected, so the introduction comes
    // before verse 1's note whatever order the entries had. Where verse 1 has no note, the
    // introduction becomes its note.
    for (const auto& [where, intro] : introductions) {
        QString& first = notes[where.first][where.second][1];
        first = first.isEmpty() ? intro : intro + QStringLiteral("\n\n") + first;
    }

    QJsonObject books;
    for (const auto& [book, chapters] : notes) {
        QJsonObject chapterObjects;
        for (const auto& [chapter, verses] : chapters) {
            QJsonObject verseNotes;
            for (const auto& [verse, text] : verses)
                verseNotes.insert(QString::number(verse), text);
            chapterObjects.insert(QString::number(chapter), verseNotes);
        }
        books.insert(usfmCode(book), QJsonObject{{QStringLiteral("chapters"), chapterObjects}});
    }
    QJsonObject root;
    root.insert(QStringLiteral("name"), title);
    root.insert(QStringLiteral("books"), books);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}
