#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The process-wide catalogue of dictionaries.
class DictionaryManager : public QObject
{
    Q_OBJECT
public:
    static DictionaryManager* instance();

    // Registers the dictionary files of the folder.
    void scanDictionaries(const QString& folder);

    QStringList scannedFolders() const { return m_scannedFolders; }

private:
    DictionaryManager() = default;
    QStringList m_scannedFolders;
};
