#include "dictionarypage.h"

#include "core/palette.h"
#include "scripture/chapterpage.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

const QString kScheme = QStringLiteral("ref");

} // namespace

namespace DictionaryPage {

QString notFoundHtml()
{
    return QStringLiteral("<i style='color: %1;'>No definition found.</i>")
        .arg(Palette::color(ColorRole::MutedText, 1));
}

QString referenceHref(const QString& reference)
{
    return kScheme + QLatin1Char(':') + QString::fromLatin1(QUrl::toPercentEncoding(reference));
}

QString referenceFromUrl(const QUrl& url)
{
    if (url.scheme() != kScheme)
        return QString();
    return url.path(QUrl::FullyDecoded);
}

QString resultHtml(const QString& term, const QString& definition)
{
    // A capitalised word, an optional full stop, white space, chapter, colon
    // and verse. Escaping leaves all of these alone, so the pattern finds the
    // same references in the escaped text.
    static const QRegularExpression reference(QStringLiteral("([A-Z][a-z]+\\.?\\s+\\d+:\\d+)"));
    static const QString link =
        QStringLiteral("<a href='%1' style='color: %2; text-decoration: none;'>%3</a>");
    const QString linkColor = Palette::color(ColorRole::DictionaryLink, 1);

    const QString escaped = definition.toHtmlEscaped();
    QString linked;
    linked.reserve(escaped.size() + escaped.size() / 4);
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = reference.globalMatch(escaped);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        linked += QStringView(escaped).mid(last, m.capturedStart() - last);
        const QString text = m.captured(1);
        linked += link.arg(referenceHref(text), linkColor, text);
        last = m.capturedEnd();
    }
    linked += QStringView(escaped).mid(last);
    linked.replace(QLatin1Char('\n'), QLatin1String("<br>"));

    return QStringLiteral("<div style='line-height: 1.5;'><b>%1</b><br><br>%2</div>")
        .arg(term.toHtmlEscaped(), linked);
}

QString previewTooltip(const QString& reference, const QString& translation,
                       const QString& previewHtml)
{
    // The reader's tooltip, naming the translation the preview comes from.
    return ChapterPages::previewToolTip(
        reference + QStringLiteral(" (") + translation + QLatin1Char(')'), previewHtml);
}

} // namespace DictionaryPage
