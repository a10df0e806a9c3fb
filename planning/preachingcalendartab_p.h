#pragma once

// Items shared by the calendar tab's source files; not part of its interface.

#include "planning/caremanager.h"
#include "planning/eventmanager.h"
#include "sermon/sermonrecord.h"

#include <QString>

class QListWidgetItem;

namespace CalendarItems {

// New, unparented list items that stand for a record: kind and reference
// under the tab's item roles.
QListWidgetItem* makeSermonItem(const SermonRecord& sermon);
QListWidgetItem* makeEventItem(const CalendarEvent& event);
QListWidgetItem* makePrayerItem(const PrayerRequest& request);
// A line that stands for nothing and cannot be selected.
QListWidgetItem* makePlaceholder(const QString& text);

} // namespace CalendarItems
