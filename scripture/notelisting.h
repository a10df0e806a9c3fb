#pragma once

#include "scripture/notemanager.h"

#include <QList>
#include <QString>

// The rules of the notes browser: canonical order, the filter, and the texts
// of an entry and of the count line.
namespace NoteListing {

// The most entries the list shows; a last, inert row counts the rest.
constexpr int kMaxNoteRows = 500;

// Longer notes are cut to this many characters and "..." in the list.
constexpr int kPreviewLength = 140;

// By book number (a name that is no canonical book sorts first), then
// chapter, then verse; notes of equal place keep their order.
QList<UserNote> sorted(QList<UserNote> notes);

// "Book chapter" for a chapter note (verse 0 or less), else
// "Book chapter:verse".
QString referenceLabel(const UserNote& note);

// The note text trimmed, line feeds as blanks, cut at kPreviewLength.
QString preview(const QString& text);

// True when the filter (already trimmed) is empty or the note's text or
// label holds it, ignoring case.
bool matches(const UserNote& note, const QString& filter);

// The notes shown for a filter, in canonical order.
QList<UserNote> shown(const QList<UserNote>& notes, const QString& filter);

// "1 note", else "%1 notes".
QString countText(int count);

} // namespace NoteListing
