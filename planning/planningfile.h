#pragma once

#include "core/corruptfiles.h"
#include "core/recordmerge.h"
#include "core/storefile.h"
#include "sync/syncmanager.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QObject>
#include <QSet>
#include <QString>

#include <any>
#include <functional>
#include <optional>

// The most a planning file may hold. A file over it is never opened (a
// calendar of many years stays far below), and no store writes one.
constexpr qint64 kMaxPlanningFileBytes = RecordMerge::budget(RecordMerge::Store::CalendarEvents);

// Tells whoever shows messages that a planning file could not be read and
// where its unchanged copy was kept, or that a change could not be saved.
// Each copy is told once per run, so a reload of the same still-broken file
// stays quiet; so is each refused file.
class PlanningFileNotifier : public QObject
{
    Q_OBJECT
public:
    static PlanningFileNotifier* instance();

    // Emits fileSetAside for a copy just made, and for an earlier copy that
    // was not told about in this run.
    void report(const QString& file, const QString& copy, bool madeNew, SetAsideReason reason);
    // Emits saveRefused the first time in this run a file's document was too
    // large to write.
    void reportRefusedSave(const QString& file);
    // Emits saveFailed the first time in this run a file could not be
    // written for any other reason (a link or a folder where the file
    // belongs, a full disk). `reason` is the write's own error text.
    void reportFailedSave(const QString& file, const QString& reason);
    // Starts telling failed saves afresh, as in a new run (tests).
    void forgetFailedSaves() { m_failed.clear(); }

signals:
    // Both paths absolute.
    void fileSetAside(const QString& file, const QString& copy, SetAsideReason reason);
    // The store keeps the change in memory; its file stays as it was.
    void saveRefused(const QString& file);
    // The file is absolute; the reason may name absolute paths.
    void saveFailed(const QString& file, const QString& reason);

private:
    PlanningFileNotifier() = default;
    QSet<QString> m_told;
    QSet<QString> m_refused;
    QSet<QString> m_failed;
};

// The JSON file behind one planning store, on its writer thread. It reads and
// classifies the file, keeps a file it could not understand from being
// overwritten until a copy of it has been set aside, and makes the bytes a
// write puts there. Failures are logged with the path; a file set aside is
// also reported through PlanningFileNotifier, on the GUI thread.
class PlanningFile
{
public:
    // What the document must hold at its top level.
    enum class TopLevel { Array, Object };

    // How file content reads.
    enum class State {
        Empty,     // a file without content: an ordinary empty store
        Usable,    // parsed, with the expected top level
        Broken,    // exists with content, but cannot be opened or understood
    };

    PlanningFile(const QString& path, TopLevel topLevel);

    QString path() const { return m_path; }

    // Reads the file. A usable file gives its document (and its bytes in
    // `usableBytes`); anything else gives an empty array or object. A broken
    // file, or one over kMaxPlanningFileBytes (never opened), is copied aside
    // first; while that copy has not been made, prepareWrite() refuses to
    // replace the file. A path that is not a regular file (a FIFO, a device,
    // a folder) is not opened and not copied.
    QJsonDocument read(std::optional<QByteArray>* usableBytes = nullptr);

    // The document in indented form (keys sorted); false, after logging
    // why, for a document over kMaxPlanningFileBytes (`refused`).
    bool serialise(const QJsonDocument& document, QByteArray* bytes, QString* error,
                   bool* refused) const;
    // False while an unreadable file there could not be copied aside.
    bool prepareWrite(QString* error);

    // How file content of the given bytes reads; the parsed document is
    // stored in `document` when the content is usable, and why it is broken
    // (for the log) in `reason` otherwise.
    static State classify(const QByteArray& bytes, TopLevel topLevel,
                          QJsonDocument* document = nullptr, QString* reason = nullptr);

private:
    QJsonDocument emptyDocument() const;
    // Copies a file that cannot be used aside and tells; a failed copy keeps
    // prepareWrite() from letting the file be replaced.
    void setAside(SetAsideReason reason);
    void tellSetAside(const QString& copy, bool madeNew, SetAsideReason reason) const;

    QString m_path;
    TopLevel m_topLevel;
    // A broken file that has not been copied aside yet.
    bool m_unsavedBrokenFile = false;
    SetAsideReason m_brokenReason = SetAsideReason::Unreadable;
};

// A planning store's side of its StoreFile: JSON documents to and from the
// store's records.
class PlanningFileIo : public StoreFile::Io
{
public:
    using FromDocument = std::function<std::any(const QJsonDocument&)>;
    using ToDocument = std::function<QJsonDocument(const std::any&)>;
    PlanningFileIo(const QString& path, PlanningFile::TopLevel topLevel, FromDocument fromDocument,
                   ToDocument toDocument);

    Read read() override;
    std::any parse(const QByteArray& bytes) override;
    bool serialise(const std::any& records, QByteArray* bytes, QString* error,
                   bool* refused) override;
    bool prepareWrite(QString* error) override;

private:
    PlanningFile m_file;
    PlanningFile::TopLevel m_topLevel;
    FromDocument m_fromDocument;
    ToDocument m_toDocument;
};

// Tells a write that failed the way planning stores tell it: once per file
// per run.
void reportPlanningSaveFailure(const QString& path, const QString& error, bool refused);

// The records of one planning store, read and written through its StoreFile.
// The first use waits for the first read; later reads (after a sync) replace
// the records when they arrive, with every change made since kept.
template <typename Records>
class PlanningRecords
{
public:
    PlanningRecords(const QString& path, PlanningFile::TopLevel topLevel, RecordMerge::Store store,
                    std::function<Records(const QJsonDocument&)> fromDocument,
                    std::function<QJsonDocument(const Records&)> toDocument)
        : m_file(path, store,
                 std::make_unique<PlanningFileIo>(
                     path, topLevel,
                     [fromDocument](const QJsonDocument& document) {
                         return std::any(fromDocument(document));
                     },
                     [toDocument](const std::any& records) {
                         return toDocument(std::any_cast<const Records&>(records));
                     }))
    {
        StoreFile::Handlers handlers;
        handlers.arrived = [this](std::any records) {
            m_records = std::any_cast<Records>(std::move(records));
            m_loaded = true;
            m_firstUse = true;
            emit StoreFile::notices()->recordsArrived(m_file.path());
        };
        handlers.failed = [path](const QString& error, bool refused) {
            reportPlanningSaveFailure(path, error, refused);
        };
        m_file.setHandlers(std::move(handlers));
        m_file.read();
    }

    // The records; a read asked for (the first, or one after a sync) is
    // waited for.
    const Records& get() const
    {
        // Records read ahead of their use (a preload) are read again when
        // their file changed since.
        if (m_firstUse && m_loaded && !m_file.reading()) {
            m_firstUse = false;
            if (m_file.changedSinceRead())
                m_file.read();
        }
        if (!m_loaded || m_file.reading())
            m_file.waitForRead();
        return m_records;
    }
    // Makes the change on the records and hands them to the writer; sync
    // hears of it either way. A read under way is not waited for: the
    // change is made again on its records when they arrive.
    template <typename Change>
    void change(Change change)
    {
        if (!m_loaded)
            m_file.waitForRead();
        m_file.changeRecords(m_records, change);
        notifySyncLocalChange();
    }
    // Reads the file again after the changes handed over; the records are
    // replaced when it arrives.
    void reload() { m_file.read(); }
    QString path() const { return m_file.path(); }
    StoreFile& file() { return m_file; }

private:
    Records m_records;
    bool m_loaded = false;
    mutable bool m_firstUse = true;
    mutable StoreFile m_file;
};
