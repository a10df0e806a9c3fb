// What the window shows for the update manager's and the model downloader's
// reports, the beta notice, and Help → Check for Updates end to end.
#include "fixtures.h"
#include "loopbackhttpserver.h"
#include "promptanswerer.h"
#include "testenv.h"
#include "unansweredprompts.h"

#include "ai/aihelper.h"
#include "ai/modeldownloader.h"
#include "core/apppaths.h"
#include "core/logger.h"
#include "app/mainwindow.h"
#include "app/settingstab.h"
#include "app/updatemanager.h"
#include "scripture/biblemanager.h"
#include "scripture/librarysidebar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

namespace {

// Matches the action text exactly. Returns nullptr when no Help action has that text.
QAction* helpAction(MainWindow& w, const QString& text)
{
    for (QAction* a : w.helpMenu()->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

void setWorkspace(const QString& key, const QVariant& value)
{
    // The temporary QSettings is destroyed at the end of the statement, so the value is written
    // before the next MainWindow reads it.
    QSettings(AppPaths::settingsFile(), QSettings::IniFormat).setValue("Workspace/" + key, value);
}

// Requests other than the program's own dialogs (the start-up video and
// support prompt come from timers and are closed unopened).
QList<PromptRequest> boxes(const PromptAnswerer& answers)
{
    // Keeps the order of answers.requests, so indices follow the order in which the boxes were
    // shown.
    QList<PromptRequest> out;
    for (const PromptRequest& r : answers.requests)
        if (r.kind != PromptRequest::Dialog)
            out << r;
    return out;
}

} // namespace

class TestUpdateFeedback : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        // Logging is set up once, so noFeedMeansNoStartUpCheck can find its line in the log file.
        Logger::init("test");
        // Loopback server connections go direct, not through any system proxy.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    void init()
    {
        // Each test starts from an empty data root. Then one book of one translation is written
        // and scanned, so BibleManager has a translation before each window is built.
        QDir(TestEnv::dataRoot()).removeRecursively();
        QMap<int, QList<QStringList>> books;
        books[1] = {{"In the beginning"}};
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishKJBible.xml", Fixtures::bibleXml(books)));
        BibleManager::instance()->clear();
        BibleManager::instance()->scanTranslations("bibles");
        // No start-up check unless a test asks for one.
        setWorkspace("checkUpdateStartup", false);
        // Drops the feed override, so the build's own feed setting applies unless a test sets one.
        qunsetenv("QLY_UPDATE_FEED");
    }

    void barAndStatusFollowTheReports()
    {
        PromptAnswerer answers;
        // Two Ok answers, one each for the information box and the warning box that the reports
        // below raise.
        answers.button(QMessageBox::Ok);
        answers.button(QMessageBox::Ok);
        MainWindow w;
        auto* updates = w.findChild<UpdateManager*>();
        auto* models = w.findChild<ModelDownloader*>();
        QVERIFY(updates && models);
        QProgressBar* bar = w.progressBar();
        QVERIFY(bar->isHidden());
        QVERIFY(bar->maximumHeight() <= 15);

        // A range of 0 to 0 puts QProgressBar into its busy, indeterminate mode while the check
        // runs.
        emit updates->checkStarted();
        QVERIFY(!bar->isHidden());
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 0);
        QCOMPARE(w.statusBar()->currentMessage(), QString("Checking for updates..."));

        // A progress report switches the bar to a 0-100 range with a label naming the job.
        emit updates->progressUpdated(42);
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->value(), 42);
        QCOMPARE(bar->text(), QString("Updating Application... 42%"));
        // Both jobs share the bar: the last report wins.
        emit models->progressUpdated(7);
        QCOMPARE(bar->text(), QString("Downloading AI Model... 7%"));
        emit updates->progressUpdated(50);
        QCOMPARE(bar->text(), QString("Updating Application... 50%"));

        // Ending a check hides the bar. A later error keeps its text in the box but adds "Update
        // error: " in the status bar.
        emit updates->noUpdateFound();
        QVERIFY(bar->isHidden());
        QCOMPARE(w.statusBar()->currentMessage(), QString("Your version is up to date."));

        emit updates->checkStarted();
        emit updates->errorOccurred("The update server sent an unreadable update list.");
        QVERIFY(bar->isHidden());
        QCOMPARE(w.statusBar()->currentMessage(),
                 QString("Update error: The update server sent an unreadable update list."));

