#pragma once

#include "core/corruptfiles.h"
#include "core/recordmerge.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QObject>
#include <QSet>
#include <QString>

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

// The JSON file behind one planning store. It reads and classifies the file,
// keeps a file it could not understand from being overwritten until a copy of
// it has been set aside, and writes the whole document all or nothing.
// Failures are logged with the path; a file set aside is also reported
// through PlanningFileNotifier.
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

    // Reads the file. A usable file gives its document; anything else gives
    // an empty array or object. A broken file, or one over
    // kMaxPlanningFileBytes (never opened), is copied aside first; while that
    // copy has not been made, write() refuses to replace the file. A path
    // that is not a regular file (a FIFO, a device, a folder) is not opened
    // and not copied.
    QJsonDocument read();

    // Replaces the file with the document in indented form (keys sorted).
    // Returns false, after logging why, when nothing was written; a document
    // over kMaxPlanningFileBytes is never written (the notifier tells once),
    // and any other failure is told through the notifier's saveFailed.
    bool write(const QJsonDocument& document);

    // How file content of the given bytes reads; the parsed document is
    // stored in `document` when the content is usable, and why it is broken
    // (for the log) in `reason` otherwise.
    static State classify(const QByteArray& bytes, TopLevel topLevel,
                          QJsonDocument* document = nullptr, QString* reason = nullptr);

private:
    QJsonDocument emptyDocument() const;
    // Copies a file that cannot be used aside and tells; a failed copy keeps
    // write() from replacing the file.
    void setAside(SetAsideReason reason);

    QString m_path;
    TopLevel m_topLevel;
    // A broken file that has not been copied aside yet.
    bool m_unsavedBrokenFile = false;
    SetAsideReason m_brokenReason = SetAsideReason::Unreadable;
};
