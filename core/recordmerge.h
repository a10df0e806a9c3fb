#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// Record stores changed by two writers are merged record by record, never
// taken whole. Each side is read as its store reads it; a record changed on
// one side only takes that change; one changed on both sides differently
// keeps `kept`'s version in place and puts `other`'s into a copy in the
// store's own format, named in `names`. Unknown keys and members are carried,
// and the output keeps the store's form and order. QtCore only.
class RecordMerge
{
public:
    enum class Store {
        CalendarEvents,      // Calendar/calendar_events.json
        ServicePlans,        // Calendar/service_plans.json
        PrayerRequests,      // Calendar/prayer_requests.json
        DayPlanner,          // Calendar/day_planner.json
        ReadingPlanProgress, // History/reading_plan_progress.json
        SermonLibrary,       // History/sermon_library.json
        Notes,               // Notes/user_notes.xml
    };

    struct Result {
        // False when a side does not parse as its store or passes its budget,
        // or the merge would: the caller then does as it did before.
        bool ok = false;
        QString error;
        QByteArray merged;
        // `other`'s losing records in the store's format; empty when none lost.
        QByteArray copy;
        // The losing records' names, as the user knows them ("Romans 8:3").
        QStringList names;
    };

    // The most a store's file may hold: a side past it is never parsed, and
    // no merge past it is made. The stores read and write by the same
    // figure.
    static constexpr qint64 budget(Store) { return 32LL * 1024 * 1024; }

    // The store a path relative to the data folder names ('/' separators),
    // if it is one of the seven.
    static std::optional<Store> storeForPath(const QString& relativePath);
    static QString relativePath(Store store);

    // `base` is the last text both writers agreed on, when known; without
    // one the merge is a union by identity. With `keptStays`, a record
    // `kept` holds and `other` lacks stays even where `kept` left it as the
    // base had it (`kept` saved it again).
    static Result merge(Store store, const std::optional<QByteArray>& base, const QByteArray& kept,
                        const QByteArray& other, bool keptStays = false);

    // The names as a message lists them: up to `shown` of them, each cut to
    // `cut` characters (none cut when `cut` is 0), then "and N more".
    static constexpr int NamesShown = 3;
    static constexpr int NameCut = 60;
    static QString namesText(const QStringList& names, int shown = NamesShown, int cut = NameCut);
};
