/*
 * Generates the built-in reading plans from an installed Bible translation and keeps the reader's
 * progress in a JSON-backed store. A plan name picks a shape, a day count and an optional book
 * range, by substring. The chosen translation's chapters in that range are listed in text order,
 * and spreadOverDays divides them among the days. Non-empty plans are cached per name for the run.
 * Progress is read and written through PlanningRecords with progressFromDocument and
 * progressToDocument. Each change goes through m_progress.change.
 */
#include "readingplanmanager.h"

#include "core/apppaths.h"
#include "planning/planningjson.h"
#include "scripture/biblemanager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// A firstBook of 0 means no book filter; otherwise books firstBook to lastBook inclusive are read.
struct PlanShape {
    int days;
    int firstBook;
    int lastBook;
};

// "New Testament" is tested before "Psalms". "Psalms & Proverbs (60 Days)" therefore gives 60 days
// over books 19 and 20, and any other name falls through to 365 days of every book.
PlanShape shapeFor(const QString& name)
{
    if (name.contains(QLatin1String("New Testament")))
        return {90, 40, 66};
    if (name.contains(QLatin1String("Psalms")))
        return {60, 19, 20};
    return {365, 0, 0};   // every book of the text
}

} // namespace

// The bounds are computed in 64 bits so that total * (i + 1) cannot overflow. Ten chapters over 4
// days give bounds 0, 2, 5, 7 and 10, so the days hold 2, 3, 2 and 3 chapters. Two chapters over 3
// days give 0, 1 and 1, so the first day is empty.
QList<ReadingDay> spreadOverDays(const QList<QPair<int, int>>& chapters, int days)
{
    QList<ReadingDay> result;
    const qint64 total = chapters.size();
    if (total == 0 || days <= 0)
        return result;
    result.reserve(days);
    for (qint64 i = 0; i < days; ++i) {
        ReadingDay day;
        const qint64 from = total * i / days;
        const qint64 to = total * (i + 1) / days;
        for (qint64 c = from; c < to; ++c)
            day.chapters.append(chapters.at(c));
        result.append(day);
    }
    return result;
}

namespace {
// Set only inside instance(), so existing() stays null until something has asked for the store.
ReadingPlanManager* g_built = nullptr;
} // namespace

ReadingPlanManager* ReadingPlanManager::instance()
{
    // A function-local static, built on the first call, with its constructor loading the progress
    // file.
    static ReadingPlanManager manager;
    g_built = &manager;
    return &manager;
}

ReadingPlanManager* ReadingPlanManager::existing() { return g_built; }

QString ReadingPlanManager::path()
{
    return AppPaths::file(QStringLiteral("History"), QStringLiteral("reading_plan_progress.json"));
}

namespace {

ReadingProgress progressFromDocument(const QJsonDocument& document)
{
    const QJsonObject root = document.object();
    ReadingProgress progress;
    progress.activePlan = PlanningJson::text(root, QStringLiteral("activePlan"));
    const QJsonObject completed = root.value(QStringLiteral("completed")).toObject();
    for (auto it = completed.begin(); it != completed.end(); ++it) {
        QSet<int> days;
        // Only whole numbers are day indices; anything else is skipped
        // rather than read as day 0.
        const QJsonArray values = it.value().toArray();
        // A plan whose value is not an array reads as an empty array and so gets an empty set.
        for (const QJsonValue& value : values)
            if (const auto day = PlanningJson::wholeNumber(value))
                days.insert(*day);
        progress.completed.insert(it.key(), days);
    }
    return progress;
}

QJsonDocument progressToDocument(const ReadingProgress& progress)
{
    QJsonObject completed;
    for (auto it = progress.completed.cbegin(); it != progress.completed.cend(); ++it) {
        QList<int> days(it.value().begin(), it.value().end());
        // A QSet iterates in no fixed order. Sorting makes the written array the same for the same
        // days.
        std::sort(days.begin(), days.end());
        QJsonArray array;
        for (int day : days)
            array.append(day);
        completed.insert(it.key(), array);
    }
    return QJsonDocument(QJsonObject{
        {QStringLiteral("activePlan"), progress.activePlan},
        {QStringLiteral("completed"), completed},
    });
}

} // namespace

