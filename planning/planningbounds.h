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
// The most of one field an editor takes; a longer field is shown cut and
// read-only.
constexpr int kMaxPlannerFieldChars = 1048576;
// What one print or PDF shows: of one field, and of all its fields together.
// Qt lays a print out on the GUI thread, and its time grows with the text;
// a page of these sizes takes a second or two.
constexpr int kMaxPrintFieldChars = 20000;
constexpr int kMaxPrintChars = 100000;
// The most a one-line editor holds.
constexpr int kMaxLineEditChars = 32767;

#include "core/viewbound.h"

#include <QString>

// What one print or export shows of the fields it holds: each field whole,
// with its long runs broken, up to kMaxPrintFieldChars characters, cut with
// "…" beyond; once kMaxPrintChars characters have been shown in all, the
// field that crosses it is cut there and the rest show only "…". The stores
// keep every field whole.
class PrintFields
{
public:
    QString take(const QString& text)
    {
        const qsizetype room = qMin<qsizetype>(m_left, kMaxPrintFieldChars);
        if (text.size() <= room) {
            m_left -= text.size();
            return ViewBound::breakRuns(text);
        }
        m_left -= room;
        return ViewBound::cut(text, int(room));
    }

private:
    qsizetype m_left = kMaxPrintChars;
};
