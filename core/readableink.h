#pragma once

#include <QColor>

class QTextDocument;

// The page a view draws on and the ink its own text takes there.
struct Surface
{
    QColor page;
    QColor ink;
};

// Makes outside text readable on a surface: colours that would not read
// there are dropped, so the text takes the surface's ink.
namespace ReadableInk {
void adapt(QTextDocument *document, const Surface &surface);
}
