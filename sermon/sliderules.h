#pragma once

#include "scripture/bibletypes.h"
#include "scripture/booknames.h"

#include <QString>
#include <QStringList>

// Pure rules of the slide builder, kept apart from the widget so they can be
// checked with tables.
namespace SlideRules {

// The size factor of verse text by its length in UTF-16 code units: 1.0 up
// to 80, 0.85 up to 150, 0.7 up to 250, 0.55 up to 400, 0.45 beyond.
double scriptureFontScale(const QString& text);

// The verse text of a Scripture / Quote slide: its lines joined by one space,
// trimmed.
QString verseText(const QStringList& lines);
// The subtitle of a Title Only slide: its lines joined by two spaces, trimmed.
QString subtitleText(const QStringList& lines);

// The lines field's plain text as slide lines: split at line feeds, empty
// parts dropped (a line of spaces stays a line).
QStringList linesFromText(const QString& plainText);

// "Slide %1: %2" with the 1-based position and the title.
QString listEntryText(int row, const QString& title);

// The screen to present on: the first screen in the list other than the
// builder's own, or its own when there is no other. -1 for an empty list.
int presentationScreen(int screenCount, int ownIndex);
// The screen a chosen name stands for: the last one of that name; -1 when
// none has it.
int screenNamed(const QStringList& names, const QString& name);

// A verse slide's reference line: "John 3:16", "Romans 8:28-30".
QString verseTitle(const QString& bookName, int chapter, int firstVerse, int lastVerse);

// The verses of a reference in a translation: the first book of the
// reference's number, the chapter at that position in file order, and every
// verse numbered from the first to the last verse, trimmed and joined by one
// space. found is false when nothing matched; bookName is the book's name
// in the translation when it has the book.
struct VerseLookup {
    bool found = false;
    QString bookName;
    QString text;
};
VerseLookup lookUpVerses(const BibleTranslation& translation, const ReferenceComponents& reference);

} // namespace SlideRules
