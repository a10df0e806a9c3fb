#pragma once

// How much of the planning records one view shows. The stores keep every
// record and every field whole; a view shows a bounded part and says how
// much more there is, and an edit never saves a field or a list cut.

// Rows per day (a day's list, one date of Upcoming, a day's to-dos, a
// bulletin, a print) and per parent in a tree.
constexpr int kMaxPlanningRows = 500;
// Rows of a list over all dates (Upcoming, prayer requests) and top-level
// rows of a tree (By Series, Care History by Person).
constexpr int kMaxPlanningListRows = 10000;
// Lines of one day in the planner's month grid.
constexpr int kMaxPlannerCellLines = 10;
// The most of one field an editor takes (and a print or export shows, all
// fields together); a longer field is shown cut and read-only.
constexpr int kMaxPlannerFieldChars = 1048576;
// The most a one-line editor holds.
constexpr int kMaxLineEditChars = 32767;

#include "core/viewbound.h"

#include <QString>

// What one print or export shows of the fields it holds: each field whole,
// with its long runs broken, until kMaxPlannerFieldChars characters have
// been shown in all; then the field is cut with "…" and the rest are empty.
class PrintFields
{
public:
    QString take(const QString& text)
    {
        if (text.size() <= m_left) {
            m_left -= text.size();
            return ViewBound::breakRuns(text);
        }
        const qsizetype shown = m_left;
        m_left = 0;
        return ViewBound::cut(text, int(shown));
    }

private:
    qsizetype m_left = kMaxPlannerFieldChars;
};
