#include "conflictcopy.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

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

qint64 fileNameMaxBytes(const QString& folder)
{
#ifdef Q_OS_UNIX
    const long max = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    if (max > 0)
        return max;
#else
    Q_UNUSED(folder)
#endif
    return 255;
}

namespace {

bool existsOrIsLink(const QString& absolutePath)
{
    const QFileInfo info(absolutePath);
    return info.exists() || info.isSymLink();
}

// The deepest folder on the way to the path that exists: the file system
// whose name limit a new name there must meet.
QString deepestExistingFolder(const QString& root, const QString& relativePath)
{
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    QString folder = root;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        const QString next = folder + QLatin1Char('/') + parts.at(i);
        if (!existsOrIsLink(next))
            break;
        folder = next;
    }
    return folder;
}

} // namespace

QString conflictCopyPath(const QString& root, const QString& relativePath,
                         const QString& deviceLabel, const QDateTime& now)
{
    const int maxBytes =
        int(fileNameMaxBytes(deepestExistingFolder(root, relativePath))) - ConflictNameSpareBytes;
    for (int counter = 1;; ++counter) {
        const QString candidate =
            conflictCopyCandidate(relativePath, deviceLabel, now, counter, maxBytes);
        if (!existsOrIsLink(root + QLatin1Char('/') + candidate))
            return candidate;
    }
}
