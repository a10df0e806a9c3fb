#pragma once

#include <QString>
#include <QStringList>

class QSettings;

// The user's preferences that the main window holds and saves with its
// workspace. Every key lives in the group "Workspace"; most go to the synced
// "settings.ini", the few that belong to this computer (the API key and the
// local model) to "this-computer.ini". Which file a key goes to is decided
// here and nowhere else.
struct Preferences {
    QString fontFamily = QStringLiteral("Segoe UI");
    int fontSize = 18;
    int aiFontSize = 14;
    int aiMaxTokens = 1024;
    int aiMode = 0; // 0 local model, 1 online provider
    QString apiKey;
    QString onlineProvider = QStringLiteral("gemini");
    QString onlineModel = QStringLiteral("gemini-3.1-pro-preview");
    QString localModel;
    bool checkUpdateStartup = true;
    bool betaChannel = false;
    int theme = 1;

    // Reads both settings files (missing keys give the defaults above).
    static Preferences load();
    // Writes every key to its file; false when either file could not be
    // written (told through SettingsStoreNotifier).
    bool save() const;

    // The same on settings objects already open, without entering a group.
    static Preferences read(QSettings& synced, QSettings& local);
    void write(QSettings& synced, QSettings& local) const;
    // Writes only what this program changed since `base` (what it read or
    // last wrote), and every key its file does not hold: a value another
    // writer put there meanwhile stays unless it was changed here too. The
    // online provider and its model are written together.
    void writeChanged(const Preferences& base, QSettings& synced, QSettings& local) const;

    // These preferences with the synced keys that a synced file (opened in
    // its group) holds: a missing or unreadable key keeps the value here, and
    // the keys of this computer are never read from it.
    Preferences withSynced(QSettings& synced) const;
    // These preferences with the keys of this computer taken from `other`.
    Preferences withLocalOf(const Preferences& other) const;

    // Keys that stay on this computer ("this-computer.ini"); the rest are synced.
    static QStringList localKeys();
    static QStringList syncedKeys();

    bool operator==(const Preferences& other) const;
    bool operator!=(const Preferences& other) const { return !(*this == other); }
};
