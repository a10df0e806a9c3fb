#pragma once

#include <QString>
#include <QStringList>

// The 66 canonical book names, numbered 1 to 66 in canonical order, and the
// scripture references written with them. They key notes and the Strong's
// concordance, so they are spelled exactly so.
namespace BookNames {

// "Unknown" for a number outside 1..66.
QString name(int number);
// -1 for anything but a canonical name (exact).
int number(const QString& name);
QStringList all();

} // namespace BookNames

// A parsed reference such as "John 3:16" or "Romans 8:28-30".
struct ReferenceComponents {
    QString book;
    int chapter = -1;
    int verseStart = -1;
    int verseEnd = -1; // equal to verseStart for one verse
    int bookNumber = -1;
    bool valid = false;
};

// A book name of letters (optionally after 1, 2 or 3 and white space), white
// space, chapter, colon, verse and an optional "-" end verse. A name that is
// not canonical is taken as the first canonical book (in order) whose
// lower-case name begins with it or with which it begins.
ReferenceComponents parseReference(const QString& text);
