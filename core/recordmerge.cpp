#include "core/recordmerge.h"

namespace {

struct StorePath {
    RecordMerge::Store store;
    const char* path;
};

constexpr StorePath kStorePaths[] = {
    {RecordMerge::Store::CalendarEvents, "Calendar/calendar_events.json"},
    {RecordMerge::Store::ServicePlans, "Calendar/service_plans.json"},
    {RecordMerge::Store::PrayerRequests, "Calendar/prayer_requests.json"},
    {RecordMerge::Store::DayPlanner, "Calendar/day_planner.json"},
    {RecordMerge::Store::ReadingPlanProgress, "History/reading_plan_progress.json"},
    {RecordMerge::Store::SermonLibrary, "History/sermon_library.json"},
    {RecordMerge::Store::Notes, "Notes/user_notes.xml"},
};

} // namespace

std::optional<RecordMerge::Store> RecordMerge::storeForPath(const QString& relativePath)
{
    for (const StorePath& entry : kStorePaths) {
        if (relativePath == QLatin1String(entry.path))
            return entry.store;
    }
    return std::nullopt;
}

QString RecordMerge::relativePath(Store store)
{
    for (const StorePath& entry : kStorePaths) {
        if (entry.store == store)
            return QString::fromLatin1(entry.path);
    }
    return {};
}

RecordMerge::Result RecordMerge::merge(Store, const std::optional<QByteArray>&,
                                       const QByteArray&, const QByteArray&)
{
    Result result;
    result.error = QStringLiteral("This store cannot be merged record by record yet.");
    return result;
}
