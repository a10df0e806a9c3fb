#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The process-wide catalogue of Bible translations.
class BibleManager : public QObject
{
    Q_OBJECT
public:
    static BibleManager* instance();

    // Registers the translation files of the folder.
    void scanTranslations(const QString& folder);
    // Parses a translation now instead of on first use.
    void preloadTranslation(const QString& name);

    // Folders handed to scanTranslations, in order.
    QStringList scannedFolders() const { return m_scannedFolders; }

private:
    BibleManager() = default;
    QStringList m_scannedFolders;
};
