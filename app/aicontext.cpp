#include "aicontext.h"

#include "scripture/documentpages.h"

namespace AiContext {

QString documentText(const QString& filePath, const QString& documentText)
{
    const QString name = DocumentPages::documentName(filePath);
    // Concatenated, not formatted: a "%1" in either part must survive.
    return QStringLiteral("Book/Document: ") + name + QStringLiteral("\n\n") + documentText;
}

} // namespace AiContext
