/*
 * Finds the folder of bundled slide backgrounds and lists its pictures by category. findFolder
 * tries three places in a fixed order and returns the first directory. scan then looks only in the
 * known category sub-folders of that result, skipping any that are missing or hold no picture.
 */
#include "slidebackgrounds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace SlideBackgrounds {

QStringList categories()
{
    return {QStringLiteral("nature"), QStringLiteral("church"), QStringLiteral("abstract"),
            QStringLiteral("seasonal"), QStringLiteral("textures")};
}

QString findFolder(const QString& executableDir, const QString& workingDir)
{
    const QStringList candidates = {
        executableDir + QStringLiteral("/slides/backgrounds"),
        executableDir + QStringLiteral("/../slides/backgrounds"),
        workingDir + QStringLiteral("/slides/backgrounds"),
    };
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        // A missing path or a plain file fails, and the next candidate is tried.
        if (info.isDir())
            return QDir::cleanPath(info.absoluteFilePath());
    }
    return QString();
}

QString findFolder()
{
    return findFolder(QCoreApplication::applicationDirPath(), QDir::currentPath());
}

QList<Category> scan(const QString& folder)
{
    QList<Category> result;
    // An empty folder means none was found; without this check the category paths would start from
    // the root, as "/nature".
    if (folder.isEmpty())
        return result;
    const QStringList filters = {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                                 QStringLiteral("*.png")};
    for (const QString& name : categories()) {
        const QDir dir(folder + QLatin1Char('/') + name);
        if (!dir.exists())
            continue;
        const QFileInfoList files = dir.entryInfoList(filters, QDir::Files, QDir::Name);
        if (files.isEmpty())
            continue;
        Category category;
        category.name = name;
        // Only the first letter is raised: "nature" gives "Nature".
        category.label = name.left(1).toUpper() + name.mid(1);
        for (const QFileInfo& file : files)
            category.paths.append(file.absoluteFilePath());
        result.append(category);
    }
    return result;
}

} // namespace SlideBackgrounds
