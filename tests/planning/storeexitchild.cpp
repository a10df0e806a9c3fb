// Changes the stores and ends at once, as its argument says: "return" leaves
// main without running the event loop, "loop" after it.
#include "planning/dayplannermanager.h"
#include "planning/eventmanager.h"
#include "scripture/notemanager.h"

#include <QCoreApplication>
#include <QDate>
#include <QTimer>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    DayPlannerManager* days = DayPlannerManager::instance();
    for (int i = 0; i < 365; ++i) {
        DayPlan plan;
        plan.notes = QStringLiteral("day %1").arg(i);
        days->setPlan(QDate(2026, 1, 1).addDays(i).toString(Qt::ISODate), plan);
    }
    for (int i = 0; i < 200; ++i) {
        CalendarEvent event;
        event.id = QStringLiteral("event-%1").arg(i, 3, 10, QLatin1Char('0'));
        event.title = QStringLiteral("Event %1").arg(i);
        EventManager::instance()->addOrUpdateEvent(event);
    }
    NoteManager::instance()->saveNote(QStringLiteral("John"), 3, 16, QStringLiteral("the last note"),
                                      QString());
    if (app.arguments().value(1) == QLatin1String("loop")) {
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return app.exec();
    }
    return 0;
}
