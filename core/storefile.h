#pragma once

#include "core/recordmerge.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <any>
#include <array>
#include <functional>
#include <memory>
#include <optional>

// The one way the record stores reach their files. Reads and writes run on
// one writer thread shared by every store, in the order they were asked, so
// the GUI thread pays only for handing its records over; the writer never
// waits for the GUI thread (what it has to tell is posted there).
//
// A change hands over the store's records after it (implicitly shared, so no
// copy is made) and how to make the same change again. The records it was
// made from are its version. A newer change replaces one not yet started and
// takes its version. Right before the bytes replace the file, the writer looks
// at the file: when it is still the one it last wrote or read (inode, size,
// modification time) and the change was made from those records, the bytes
// go as they are. Otherwise (a sync replaced the file, a merge or a read came
// in between) the change is merged with the file, the change kept in place
// and the file's losing records in a copy beside it, and the merge is
// written. A file that is gone is written whole.
//
// The records of a merge or a read reach the GUI thread with every change
// made there since it was asked for made again on them, so no change leaves
// the screen and none is written over records it never saw. The writer does
// the same with the changes handed over while a read had not arrived: each
// is made again, in order, on what the read found before it is written.
//
// QtCore only; everything but the writer's side (Io) is used on the GUI
// thread.
class StoreFile : public QObject
{
    Q_OBJECT
public:
    // The writer thread's side of one store. Nothing here may touch the
    // store's GUI-thread members; what it has to tell goes through post().
    class Io
    {
    public:
        virtual ~Io() = default;
        struct Read {
            std::any records;
            // The bytes the records came from; none when the file is missing
            // or could not be used (it was set aside, or is waiting to be).
            std::optional<QByteArray> bytes;
        };
        // Reads the file as the store reads it.
        virtual Read read() = 0;
        // The records of bytes known to be the store's (a merge's output).
        virtual std::any parse(const QByteArray& bytes) = 0;
        // The file's bytes for the records; false refuses the write with a
        // reason (`refused`: the document is over the store's budget).
        virtual bool serialise(const std::any& records, QByteArray* bytes, QString* error,
                               bool* refused) = 0;
        // Right before a write: false keeps the file as it is (an unreadable
        // file that could not be copied aside yet).
        virtual bool prepareWrite(QString* error)
        {
            Q_UNUSED(error);
            return true;
        }
    };

    // What the store hears, on the GUI thread.
    struct Handlers {
        // Records read, or merged with a change, with every later change made
        // again on them.
        std::function<void(std::any records)> arrived;
        // A change reached the file (or the one that replaced it did).
        std::function<void()> written;
        // A change could not be written; memory keeps it.
        std::function<void(const QString& error, bool refused)> failed;
    };

    StoreFile(const QString& path, RecordMerge::Store store, std::unique_ptr<Io> io);
    ~StoreFile() override;

    QString path() const { return m_path; }
    void setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }

    // Hands over a change: `records` as they are after it, and how to make
    // the same change on other records (a function of the records alone: it
    // may run on the writer thread). Returns the change's number.
    quint64 change(std::any records, std::function<void(std::any&)> redo);
    template <typename Records, typename Change>
    quint64 changeRecords(Records& records, Change change)
    {
        change(records);
        return this->change(std::any(records),
                            [change](std::any& other) { change(std::any_cast<Records&>(other)); });
    }

    // Asks for the file to be read after every change handed over before;
    // the records arrive through `arrived`. Returns the read's number.
    quint64 read();
    // True while a read asked for has not arrived.
    bool reading() const { return m_readsPending > 0; }
    // True when the file is no longer the one the last read arrived from
    // and nothing was written since (a sync replaced it after a preload).
    bool changedSinceRead() const;
    // Waits until the read asked for has arrived (a store asked for before
    // its preload ended), saying so while it waits.
    void waitForRead();
    // Waits until this store's changes are on disk and told, and returns
    // whether the last one was written (its error in `error`).
    bool waitForChanges(QString* error = nullptr);
    // True while a change handed over has not been written or failed.
    bool writing() const { return m_writesPending > 0; }

    // Every change and read handed over before this, of every store, landed
    // (and, on the GUI thread with `tell`, told).
    static void waitForWrites(bool tell = true);

    // Posts `notice` to run on the GUI thread after everything posted before
    // (from the writer thread).
    static void post(std::function<void()> notice);

    // What is shown while the GUI thread waits for a read (the window sets
    // it; none in programs without one).
    using WaitNote = std::function<std::shared_ptr<void>()>;
    static void setWaitNote(WaitNote note);

    // The writer thread's state of one store (storefile.cpp).
    struct Shared;

    // Called on the writer thread right before a write replaces a store's
    // file (tests stand in for another writer there).
    using BeforeReplace = std::function<void(const QString& path)>;
    static void setBeforeReplace(BeforeReplace hook);

    // Tells the window of the copies merges made, once each.
    static StoreFile* notices();

    // Where a merge puts the file's losing records: a conflict copy beside
    // the store's file, named as sync names one.
    static QString copyPathFor(const QString& path);

signals:
    // Emitted on notices(): a change met a file changed under it; both were
    // kept, and the file's losing records (named) went to `copy`.
    void copyKept(const QString& file, const QString& copy, const QStringList& names);
    // Emitted on notices(): a store took records read or merged from its
    // file (absolute path); views showing it refresh.
    void recordsArrived(const QString& file);

private:
    StoreFile();
    friend class StoreWriter;

    void arrive(quint64 id, std::any records, const std::array<qint64, 4>& stamp = {});
    void done(quint64 id, bool ok, const QString& error, bool refused);

    QString m_path;
    RecordMerge::Store m_store = RecordMerge::Store::Notes;
    Handlers m_handlers;
    std::shared_ptr<Shared> m_shared;
    // The changes made here, with how to make them again, kept until the
    // writer has passed them.
    QList<QPair<quint64, std::function<void(std::any&)>>> m_journal;
    // The change or read whose records the screen holds.
    quint64 m_version = 0;
    int m_readsPending = 0;
    // The last read asked for: a change handed over before it arrives is
    // made again on its records, on the writer's side too.
    quint64 m_lastRead = 0;
    int m_writesPending = 0;
    quint64 m_lastChange = 0;
    bool m_lastWriteOk = true;
    // The file as the last read found it (exists, inode, size, time), while
    // nothing was written since.
    std::optional<std::array<qint64, 4>> m_readStamp;
    QString m_lastError;
};
