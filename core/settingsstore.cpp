#include "settingsstore.h"

#include "core/apppaths.h"
#include "core/appsettings.h"
#include "core/storebudget.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SettingsStoreNotifier* SettingsStoreNotifier::instance()
{
    static SettingsStoreNotifier notifier;
    return &notifier;
}

bool SettingsStoreNotifier::report(const QString& path, const QString& reason)
{
    {
        const QMutexLocker lock(&m_mutex);
        if (m_told.contains(path))
            return false;
        m_told.insert(path);
    }
    emit saveFailed(path, reason);
    return true;
}

void SettingsStoreNotifier::markTold(const QString& path)
{
    const QMutexLocker lock(&m_mutex);
    m_told.insert(path);
}

void SettingsStoreNotifier::forget()
{
    const QMutexLocker lock(&m_mutex);
    m_told.clear();
}

namespace {
// A settings object that keeps what is set in memory, its own only. Qt's
// settings objects of one file name share their values in the process (those
// of no file name too), so each gets a name of its own, one below a device:
// nothing is read there, and Qt's writer fails there without writing.
std::unique_ptr<QSettings> memorySettings()
{
    static std::atomic<quint64> next{0};
    return std::make_unique<QSettings>(
        QStringLiteral("/dev/null/quillory-settings-%1").arg(next.fetch_add(1)),
        QSettings::IniFormat);
}
} // namespace

SettingsStore::SettingsStore(const QString& path, Access access)
    : m_path(path)
    , m_access(access)
{
    m_refusal = refusal(path);
    // The store works on a copy in memory of its own; only save() writes the
    // file, through an object made for that one write. Qt writes a settings
    // object's changes when the object is released, and nothing takes them
    // back: so no object on the file ever holds a change that may not be
    // written (a link put at the path after the store opened it).
    m_settings = memorySettings();
    // A regular file is read, and what a link to a regular file within the
    // budget holds; a FIFO or a device is never opened, it could block the
    // read.
    if (m_refusal.isEmpty()
        || (QFileInfo(path).isSymLink()
            && StoreBudget::check(path, AppSettings::kMaxSettingsFileBytes)
                == StoreBudget::Result::Fits)) {
        const QSettings file(path, QSettings::IniFormat);
        const QStringList keys = file.allKeys();
        for (const QString& key : keys)
            m_settings->setValue(key, file.value(key));
    }
    m_read = values();
}

SettingsStore::SettingsStore(Built, std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings))
{
    m_read = values();
}

SettingsStore::~SettingsStore() { save(); }

SettingsStore SettingsStore::synced() { return SettingsStore(AppPaths::settingsFile()); }

SettingsStore SettingsStore::local()
{
    return SettingsStore(AppPaths::localSettingsFile(), Access::OwnerOnly);
}

SettingsStore SettingsStore::legacy(const QString& organization, const QString& application)
{
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                organization, application);
    settings->setFallbacksEnabled(false);
    return SettingsStore(Built(), std::move(settings));
}

SettingsStore SettingsStore::inMemory() { return SettingsStore(Built(), memorySettings()); }

QString SettingsStore::refusal(const QString& path)
{
    // QFileInfo looks at the link itself here, so a dangling link counts too.
    const QFileInfo info(path);
    if (info.isSymLink())
        return refusalText(Refused::Link, path);
    if (info.exists() && !info.isFile())
        return refusalText(Refused::NotRegular, path);
    return {};
}

