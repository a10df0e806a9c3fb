#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QtGlobal>

class QByteArray;
class QIODevice;
class QUrl;

// What a view shows of text and pictures from outside the program. The whole
// text stays where it is kept (a store, the history, the clipboard); a list
// item, a label, a tooltip or an error line gets a bounded copy. Qt's line
// breaking grows faster than linearly on a run of characters it may not
// break, so such runs are broken for display (or the view wraps anywhere),
// and a picture is measured by its header before it is decoded.
namespace ViewBound {

// Items, contents entries, labels and status lines.
constexpr int kItemChars = 200;
// A tooltip: this many characters, this many lines.
constexpr int kToolTipChars = 2000;
constexpr int kToolTipLines = 30;
// The error text and the body of a failed request, each; an error or
// status line shows at most kErrorLines lines of it.
constexpr int kErrorChars = 2000;
constexpr int kErrorLines = 30;
// The longest run a view lays out as it stands.
constexpr int kRunChars = 200;
// One picture, and all the pictures of one document or view.
constexpr qint64 kMaxPicturePixels = qint64(4096) * 4096;
constexpr qint64 kMaxDocumentPicturePixels = 4 * kMaxPicturePixels;

// The first maxChars characters (never half a surrogate pair) and, when
// maxLines is not negative, no more than maxLines lines (CR, LF, CR LF,
// U+2028 and U+2029 end a line), with long runs broken; "…" follows when
// anything was left out.
QString cut(const QString& text, int maxChars, int maxLines = -1);

// What is kept of a message from outside (a log line, a stored error): its
// first maxChars characters (never half a surrogate pair), "…" after them
// when anything was left out; runs are left as they are.
QString head(const QString& text, int maxChars = kErrorChars);

// cut() to one line: CR, LF, U+2028 and U+2029 become blanks.
QString line(const QString& text, int max = kItemChars);

// True when line(text, max) is the text as it stands: no longer than max,
// with no line end and no long run. Makes no copy; a text of at most
// kRunChars characters is looked at once.
bool fitsLine(QStringView text, int max = kItemChars);

// A tooltip: cut() to kToolTipChars and kToolTipLines, escaped, as rich
// text whose line breaks stay; empty for an empty text.
QString toolTip(const QString& text);

// The text with a U+200B after every kRunChars characters of a run, at a
// grapheme boundary. A run is what lies between two line-break
// opportunities (QTextBoundaryFinder::Line): no-break spaces join one, CJK
// text and "/"-joined paths are not one. Linear in the text.
QString breakRuns(const QString& text);

// True when the text holds a run longer than kRunChars.
bool hasLongRun(QStringView text);

// The last row of a list cut short: "… and 13,200 more".
QString moreRows(qint64 n);

// The pictures of one document or view. Each picture's size is read from
// its header first; one without a size, over kMaxPicturePixels or over what
// the document has left is not decoded, and the placeholder stands in
// its place (PicturePlaceholder). Not thread-safe: one budget belongs to
// one document.
class PictureBudget
{
public:
    explicit PictureBudget(qint64 totalPixels = kMaxDocumentPicturePixels);

    // The picture the bytes hold, or the placeholder.
    QImage load(const QByteArray& bytes);
    QImage load(QIODevice* device);
    // The picture an address names: "data:" bytes taken from the address
    // itself, "qrc:" from the program's resources; any other address gets
    // the placeholder naming it.
    QImage load(const QUrl& address);

    // The document's content was replaced: its total starts again.
    void restart() { m_used = 0; }
    qint64 pixelsLeft() const { return m_total - m_used; }

    // The placeholder of a picture without a name to show.
    static QImage placeholder();

private:
    qint64 m_total;
    qint64 m_used = 0;
};

// The indices of a list's entries that match a filter, in order. A filter
// that narrows the last one (`narrowed`) looks only within its matches.
template <typename Matches>
QList<qsizetype> matching(qsizetype count, const QList<qsizetype>& lastMatches, bool narrowed,
                          Matches matches)
{
    QList<qsizetype> found;
    if (narrowed) {
        found.reserve(lastMatches.size());
        for (qsizetype i : lastMatches)
            if (matches(i))
                found.append(i);
    } else {
        found.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            if (matches(i))
                found.append(i);
    }
    return found;
}

} // namespace ViewBound
