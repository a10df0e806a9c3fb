#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QObject>
#include <QSet>
#include <QString>

// Tells whoever shows messages that a planning file could not be read and
// where its unchanged copy was kept. Each copy is told once per run, so a
// reload of the same still-broken file stays quiet.
class PlanningFileNotifier : public QObject
{
    Q_OBJECT
public:
    static PlanningFileNotifier* instance();

    // Emits fileSetAside for a copy just made, and for an earlier copy that
    // was not told about in this run.
    void report(const QString& file, const QString& copy, bool madeNew);

signals:
    // Both paths absolute.
    void fileSetAside(const QString& file, const QString& copy);

private:
    PlanningFileNotifier() = default;
    QSet<QString> m_told;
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
    // an empty array or object. A broken file is copied aside first; while
    // that copy has not been made, write() refuses to replace the file.
    QJsonDocument read();

    // Replaces the file with the document in indented form (keys sorted).
    // Returns false, after logging why, when nothing was written.
    bool write(const QJsonDocument& document);

    // How file content of the given bytes reads; the parsed document is
    // stored in `document` when the content is usable.
    static State classify(const QByteArray& bytes, TopLevel topLevel,
                          QJsonDocument* document = nullptr);

private:
    QJsonDocument emptyDocument() const;
    // Why bytes that classify as broken are broken, for the log.
    QString brokenReason(const QByteArray& bytes) const;

    QString m_path;
    TopLevel m_topLevel;
    // A broken file that has not been copied aside yet.
    bool m_unsavedBrokenFile = false;
};
