#include "aicontext.h"

#include <QFileInfo>

namespace AiContext {

QString documentText(const QString& filePath, const QString& documentText)
{
    QString name = QFileInfo(filePath).completeBaseName();
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    name.replace(QLatin1Char('-'), QLatin1Char(' '));
    // Concatenated, not formatted: a "%1" in either part must survive.
    return QStringLiteral("Book/Document: ") + name + QStringLiteral("\n\n") + documentText;
}

} // namespace AiContext
