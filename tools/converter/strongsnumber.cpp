#include "strongsnumber.h"

#include <QRegularExpression>

namespace StrongsNumber {

QString normalise(QStringView raw)
{
    static const QRegularExpression pattern(QStringLiteral("^([GHgh])0*(\\d+)[A-Za-z]?$"));
    const QRegularExpressionMatch m = pattern.match(raw.trimmed().toString());
    if (!m.hasMatch())
        return QString();
    return m.captured(1).toUpper() + m.captured(2);
}

QStringList fromLemmaAttribute(const QString& lemma)
{
    QStringList numbers;
    const QStringList parts = lemma.split(u' ', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (!part.startsWith(QLatin1String("strong:")))
            continue;
        const QString number = normalise(QStringView(part).mid(7));
        if (!number.isEmpty())
            numbers.append(number);
    }
    return numbers;
}

QStringList morphologyFromAttribute(const QString& morph)
{
    static const QRegularExpression code(QStringLiteral("^strongMorph:T([GH])0*(\\d+)$"));
    QStringList codes;
    const QStringList parts = morph.split(u' ', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QRegularExpressionMatch m = code.match(part);
        if (m.hasMatch())
            codes.append(QStringLiteral("(%1%2)").arg(m.captured(1), m.captured(2)));
    }
    return codes;
}

} // namespace StrongsNumber
