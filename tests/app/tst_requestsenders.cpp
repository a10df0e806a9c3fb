// Every part of the program that sends a request, for real, against a server
// that answers each request with a redirect to a second loopback server:
// those that carry a key, a token or the user's text send it nothing, and the
// downloads follow to loopback only.
#include "fakesystemprobe.h"
#include "loopbackhttpserver.h"
#include "managertestsupport.h"
#include "promptanswerer.h"
#include "testenv.h"

#include "ai/aihelper.h"
#include "ai/chatbrowser.h"
#include "ai/modeldownloader.h"
#include "app/bugreporter.h"
#include "app/settingstab.h"
#include "app/updatemanager.h"
#include "core/apppaths.h"
#include "core/logger.h"
#include "sync/syncmanager.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

using Response = LoopbackHttpServer::Response;

// The API key every online chat and models request carries; checkNothingLanded fails a row if this
// text appears in what the user is shown.
const QString kKey = QStringLiteral("sk-test-SECRET-5b1c");
// The token that bug reports and sync runs carry; like kKey, it must not appear in shown text.
const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
// The issue-creation path on the gateway; the screenshot row answers it there, so the report is
// created and only the later attachment request is redirected.
const QString kIssues = QStringLiteral("/api/v1/repos/pastor-dev/Quillory-Bug-Reports/issues");

// Points all three online providers at one base URL in the local settings file; the QSettings
// object writes its values when it goes out of scope at the end of the function.
void pointProvidersAt(const QUrl& base)
{
    QSettings local(AppPaths::localSettingsFile(), QSettings::IniFormat);
    for (const char* key : {"AI/anthropicUrl", "AI/geminiUrl", "AI/openaiUrl"})
        local.setValue(key, base.toString());
}

// 64 KiB of filler whose first four bytes are replaced by the GGUF tag.
QByteArray modelBytes()
{
    QByteArray bytes(64 * 1024, 'm');
    bytes.replace(0, 4, "GGUF");
    return bytes;
}

// Builds a feed whose stable channel offers 9.0.0 with a Linux entry giving the file name, the
// byte size and the hex SHA-256 of data, so the download can be checked against the bytes the
// landing server serves.
QByteArray feedJson(const QString& file, const QByteArray& data)
{
    const QJsonObject linux{
        {"file", file},
        {"sha256",
         QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex())},
        {"size", data.size()}};
    const QJsonObject stable{{"version", "9.0.0"}, {"notes", "Newer."}, {"linux", linux}};
    return QJsonDocument(QJsonObject{{"stable", stable}}).toJson();
}

} // namespace

// Each row gets two servers: the gateway, where every sender is pointed, and the landing server
// behind it. By default the gateway answers every request with a 307 to the same path on landing,
// so any connection landing counts means a redirect was followed.
class TestRequestSenders : public QObject
{
    Q_OBJECT

    std::unique_ptr<LoopbackHttpServer> gateway;
    std::unique_ptr<LoopbackHttpServer> landing;
    // Paths the gateway answers itself instead of redirecting.
    QSet<QString> servedHere;
    // Where the gateway's redirects point: the landing server, or elsewhere.
    bool awayFromLoopback = false;

    QString landingOrigin() const { return landing->baseUrl().toString(); }

    // The origin a refused redirect names.
    QString target() const
    {
        // The refusal messages quote this origin: the .invalid host when redirects point away from
        // loopback, otherwise the landing server's own origin.
        return awayFromLoopback ? QStringLiteral("http://example.invalid") : landingOrigin();
    }

    // Passes only if landing saw no connection at all and the shown text holds neither the key nor
    // the token; the text is printed when a check fails.
    void checkNothingLanded(const QString& shown)
    {
        QCOMPARE(landing->connectionCount(), 0);
        QVERIFY2(!shown.contains(kKey), qPrintable(shown));
        QVERIFY2(!shown.contains(kToken), qPrintable(shown));
    }

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        Logger::init("test");
        // With no proxy, requests to the loopback servers connect directly.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    // Runs before each row, so every row starts with fresh servers on new ports, nothing served by
    // the gateway itself, redirects to loopback and no local settings file.
    void init()
    {
        servedHere.clear();
        awayFromLoopback = false;
        gateway = std::make_unique<LoopbackHttpServer>();
        landing = std::make_unique<LoopbackHttpServer>();
        QVERIFY(gateway->listen());
        QVERIFY(landing->listen());
        gateway->setHandler([this](const LoopbackHttpServer::Request& request, Response* response) {
            // Returning false leaves the request to the gateway's own set responses; the
            // screenshot and update-download rows rely on this.
            if (servedHere.contains(request.path))
                return false;
            const QByteArray to = awayFromLoopback
                ? "http://example.invalid" + request.rawPath
                : landing->url(QString::fromUtf8(request.rawPath)).toEncoded();
            *response = Response::redirect(307, to);
            // If a client follows a 307, it must repeat the same method and body, so a followed
            // POST would reach landing with its payload.
            return true;
        });
        // Drops provider URLs and bug-report settings that an earlier row wrote.
        QFile::remove(AppPaths::localSettingsFile());
    }

