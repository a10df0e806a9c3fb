#include "scriptureautoinsert.h"

#include "scripture/biblemanager.h"

#include <QRegularExpression>

namespace ScriptureAutoInsert {

Match firstReference(const QString& plainText)
{
    // The book part is one optional leading 1 to 3, one optional white-space
    // character and letters only, so "[1 John 4:8]" is a reference and
    // "[Song of Solomon 2:1]" is not.
    static const QRegularExpression refRegex(
        QStringLiteral("\\[((?:[1-3]?\\s?[A-Za-z]+))\\s+(\\d+):(\\d+)(?:-(\\d+))?\\]"));
    Match result;
    const QRegularExpressionMatch m = refRegex.match(plainText);
    if (!m.hasMatch())
        return result;
    result.found = true;
    result.start = int(m.capturedStart());
    result.end = int(m.capturedEnd());
    result.reference = m.captured(1) + QLatin1Char(' ') + m.captured(2) + QLatin1Char(':')
        + m.captured(3);
    if (!m.captured(4).isEmpty())
        result.reference += QLatin1Char('-') + m.captured(4);
    return result;
}

QString quotationHtml(const QString& verseHtml, const QString& reference)
{
    // Document content: the quotation keeps its own look in either theme.
    return QStringLiteral("<br/><blockquote style='color: #444; font-style: italic; "
                          "background: #f9f9f9; padding: 10px; border-left: 5px solid #ccc;'>"
                          "\"%1\" (%2)</blockquote><br/>")
        .arg(verseHtml, reference.toHtmlEscaped());
}

QString translationName()
{
    // "ESV" when installed; otherwise the default translation, so that the
    // auto-insert works with whatever Bibles are there.
    return BibleManager::instance()->translationOrDefault(QStringLiteral("ESV"));
}

} // namespace ScriptureAutoInsert
