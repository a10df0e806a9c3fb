#pragma once

#include <QColor>

class QBrush;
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

// The least contrast text keeps with what is behind it.
constexpr double kMinContrast = 4.5;

// The WCAG contrast ratio of two opaque colours, 1 to 21.
double contrast(const QColor &a, const QColor &b);
// A colour drawn over an opaque one, by its alpha.
QColor over(const QColor &top, const QColor &bottom);
// A grey of some program's ink or paper: its red, green and blue lie within
// 24 of one another.
bool isGrey(const QColor &color);
}
