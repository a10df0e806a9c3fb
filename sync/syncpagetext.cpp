/*
 * Turns sync state into the texts the Sync settings page shows, and writes the recovery-key file.
 * Each text function depends only on its arguments, with the current time passed in as `now`, so a
 * fixed set of inputs always gives the same text. statusText builds on lastSyncedText, storageText
 * builds on formatBytes, and writeRecoveryKeyFile writes what recoveryKeyFileText returns.
 */
#include "syncpagetext.h"

#include "core/viewbound.h"
#include "core/wholefile.h"

#include <QRegularExpression>

#include <algorithm>

namespace SyncPageText {

QString formatBytes(qint64 bytes)
{
    // Sizes count in binary units, 1048576 bytes to a MB. 5 MiB gives "5.0 MB", 250 MiB gives "250
    // MB", and 2048 MiB crosses over to "2.0 GB".
    const double mib = double(bytes) / 1048576.0;
    if (mib >= 1024.0)
        return QString::number(mib / 1024.0, 'f', 1) + QStringLiteral(" GB");
    return QString::number(mib, 'f', mib < 10.0 ? 1 : 0) + QStringLiteral(" MB");
}

QString storageText(qint64 usedBytes, qint64 quotaBytes)
{
    return QStringLiteral("%1 of %2 used").arg(formatBytes(usedBytes), formatBytes(quotaBytes));
}

int storagePercent(qint64 usedBytes, qint64 quotaBytes)
{
    if (quotaBytes <= 0)
        return 0;
    // The whole-number division rounds down, so 999 of 1000 bytes gives 99. The clamp holds a used
    // figure above the quota at 100 and a negative one at 0.
    const qint64 percent = usedBytes * 100 / quotaBytes;
    return int(std::clamp<qint64>(percent, 0, 100));
}

QString lastSyncedText(const QDateTime& lastSync, const QDateTime& now)
{
    if (!lastSync.isValid())
        return QStringLiteral("Not synced yet.");
    // A lastSync later than `now` gives negative seconds, which also read "just now".
    const qint64 seconds = lastSync.secsTo(now);
    QString when;
    if (seconds <= 59) {
        when = QStringLiteral("just now");
    } else if (seconds <= 3599) {
        // 60 to 119 seconds read "1 minute ago". From 120 the plural "s" is added, and 3599
        // seconds reads "59 minutes ago".
        when = QStringLiteral("%1 minute%2 ago")
                   .arg(seconds / 60)
                   .arg(seconds >= 120 ? QStringLiteral("s") : QString());
    } else {
        const QDateTime local = lastSync.toLocalTime();
        // Past an hour, the local calendar date decides between a time of day and the
        // month-and-day form.
        if (local.date() == now.toLocalTime().date())
            when = QStringLiteral("today at ") + local.toString(QStringLiteral("h:mm AP"));
        else
            when = local.toString(QStringLiteral("MMM d 'at' h:mm AP"));
    }
    return QStringLiteral("\u2713 Last synced ") + when + QLatin1Char('.');
}

QString statusText(const QDateTime& lastSync, const QString& error, const QDateTime& now)
{
    const QString synced = lastSyncedText(lastSync, now);
    if (error.isEmpty())
        return synced;
    QString text = QStringLiteral("\u26a0 ") + error;
    // mid(2) drops the check mark and its space, so "✓ Last synced just now." appears in the
    // parentheses as "Last synced just now.".
    if (lastSync.isValid())
        text += QStringLiteral("\n(") + synced.mid(2) + QLatin1Char(')');
    return text;
}

bool isValidEmail(const QString& email)
{
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    return pattern.match(email).hasMatch();
}

QString deviceItemText(const SyncDevice& device)
{
    // The concatenation binds before the conditional, so the time is added only in the "last
    // active" branch. lastSeen is read as seconds since the epoch.
    const QString when = device.current ? QStringLiteral("this computer")
                                        : QStringLiteral("last active ")
            + QDateTime::fromSecsSinceEpoch(device.lastSeen)
                  .toLocalTime()
                  .toString(QStringLiteral("MMM d, yyyy h:mm AP"));
    return QStringLiteral("%1  \u2014  %2").arg(ViewBound::line(device.name), when);
}

QString recoveryKeyFileText(const QString& email, const QString& key, const QDate& created)
{
    const QStringList lines = {
        QStringLiteral("Quillory - Sync Recovery Key"),
        QStringLiteral("Account: ") + email,
        QStringLiteral("Created: ") + created.toString(QStringLiteral("yyyy-MM-dd")),
        QString(),
        key,
        QString(),
        QStringLiteral("Keep this somewhere safe. It's the only way to recover your synced data "
                       "if you forget your password."),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool writeRecoveryKeyFile(const QString& path, const QString& email, const QString& key,
                          const QDate& created, QString* error)
{
    QString text = recoveryKeyFileText(email, key, created);
    QByteArray bytes = text.toUtf8();
    // The text is zero-filled once it is converted, and the bytes are zero-filled after the write,
    // whether or not the write succeeded.
    text.fill(QChar(0));
    // Readable by its owner only, from before the first byte; an existing
    // file's looser mode is not kept.
    WholeFile::Options options;
    // Octal 0600 means read and write for the owner and nothing for anyone else.
    options.permissions = 0600;
    const bool written = WholeFile::write(path, bytes, error, options);
    bytes.fill('\0');
    return written;
}

} // namespace SyncPageText
