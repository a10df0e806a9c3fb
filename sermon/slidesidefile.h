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

// The budget of a deck, far above any real sermon: a side file comes from
// other computers and from wherever a sermon was copied, and a deck over
// it is kept unread rather than freezing the editor. A verse slide holds at
// most one chapter, well under the line limit; 16 MiB holds a deck of a few
// hundred whole chapters. The slide builder counts what it holds against
// the same limit, so whatever it saves opens again.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
constexpr int kMaxSlides = 5000;
constexpr int kMaxTitleChars = 1000;
constexpr int kMaxLineChars = 100000;

// Why a deck over kMaxFileBytes is refused, as the editor and a save say it.
QString tooLargeReason();

// Why the deck breaks the budget (its count, a title, a line or its size),
// or empty.
QString overBudget(const SlideList& slides);

// The size in bytes of one slide's object in the deck's text (UTF-8).
qint64 slideBytes(const Slide& slide);
// The size of the deck's text (serialize, as UTF-8) for `count` slides whose
// slideBytes add up to `slidesBytes`: the frame, the slides and the commas
// between them. An editor keeps the sum as slides change, so that checking
// an edit costs the slide that changed, not the deck.
qint64 deckBytes(qint64 slidesBytes, qint64 count);
qint64 deckBytes(const SlideList& slides);

// The side file beside a sermon: its folder, its complete base name and
// ".slides" (Easter.Sunday.odt -> Easter.Sunday.slides).
QString pathBeside(const QString& sermonPath);

// The compact JSON text of the deck, keys in the order the JSON writer gives
// them (background, bullets, layout, title).
QString serialize(const SlideList& slides);

struct Parsed {
    SlideList slides; // possibly empty; empty unless wellFormed
    // The text is a JSON object with a "slides" array within the budget. A
    // side file whose text is not is kept as unreadable rather than
    // replaced by an empty deck.
    bool wellFormed = false;
    QString error; // why not, when not wellFormed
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

// Deletes the file when it is there; true when no file is left. A symbolic
// link is removed itself, never what it names.
bool remove(const QString& sidePath, QString* error = nullptr);

struct SaveResult {
    bool ok = false;
    QString error;        // why not, when not ok
    bool written = false; // the deck was written (false when nothing was
                          // to be written, or a file was kept instead)
    QString keptCopy;     // where an unreadable old file was copied before
                          // the deck replaced it; empty when none was
};
// Saving a sermon's deck beside it: written when it has content, else an
// old side file is removed. A side file that cannot be read (known so from
// the open, or found so now) is never removed, and is copied aside (to the
// data folder's corrupt-files folder) before a deck replaces it. A symbolic
// link is never written through (the save fails with the reason); without
// slides the link itself is removed.
SaveResult save(const QString& sidePath, const SlideList& slides, bool knownUnreadable);

} // namespace SlideSideFile
