#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The background pictures offered by the slide builder: the resource folder
// "slides/backgrounds" beside the program, with one sub-folder per category.
namespace SlideBackgrounds {

// "nature", "church", "abstract", "seasonal", "textures", in panel order.
QStringList categories();

// The first existing of executableDir + "/slides/backgrounds",
// executableDir + "/../slides/backgrounds" and workingDir +
// "/slides/backgrounds" (cleaned, absolute); empty when none exists.
QString findFolder(const QString& executableDir, const QString& workingDir);
// The same for the running program.
QString findFolder();

struct Category {
    QString name;      // "nature"
    QString label;     // "Nature"
    QStringList paths; // absolute paths of its pictures, in name order
};

// The categories of a backgrounds folder that hold at least one "*.jpg",
// "*.jpeg" or "*.png" file (files only), in panel order.
QList<Category> scan(const QString& folder);

} // namespace SlideBackgrounds
