// Printing and PDF output of the shown day or its week.
#include "dayplannerview.h"

#include "core/prompts.h"
#include "planning/caremanager.h"
#include "planning/htmlprinting.h"
#include "planning/plannercalendar.h"

#include <QMenu>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

namespace {

// The font every printed or exported planner page is laid out in; HtmlPrinting makes it the
// document's default font.
QFont pageFont()
{
    QFont font(QStringLiteral("sans-serif"));
    font.setPointSize(9);
    return font;
}

} // namespace

// Builds two submenus under one "Print" menu: the first prints through a dialog and the second
// saves a PDF. Each has four entries (this day, this week, a blank day and a blank week), so there
// are eight actions in all. Each action calls output() with its own range, blank flag and pdf
// flag.
QMenu* DayPlannerView::buildPrintMenu()
{
    auto* menu = new QMenu(QStringLiteral("Print"), this);
    menu->setObjectName(QStringLiteral("plannerPrintMenu"));
    for (const bool pdf : {false, true}) {
        QMenu* sub = menu->addMenu(pdf ? QStringLiteral("Save as PDF") : QStringLiteral("Print"));
        // The lambda captures sub and pdf on each loop pass, so the actions of each submenu keep
        // their own submenu and pdf flag.
        auto entry = [this, sub, pdf](const QString& text, PrintRange range, bool blank) {
            connect(sub->addAction(text), &QAction::triggered, this,
                    [this, range, blank, pdf] { output(range, blank, pdf); });
        };
        entry(QStringLiteral("This Day..."), Day, false);
        entry(QStringLiteral("This Week..."), Week, false);
        sub->addSeparator();
        entry(QStringLiteral("Blank Day Page..."), Day, true);
        entry(QStringLiteral("Blank Week Page..."), Week, true);
    }
    return menu;
}

void DayPlannerView::output(PrintRange range, bool blank, bool pdf)
{
    // Sends an open editor's text and any pending edit to the day plan store first, so a filled
    // page shows what is on screen.
    flush();

    QPrinter printer(QPrinter::HighResolution);
    // A week page is set to landscape and a day page to portrait. The paper size is the one
    // HtmlPrinting::usualPageSize picks by measurement system, with 12 mm margins on every side.
    printer.setPageOrientation(range == Week ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageSize(QPageSize(HtmlPrinting::usualPageSize()));
    printer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);

    // Built once the dialogs are closed, so the page shows the stores as
    // they are then.
    auto html = [&] {
        return range == Week ? weekHtml(m_currentDate, blank) : dayHtml(m_currentDate, blank);
    };
    QString error;
    if (pdf) {
        // In the PDF path no print dialog is shown; the printer object only supplies its page
        // layout. The suggested file name is placed in the user's Documents folder.
        const QString name = PlannerPages::suggestedPdfName(range == Week, blank, m_currentDate);
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString chosen =
            Prompts::getSaveFileName(this, QStringLiteral("Save as PDF"),
                                     documents + QLatin1Char('/') + name + QStringLiteral(".pdf"),
                                     QStringLiteral("PDF Files (*.pdf)"));
        // An empty choice means the save prompt was cancelled, so nothing is written and no
        // warning appears.
        if (chosen.isEmpty())
            return;
        const QString path = PlannerPages::withPdfSuffix(chosen);
        // On failure the warning names the final path and the reason that writePdf put into error.
        if (!HtmlPrinting::writePdf(html(), pageFont(), printer.pageLayout(), path, &error)) {
            Prompts::warning(
                this, QStringLiteral("Export Failed"),
                QStringLiteral("The PDF could not be saved to %1.\n\n%2").arg(path, error));
        }
        return;
    }

    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(range == Week ? QStringLiteral("Print Week")
                                        : QStringLiteral("Print Day"));
    // Only an accepted dialog goes on. The page is built after this, with the printer settings the
    // user picked.
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!HtmlPrinting::print(html(), pageFont(), &printer, &error)) {
        // When the user chose file output in the dialog, the warning names that file and not a
        // printer.
        const QString target = printer.outputFormat() == QPrinter::PdfFormat
            ? printer.outputFileName()
            : printer.printerName();
        Prompts::warning(
            this, QStringLiteral("Print Failed"),
            QStringLiteral("The page could not be printed to %1.\n\n%2").arg(target, error));
    }
}

// Collects one day's stored plan, its calendar items and the open care requests drawn from every
// stored request. The same open requests are fetched again for each day of a printed week.
PlannerDay DayPlannerView::plannerDay(const QDate& date) const
{
    PlannerDay day;
    day.date = date;
    day.plan = DayPlannerManager::instance()->plan(date.toString(Qt::ISODate));
    day.items = PlannerCalendar::itemsFor(date);
    day.openRequests = PlannerCalendar::openRequests(CareManager::instance()->allRequests());
    return day;
}

QString DayPlannerView::dayHtml(const QDate& date, bool blank) const
{
    PlannerDay day;
    day.date = date;
    // A blank page carries only the date, and no store is read.
    if (!blank)
        day = plannerDay(date);
    return PlannerPages::dayHtml(day, blank);
}

QString DayPlannerView::weekHtml(const QDate& date, bool blank) const
{
    // Builds seven days in a row from the week's first day, as PlannerPages::weekStart returns it.
    // For a start day S the list is S, S+1, ..., S+6, and each day is filled from the stores
    // unless blank.
    const QDate start = PlannerPages::weekStart(date);
    QList<PlannerDay> days;
    for (int i = 0; i < 7; ++i) {
        PlannerDay day;
        day.date = start.addDays(i);
        if (!blank)
            day = plannerDay(day.date);
        days.append(day);
    }
    return PlannerPages::weekHtml(days, blank);
}
