/*
 * Scans every .h and .cpp file under the given folders of a source root, recursively, skips the
 * listed relative paths, and reports each line that a pattern matches once its line comment and
 * surrounding space are cut.
 */
#include "sourcelines.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

QStringList linesMatching(const QString& sourceRoot, const QStringList& folders,
                          const QStringList& allowed, const QList<QRegularExpression>& patterns)
{
    // Cuts from the first "//" to the end of the line, wherever on the line it sits.
    static const QRegularExpression lineComment(QStringLiteral("//.*$"));
    QStringList found;
    const QDir root(sourceRoot);
    for (const QString& folder : folders) {
        QDirIterator it(sourceRoot + QLatin1Char('/') + folder,
                        {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = root.relativeFilePath(path);
            // Paths are compared relative to sourceRoot, so allowed entries must use that form.
            if (allowed.contains(relative))
                continue;
            QFile file(path);
            // A file that cannot be opened is skipped without a report.
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            int lineNumber = 0;
            while (!file.atEnd()) {
                const QString line =
                    QString::fromUtf8(file.readLine()).remove(lineComment).trimmed();
                ++lineNumber;
                for (const QRegularExpression& pattern : patterns) {
                    if (pattern.match(line).hasMatch()) {
                        found
                            << QStringLiteral("%1:%2: %3").arg(relative).arg(lineNumber).arg(line);
                        // A line is reported once even when several patterns match it.
                        break;
                    }
                }
            }
        }
    }
    return found;
}
