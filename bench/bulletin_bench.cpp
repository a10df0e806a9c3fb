// Speed of typing in a bulletin with years of service plans:
//   bulletin_bench
// Works in a data folder of its own (a temporary home). Stores 1,500 service
// plans of ten items each, opens one in a bulletin tab and times, as the
// median of 10 runs, typing 60 characters into an item's title followed by
// storing what is pending, against the floor: one addOrUpdatePlan of that
// plan (the whole plans file written once), timed in the same run. The target
// is typing at most 2.0 times the floor; it prints "typing ratio=N".
#include "benchutil.h"

#include "core/apppaths.h"
#include "planning/bulletinbuildertab.h"
#include "planning/serviceplanmanager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int kPlans = 1500;
constexpr int kItemsPerPlan = 10;
constexpr int kTypedCharacters = 60;
constexpr int kRuns = 10;
constexpr double kTarget = 2.0;

double msSince(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

// The plans file as the store writes it, built in one go.
bool writePlans(const QString& path, QString* firstId)
{
    QJsonArray plans;
    const QDate first(2020, 1, 5);
    for (int p = 0; p < kPlans; ++p) {
        QJsonArray items;
        for (int i = 0; i < kItemsPerPlan; ++i) {
            ServiceItem item;
            item.type = i % 2 ? QStringLiteral("Song") : QStringLiteral("Prayer");
            item.title = QStringLiteral("Item %1 of service %2").arg(i + 1).arg(p + 1);
            item.details = QStringLiteral("Hymn #%1, reader to be confirmed\nSecond line").arg(i);
            item.minutes = 5;
            items.append(item.toJson());
        }
        const QString id = QStringLiteral("plan-%1").arg(p, 5, 10, QLatin1Char('0'));
        if (p == 0)
            *firstId = id;
        plans.append(QJsonObject{
            {QStringLiteral("id"), id},
            {QStringLiteral("title"), QStringLiteral("Sunday Morning Worship")},
            {QStringLiteral("date"), first.addDays(7 * (p % 700)).toString(Qt::ISODate)},
            {QStringLiteral("items"), items},
        });
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(QJsonDocument(plans).toJson(QJsonDocument::Indented)) > 0;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "Cannot make a temporary home\n");
        return 1;
    }
    const QByteArray homePath = QFile::encodeName(home.path());
    qputenv("HOME", homePath);
    qputenv("XDG_CONFIG_HOME", homePath + "/.config");
    qputenv("XDG_DATA_HOME", homePath + "/.local/share");
    qputenv("XDG_CACHE_HOME", homePath + "/.cache");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QString planId;
    const QString path =
        AppPaths::file(QStringLiteral("Calendar"), QStringLiteral("service_plans.json"));
    if (!writePlans(path, &planId)) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
        return 1;
    }
    ServicePlanManager* store = ServicePlanManager::instance();
    store->reload();
    std::printf("Plans file: %d plans of %d items, %lld bytes\n", kPlans, kItemsPerPlan,
                qlonglong(QFileInfo(path).size()));

    BulletinBuilderTab tab;
    tab.resize(1000, 700);
    tab.show();
    tab.loadPlan(planId);
    tab.findChild<QListWidget*>(QStringLiteral("bulletinItems"))->setCurrentRow(0);
    auto* title = tab.findChild<QLineEdit*>(QStringLiteral("bulletinItemTitle"));
    QApplication::processEvents();

    std::vector<double> typing;
    std::vector<double> floor;
    for (int run = 0; run < kRuns; ++run) {
        title->clear();
        tab.flushPendingSave();

        QElapsedTimer timer;
        timer.start();
        for (int c = 0; c < kTypedCharacters; ++c)
            title->insert(QString(QChar(u'a' + c % 26)));
        tab.flushPendingSave();
        typing.push_back(msSince(timer));

        const ServicePlan plan = store->plan(planId);
        timer.restart();
        store->addOrUpdatePlan(plan);
        floor.push_back(msSince(timer));
    }

    const double typed = median(typing);
    const double base = median(floor);
    const double ratio = base > 0 ? typed / base : 0;
    std::printf("Typing %d characters and storing: %.2f ms (median of %d)\n", kTypedCharacters,
                typed, kRuns);
    std::printf("One plan stored (floor): %.2f ms (median of %d)\n", base, kRuns);
    std::printf("typing ratio=%.2f (target <= %.1f)\n", ratio, kTarget);
    return ratio <= kTarget ? 0 : 2;
}