    void cleanup()
    {
        gateway.reset();
        landing.reset();
        // Unset here so the next row's feed URL is not read from the previous one.
        qunsetenv("QLY_UPDATE_FEED");
    }

    // Senders that carry a key, a token or the user's text run only toward loopback, because they
    // must refuse even that redirect. The three download senders run twice, and only the
    // non-loopback target is refused. That makes 11 + 3×2 = 17 rows.
    void everySenderGoesThroughTheGate_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("away");
        for (const char* sender : {"chat claude", "chat gemini", "chat openai", "chat local",
                                   "models claude", "models openai", "models gemini", "bug report",
                                   "bug screenshot", "sync sign-in", "sync run"}) {
            QTest::newRow(sender) << QString::fromLatin1(sender) << false;
        }
        for (const char* sender : {"model download", "update feed", "update download"}) {
            QTest::addRow("%s to loopback", sender) << QString::fromLatin1(sender) << false;
            QTest::addRow("%s elsewhere", sender) << QString::fromLatin1(sender) << true;
        }
    }

    // Each branch points one sender at the gateway, waits up to 20 seconds for the outcome it
    // shows, checks it, and returns.
    void everySenderGoesThroughTheGate()
    {
        QFETCH(QString, sender);
        QFETCH(bool, away);
        awayFromLoopback = away;

        if (sender.startsWith("chat ")) {
            pointProvidersAt(gateway->baseUrl());
            AiHelper panel;
            panel.setAiMaxTokens(1024);
            // The local row gives the gateway's port and mode 0 and marks the helper Running. The
            // online rows set the provider from the row name, with the key and mode 1.
            if (sender == "chat local") {
                panel.setLocalServerPort(gateway->port());
                panel.setAiMode(0);
                panel.updateState(AiHelper::Running);
            } else {
                // mid(5) drops "chat ", so "chat openai" gives "openai".
                panel.setOnlineProvider(sender.mid(5));
                panel.setApiKey(kKey);
                panel.setAiMode(1);
            }
            const qsizetype turnsBefore = panel.history().size();
            panel.inputEdit()->setPlainText("Where was Bethel?");
            panel.sendMessage();
            const QString expected =
                QStringLiteral("The AI provider redirected this request to %1. Requests that "
                               "carry your API key are not sent on, so nothing was sent there.")
                    .arg(target());
            QTRY_VERIFY_WITH_TIMEOUT(panel.chatView()->toPlainText().contains(expected), 20000);
            // A single request means the redirect was neither retried nor followed.
            QCOMPARE(gateway->requests().size(), 1);
            // The question leaves the history, as on any failure.
            QCOMPARE(panel.history().size(), turnsBefore);
            checkNothingLanded(panel.chatView()->toPlainText());
            return;
        }

        if (sender.startsWith("models ")) {
            pointProvidersAt(gateway->baseUrl());
            FakeSystemProbe probe(16);
            // mid(7) drops "models ", leaving "claude", "openai" or "gemini" as the provider, with
            // kKey as the key.
            SettingsTab tab("DejaVu Sans", 18, 14, 1024, false, 1, kKey, sender.mid(7), "m", "",
                            true, false, 1, "4.0.2-beta");
            tab.onFetchModelsClicked();
            // The fetch button is enabled again once the fetch has ended, so waiting on it waits
            // for the outcome.
            QTRY_VERIFY_WITH_TIMEOUT(tab.fetchButton()->isEnabled(), 20000);
            QCOMPARE(tab.hintLabel()->text(),
                     QStringLiteral("Could not fetch models: the provider redirected the request "
                                    "to %1; requests that carry your API key are not sent on.")
                         .arg(target()));
            QCOMPARE(gateway->requests().size(), 1);
            checkNothingLanded(tab.hintLabel()->text());
            return;
        }

        if (sender.startsWith("bug ")) {
            {
                // The inner block closes the QSettings before BugReporter is built, so the server,
                // owner and token are already written.
                QSettings local(AppPaths::localSettingsFile(), QSettings::IniFormat);
                local.setValue("BugReports/server", gateway->baseUrl().toString());
                local.setValue("BugReports/owner", "pastor-dev");
                local.setValue("BugReports/token", kToken);
            }
            const bool screenshot = sender == "bug screenshot";
            if (screenshot) {
                servedHere.insert(kIssues);
                gateway->setResponse(kIssues, Response::json(201, "{\"number\":7}"));
            }
            // Answers message boxes with Ok and records each one's title and text.
            PromptAnswerer answers;
            answers.button(QMessageBox::Ok);
            BugReporter reporter;
            reporter.setCaptureDelayMs(0);
            if (screenshot) {
                // The grabber returns a fixed 16×16 red pixmap as the captured image.
                reporter.setScreenGrabber([] {
                    QPixmap p(16, 16);
                    p.fill(Qt::red);
                    return p;
                });
                reporter.onCaptureScreenshot();
                QTRY_VERIFY(reporter.isVisible());
            }
            reporter.titleEdit()->setText("Crash");
            reporter.descriptionEdit()->setPlainText("It stopped.");
            reporter.onSubmit();
            QTRY_COMPARE_WITH_TIMEOUT(answers.requests.size(), 1, 20000);
            if (screenshot) {
                QCOMPARE(answers.requests[0].title, QString("Screenshot Not Attached"));
                QCOMPARE(answers.requests[0].text,
                         QString("Issue #7 was created, but the screenshot could not be "
                                 "attached: the server answered with status 307."));
                // Two requests: issue creation, answered here with issue 7, and the attachment
                // upload, which got the 307 that the message quotes.
                QCOMPARE(gateway->requests().size(), 2);
            } else {
                QCOMPARE(answers.requests[0].text,
                         QString("Failed to submit bug report: the server's answer did not "
                                 "confirm a new issue."));
                // With nothing answered here, issue creation itself gets the 307, which the
                // reporter treats as an answer that does not confirm a new issue.
                QCOMPARE(gateway->requests().size(), 1);
            }
            checkNothingLanded(answers.requests[0].text);
            return;
        }

        if (sender == "sync sign-in") {
            ManagerTest::Computer computer = ManagerTest::newComputer();
            QSignalSpy failed(computer.manager.get(), &SyncManager::failed);
            computer->signIn(gateway->baseUrl().toString(), "pastor@example.org",
                             "correct horse battery");
            QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
            // Judged by its status, as before the redirect was refused.
            QCOMPARE(failed.first().first().toString(),
                     QString("The sync server returned an unexpected response (HTTP 307)."));
            // Only that the gateway was reached is checked, not how many requests sign-in made.
            QVERIFY(!gateway->requests().isEmpty());
            checkNothingLanded(failed.first().first().toString());
            return;
        }

        if (sender == "sync run") {
            // Writing the account file and restarting signs the computer in with the gateway as
            // its server, without a sign-in request.
            ManagerTest::Computer computer = ManagerTest::newComputer();
            ManagerTest::AccountFile account;
            account.server = gateway->baseUrl().toString();
            account.email = "pastor@example.org";
            account.token = kToken;
            account.deviceId = 1;
            account.dataKey = QByteArray(32, '\x5a');
            QVERIFY(ManagerTest::writeAccountFile(computer->storagePath(), account));
            computer.restart(ManagerTest::testIntervals());
            QVERIFY(computer->isSignedIn());
            computer->syncNow();
            // First wait for a request, then for the manager to go idle, so lastSyncError holds
            // the run's final error.
            QTRY_VERIFY_WITH_TIMEOUT(!gateway->requests().isEmpty(), 20000);
            QVERIFY(ManagerTest::waitIdle(*computer.manager));
            QVERIFY(!computer->lastSyncError().isEmpty());
            // The token went to the configured server only.
            for (const auto& request : gateway->requests())
                QCOMPARE(request.header("authorization"), "Bearer " + kToken.toUtf8());
            // The error, the status text and the detail are joined, so a leak in any of them fails
            // the row.
            checkNothingLanded(computer->lastSyncError() + computer->statusText()
                               + computer->statusDetail());
            return;
        }

        // The text shared by all three download rows when redirects point at the .invalid host.
        const QString refused =
            QStringLiteral("the server redirected to http://example.invalid, which is neither "
                           "https nor on this computer.");

        if (sender == "model download") {
            // Only landing serves the model, so a successful download shows that the redirect was
            // followed to loopback.
            landing->setResponse("/models/m.gguf",
                                 Response::text(200, modelBytes(), "application/octet-stream"));
            ModelDownloader downloader;
            QSignalSpy finished(&downloader, &ModelDownloader::downloadFinished);
            QSignalSpy failed(&downloader, &ModelDownloader::errorOccurred);
            downloader.downloadModel("m.gguf", gateway->url("/models/m.gguf").toString());
            // Exactly one of finishing or failing must be signalled.
            QTRY_VERIFY_WITH_TIMEOUT(finished.size() + failed.size() == 1, 20000);
            if (away) {
                QCOMPARE(failed.first().first().toString(), "Download failed: " + refused);
                QCOMPARE(landing->connectionCount(), 0);
            } else {
                QCOMPARE(failed.size(), 0);
                QCOMPARE(landing->requests().size(), 1);
                // HTTP/1.1 on the redirect as on the first request.
                QCOMPARE(landing->requests().first().protocol, QByteArray("http/1.1"));
            }
            return;
        }

        // The update feed and its download.
        const QByteArray data(4096, 'u');
        // The feed row lets the feed request itself be redirected. The download row serves the
        // feed on the gateway, so only the package request, /dir/ plus the feed's "files/pkg.bin",
        // is redirected.
        const bool feedOnly = sender == "update feed";
        if (!feedOnly)
            servedHere.insert("/dir/updates.json");
        gateway->setResponse("/dir/updates.json",
                             Response::json(200, feedJson("files/pkg.bin", data)));
        // Landing serves the same feed, for when the feed request is redirected and followed.
        landing->setResponse("/dir/updates.json",
                             Response::json(200, feedJson("files/pkg.bin", data)));
        landing->setResponse("/dir/files/pkg.bin",
                             Response::text(200, data, "application/octet-stream"));
        // Passes the feed URL through QLY_UPDATE_FEED, which cleanup unsets.
        qputenv("QLY_UPDATE_FEED", gateway->url("/dir/updates.json").toString().toUtf8());

        UpdateManager manager("4.0.2-beta");
        // The launcher only returns the file path, so a finished download runs nothing.
        manager.setLauncher([](const QString& file) { return file; });
        QSignalSpy available(&manager, &UpdateManager::updateAvailable);
        QSignalSpy errors(&manager, &UpdateManager::errorOccurred);
        QSignalSpy downloaded(&manager, &UpdateManager::downloadFinished);
        manager.checkForUpdates();
        if (feedOnly) {
            QTRY_VERIFY_WITH_TIMEOUT(available.size() + errors.size() == 1, 20000);
            if (away) {
                QCOMPARE(errors.first().first().toString(),
                         "Could not reach the update server: " + refused);
                QCOMPARE(landing->connectionCount(), 0);
            } else {
                QCOMPARE(available.size(), 1);
                QCOMPARE(landing->requests().size(), 1);
            }
            return;
        }
        // The download row needs the offer of 9.0.0 before startDownload can fetch the package.
        QTRY_COMPARE_WITH_TIMEOUT(available.size(), 1, 20000);
        manager.startDownload();
        QTRY_VERIFY_WITH_TIMEOUT(downloaded.size() + errors.size() == 1, 20000);
        if (away) {
            // Only the ending is compared, because this message's prefix is not checked here.
            QVERIFY2(errors.first().first().toString().endsWith(refused),
                     qPrintable(errors.first().first().toString()));
            QCOMPARE(landing->connectionCount(), 0);
        } else {
            QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
            QCOMPARE(landing->requestsFor("/dir/files/pkg.bin").size(), 1);
        }
    }
};

// QTEST_MAIN supplies main() and runs every private slot, with init before and cleanup after each
// row.
QTEST_MAIN(TestRequestSenders)
#include "tst_requestsenders.moc"
