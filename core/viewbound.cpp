#include "core/viewbound.h"

#include "core/dataurl.h"
#include "core/pictureplaceholder.h"
#include "core/theme.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QList>
#include <QTextBoundaryFinder>
#include <QUrl>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ViewBound {

namespace {

constexpr char16_t kEllipsis = 0x2026;
constexpr char16_t kZeroWidthSpace = 0x200B;

bool isLineEnd(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029;
}

// Looked at for every field a list shows: eight characters a step where
// the processor allows.
bool holdsLineEnd(QStringView text)
{
    const char16_t* at = text.utf16();
    const char16_t* const end = at + text.size();
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi16(short(u'\n'));
    const __m128i cr = _mm_set1_epi16(short(u'\r'));
    // U+2028 and U+2029 differ in their lowest bit only.
    const __m128i separator = _mm_set1_epi16(short(0x2028));
    const __m128i lowestBitOff = _mm_set1_epi16(short(0xFFFE));
    for (; end - at >= 8; at += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i found =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(chars, lf), _mm_cmpeq_epi16(chars, cr)),
                         _mm_cmpeq_epi16(_mm_and_si128(chars, lowestBitOff), separator));
        if (_mm_movemask_epi8(found) != 0)
            return true;
    }
#endif
    for (; at < end; ++at)
        if (isLineEnd(QChar(*at)))
            return true;
    return false;
}

// Characters after which, in a quick look, a line break surely may follow:
// plain letters, digits and the marks that end a phrase. Opening and closing
// brackets, quotes and dashes are left out, for the line-breaking rules keep
// some of them together with what follows the blanks after them.
bool endsPhrase(QChar c)
{
    if (c.isLetterOrNumber())
        return true;
    switch (c.unicode()) {
    case u'.':
    case u',':
    case u';':
    case u':':
    case u'!':
    case u'?':
        return true;
    default:
        return false;
    }
}

// True when no stretch of the text between sure break opportunities is
// longer than kRunChars: after a line end, and between blanks and a letter
// or digit when a letter, digit or phrase mark stands before the blanks.
// Such a text has no long run, and the full line-breaking pass is skipped.
bool surelyShortRuns(QStringView text)
{
    if (text.size() <= kRunChars)
        return true;
    qsizetype stretch = 0;
    QChar beforeBlanks; // the last character that is no blank
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        ++stretch;
        if (isLineEnd(c)) {
            stretch = 0;
            beforeBlanks = QChar();
            continue;
        }
        const bool blank = c == u' ' || c == u'\t';
        if (blank && i + 1 < text.size() && text[i + 1].isLetterOrNumber()
            && endsPhrase(beforeBlanks))
            stretch = 0;
        else if (stretch > kRunChars)
            return false;
        if (!blank)
            beforeBlanks = c;
    }
    return true;
}

// Calls found(start, end) for every run longer than kRunChars, in order.
template <typename Found>
void forEachLongRun(QStringView text, Found found)
{
    if (surelyShortRuns(text))
        return;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype start = 0;
    for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
        // The blanks and the break a run ends with take no room of its own.
        qsizetype end = at;
        while (end > start && (text[end - 1].isSpace() || text[end - 1] == kZeroWidthSpace))
            --end;
        if (end - start > kRunChars)
            found(start, end);
        start = at;
    }
}

// Where a run is broken: a grapheme boundary at most kRunChars after the
// last break (or the next one, when a single grapheme is longer), never at
// the run's end.
QList<qsizetype> breakPoints(QStringView run)
{
    QList<qsizetype> points;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, run);
    qsizetype last = 0;     // the last break, or the run's start
    qsizetype previous = 0; // the last grapheme boundary seen
    for (qsizetype at = graphemes.toNextBoundary(); at >= 0; at = graphemes.toNextBoundary()) {
        while (at - last > kRunChars) {
            const qsizetype point = previous > last ? previous : at;
            if (point >= run.size())
                break;
            points.append(point);
            last = point;
        }
        previous = at;
    }
    return points;
}

// A picture embedded in a reading view's page is read up to this size.
constexpr qint64 kMaxDataPictureBytes = qint64(20) * 1024 * 1024;

} // namespace

