// A copy of Quillory that dies with unsaved work: builds the real window on
// the data root of the sandbox it was started in (quiet profile: no welcome
// video, no support prompt, no update check), types a sermon into the main
// Sermon Builder and runs until it is killed.
//
//   recoveryhelper [title] [manuscript]
//
// Prints "ready" once the sermon is typed. Every prompt is answered with its
// default (a recovery offer thus means "Decide Later"), so the helper never
// waits for a user.
#include "core/apppaths.h"
#include "app/mainwindow.h"
#include "core/prompts.h"
#include "sermon/sermonbuilder.h"

#include <QApplication>
#include <QLineEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest/QTest>

#include <cstdio>

namespace {

class DefaultAnswers : public PromptHandler
{
public:
    PromptAnswer answer(const PromptRequest&) override { return PromptAnswer{}; }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillory"));
    const QStringList args = app.arguments();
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
    Prompts::setHandler(&answers);

    MainWindow window;
    window.show();
    SermonBuilder* builder = window.mainBuilder();
    window.tabWidget()->setCurrentWidget(builder);
    QTest::keyClicks(builder->findChild<QLineEdit*>(QStringLiteral("titleEdit")), title);
    QTest::keyClicks(builder->findChild<QTextEdit*>(QStringLiteral("manuscriptEdit")), text);
    std::printf("ready %s\n", builder->isModified() ? "modified" : "unmodified");
    std::fflush(stdout);
    return app.exec();
}
