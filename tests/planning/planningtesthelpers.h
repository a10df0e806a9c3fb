#pragma once

// Helpers the planning widget tests share.

#include "planning/caremanager.h"

#include <QDate>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QWidget>

// The named child of a widget; the test program stops when there is none.
template <typename T>
T* part(QWidget* parent, const char* name)
{
    T* widget = parent->findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("No %s", name);
    return widget;
}

inline QStringList texts(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

inline QString iso(const QDate& date) { return date.toString("yyyy-MM-dd"); }

inline PrayerRequest request(const QString& id, const QString& person, const QString& text,
                             const QString& dateAdded, const QString& status = "Active")
{
    PrayerRequest r;
    r.id = id;
    r.person = person;
    r.request = text;
    r.dateAdded = dateAdded;
    r.status = status;
    return r;
}
