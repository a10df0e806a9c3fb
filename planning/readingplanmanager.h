#pragma once

#include "planning/planningfile.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

// One day of a reading plan: the (book number, chapter number) pairs to read,
// in the order of the Bible text. May be empty.
struct ReadingDay {
    QList<QPair<int, int>> chapters;
};

// What the reader has done: the active plan and, per plan, the days read.
struct ReadingProgress {
    QString activePlan;
    QMap<QString, QSet<int>> completed;
};

// The three built-in reading plans, generated from an installed translation,
// and the reader's progress, kept in "History/reading_plan_progress.json" as
// {"activePlan": name, "completed": {plan name: [day indices]}}. Progress
// changes go to the store's writer, which rewrites the whole file, and tell
// sync.
class ReadingPlanManager
{
public:
    static ReadingPlanManager* instance();
    // The store once something has built it, else null; asking builds
    // nothing (a sync reloads only stores in use).
    static ReadingPlanManager* existing();
    // The store's file, whether or not the store was built.
    static QString path();

    // "Whole Bible (365 Days)", "New Testament (90 Days)",
    // "Psalms & Proverbs (60 Days)".
    QStringList availablePlans() const;

    QString activePlan() const { return m_progress.get().activePlan; }
    // An empty name means no plan; rewrites the file.
    void setActivePlan(const QString& name);

    // The plan's days, generated on the first request of the name and kept
    // for the rest of the run. Any name is accepted: one holding
    // "New Testament" gives the 90-day plan, else one holding "Psalms" the
    // 60-day plan, else the whole Bible in 365 days. With no readable text
    // the plan has no days and is tried again at the next request.
    QList<ReadingDay> planDays(const QString& name);
    // The first day not marked as read; the number of days when all are.
    int currentDayIndex(const QString& name);
    bool isDayCompleted(const QString& name, int day) const;
    // Marks or unmarks one day index (not checked against the plan) and
    // rewrites the file, in every case.
    void setDayCompleted(const QString& name, int day, bool done);

    // Replaces the progress with the file's; generated plans are kept.
    void reload();
    QString filePath() const { return m_progress.path(); }

private:
    ReadingPlanManager();
    ReadingPlanManager(const ReadingPlanManager&) = delete;
    ReadingPlanManager& operator=(const ReadingPlanManager&) = delete;

    QList<ReadingDay> generate(const QString& name) const;

    PlanningRecords<ReadingProgress> m_progress;
    QMap<QString, QList<ReadingDay>> m_planCache;
    // The Bible parser runs the event loop: a request that arrives from there
    // while a plan is being generated gets no days.
    bool m_generating = false;
};

// Spreads the chapters evenly over the days: day i holds the chapters from
// N*i/days up to (but not including) N*(i+1)/days. No chapters or no days
// give no days at all.
QList<ReadingDay> spreadOverDays(const QList<QPair<int, int>>& chapters, int days);