        // Only the two message boxes count. Timer-driven start-up dialogs are filtered out, and
        // both boxes must have the window as parent.
        const QList<PromptRequest> shown = boxes(answers);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].kind, PromptRequest::Information);
        QCOMPARE(shown[0].title, QString("Check for Updates"));
        QCOMPARE(shown[0].text, QString("No updates found. You are running the latest version."));
        QCOMPARE(shown[0].parent, &w);
        QCOMPARE(shown[1].kind, PromptRequest::Warning);
        QCOMPARE(shown[1].title, QString("Update Error"));
        QCOMPARE(shown[1].text, QString("The update server sent an unreadable update list."));
        QCOMPARE(answers.unexpected, 0);
    }

    void updateQuestion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("notes");
        QTest::newRow("with notes") << "4.1.0" << "Faster search.\nFewer crashes.";
        QTest::newRow("without notes") << "4.1.0" << "";
        // The version and notes contain %1 and %2. Both must arrive verbatim, so the text must not
        // pass through a substitution that would replace them.
        QTest::newRow("place markers kept") << "5.0-%1" << "%2";
    }
    void updateQuestion()
    {
        QFETCH(QString, version);
        QFETCH(QString, notes);
        PromptAnswerer answers;
        // Answering No must start no download and leave the bar hidden.
        answers.button(QMessageBox::No);
        MainWindow w;
        auto* updates = w.findChild<UpdateManager*>();
        emit updates->checkStarted();
        emit updates->updateAvailable(version, notes);

        const QList<PromptRequest> shown = boxes(answers);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, PromptRequest::Question);
        QCOMPARE(shown[0].title, QString("Update Available"));
        // The running version, 4.0.2-beta, is part of the expected question.
        QCOMPARE(shown[0].text,
                 "Quillory " + version + " is available (you have 4.0.2-beta).\n\nDownload and install it now?");
        QCOMPARE(shown[0].details, notes);
        QCOMPARE(shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QVERIFY(w.progressBar()->isHidden());
        QVERIFY(!updates->isDownloading());
    }

    void modelReady()
    {
        PromptAnswerer answers;
        // Three Ok answers, for the two completion boxes and the error box below.
        answers.button(QMessageBox::Ok);
        answers.button(QMessageBox::Ok);
        answers.button(QMessageBox::Ok);
        MainWindow w;
        auto* models = w.findChild<ModelDownloader*>();
        emit models->progressUpdated(30);

        // No Settings tab open: the AI panel and the saved settings still learn it.
        emit models->downloadFinished("small-model.gguf");
        QVERIFY(w.progressBar()->isHidden());
        QCOMPARE(w.preferences().localModel, QString("small-model.gguf"));
        QCOMPARE(w.aiHelper()->localModel(), QString("small-model.gguf"));
        QCOMPARE(QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat).value("Workspace/localModel").toString(),
                 QString("small-model.gguf"));
        QList<PromptRequest> shown = boxes(answers);
        QCOMPARE(shown.last().title, QString("Download Complete"));
        QCOMPARE(shown.last().text, QString("Model 'small-model.gguf' has been successfully downloaded, "
                                            "automatically selected, and is ready for use."));

        // With a Settings tab open.
        w.onSettingsRequested();
        emit models->downloadFinished("large-model.gguf");
        QCOMPARE(w.preferences().localModel, QString("large-model.gguf"));
        // The tab shows the model in use, with nothing left unsaved.
        SettingsTab* tab = w.currentPage<SettingsTab>();
        QVERIFY(tab);
        QCOMPARE(tab->localModelBox()->currentData().toString(), QString("large-model.gguf"));
        // The tab shows the new model without counting it as an unsaved change.
        QVERIFY(!tab->hasUnsavedChanges());

        // A failed download keeps the model in use.
        emit models->progressUpdated(10);
        // An error after progress hides the bar, keeps the last finished model, and raises a
        // Critical box.
        emit models->errorOccurred("Not enough space.");
        QVERIFY(w.progressBar()->isHidden());
        QCOMPARE(w.preferences().localModel, QString("large-model.gguf"));
        shown = boxes(answers);
        QCOMPARE(shown.last().kind, PromptRequest::Critical);
        QCOMPARE(shown.last().title, QString("Download Error"));
        QCOMPARE(shown.last().text, QString("Not enough space."));
        QCOMPARE(answers.unexpected, 0);
    }

    void modelDownloadCancelAndRefusal()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // An HTML page served with status 200. The downloader must refuse it as a model.
        QByteArray page = "<!DOCTYPE html><html><body>Sign in to download</body></html>";
        server.setResponse("/page", LoopbackHttpServer::Response::text(200, page, "text/html"));
        // A 1 MiB body that starts with "GGUF", sent 4096 bytes every 30 s, so this download stays
        // running for the rest of the test.
        LoopbackHttpServer::Response stalled = LoopbackHttpServer::Response::text(
            200, "GGUF" + QByteArray(1024 * 1024, 'x'), "application/octet-stream");
        stalled.pieceSize = 4096;
        stalled.pieceIntervalMs = 30000;
        server.setResponse("/stalled", stalled);

        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        MainWindow w;
        w.onSettingsRequested();
        auto* settings = w.findChild<SettingsTab*>();
        QVERIFY(settings);
        auto* models = w.findChild<ModelDownloader*>();
        QVERIFY(w.modelCancelButton()->isHidden());

        // A sign-in page served as 200 is no model.
        emit settings->requestModelDownload("page.gguf", server.url("/page").toString(), {});
        // The refusal ends the download. Up to 10 s is allowed for the loopback round trip.
        QTRY_VERIFY_WITH_TIMEOUT(!models->isDownloading(), 10000);
        QList<PromptRequest> shown = boxes(answers);
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.last().kind, PromptRequest::Critical);
        QCOMPARE(shown.last().title, QString("Download Error"));
        QCOMPARE(shown.last().text, QString("Download failed: the server did not send a model file"));
        // The refused page must never produce a completion box.
        for (const PromptRequest& r : shown)
            QVERIFY(r.title != "Download Complete");
        QVERIFY(w.progressBar()->isHidden());
        QVERIFY(w.modelCancelButton()->isHidden());
        QVERIFY(w.preferences().localModel != "page.gguf");
        // Whatever the refused reply still had queued (a busy machine delivers
        // it late) brings neither back.
        QTRY_VERIFY_WITH_TIMEOUT(models->findChildren<QNetworkReply*>().isEmpty(), 10000);
        QCoreApplication::processEvents();
        QVERIFY(w.progressBar()->isHidden());
        QVERIFY(w.modelCancelButton()->isHidden());

        // Cancel shows while a model download runs, and only then.
        emit settings->requestModelDownload("slow.gguf", server.url("/stalled").toString(), {});
        // Checked right after the emit: the stalled download counts as running, and Cancel is
        // visible.
        QVERIFY(models->isDownloading());
        QVERIFY(!w.modelCancelButton()->isHidden());
        // A second request while one runs is turned away with a status message, and the running
        // file name stays slow.gguf.
        emit settings->requestModelDownload("other.gguf", server.url("/page").toString(), {});
        QCOMPARE(w.statusBar()->currentMessage(), QString("A model download is already running."));
        QCOMPARE(models->fileName(), QString("slow.gguf"));
        w.modelCancelButton()->click();
        QVERIFY(!models->isDownloading());
        QVERIFY(w.modelCancelButton()->isHidden());
        QVERIFY(w.progressBar()->isHidden());
        QCOMPARE(w.statusBar()->currentMessage(), QString("Model download cancelled."));
        // Cancelling raises no box, so the count still equals the one taken after the refusal.
        QCOMPARE(boxes(answers).size(), shown.size());
        QCOMPARE(answers.unexpected, 0);

        // An update's progress never brings the model's Cancel.
        emit w.findChild<UpdateManager*>()->progressUpdated(40);
        QVERIFY(w.modelCancelButton()->isHidden());
    }

    void betaNotice_data()
    {
        QTest::addColumn<bool>("beta");
        QTest::newRow("beta") << true;
        QTest::newRow("stable") << false;
    }
    void betaNotice()
    {
        QFETCH(bool, beta);
        setWorkspace("betaChannel", beta);
        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        MainWindow w;
        // No box has appeared by 900 ms. By about 1300 ms the beta notice has come, and only when
        // the beta channel is set.
        QTest::qWait(900);
        QCOMPARE(boxes(answers).size(), 0);
        QTest::qWait(400);
        const QList<PromptRequest> shown = boxes(answers);
        QCOMPARE(shown.size(), beta ? 1 : 0);
        if (beta) {
            QCOMPARE(shown[0].kind, PromptRequest::Information);
            QCOMPARE(shown[0].title, QString("Beta Channel Active"));
            QVERIFY(shown[0].text.startsWith("<b>You are currently using the Beta Channel.</b>\n\nUpdates will be "
                                             "pulled from the experimental Bug Reports repository."));
            QVERIFY(w.findChild<UpdateManager*>()->betaChannel());
        }
        // The start-up video and support prompt came first, as dialogs.
        QCOMPARE(answers.requests.first().kind, PromptRequest::Dialog);
        QCOMPARE(answers.requests.first().title, QString("Welcome to Quillory"));
        QCOMPARE(answers.requests[1].title, QString("Support Quillory"));
    }

    void realBoxes()
    {
        // Real message boxes run here, with no answerer. The timer below answers them.
        const RealDialogs realDialogs;
        // Only the beta notice at start-up; the question comes from a report.
        QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat).setValue("firstRun_v2", false);
        QSettings(AppPaths::settingsFile(), QSettings::IniFormat).setValue("showStartupDonationDialog", false);
        setWorkspace("betaChannel", true);

        struct Seen {
            QString title, text, details;
            bool richText = false;
        };
        QList<Seen> seen;
        // Every 50 ms, records each visible message box and answers it, with No when the box has
        // that button and Ok otherwise. The update question is therefore declined.
        QTimer closer;
        closer.setInterval(50);
        connect(&closer, &QTimer::timeout, this, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(top);
                if (!box || !box->isVisible())
                    continue;
                seen << Seen{box->windowTitle(), box->text(), box->detailedText(), Qt::mightBeRichText(box->text())};
                QAbstractButton* answer = box->button(QMessageBox::No);
                (answer ? answer : box->button(QMessageBox::Ok))->click();
            }
        });
        closer.start();

        MainWindow w;
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, 5000);
        QCOMPARE(seen[0].title, QString("Beta Channel Active"));
        // The notice starts with <b> markup, so its text must look like rich text.
        QVERIFY(seen[0].richText);

        // The question runs modally inside the emit, and the timer closes it from that loop, so a
        // second entry exists once the emit returns.
        emit w.findChild<UpdateManager*>()->updateAvailable("4.1.0", "Faster search.");
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[1].title, QString("Update Available"));
        QCOMPARE(seen[1].details, QString("Faster search."));
        QVERIFY(!w.findChild<UpdateManager*>()->isDownloading());
    }

    // A first start whose update server cannot be reached: the start-up
    // check's error waits until the welcome video has closed.
    void startUpCheckWaitsForTheWelcome()
    {
        // Listening on a free port and then destroying the server leaves a local port where the
        // connection should be refused.
        quint16 closedPort = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            closedPort = probe.serverPort();
        }
        // Points the update check at that unused port, so the start-up check fails to connect.
        qputenv("QLY_UPDATE_FEED",
                QStringLiteral("http://127.0.0.1:%1/updates.json").arg(closedPort).toUtf8());
        setWorkspace("checkUpdateStartup", true);
        // The support prompt is turned off, so the welcome dialog is the only Dialog request.
        QSettings(AppPaths::settingsFile(), QSettings::IniFormat)
            .setValue("showStartupDonationDialog", false);

        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        // Created only after the window is built. The dialog callback waits until it exists and
        // has caught one error.
        std::unique_ptr<QSignalSpy> failed;
        int boxesWhileWelcomeOpen = -1;
        QString welcomeTitle;
        // Runs while the welcome dialog is open. After the check has failed, it waits 100 ms and
        // counts boxes, which must be 0: the error box has to wait for the welcome dialog to
        // close.
        answers.dialog([&](QDialog* dialog) {
            welcomeTitle = dialog->windowTitle();
            // The check fails while the video is open.
            QTRY_VERIFY_WITH_TIMEOUT(failed && failed->size() == 1, 30000);
            QTest::qWait(100);
            boxesWhileWelcomeOpen = int(boxes(answers).size());
        });
        MainWindow w;
        failed = std::make_unique<QSignalSpy>(w.findChild<UpdateManager*>(),
                                              &UpdateManager::errorOccurred);
        // Once the welcome dialog closes, the single deferred Update Error box arrives.
        QTRY_COMPARE_WITH_TIMEOUT(boxes(answers).size(), 1, 30000);
        QCOMPARE(welcomeTitle, QString("Welcome to Quillory"));
        QCOMPARE(boxesWhileWelcomeOpen, 0);
        QCOMPARE(boxes(answers)[0].title, QString("Update Error"));
        QVERIFY(boxes(answers)[0].text.startsWith("Could not reach the update server"));
        QCOMPARE(answers.unexpected, 0);
        qunsetenv("QLY_UPDATE_FEED");
    }

    void noFeedMeansNoStartUpCheck()
    {
        // UpdateFeedUrl is fixed at build time. The test only applies to a build without one.
        if (!QByteArray(UpdateFeedUrl).isEmpty())
            QSKIP("This build has an update feed.");
        setWorkspace("checkUpdateStartup", true);
        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        MainWindow w;
        // Help's check says why nothing can be checked.
        helpAction(w, "Check for Updates")->trigger();
        const QList<PromptRequest> shown = boxes(answers);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].title, QString("Update Error"));
        QCOMPARE(shown[0].text, QString("No update feed is configured for this build."));
        QFile log(Logger::getLogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("Update check at start-up skipped: no update feed is configured."));
    }

    void checkForUpdatesEndToEnd()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // 200 KiB of 'q', with every 97th byte set from its index, so the content is not uniform
        // and the SHA-256 check would catch a copy with wrong bytes.
        QByteArray data(200 * 1024, 'q');
        for (int i = 0; i < data.size(); i += 97)
            data[i] = char(i);
        const QJsonObject platform{{"file", "Quillory-4.1.0.bin"},
                                {"sha256", QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex())},
                                {"size", data.size()}};
        // Only a stable channel with one linux entry, giving the file name, its hash and its size.
        const QJsonObject feed{{"stable", QJsonObject{{"version", "4.1.0"}, {"notes", "New things."}, {"linux", platform}}}};
        server.setResponse("/updates.json", LoopbackHttpServer::Response::json(200, QJsonDocument(feed).toJson()));
        LoopbackHttpServer::Response file = LoopbackHttpServer::Response::text(200, data, "application/octet-stream");
        // 16 KiB pieces every 5 ms: about 13 pieces, so progress arrives in steps instead of all
        // at once.
        file.pieceSize = 16 * 1024;
        file.pieceIntervalMs = 5;
        server.setResponse("/Quillory-4.1.0.bin", file);
        qputenv("QLY_UPDATE_FEED", server.url("/updates.json").toString().toUtf8());

        PromptAnswerer answers;
        // Answers are used in order: No to the first question, Yes to the second, Ok to Update
        // Ready.
        answers.button(QMessageBox::No);
        answers.button(QMessageBox::Yes);
        answers.button(QMessageBox::Ok);
        MainWindow w;
        QAction* check = helpAction(w, "Check for Updates");
        QVERIFY(check);

        // "No" downloads nothing; the next check asks again.
        check->trigger();
        QTRY_COMPARE(boxes(answers).size(), 1);
        QCOMPARE(boxes(answers)[0].title, QString("Update Available"));
        QCOMPARE(boxes(answers)[0].details, QString("New things."));
        QTest::qWait(100);
        // After No, the update file must not have been requested even once.
        QCOMPARE(server.requestsFor("/Quillory-4.1.0.bin").size(), 0);
        QVERIFY(w.progressBar()->isHidden());

        // "Yes": the bar runs while the file comes, then "Update Ready".
        int highest = -1;
        // Tracks the highest bar value, to prove progress was shown during the download.
        connect(w.progressBar(), &QProgressBar::valueChanged, this, [&](int v) { highest = qMax(highest, v); });
        check->trigger();
        QTRY_COMPARE(boxes(answers).size(), 2);
        QCOMPARE(w.statusBar()->currentMessage(), QString("Downloading update..."));
        QTRY_COMPARE_WITH_TIMEOUT(boxes(answers).size(), 3, 15000);
        const PromptRequest ready = boxes(answers)[2];
        QCOMPARE(ready.title, QString("Update Ready"));
        QVERIFY(ready.text.startsWith("The update has been downloaded and checked. It is kept at:\n"));
        // Everything after the first newline is taken as the path of the downloaded file.
        const QString path = ready.text.section('\n', 1);
        QVERIFY2(path.endsWith("/Quillory-4.1.0.bin"), qPrintable(path));
        // The kept file must match the served data byte for byte.
        QCOMPARE(TestEnv::readFile(path), data);
        QCOMPARE(w.statusBar()->currentMessage(), "Download complete: " + path);
        QVERIFY(w.progressBar()->isHidden());
        QVERIFY(highest > 0);
        // The window stays open.
        QVERIFY(!w.isHidden());
        QCOMPARE(answers.unexpected, 0);
        qunsetenv("QLY_UPDATE_FEED");
    }
};

QTEST_MAIN(TestUpdateFeedback)
#include "tst_updatefeedback.moc"
