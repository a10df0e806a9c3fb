#pragma once

#include <QString>
#include <QStringList>

// The personal library's folder of PDF and EPUB documents ("Library" in the
// data folder). The folder is the only record: nothing is indexed.
class DocumentLibrary
{
public:
    // The folder is created when missing.
    explicit DocumentLibrary(const QString& folder);

    QString folder() const { return m_folder; }

    // Absolute paths of the plain, visible "*.pdf" and "*.epub" files of the
    // folder (suffix in any case, no sub-folders), by file name ignoring
    // case. Empty when the folder cannot be listed.
    QStringList documents() const;

    // Where a chosen file goes: the folder + "/" + its file name.
    QString targetFor(const QString& sourcePath) const;
    // True when the file already is the library's own copy.
    bool isLibraryCopy(const QString& sourcePath) const;

    // Copies the file in, replacing a document of the same name. The copy is
    // written under a temporary name in the folder and then put in the
    // target's place, so a failed copy leaves an existing document as it
    // was. False, with the reason, when anything failed.
    bool addDocument(const QString& sourcePath, QString* error = nullptr);

    // Deletes a document of the folder; false with the reason on failure.
    bool removeDocument(const QString& path, QString* error = nullptr);

private:
    QString m_folder;
};
