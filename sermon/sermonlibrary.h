#pragma once

#include "core/corruptfiles.h"
#include "core/recordmerge.h"
#include "core/storefile.h"
#include "sermon/sermonrecord.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The most the library file may hold: far above any real library. A file
// over it is never opened, and the store never writes one.
constexpr qint64 kMaxSermonLibraryBytes = RecordMerge::budget(RecordMerge::Store::SermonLibrary);

// The process-wide index of saved sermons, "History/sermon_library.json",
// one record per sermon file, ordered by path. It travels with sync, so
// paths inside the data folder are stored as "QLY:" + the rest of the path
// and resolve inside the data folder of every computer.
class SermonLibrary : public QObject
{
    Q_OBJECT
public:
    static SermonLibrary* instance();
    // The library once something has built it, else null; asking builds
    // nothing.
    static SermonLibrary* existing();
    // The library file, whether or not the library was built.
    static QString path();

    // The records whose files exist now, in ascending path order. Records of
    // missing files stay and come back with their files.
    QList<SermonRecord> allSermons() const;
    // Every record, also of missing files.
    QList<SermonRecord> records() const { return library().values(); }

    // Stores the record of a sermon just saved (replacing one of the same
    // path), stamped with the current time, and hands the library to its
    // writer. The change stays in memory when the write fails.
    void recordSermon(const QString& path, const QString& title, const QString& subject,
                      const QString& passage, const QString& date, const QString& series,
                      int part);
    // Waits for the library's writes handed over so far; false, with
    // `error`, when the last one failed.
    bool waitForSave(QString* error = nullptr);
    // Drops the record of that path (the sermon file is untouched) and writes
    // the file, also when there was no such record; waits for the write.
    bool forget(const QString& path, QString* error = nullptr);
    // Reads the file again after the changes handed over (after sync brought
    // it in); the records are replaced when it arrives, with every change
    // made since kept.
    void reload();

    QString filePath() const { return m_path; }

    // Seconds since the epoch used to stamp saves; tests replace it.
    void setClock(std::function<qint64()> clock);

    // Where an unreadable (or too large) library file was copied aside,
    // once; empty until another copy is made.
    QString takeSetAsideNotice(SetAsideReason* reason = nullptr);

signals:
    // Records were added, replaced, removed or reloaded.
    void sermonsChanged();
    // The library file could not be used and was copied aside (the copy's
    // absolute path); takeSetAsideNotice() then holds the same.
    void fileSetAside(const QString& copy, SetAsideReason reason);

private:
    SermonLibrary();
    // The records, once read (waiting for a read asked for).
    const QMap<QString, SermonRecord>& library() const;

    QMap<QString, SermonRecord> m_records;
    bool m_read = false;
    QString m_path;
    std::function<qint64()> m_clock;
    // Kept on the writer thread, taken on the GUI thread.
    std::shared_ptr<SetAsideNotice> m_setAside;
    std::unique_ptr<StoreFile> m_file;
};
