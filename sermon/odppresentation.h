#pragma once

#include "sermon/slide.h"
#include "sermon/ziparchive.h"

#include <QList>
#include <QString>
#include <QStringList>

// A deck written as an OpenDocument presentation (ODF 1.3): three XML
// members generated here, the background pictures, and a zip package built
// in memory and written once, all or nothing.
//
// The picture list has one entry per slide: "bg_<i>.<suffix>" for a slide
// whose background file was read (i being the first slide that shows the
// picture), empty for every other slide. Page styles,
// fill images and the manifest follow that list only, so the XML never names
// a member the package lacks.
namespace OdpPresentation {

// "bg_<i>.<suffix>": the path's own suffix when it is png, jpg or jpeg (its
// letter case kept), else "png" or "jpg" after the picture's format.
QString pictureName(int index, const QString& backgroundPath, const QByteArray& format);
// The verse text's size in points: the larger of 16 and the verse scale
// times 40 (40, 34, 28, 22 or 18).
int verseFontSize(const QString& verseText);

QString contentXml(const SlideList& slides, const QStringList& pictureNames);
QString stylesXml(const SlideList& slides, const QStringList& pictureNames);
// mediaTypes, one per picture name, follow the pictures' formats; where one
// is missing the name's suffix decides.
QString manifestXml(const QStringList& pictureNames, const QStringList& mediaTypes = {});

// The package's members in archive order: "mimetype" (stored), content.xml,
// styles.xml, META-INF/manifest.xml (deflated), then one stored picture per
// distinct background that is a picture (SlidePicture::check) and could be
// read, read once and named after the first slide showing it; every slide
// showing it names that member. pictureNames receives the list the XML was
// made from (one name per slide). False, with the reason, when a required
// member could not be made, or when the pictures together pass
// ZipArchive::sizeCap() (picturesTooLargeText(), checked by their sizes
// before they are read).
bool buildEntries(const SlideList& slides, QList<ZipArchive::Entry>& entries,
                  QStringList* pictureNames = nullptr, QString* error = nullptr);

// "The slides' background pictures take more than 256 MiB together."
QString picturesTooLargeText();

// Builds the package and replaces the file at `path` only when all of it was
// written.
bool write(const QString& path, const SlideList& slides, QString* error = nullptr);

} // namespace OdpPresentation
