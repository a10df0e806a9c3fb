#pragma once

#include <QColor>
#include <QList>
#include <QString>

class QLabel;
class QWidget;

// A label as its dialog draws it: the colour at a corner of the label, where
// no text is, and how far the lightest colour inside it (its text) stands
// from that.
struct LabelLook {
    QColor behind;
    int textContrast = 0;
    // The contrast ratio (1 to 21) of the label's most distant pixel
    // against the colour behind it.
    double ratio = 1.0;
};

LabelLook lookOf(QWidget* dialog, QLabel* label);

// The WCAG contrast ratio of two colours, from 1 to 21.
double contrast(const QColor& a, const QColor& b);

// The dialog's first label whose text starts with `start`, or null.
QLabel* labelStarting(QWidget* dialog, const QString& start);

class QTextEdit;

// A block of a text view as its viewport draws it: the colour most of its
// rectangle has (what its text is drawn over) and the contrast ratio of its
// most distant pixel against that.
struct BlockLook {
    QString text;
    QColor behind;
    double ratio = 1.0;
};

// Every block with text that the view shows at the moment.
QList<BlockLook> blockLooks(QTextEdit* view);
