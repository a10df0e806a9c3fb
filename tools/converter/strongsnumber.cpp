#include "strongsnumber.h"

// Read by hand rather than with regular expressions: a pattern such as
// "0*(\d+)" tries every split of a long run of zeros, and attribute values of
// any length come from the modules.

namespace StrongsNumber {

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The end of the run of ASCII digits that starts at `from`.
qsizetype digitsEnd(QStringView s, qsizetype from)
{
    while (from < s.size() && isAsciiDigit(s[from]))
        ++from;
    return from;
}

// The digits in [from, end) without leading zeros; "0" for zeros only.
QStringView withoutLeadingZeros(QStringView s, qsizetype from, qsizetype end)
{
    while (from < end - 1 && s[from] == u'0')
        ++from;
    return s.mid(from, end - from);
}

} // namespace

QString normalise(QStringView raw)
{
    // A letter G or H in either case, digits, at most one letter of a split
    // entry after them.
    const QStringView s = raw.trimmed();
    if (s.isEmpty())
        return QString();
    const QChar kind = s[0];
    if (kind != u'G' && kind != u'H' && kind != u'g' && kind != u'h')
        return QString();
    const qsizetype end = digitsEnd(s, 1);
    if (end == 1)
        return QString();
    if (end < s.size() && (end + 1 != s.size() || !isAsciiLetter(s[end])))
        return QString();
    return kind.toUpper() + withoutLeadingZeros(s, 1, end).toString();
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
    static const QLatin1String prefix("strongMorph:T");
    QStringList codes;
    const QStringList parts = morph.split(u' ', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        // "strongMorph:T", G or H, digits; a line feed may end the value.
        if (!part.startsWith(prefix))
            continue;
        QStringView code = QStringView(part).mid(prefix.size());
        if (code.endsWith(u'\n'))
            code.chop(1);
        if (code.size() < 2 || (code[0] != u'G' && code[0] != u'H'))
            continue;
        if (digitsEnd(code, 1) != code.size())
            continue;
        codes.append(u'(' + code.left(1).toString() + withoutLeadingZeros(code, 1, code.size()).toString() + u')');
    }
    return codes;
}

} // namespace StrongsNumber