QString SettingsStore::makePrivate(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // By descriptor, never by path: what is made owner-only is the file that
    // was checked, whatever stands at the path meanwhile.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(name.constData(), O_RDONLY | flags);
    if (fd < 0 && errno == EACCES)
        fd = ::open(name.constData(), O_WRONLY | flags);
    if (fd < 0 && errno == ENOENT)
        fd = ::open(name.constData(), O_RDONLY | O_CREAT | O_EXCL | flags, 0600);
    if (fd < 0) {
        if (errno == ELOOP)
            return refusalText(Refused::Link, path);
        if (errno == ENXIO || errno == EISDIR || errno == ENODEV)
            return refusalText(Refused::NotRegular, path);
        // Qt's writer meets the same and says so.
        return {};
    }
    struct stat status;
    QString why;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        why = refusalText(Refused::NotRegular, path);
    else if ((status.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0)
        qWarning().noquote()
            << QStringLiteral("Could not make %1 private: %2").arg(path, qt_error_string(errno));
    ::close(fd);
    return why;
}

QString SettingsStore::refusalText(Refused refused, const QString& path)
{
    if (refused == Refused::Link)
        return QStringLiteral("%1 is a symbolic link; Quillory does not write through links.")
            .arg(AppPaths::shownPath(path));
    return QStringLiteral("%1 is not a regular file; Quillory writes settings only to "
                          "regular files.")
        .arg(AppPaths::shownPath(path));
}

namespace {
// Where Qt's own settings are kept for this run; empty: Qt's default place.
QString g_qtSettingsFolder;
} // namespace

QString SettingsStore::qtSettingsFile()
{
    QString folder = g_qtSettingsFolder;
    if (folder.isEmpty()) {
        // Where Qt's user scope lies by default.
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (folder.isEmpty())
            folder = QDir::homePath() + QStringLiteral("/.config");
    }
    return folder + QStringLiteral("/QtProject.conf");
}

QString SettingsStore::holdQtSettings()
{
    if (!g_qtSettingsFolder.isEmpty())
        return {};
    const QString file = qtSettingsFile();
    const QString why = refusal(file);
    if (why.isEmpty())
        return {};
    // Qt's dialogs read and write their settings in the user scope; the
    // legacy migration, which reads an earlier version's settings there,
    // ran at start-up.
    g_qtSettingsFolder = AppPaths::dir(QStringLiteral("Cache/qt-settings"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, g_qtSettingsFolder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, g_qtSettingsFolder);
    qWarning().noquote() << QStringLiteral(
                                "%1 Qt's dialogs keep their settings in %2 for this run.")
                                .arg(why, AppPaths::shownPath(g_qtSettingsFolder));
    return why;
}

QVariantMap SettingsStore::values()
{
    // Every key of the file, whatever group the caller is in.
    const QString group = m_settings->group();
    while (!m_settings->group().isEmpty())
        m_settings->endGroup();
    QVariantMap all;
    const QStringList keys = m_settings->allKeys();
    for (const QString& key : keys)
        all.insert(key, m_settings->value(key));
    if (!group.isEmpty())
        m_settings->beginGroup(group);
    return all;
}

bool SettingsStore::save(QString* reason, Tell tell)
{
    if (m_path.isEmpty())
        return true; // a legacy store is only read; an in-memory one has no file
    const QVariantMap now = values();
    if (now == m_read)
        return true;
    // Whatever happens, these changes are not tried again at release.
    const QVariantMap before = m_read;
    m_read = now;

    QString why = m_refusal;
    // The path is looked at again right before the write: a link put there
    // since the store was opened would be followed by Qt's writer.
    if (why.isEmpty())
        why = refusal(m_path);
    // Qt's settings writer keeps the mode of a file that exists: an
    // owner-only file is made so before the first byte is written, also
    // when it was made by hand.
    if (why.isEmpty() && m_access == Access::OwnerOnly)
        why = makePrivate(m_path);
    if (!why.isEmpty()) {
        // A link stands there now: the later saves of this store are
        // refused at once.
        m_refusal = why;
    } else {
        // Only what this store changed: what another writer put in the file
        // meanwhile stays, as Qt merges a file's other keys.
        QSettings file(m_path, QSettings::IniFormat);
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!now.contains(it.key()))
                file.remove(it.key());
        }
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            const auto was = before.constFind(it.key());
            if (was == before.cend() || was.value() != it.value())
                file.setValue(it.key(), it.value());
        }
        file.sync();
        switch (file.status()) {
        case QSettings::NoError:
            return true;
        case QSettings::AccessError:
            why = QStringLiteral("%1 cannot be written.").arg(AppPaths::shownPath(m_path));
            break;
        case QSettings::FormatError:
            why =
                QStringLiteral("%1 is not in a readable format.").arg(AppPaths::shownPath(m_path));
            break;
        }
    }
    qWarning().noquote()
        << QStringLiteral("Settings could not be written to %1: %2").arg(m_path, why);
    if (reason)
        *reason = why;
    if (tell == Tell::Caller)
        SettingsStoreNotifier::instance()->markTold(m_path);
    else
        SettingsStoreNotifier::instance()->report(m_path, why);
    return false;
}