ReadingPlanManager::ReadingPlanManager()
    : m_progress(path(), PlanningFile::TopLevel::Object, RecordMerge::Store::ReadingPlanProgress,
                 progressFromDocument, progressToDocument)
{
}

QStringList ReadingPlanManager::availablePlans() const
{
    return {QStringLiteral("Whole Bible (365 Days)"), QStringLiteral("New Testament (90 Days)"),
            QStringLiteral("Psalms & Proverbs (60 Days)")};
}

void ReadingPlanManager::setActivePlan(const QString& name)
{
    m_progress.change([name](ReadingProgress& progress) { progress.activePlan = name; });
}

QList<ReadingDay> ReadingPlanManager::planDays(const QString& name)
{
    const auto cached = m_planCache.constFind(name);
    // A cached plan is returned before the reentry guard, so calls that arrive during generation
    // still see finished plans.
    if (cached != m_planCache.cend())
        return cached.value();
    // Set while generate() runs. A request that comes in through the event loop meanwhile gets an
    // empty plan instead of starting a second generation.
    if (m_generating)
        return {};

    m_generating = true;
    const QList<ReadingDay> days = generate(name);
    m_generating = false;

    // A plan without days came from no readable text; it is built again once
    // a text can be read.
    if (!days.isEmpty())
        m_planCache.insert(name, days);
    return days;
}

QList<ReadingDay> ReadingPlanManager::generate(const QString& name) const
{
    BibleManager* bibles = BibleManager::instance();
    const QStringList names = bibles->getTranslationNames();
    // Unlike defaultTranslationName(), a text that failed to load is not
    // passed over: the plan waits until it can be read.
    QString chosen;
    // The default translation is used when it is installed; otherwise the first listed name is
    // used. With nothing installed, chosen stays empty and no plan is made.
    if (names.contains(BibleManager::defaultTranslation()))
        chosen = BibleManager::defaultTranslation();
    else if (!names.isEmpty())
        chosen = names.first();

    const BibleTranslation* text = chosen.isEmpty() ? nullptr : bibles->getTranslation(chosen);
    // A translation still being parsed elsewhere, or whose file could not be
    // opened, is not loaded: there is no text to plan from yet.
    if (!text || !text->loaded)
        return {};

    const PlanShape shape = shapeFor(name);
    QList<QPair<int, int>> chapters;
    for (const Book& book : text->books) {
        // With a book range, books outside it are skipped, and chapters keep the order in which
        // the text lists them.
        if (shape.firstBook > 0 && (book.number < shape.firstBook || book.number > shape.lastBook))
            continue;
        for (const Chapter& chapter : book.chapters)
            chapters.append(qMakePair(book.number, chapter.number));
    }
    return spreadOverDays(chapters, shape.days);
}

int ReadingPlanManager::currentDayIndex(const QString& name)
{
    // With no readable text there are no days, and the result is 0.
    const int dayCount = static_cast<int>(planDays(name).size());
    const QSet<int> done = m_progress.get().completed.value(name);
    for (int i = 0; i < dayCount; ++i)
        if (!done.contains(i))
            return i;
    return dayCount;
}

bool ReadingPlanManager::isDayCompleted(const QString& name, int day) const
{
    return m_progress.get().completed.value(name).contains(day);
}

void ReadingPlanManager::setDayCompleted(const QString& name, int day, bool done)
{
    m_progress.change([name, day, done](ReadingProgress& progress) {
        // operator[] creates an empty set for a plan that has none. Unmarking a day on such a plan
        // still adds its name with an empty array to the file.
        QSet<int>& days = progress.completed[name];
        if (done)
            days.insert(day);
        else
            days.remove(day);
    });
}

// Only progress is reloaded. m_planCache is untouched, so generated plans survive a sync.
void ReadingPlanManager::reload() { m_progress.reload(); }
