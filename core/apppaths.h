#pragma once

#include <QString>
#include <QStringList>

// Names every folder and file of the user's data, all under one data root in
// the Documents folder. Paths are absolute with forward slashes.
class AppPaths
{
public:
    // Documents + "/QLY"; creates nothing.
    static QString root();
    // root + "/" + name, creating that folder (and its parents) on every call.
    static QString dir(const QString& name);
    // A file inside dir(folder); creates the folder, never the file.
    static QString file(const QString& folder, const QString& name);

    // "Settings/settings.ini": travels with sync.
    static QString settingsFile();
    // "Settings/this-computer.ini": stays on this computer. Created empty and
    // owner-only before anything is written to it, in an owner-only folder.
    static QString localSettingsFile();

    // The one spelling a path is kept under: absolute, without "." and "..".
    static QString normalized(const QString& path);
    // How a path is stored so that it means the same file on every computer:
    // "QLY:" + the rest for a path under the data root, else the path.
    static QString toStored(const QString& path);
    // The data root + "/" + the rest for "QLY:", else the text. Stores keep
    // the prefix's case as written (CaseSensitive); a picture address may
    // come in any case.
    static QString fromStored(const QString& text,
                              Qt::CaseSensitivity prefixCase = Qt::CaseSensitive);

    // A path as messages show it: relative to the data root for a path under
    // it ("Library/x.pdf"), else absolute in the system's separators.
    static QString shownPath(const QString& path);

    // The settings keys that belong in "this-computer.ini".
    static bool isLocalOnlyKey(const QString& key);

    // Takes over data files, documents and settings of earlier versions.
    static void migrateLegacyData();

    struct detail;
};

// The steps of the legacy migration, public so each can be exercised alone.
struct AppPaths::detail
{
    // Working folder, executable folder, executable folder + "/multimedia",
    // without duplicates.
    static QStringList legacySources(const QString& workingDir, const QString& executableDir);
    static void migrateFrom(const QStringList& sources);

    static void migrateFile(const QStringList& sources, const QString& fileName,
                            const QString& folder);
    static void migrateFolder(const QStringList& sources, const QString& legacyName,
                              const QString& destination);
    static void migrateSettings();
};
