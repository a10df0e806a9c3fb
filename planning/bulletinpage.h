#pragma once

#include "planning/serviceplanmanager.h"
#include "sermon/sermonrecord.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// The rules of the bulletin builder that need no widget: list lines, the
// total, the sermon import and the exported page.
namespace BulletinPage {

// "Type: Title (N min)"; "Item" for an empty type, "(untitled)" for an
// empty title, no minutes unless above 0.
QString itemText(const ServiceItem& item);
int totalMinutes(const QList<ServiceItem>& items);

// The first sermon (in the given path order) preached on exactly that date.
std::optional<SermonRecord> sermonOn(const QList<SermonRecord>& sermons, const QString& isoDate);
// The items with the sermon put in place of the first "Sermon" item (keeping
// its minutes) or appended with 25 minutes.
QList<ServiceItem> withSermon(const QList<ServiceItem>& items, const SermonRecord& sermon);

// The exported page: centred title and date (English names), one table row
// per item and the total when it is above 0. Texts are escaped.
QString html(const QString& title, const QDate& date, const QList<ServiceItem>& items);

// The file name proposed for the export: the title with characters that
// file names cannot hold turned into "-", and ".pdf"; "Bulletin.pdf" for a
// blank title.
QString proposedFileName(const QString& title);
// ".pdf" added to a chosen name that has no suffix.
QString withPdfSuffix(const QString& path);

} // namespace BulletinPage
