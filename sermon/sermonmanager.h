#pragma once

#include <QString>
#include <QStringList>

// Process-wide holder of the sermon folder, and of the sermon settings that
// belong to this computer ("this-computer.ini", read afresh on every call):
// the recent sermons and the switch of the save-location warning.
class SermonManager
{
public:
    static SermonManager* instance();

    // Stores the folder; a path that names no folder is taken relative to the
    // program's folder and created there.
    void setSermonDirectory(const QString& path);
    QString sermonDirectory() const { return m_directory; }

    static constexpr int kMaxRecentFiles = 10;

    // Key "recentFiles": paths, newest first.
    QStringList recentFiles() const;
    // Puts the path first (no duplicates, compared exactly; at most
    // kMaxRecentFiles) and stores the list. Returns the new list; `ok` tells
    // whether it was stored (a failure is logged).
    QStringList addRecentFile(const QString& path, bool* ok = nullptr);
    // The list with `path` moved to the front.
    static QStringList withRecentFile(const QStringList& list, const QString& path);

    // Key "Sync/warnSaveOutsideFolder": true when absent.
    bool warnsBeforeSavingOutside() const;
    bool setWarnsBeforeSavingOutside(bool on);

private:
    SermonManager() = default;
    QString m_directory;
};