QString cut(const QString& text, int maxChars, int maxLines)
{
    qsizetype end = maxChars < 0 ? text.size() : qMin<qsizetype>(text.size(), maxChars);
    if (maxLines >= 0) {
        int lines = 1;
        for (qsizetype i = 0; i < end; ++i) {
            const QChar c = text[i];
            if (!isLineEnd(c))
                continue;
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                continue; // CR LF ends one line, at its LF
            const qsizetype lineEnd = c == u'\n' && i > 0 && text[i - 1] == u'\r' ? i - 1 : i;
            if (lines == maxLines) {
                end = lineEnd;
                break;
            }
            ++lines;
        }
    }
    const bool shortened = end < text.size();
    if (shortened && end > 0 && text[end - 1].isHighSurrogate() && text[end].isLowSurrogate())
        --end;
    QString shown = breakRuns(shortened ? text.left(end) : text);
    if (shortened)
        shown += QChar(kEllipsis);
    return shown;
}

QString head(const QString& text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    qsizetype end = qMax(0, maxChars);
    if (end > 0 && text[end - 1].isHighSurrogate() && text[end].isLowSurrogate())
        --end;
    return text.left(end) + QChar(kEllipsis);
}

QString line(const QString& text, int max)
{
    // Most fields fit on their line already: they are shown as they are,
    // sharing the caller's text (no copy).
    if (fitsLine(text, max))
        return text;
    // One character more than is shown tells cut() that the text goes on.
    QString head = text.left(qsizetype(max) + 1);
    for (QChar& c : head)
        if (isLineEnd(c))
            c = u' ';
    return cut(head, max);
}

QString toolTip(const QString& text)
{
    if (text.isEmpty())
        return QString();
    const QString shown = cut(text, kToolTipChars, kToolTipLines).toHtmlEscaped();
    QString html = QStringLiteral("<p>");
    html.reserve(shown.size() + 16);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown[i];
        if (!isLineEnd(c)) {
            html += c;
            continue;
        }
        if (c == u'\r' && i + 1 < shown.size() && shown[i + 1] == u'\n')
            ++i;
        html += QStringLiteral("<br>");
    }
    html += QStringLiteral("</p>");
    return html;
}

QString breakRuns(const QString& text)
{
    QString out;
    qsizetype copied = 0;
    forEachLongRun(text, [&](qsizetype start, qsizetype end) {
        if (out.isNull())
            out.reserve(text.size() + text.size() / kRunChars + 1);
        for (qsizetype point : breakPoints(QStringView(text).mid(start, end - start))) {
            out += QStringView(text).mid(copied, start + point - copied);
            out += QChar(kZeroWidthSpace);
            copied = start + point;
        }
    });
    if (out.isNull())
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

bool hasLongRun(QStringView text)
{
    bool found = false;
    forEachLongRun(text, [&](qsizetype, qsizetype) { found = true; });
    return found;
}

bool fitsLine(QStringView text, int max)
{
    return text.size() <= max && !holdsLineEnd(text) && !hasLongRun(text);
}

QString moreRows(qint64 n) { return QStringLiteral("\u2026 and %L1 more").arg(n); }

PictureBudget::PictureBudget(qint64 totalPixels)
    : m_total(totalPixels)
{
}

QImage PictureBudget::load(const QByteArray& bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return placeholder();
    return load(&buffer);
}

QImage PictureBudget::load(QIODevice* device)
{
    QImageReader reader(device);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return placeholder();
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > kMaxPicturePixels || pixels > pixelsLeft())
        return placeholder();
    m_used += pixels;
    const QImage picture = reader.read();
    return picture.isNull() ? placeholder() : picture;
}

QImage PictureBudget::load(const QUrl& address)
{
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("data"))
        return load(DataUrl::bytes(address, kMaxDataPictureBytes));
    if (scheme == QLatin1String("qrc")) {
        QFile file(QLatin1Char(':') + address.path());
        if (!file.open(QIODevice::ReadOnly))
            return placeholder();
        return load(&file);
    }
    return PicturePlaceholder::image(address.toString(), Themes::code(Theme::Dark));
}

QImage PictureBudget::placeholder()
{
    // The reading views keep the dark theme's look.
    static const QImage box = PicturePlaceholder::image(QString(), Themes::code(Theme::Dark));
    return box;
}

} // namespace ViewBound
