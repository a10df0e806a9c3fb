#include "settingsstore.h"

#include "core/apppaths.h"
#include "core/appsettings.h"
#include "core/storebudget.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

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

SettingsStore::SettingsStore(const QString& path, Access access)
    : m_path(path)
    , m_access(access)
{
    m_refusal = refusal(path);
    if (m_refusal.isEmpty()) {
        m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    } else {
        // A settings object without a file keeps its changes in memory and
        // writes them nowhere.
        m_settings = std::make_unique<QSettings>(QString(), QSettings::IniFormat);
        // What a link to a regular file holds is still read (by an object
        // that is never changed, so never written); a FIFO or a device is
        // never opened, it could block the read.
        if (QFileInfo(path).isSymLink()
            && StoreBudget::check(path, AppSettings::kMaxSettingsFileBytes)
                == StoreBudget::Result::Fits) {
            const QSettings linked(path, QSettings::IniFormat);
            const QStringList keys = linked.allKeys();
            for (const QString& key : keys)
                m_settings->setValue(key, linked.value(key));
        }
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

SettingsStore SettingsStore::inMemory()
{
    return SettingsStore(Built(), std::make_unique<QSettings>(QString(), QSettings::IniFormat));
}

QString SettingsStore::refusal(const QString& path)
{
    // QFileInfo looks at the link itself here, so a dangling link counts too.
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("%1 is a symbolic link; Quillory does not write through links.")
            .arg(AppPaths::shownPath(path));
    if (info.exists() && !info.isFile())
        return QStringLiteral("%1 is not a regular file; Quillory writes settings only to "
                              "regular files.")
            .arg(AppPaths::shownPath(path));
    return {};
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
    m_read = now;

    QString why = m_refusal;
    if (why.isEmpty()) {
        if (m_access == Access::OwnerOnly) {
            // Qt's settings writer keeps the mode of a file that exists: the
            // file is made owner-only before the first byte is written, also
            // when it was made by hand. (Not through a link: the store was
            // refused then.)
            if (QFileInfo(m_path).isFile()) {
                QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
            } else {
                QFile file(m_path);
                if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                              QFile::ReadOwner | QFile::WriteOwner))
                    file.close();
            }
        }
        m_settings->sync();
        switch (m_settings->status()) {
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
