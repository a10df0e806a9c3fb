#pragma once

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QVariantMap>

#include <memory>

// Tells whoever shows messages that a settings file could not be written:
// the first time in this run for each file, so a file that stays unwritable
// is not told again at every change.
class SettingsStoreNotifier : public QObject
{
    Q_OBJECT
public:
    static SettingsStoreNotifier* instance();

    // Emits saveFailed unless the file was told about already in this run;
    // true when it emitted.
    bool report(const QString& path, const QString& reason);
    // Counts the file as told: its caller showed a message of its own.
    void markTold(const QString& path);
    // Starts telling afresh, as in a new run (tests).
    void forget();

signals:
    // The path is absolute; the reason names it as messages show paths.
    void saveFailed(const QString& path, const QString& reason);

private:
    SettingsStoreNotifier() = default;
    // Stores may be used on any thread; the signal reaches the window
    // queued.
    QMutex m_mutex;
    QSet<QString> m_told;
};

// The one way a settings file is opened: each read or write opens a store of
// its own and lets it go at once, as Qt's settings objects are used. Values
// are read and set through settings().
//
// Qt's settings writer follows symbolic links and writes into whatever
// stands at the path. So a store never writes where a link or anything but
// a regular file stands: it reads a link to a regular file within the
// settings budget (and nothing else), keeps changes in memory, and its save
// fails with the reason; the link, its target and their modes stay as they
// are. A store that changed nothing writes nothing, and never fails.
class SettingsStore
{
public:
    enum class Access {
        Shared,    // the mode a new file gets by default
        OwnerOnly, // 0600 from the moment the file exists (it holds secrets)
    };

    explicit SettingsStore(const QString& path, Access access = Access::Shared);
    // Writes what was changed and not saved yet; a failure is told through
    // the notifier.
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // "Settings/settings.ini" and the owner-only "Settings/this-computer.ini".
    // (Returned as built: a store is neither copied nor moved.)
    static SettingsStore synced();
    static SettingsStore local();
    // An earlier version's store (Qt's native format under that organization
    // and application), to be read only.
    static SettingsStore legacy(const QString& organization, const QString& application);
    // A store of no file: reads nothing, keeps what is set until released.
    static SettingsStore inMemory();

    QSettings& settings() { return *m_settings; }
    QSettings* operator->() { return m_settings.get(); }
    QString path() const { return m_path; }

    // Who tells the user of a failed save.
    enum class Tell {
        Notifier, // the notifier, once per file and run
        Caller,   // the caller, in words of its own; the file counts as told
    };

    // Writes the changes now. False, with the reason, when they could not
    // be written.
    bool save(QString* reason = nullptr, Tell tell = Tell::Notifier);

    // Why nothing may be written at `path` (a link, or something that is not
    // a regular file stands there), naming it as messages show paths; empty
    // when a write may go ahead.
    static QString refusal(const QString& path);

    // Qt's file and colour dialogs keep their settings in Qt's own file
    // ("QtProject.conf" in the user scope) and write it through a link. Run
    // before such a dialog is built: when refusal() refuses that file, Qt's
    // user scope points at the data folder's "Cache/qt-settings" for the
    // rest of the run. Returns the refusal, empty when nothing changed.
    static QString holdQtSettings();
    // The file Qt's dialogs keep their settings in now.
    static QString qtSettingsFile();

private:
    struct Built {
    };
    enum class Refused { Link, NotRegular };
    static QString refusalText(Refused refused, const QString& path);
    // Makes an existing file owner-only, or creates it so, through a
    // descriptor; the refusal when a link or anything but a regular file
    // stands there.
    static QString makePrivate(const QString& path);
    SettingsStore(Built, std::unique_ptr<QSettings> settings);
    QVariantMap values();

    QString m_path;
    std::unique_ptr<QSettings> m_settings;
    Access m_access = Access::Shared;
    // Set when nothing may be written at the path: the values read, to see
    // whether anything was changed.
    QString m_refusal;
    QVariantMap m_read;
    bool m_saved = false;
};
