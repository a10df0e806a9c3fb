#pragma once

#include "sermon/slide.h"

#include <QString>

// The slide side file: a sermon's slides as compact JSON beside the sermon
// file (Grace.odt -> Grace.slides), and the same text inside recovery
// snapshots. One object with a "slides" array; each slide an object with
// "background", "bullets", "layout" ("bullets", "title" or "scripture") and
// "title". Reading is tolerant: wrong types become empty values and unknown
// keys are ignored, so files of other versions still open.
namespace SlideSideFile {

// The side file beside a sermon: its folder, its complete base name and
// ".slides" (Easter.Sunday.odt -> Easter.Sunday.slides).
QString pathBeside(const QString& sermonPath);

// The compact JSON text of the deck, keys in the order the JSON writer gives
// them (background, bullets, layout, title).
QString serialize(const SlideList& slides);

struct Parsed {
    SlideList slides; // possibly empty
    // The text is a JSON object with a "slides" array. A side file whose text
    // is not is kept as unreadable rather than replaced by an empty deck.
    bool wellFormed = false;
};
Parsed parse(const QString& text);

// Whether a deck holds anything worth keeping: false for no slides and for
// the single slide "New Slide" without lines or background, whatever its
// layout.
bool hasContent(const SlideList& slides);

// The layout's name in the file, and back (exact names; anything else is a
// bullet list).
QString layoutName(int layout);
int layoutFromName(const QString& name);

struct ReadResult {
    enum Status {
        Missing,    // no file at that path
        Read,       // opened and parsed as a deck (possibly empty)
        Unreadable, // there, but it cannot be opened or its text is not a deck
    };
    Status status = Missing;
    SlideList slides; // what was read; empty unless Read
    QString text;     // the file's text when it could be opened
    QString error;    // why it is unreadable
};
ReadResult read(const QString& sidePath);

// Writes the text as UTF-8, all or nothing: the old file stays when anything
// fails. False with the reason in `error`.
bool write(const QString& sidePath, const QString& text, QString* error = nullptr);

// Deletes the file when it is there; true when no file is left.
bool remove(const QString& sidePath, QString* error = nullptr);

} // namespace SlideSideFile
