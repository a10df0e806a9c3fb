// A copy of Quillory that dies with unsaved work: builds the real window on
// the data root of the sandbox it was started in (quiet profile: no welcome
// video, no support prompt, no update check), types a sermon into the main
// Sermon Builder and runs until it is killed.
//
//   recoveryhelper [title] [manuscript] [save path] [more text]
//   recoveryhelper --until-quit-signal [day note] [sermon line] [box]
//
// Prints "ready" once the sermon is typed. Given a save path, it waits for
// the sermon's snapshot (the interval shortened), types the more text, saves
// the sermon to the path (Ctrl+S answering the save dialog with it) and
// prints "saved" and whether the snapshot is still there, the timer held
// off so that no tick comes before the kill. Every prompt is answered with its
// default (a recovery offer thus means "Decide Later"), so the helper never
// waits for a user.
//
//   recoveryhelper --second-writer [title] [manuscript] [save path] [more text]
//
// Types the sermon, saves it to the path, types the more text, and prints
// "autosaved" once a snapshot holding it is written; the timer is then held
// off, so the test may write over the file as a second writer would before
// it kills the helper.
#include "core/apppaths.h"
#include "app/mainwindow.h"
#include "core/prompts.h"
#include "planning/preachingcalendartab.h"
#include "sermon/recoverymanager.h"
#include "sermon/sermonbuilder.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QTextCursor>

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdio>

namespace {

class DefaultAnswers : public PromptHandler
{
public:
    QString savePath;
    PromptAnswer answer(const PromptRequest& request) override
    {
        PromptAnswer answer;
        if (request.kind == PromptRequest::SaveFile && !savePath.isEmpty()) {
            answer.text = savePath;
            answer.accepted = true;
        }
        return answer;
    }
};

// With --until-quit-signal: types a note into today's day planner and a
// line into the main Sermon Builder, prints "ready" at once (the planner's
// delayed save still pending), and runs until SIGTERM or SIGHUP ends it.
// Given "box", a modal box is open meanwhile ("box open" once it waits) and
// "box answered" is printed should it ever return.
int runUntilQuitSignal(QApplication& app, const QStringList& args)
{
    MainWindow window;
    window.endOnQuitSignals();
    window.show();
    window.onPreachingCalendarRequested();
    auto* calendar = window.currentPage<PreachingCalendarTab>();
    if (!calendar)
        return 2;
    calendar->showDayPlanner(QDate::currentDate());
    auto* notes = calendar->findChild<QPlainTextEdit*>(QStringLiteral("plannerNotes"));
    if (!notes)
        return 3;
    QTest::keyClicks(notes, args.value(2, QStringLiteral("Visit the Hendersons")));

    SermonBuilder* builder = window.mainBuilder();
    window.tabWidget()->setCurrentWidget(builder);
    QTest::keyClicks(builder->findChild<QLineEdit*>(QStringLiteral("titleEdit")),
                     QStringLiteral("Kept on a Signal"));
    QTest::keyClicks(builder->findChild<QTextEdit*>(QStringLiteral("manuscriptEdit")),
                     args.value(3, QStringLiteral("The last line typed.")));
    std::printf("ready %s\n", builder->isModified() ? "modified" : "unmodified");
    std::fflush(stdout);
    if (args.value(4) == QLatin1String("box")) {
        QTimer::singleShot(0, &window, [&window] {
            QMessageBox box(QMessageBox::Question, QStringLiteral("Waiting"),
                            QStringLiteral("Nobody answers this."),
                            QMessageBox::Yes | QMessageBox::No, &window);
            QTimer::singleShot(0, &box, [] {
                std::printf("box open\n");
                std::fflush(stdout);
            });
            box.exec();
            std::printf("box answered\n");
            std::fflush(stdout);
        });
    }
    return app.exec();
}

// Ctrl+S: the action the window's menu bar carries.
void pressSave(SermonBuilder* builder)
{
    for (QAction* action : builder->fileActions())
        if (action->shortcut() == QKeySequence(QKeySequence::Save))
            action->trigger();
}

// The second-writer step: saved, typed on, autosaved, then left for the kill.
void saveTypeAndAutosave(MainWindow& window, SermonBuilder* builder, const QString& more)
{
    pressSave(builder);
    auto* manuscript = builder->findChild<QTextEdit*>(QStringLiteral("manuscriptEdit"));
    manuscript->moveCursor(QTextCursor::End);
    QTest::keyClick(manuscript, Qt::Key_Return);
    QTest::keyClicks(manuscript, more);
    auto* recovery = window.findChild<RecoveryManager*>();
    const QString snapshot =
        recovery->sessionDir() + QStringLiteral("/sermon-") + builder->recoveryId() + ".json";
    recovery->setSnapshotInterval(200);
    QTest::qWaitFor(
        [&] {
            QFile file(snapshot);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(more.toUtf8());
        },
        20000);
    recovery->setSnapshotInterval(24 * 3600 * 1000);
    std::printf("autosaved %s\n", builder->isModified() ? "modified" : "unmodified");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillory"));
    QStringList args = app.arguments();
    const bool secondWriter = args.value(1) == QLatin1String("--second-writer");
    if (secondWriter)
        args.removeAt(1);
    const QString title = args.value(1, QStringLiteral("Grace Alone"));
    const QString text =
        args.value(2, QStringLiteral("By grace you have been saved through faith."));

    QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat)
        .setValue(QStringLiteral("firstRun_v2"), false);
    {
        QSettings synced(AppPaths::settingsFile(), QSettings::IniFormat);
        synced.setValue(QStringLiteral("showStartupDonationDialog"), false);
        synced.setValue(QStringLiteral("Workspace/checkUpdateStartup"), false);
    }

    DefaultAnswers answers;
    if (args.value(1) == QLatin1String("--until-quit-signal")) {
        Prompts::setHandler(&answers);
        return runUntilQuitSignal(app, args);
    }
    answers.savePath = args.value(3);
    Prompts::setHandler(&answers);

    MainWindow window;
    window.show();
    SermonBuilder* builder = window.mainBuilder();
    window.tabWidget()->setCurrentWidget(builder);
    QTest::keyClicks(builder->findChild<QLineEdit*>(QStringLiteral("titleEdit")), title);
    QTest::keyClicks(builder->findChild<QTextEdit*>(QStringLiteral("manuscriptEdit")), text);
    std::printf("ready %s\n", builder->isModified() ? "modified" : "unmodified");
    std::fflush(stdout);
    if (answers.savePath.isEmpty())
        return app.exec();
    if (secondWriter) {
        saveTypeAndAutosave(window, builder, args.value(4));
        return app.exec();
    }

    auto* recovery = window.findChild<RecoveryManager*>();
    recovery->setSnapshotInterval(200);
    const QString snapshot =
        recovery->sessionDir() + QStringLiteral("/sermon-") + builder->recoveryId() + ".json";
    QTest::qWaitFor([&] { return QFileInfo::exists(snapshot); }, 20000);
    // No tick from here to the kill: only the save may retire the snapshot.
    recovery->setSnapshotInterval(24 * 3600 * 1000);
    auto* manuscript = builder->findChild<QTextEdit*>(QStringLiteral("manuscriptEdit"));
    manuscript->moveCursor(QTextCursor::End);
    QTest::keyClick(manuscript, Qt::Key_Return);
    QTest::keyClicks(manuscript, args.value(4));
    pressSave(builder);
    std::printf("saved %s %s\n", builder->isModified() ? "modified" : "unmodified",
                QFileInfo::exists(snapshot) ? "snapshot-kept" : "snapshot-gone");
    std::fflush(stdout);
    return app.exec();
}
