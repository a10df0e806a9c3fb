#include "syncpathrules.h"

#include <QPair>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace {

QString lastComponent(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

bool isExcludedSyncPath(const QString& path)
{
    if (path.startsWith(QLatin1String("Cache/"), Qt::CaseInsensitive))
        return true;
    if (path.compare(QLatin1String("Settings/this-computer.ini"), Qt::CaseInsensitive) == 0)
        return true;
    const QString name = lastComponent(path);
    if (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1String("~$"))
        || name.endsWith(QLatin1Char('~')))
        return true;
    if (name.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".part"), Qt::CaseInsensitive))
        return true;
    const QString lower = name.toLower();
    return lower == QLatin1String("thumbs.db") || lower == QLatin1String("desktop.ini")
           || lower == QLatin1String(".ds_store");
}

bool isSafeRelativePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return false;
    if (path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char(':')))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

bool isPortableName(const QString& path)
{
    static const QRegularExpression reserved(
        QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QString forbidden = QStringLiteral("<>:\"\\|?*");

    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        for (const QChar c : part) {
            if (c.unicode() < 0x20 || forbidden.contains(c))
                return false;
        }
        if (part.endsWith(QLatin1Char(' ')) || part.endsWith(QLatin1Char('.')))
            return false;
        if (reserved.match(part).hasMatch())
            return false;
    }
    return true;
}

bool isServerFileName(const QString& name)
{
    if (name.size() != 43)
        return false;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')
                        || u == '-' || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

QString shownSyncPath(const QString& path)
{
    QString shown;
    shown.reserve(path.size());
    for (const QChar c : path)
        shown.append(c.unicode() < 0x20 ? QChar(0x23CE) : c);
    return shown;
}

QString conflictDeviceLabel(const QString& deviceLabel)
{
    static const QString unsafe = QStringLiteral("\\/:*?\"<>|");
    QString label = deviceLabel;
    for (QChar& c : label) {
        if (unsafe.contains(c))
            c = QLatin1Char('-');
    }
    return label;
}

namespace {

// Where each character (grapheme cluster) of the text ends.
QList<int> characterEnds(const QString& text)
{
    QList<int> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0)
        ends.append(int(finder.position()));
    return ends;
}

qsizetype utf8Size(const QString& text) { return text.toUtf8().size(); }

// The " (conflict from …)" parts a name already holds (a copy of a copy):
// where the first starts and the last ends, or -1 for both when it holds
// none.
QPair<int, int> heldConflictParts(const QString& fileName)
{
    static const QRegularExpression part(QStringLiteral(
        R"( \(conflict from .*? \d{4}-\d\d-\d\d \d\d\.\d\d(?: \d+)?\))"));
    QPair<int, int> span(-1, -1);
    QRegularExpressionMatchIterator it = part.globalMatch(fileName);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (span.first < 0)
            span.first = int(match.capturedStart());
        span.second = int(match.capturedEnd());
    }
    return span;
}

// Cuts `part` from its end, a character at a time, until `fits` holds or
// only `keep` characters are left.
template <typename Fits>
void cutToFit(QString& part, int keep, Fits fits)
{
    const QString whole = part;
    const QList<int> ends = characterEnds(whole);
    // `count` characters are kept; `keep` is at least 1.
    for (int count = int(ends.size()) - 1; !fits() && count >= keep; --count)
        part = whole.left(ends.at(count - 1));
}

} // namespace

QString conflictCopyCandidate(const QString& path, const QString& deviceLabel, const QDateTime& now,
                              int counter, int nameMaxBytes)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString prefix = slash < 0 ? QString() : path.left(slash + 1);
    const QString fileName = slash < 0 ? path : path.mid(slash + 1);
    // The base name runs to the first dot after the conflict parts the name
    // holds, so the time stamps inside them stay whole.
    const QPair<int, int> held = heldConflictParts(fileName);
    const int dot = fileName.indexOf(QLatin1Char('.'), qMax(0, held.second));
    QString base = dot < 0 ? fileName : fileName.left(dot);
    const QString suffix = (dot < 0 || dot == fileName.size() - 1) ? QString() : fileName.mid(dot);
    // The suffix is its middle (".2024" of ".2024.odt") and its last extension.
    const int lastDot = suffix.lastIndexOf(QLatin1Char('.'));
    QString middle = suffix.left(qMax(0, lastDot));
    const QString extension = suffix.mid(qMax(0, lastDot));

    QString label = conflictDeviceLabel(deviceLabel);
    const QList<int> labelEnds = characterEnds(label);
    if (labelEnds.size() > ConflictLabelMaxChars)
        label.truncate(labelEnds.at(ConflictLabelMaxChars - 1));
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd HH.mm"));
    const QString conflict = counter < 2
        ? QStringLiteral(" (conflict from %1 %2)").arg(label, stamp)
        : QStringLiteral(" (conflict from %1 %2 %3)").arg(label, stamp, QString::number(counter));

    const auto fits = [&] {
        return utf8Size(base) + utf8Size(conflict) + utf8Size(middle) + utf8Size(extension)
            <= nameMaxBytes;
    };
    // The name before the conflict parts it holds gives way first; only when
    // that is not enough is the base cut from its end. The middle keeps its
    // dot and one character.
    if (held.first > 0) {
        const QString parts = base.mid(held.first);
        base.truncate(held.first);
        const auto fitsWithParts = [&] {
            return utf8Size(base) + utf8Size(parts) + utf8Size(conflict) + utf8Size(middle)
                + utf8Size(extension) <= nameMaxBytes;
        };
        cutToFit(base, 1, fitsWithParts);
        base += parts;
    }
    cutToFit(base, 1, fits);
    cutToFit(middle, 2, fits);
    return prefix + base + conflict + middle + extension;
}
