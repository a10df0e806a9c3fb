#pragma once

#include "sync/syncmanager.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

// The texts of the Sync settings page and the recovery-key file, as pure
// rules of their inputs. QtCore only.
namespace SyncPageText {

// A size as the storage line shows it: "5.0 MB" below 10 MiB, "250 MB" below
// 1024 MiB, "2.0 GB" from there on.
QString formatBytes(qint64 bytes);
// "%1 of %2 used".
QString storageText(qint64 usedBytes, qint64 quotaBytes);
// The storage bar's value: used * 100 / quota in whole numbers, within 0 to
// 100; 0 when the quota is not positive.
int storagePercent(qint64 usedBytes, qint64 quotaBytes);

// "✓ Last synced just now." and its kin, or "Not synced yet." when `lastSync`
// is not valid.
QString lastSyncedText(const QDateTime& lastSync, const QDateTime& now);
// The status line when no run is under way: the last-synced text, or after
// an error "⚠ " and the error, with the last-synced text (without its check
// mark) in parentheses on a line of its own when there was a sync before.
QString statusText(const QDateTime& lastSync, const QString& error, const QDateTime& now);

// Whether a trimmed address has the form name@domain.tld, without spaces
// and with one at sign.
bool isValidEmail(const QString& email);

// A line of the computers list: the name, "  —  " and "this computer" or
// "last active " with the last-seen time in local time.
QString deviceItemText(const SyncDevice& device);

// The recovery-key file: seven lines, each ending in "\n".
QString recoveryKeyFileText(const QString& email, const QString& key, const QDate& created);
// Writes that file all or nothing, readable by its owner only, as UTF-8 with
// the platform's line ends. False (with the reason in `error`) when it could
// not be written; a file already there is then left as it was, and a
// symbolic link standing there is never written through.
bool writeRecoveryKeyFile(const QString& path, const QString& email, const QString& key,
                          const QDate& created, QString* error = nullptr);

} // namespace SyncPageText
