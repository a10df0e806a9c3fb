#pragma once

#include <QString>
#include <QtGlobal>

// One saved sermon as the sermon library knows it: its file and the
// metadata it had when it was last saved.
struct SermonRecord {
    QString filePath;   // absolute path of the sermon file
    QString title;
    QString subject;
    QString passage;
    QString date;       // preaching date, "yyyy-MM-dd"
    QString series;
    int part = 0;       // part within the series; 0 means none
    qint64 savedAt = 0; // seconds since the epoch of the last save

    bool operator==(const SermonRecord& other) const
    {
        return filePath == other.filePath && title == other.title && subject == other.subject
            && passage == other.passage && date == other.date && series == other.series
            && part == other.part && savedAt == other.savedAt;
    }
};
