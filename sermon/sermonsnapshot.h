#pragma once

#include "sermon/diskstamp.h"
#include "sermon/sermondata.h"

#include <QJsonObject>
#include <QString>

// The unsaved state of one sermon editor that crash recovery writes every
// 20 seconds and offers back after a crash (the "sermon" object of a
// recovery file). The editor builds one for recoverySnapshot() and applies
// one in restoreFromSnapshot().
struct SermonSnapshot {
    QString filePath;   // the editor's current file; empty for a sermon never saved
    SermonData sermon;
    bool hasSlides = false;
    QString slides;     // the slide side file's JSON text, kept as one string
    // The sermon file and its slide file as the editor last read or wrote
    // them; not set for a sermon never saved, or a snapshot of an earlier
    // version.
    DiskStamp fileStamp;
    DiskStamp slidesStamp;
    // Save acted as Save As for the file (damaged, or pictures no save
    // keeps as they are).
    bool saveAsksName = false;

    // filePath, title, subject, passage, date, series, part, html, and
    // "slides" only when hasSlides; "fileStamp", "slidesStamp" (each
    // {"path", "exists", and when it exists "size", "modified" as ISO 8601
    // UTC with milliseconds, "sha256" as hex}) only when set, and
    // "saveAsksName" only when true. A version that does not know them
    // ignores them.
    QJsonObject toJson() const;

    // Reads without trusting the object: wrong types give empty text, part 0,
    // an invalid date (the editor keeps its own) or no slides (the editor
    // then starts with one blank slide).
    static SermonSnapshot fromJson(const QJsonObject& object);
};
