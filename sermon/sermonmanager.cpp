#include "sermonmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

SermonManager* SermonManager::instance()
{
    static SermonManager manager;
    return &manager;
}

void SermonManager::setSermonDirectory(const QString& path)
{
    m_directory = path;
    if (QFileInfo(path).isDir())
        return;
    m_directory = QCoreApplication::applicationDirPath() + QLatin1Char('/') + path;
    if (!QFileInfo(m_directory).isDir())
        QDir().mkpath(m_directory);
}
