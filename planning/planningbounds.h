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
// Qt lays a print out on the GUI thread, and its time grows with the text
// and with its lines; a page of these sizes takes a second or two.
constexpr int kMaxPrintFieldChars = 20000;
constexpr int kMaxPrintChars = 100000;
constexpr int kMaxPrintFieldLines = 1000;
constexpr int kMaxPrintLines = 2500;
// The most a one-line editor holds.
constexpr int kMaxLineEditChars = 32767;

#include "core/viewbound.h"

#include <QString>

// What one print or export shows of the fields it holds: each field whole,
// with its long runs broken, up to kMaxPrintFieldChars characters and
// kMaxPrintFieldLines lines (LF, CR, CR LF, U+2028 and U+2029 each end one),
// cut with "…" beyond; once kMaxPrintChars characters, or kMaxPrintLines
// lines, have been shown in all, the field that crosses it is cut there and
// the rest show only "…" (or their first line and "…"). A field's first line
// is the row it stands in, which the print bounds by its rows; the lines
// after it count. The stores keep every field whole.
class PrintFields
{
public:
    QString take(const QString& text) { return take(text, kMaxPrintFieldChars); }

    // At most `maxChars` of this field, fewer than the print allows.
    QString take(const QString& text, int maxChars)
    {
        const qsizetype room = qMin<qsizetype>(m_left, qMin(maxChars, kMaxPrintFieldChars));
        const qsizetype lineRoom = qMin<qsizetype>(m_linesLeft + 1, kMaxPrintFieldLines);
        // Where the field stops: at the room, or where the first line past
        // its line room begins.
        const qsizetype scanned = qMin(text.size(), room);
        qsizetype end = scanned;
        qsizetype lines = 1;
        for (qsizetype i = 0; i < scanned; ++i) {
            const char16_t c = text[i].unicode();
            if (c != u'\n' && c != u'\r' && c != 0x2028 && c != 0x2029)
                continue;
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                continue; // CR LF ends one line, at its LF
            if (lines == lineRoom) {
                end = c == u'\n' && i > 0 && text[i - 1] == u'\r' ? i - 1 : i;
                break;
            }
            ++lines;
        }
        m_left -= end;
        m_linesLeft -= lines - 1;
        if (end == text.size())
            return ViewBound::breakRuns(text);
        return ViewBound::cut(text, int(end));
    }

private:
    qsizetype m_left = kMaxPrintChars;
    qsizetype m_linesLeft = kMaxPrintLines;
};
