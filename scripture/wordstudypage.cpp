#include "wordstudypage.h"

#include "app/palette.h"

#include <QRegularExpression>

namespace WordStudyPage {

int verseNumber(const QString& ref)
{
    static const QRegularExpression trailingVerse(QStringLiteral(":(\\d+)$"));
    const QRegularExpressionMatch m = trailingVerse.match(ref);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QString convertVerse(const QString& tagged)
{
    static const QRegularExpression morphologyTag(QStringLiteral("\\[\\([HG]\\d+\\)\\]"));
    static const QRegularExpression strongsTag(QStringLiteral("\\[([HG]\\d+)\\]"));

    QString text = tagged;
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.remove(morphologyTag);
    text.replace(strongsTag, QStringLiteral("<sup><a href='strongs:\\1'>\\1</a></sup>"));
    text.replace(QLatin1String("<r>"),
                 QStringLiteral("<span style='color:%1;'>")
                     .arg(Palette::color(ColorRole::StudyRedLetter, 1)));
    text.replace(QLatin1String("</r>"), QLatin1String("</span>"));
    return text.trimmed();
}

QString dataNotFoundHtml()
{
    return QStringLiteral("<p style='color:%1; padding:10px;'>Word study data not found. This feature"
                          " needs dict/strongs.db and dict/av1769s.db bundled with the app.</p>")
        .arg(Palette::color(ColorRole::MutedText, 1));
}

QString unknownBookHtml()
{
    return QStringLiteral("<p style='color:%1; padding:10px;'>Unknown book.</p>")
        .arg(Palette::color(ColorRole::MutedText, 1));
}

QString noVersesHtml(const QString& abbreviation, int chapter)
{
    return QStringLiteral("<p style='color:%1; padding:10px;'>No word-study text found for %2 %3.</p>")
        .arg(Palette::color(ColorRole::MutedText, 1), abbreviation.toHtmlEscaped(),
             QString::number(chapter));
}

QString chapterHtml(const QList<Verse>& verses, int theme)
{
    const QString link = Palette::color(ColorRole::StudyLink, theme);
    QString html = QStringLiteral(
                       "<html><head><style>"
                       "body { background-color:%1; color:%2; font-family:sans-serif;"
                       " font-size:14px; padding:8px; }"
                       " a { color:%3; text-decoration:none; }"
                       " sup { font-size:0.65em; }"
                       "</style></head><body>"
                       "<div style='color:%4; font-size:11px;'>KJV 1769 &middot; tap a small number"
                       " for its Greek/Hebrew meaning</div>")
                       .arg(Palette::color(ColorRole::StudyPageBackground, theme),
                            Palette::color(ColorRole::StudyPageText, theme), link,
                            Palette::color(ColorRole::MutedText, theme));
    const QString paragraph = QStringLiteral("<p style='margin:4px 0;'><b style='color:%1;'>%2</b> %3</p>");
    for (const Verse& verse : verses)
        html += paragraph.arg(link, QString::number(verse.number), verse.html);
    html += QLatin1String("</body></html>");
    return html;
}

QString noEntryHtml(const QString& number)
{
    return QStringLiteral("<p style='color:%1; padding:8px;'>No lexicon entry found for %2.</p>")
        .arg(Palette::color(ColorRole::MutedText, 1), number.toHtmlEscaped());
}

QString entryHtml(const QString& number, const QString& lemma, const QString& xlit,
                  const QString& pronounce, const QString& description, const QStringList& places,
                  int theme)
{
    const QString muted = Palette::color(ColorRole::MutedText, theme);
    QString html =
        QStringLiteral("<html><head><style>"
                       "body { background-color:%1; color:%2; font-family:sans-serif;"
                       " font-size:13px; padding:8px; }"
                       "</style></head><body>"
                       "<div style='font-size:22px; color:%3; margin-bottom:2px;'>%4</div>"
                       "<div style='color:%5; margin-bottom:8px;'>%6 &middot; <i>%7</i> &middot; %8</div>"
                       "<div>%9</div>")
            .arg(Palette::color(ColorRole::StudyLexiconBackground, theme),
                 Palette::color(ColorRole::StudyPageText, theme),
                 Palette::color(ColorRole::StudyLink, theme), lemma.toHtmlEscaped(), muted,
                 number.toHtmlEscaped(), xlit.toHtmlEscaped(), pronounce.toHtmlEscaped(),
                 description.toHtmlEscaped());
    if (!places.isEmpty())
        html += QStringLiteral("<div style='margin-top:10px; color:%1; font-size:11px;'>Also appears"
                               " in: %2</div>")
                    .arg(muted, places.join(QStringLiteral(", ")).toHtmlEscaped());
    html += QLatin1String("</body></html>");
    return html;
}

} // namespace WordStudyPage
