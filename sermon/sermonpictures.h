#pragma once

#include <QString>

// Where the pictures a sermon shows (slide backgrounds, manuscript pictures)
// are kept so that they travel with it to every computer the user syncs.
//
// A picture is referred to by its stored form:
// - "QLY:<path>" for a file in the data folder that sync carries; the data
//   folder may lie elsewhere on another computer. The prefix is read in any
//   case, since a manuscript's picture address comes back lower-cased.
// - "builtin:<category>/<file>" for a background shipped with the program,
//   found beside the program wherever it is installed.
// - an absolute path, as earlier versions stored every picture: read when
//   it lies in the data folder or the backgrounds folder, and a missing one
//   that ends in a built-in's "<category>/<file>" finds that built-in. Any
//   other file of this computer is never read for a sermon or deck that
//   names it (it may have come from anywhere): the user is asked to copy
//   it in first.
// A picture picked from anywhere else (outside the data folder, or a place
// in it sync leaves out) is copied into "Sermons/Pictures" first.
namespace SermonPictures {

// "Sermons/Pictures", below the data root.
QString folderName();

// What a picture is picked for: slide backgrounds are PNG or JPEG of at
// most 50 MiB; manuscript pictures any format the editor shows, at most
// 20 MiB.
enum class Use { SlideBackground, Manuscript };

struct Adopted {
    bool ok = false;
    QString stored; // the stored form, when ok
    QString error;  // why the picture was not taken, when not ok
};

// The stored form of a picture the user picked at `path`: a built-in by its
// "builtin:" name, a file sync carries by its "QLY:" path, anything else
// checked and copied (WholeFile::write) into "Sermons/Pictures" under
// copyName(): a copy there under that name or its " 2", " 3" forms with the
// same bytes is reused, else the next free name is taken. Nothing is
// written when the picture fails its check or the copy fails.
Adopted adopt(const QString& path, Use use);

// The file a stored form names on this computer; empty for an empty text,
// a "QLY:" or "builtin:" name that leaves its folder, and any path outside
// the data folder that is no built-in.
QString resolve(const QString& stored);

// True when the file at `path` lies in the data folder, links followed.
bool inDataFolder(const QString& path);

// The absolute path of an existing file of this computer that `stored`
// names but resolve() does not read (outside the data folder, no
// built-in); empty for any other stored form.
QString outsidePath(const QString& stored);

// The question that asks to copy pictures from this computer, listing
// `paths` (the first ten, then how many more): `opening` begins it ("The
// pasted text shows", "These slides use").
QString copyQuestion(const QString& opening, const QStringList& paths);
QString copyQuestionTitle();

// The name a copy of a file called `fileName` is saved under, with `suffix`
// after the last dot: letters, digits, blanks, "-", "_", "(" and ")" kept,
// every other character "_", at most 100 characters (and 200 bytes of
// UTF-8) before the suffix. A name every system and every address keeps.
QString copyName(const QString& fileName, const QString& suffix);

// Whether the file at `path` lies in the data folder where sync carries it:
// not under "Cache/", no part of the path hidden (a leading "."), no
// symbolic link along the way, a name sync accepts.
bool travels(const QString& path);

// "builtin:<category>/<file>" for a picture in a category folder of the
// backgrounds folder `backgrounds`; empty for any other path.
QString builtinName(const QString& path, const QString& backgrounds);

// The text the picture's button shows as its tooltip and a message names it
// by: the file name of the path or stored form.
QString displayName(const QString& pathOrStored);

} // namespace SermonPictures
