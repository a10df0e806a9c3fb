#pragma once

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

    // filePath, title, subject, passage, date, series, part, html, and
    // "slides" only when hasSlides.
    QJsonObject toJson() const;

    // Reads without trusting the object: wrong types give empty text, part 0,
    // an invalid date (the editor keeps its own) or no slides (the editor
    // then starts with one blank slide).
    static SermonSnapshot fromJson(const QJsonObject& object);
};
