/*
 * Builds the commentary panel's pages as HTML strings, with no widget involved. Two fixed hint
 * lines cover the empty cases. chapterHtml styles the body from the theme's study colours, escapes
 * the commentary and book names, and inserts each note's own markup unescaped. The finished page
 * goes through HtmlMeasure, and a page that does not fit the view is swapped for a one-line
 * message.
 */
#include "commentarypage.h"

#include "core/htmlmeasure.h"
#include "core/palette.h"

namespace CommentaryPage {

// Both hint lines always use theme 1's muted colour, whatever theme the panel has.
QString notInstalledHtml()
{
    return QStringLiteral("<p style='color:%1; padding:10px;'>No commentaries installed. Add"
                          " commentary JSON files to dict/commentaries/ to enable this panel.</p>")
        .arg(Palette::color(ColorRole::MutedText, 1));
}

QString selectChapterHtml()
{
    return QStringLiteral("<p style='color:%1; padding:10px;'>Select a chapter to see commentary.</p>")
        .arg(Palette::color(ColorRole::MutedText, 1));
}

QString chapterHtml(const QString& commentaryName, const QString& bookName, int chapter,
                    const QMap<int, QString>& notes, int theme)
{
    QString html = QStringLiteral("<html><head><style>"
                                  "body { background-color:%1; color:%2; font-family:sans-serif;"
                                  " font-size:14px; padding:8px; }"
                                  " b { color:%3; }"
                                  "</style></head><body>")
                       .arg(Palette::color(ColorRole::StudyPageBackground, theme),
                            Palette::color(ColorRole::StudyPageText, theme),
                            Palette::color(ColorRole::StudyLink, theme));
    // An empty map gives a single line; for example, nothing for John 3 reads "No <name>
    // commentary found for John 3."
    if (notes.isEmpty()) {
        html += QStringLiteral("<p style='color:%1;'>No %2 commentary found for %3 %4.</p>")
                    .arg(Palette::color(ColorRole::MutedText, theme), commentaryName.toHtmlEscaped(),
                         bookName.toHtmlEscaped(), QString::number(chapter));
    } else {
        const QString paragraph = QStringLiteral("<p><b>%1.</b> %2</p>");
        // QMap iterates in ascending key order, so a map {16: "a", 3: "b"} comes out as verse 3,
        // then verse 16.
        for (auto it = notes.constBegin(); it != notes.constEnd(); ++it) {
            QString note = it.value();
            // Newlines become <br> so plain-text notes keep their line breaks; no other change is
            // made to the note.
            note.replace(QLatin1Char('\n'), QLatin1String("<br>"));
            html += paragraph.arg(QString::number(it.key()), note);
        }
    }
    html += QLatin1String("</body></html>");
    // Notes keep the markup of the commentary file as it stands.
    html = HtmlMeasure::shown(html);
    // A page that fails the check is not cut short: the caller gets only a line naming the
    // commentary, book and chapter, with none of the notes.
    if (!HtmlMeasure::fitsView(html))
        return QStringLiteral("<p style='color:%1; padding:10px;'>The %2 commentary on %3 %4 "
                              "cannot be shown: its notes are too complex.</p>")
            .arg(Palette::color(ColorRole::MutedText, theme), commentaryName.toHtmlEscaped(),
                 bookName.toHtmlEscaped(), QString::number(chapter));
    return html;
}

} // namespace CommentaryPage
