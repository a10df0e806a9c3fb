#include "core/readableink.h"

#include <QTextDocument>

namespace ReadableInk {

void adapt(QTextDocument *document, const Surface &surface)
{
    Q_UNUSED(document);
    Q_UNUSED(surface);
}

} // namespace ReadableInk
