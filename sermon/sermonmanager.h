#pragma once

#include <QString>

// Process-wide holder of the sermon folder.
class SermonManager
{
public:
    static SermonManager* instance();

    // Stores the folder; a path that names no folder is taken relative to the
    // program's folder and created there.
    void setSermonDirectory(const QString& path);
    QString sermonDirectory() const { return m_directory; }

private:
    SermonManager() = default;
    QString m_directory;
};
