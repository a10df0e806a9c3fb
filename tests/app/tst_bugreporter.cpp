// The bug reporter against a loopback issue tracker.
#include "labellook.h"
#include "loopbackhttpserver.h"
#include "promptanswerer.h"
#include "testenv.h"

#include "core/apppaths.h"
#include "app/bugreporter.h"
#include "core/logger.h"
#include "core/palette.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTextEdit>
#include <QtTest>

namespace {

using Response = LoopbackHttpServer::Response;

// Issue-creation path that the reporter posts to. Its owner segment matches the owner passed to
// configure in init, and init derives the asset path for issue 7 from it.
const QString kIssues = "/api/v1/repos/pastor-dev/Quillory-Bug-Reports/issues";
// The tests check that this token goes only into the authorization header and never into the
// request path, the issue body or any error prompt.
const QString kToken = "0123456789abcdef0123456789abcdef01234567";

// Writes the three bug-report settings that a BugReporter picks up when it is built. notSetUp
// passes empty or malformed values here to check that submission is disabled.
void configure(const QString& server, const QString& owner, const QString& token)
{
    QSettings local(AppPaths::localSettingsFile(), QSettings::IniFormat);
    local.setValue("BugReports/server", server);
    local.setValue("BugReports/owner", owner);
    local.setValue("BugReports/token", token);
}

// Any non-null pixmap counts as a captured screenshot. A fixed 16x16 grab keeps captures
// independent of whatever display the tests run on.
QPixmap redSquare()
{
    QPixmap p(16, 16);
    p.fill(Qt::red);
    return p;
}

// onSubmit treats whitespace-only values as missing, so this helper can also produce invalid
// forms.
void fill(BugReporter& r, const QString& title, const QString& description)
{
    r.titleEdit()->setText(title);
    r.descriptionEdit()->setPlainText(description);
}

} // namespace

// init gives each test a fresh server, fresh settings and default answers, and cleanup deletes the
// server, so requests from one test never appear in another's request list.
class TestBugReporter : public QObject
{
    Q_OBJECT

    LoopbackHttpServer* server = nullptr;

private slots:
    // Runs once for the whole process: the logger started here writes the file whose tail ends up
    // in reports, and disabling the proxy sends requests straight to the loopback server.
    void initTestCase()
    {
        TestEnv::prepare();
        Logger::init("test");
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    // Wiping the data root drops settings left by earlier tests, such as a theme or a broken
    // setup. configure runs only after listen succeeds because the base URL it stores depends on
    // it, and the default answers confirm issue 7 and accept its asset.
    void init()
    {
        QDir(TestEnv::dataRoot()).removeRecursively();
        server = new LoopbackHttpServer(this);
        QVERIFY(server->listen());
        server->setResponse(kIssues, Response::json(201, "{\"number\":7}"));
        server->setResponse(kIssues + "/7/assets", Response::json(201, "{\"id\":1}"));
        configure(server->baseUrl().toString(), "pastor-dev", kToken);
    }

    void cleanup()
    {
        delete server;
        server = nullptr;
    }

    // With the complete setup from init, the dialog starts non-modal with submit enabled and no
    // screenshot.
    void form()
    {
        BugReporter r;
        QCOMPARE(r.windowTitle(), QString("Report a Bug"));
        QVERIFY(!r.isModal());
        QCOMPARE(r.titleEdit()->placeholderText(), QString("Brief summary of the issue"));
        QCOMPARE(r.submitButton()->text(), QString("Submit Report"));
        QVERIFY(r.submitButton()->isEnabled());
        QCOMPARE(r.screenshotLabel()->text(), QString("No screenshot attached."));
        QVERIFY(r.findChildren<QLabel*>().size() >= 4);
    }

    // After trimming, each row leaves at least one field empty: spaces only, blank lines and tabs
    // only, or nothing at all.
    void missingFields_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::newRow("blank title") << "   " << "It broke.";
        QTest::newRow("blank lines") << "Crash" << "\n  \n\t\n";
        QTest::newRow("both empty") << "" << "";
    }
    // Validation must happen before any network work: one warning, the button stays usable, and
    // after a 50 ms wait the server has still seen no request.
    void missingFields()
    {
        QFETCH(QString, title);
        QFETCH(QString, description);
        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        BugReporter r;
        fill(r, title, description);
        r.onSubmit();
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].kind, PromptRequest::Warning);
        QCOMPARE(answers.requests[0].title, QString("Missing Information"));
        QCOMPARE(answers.requests[0].text, QString("Please provide both a title and a description."));
        QVERIFY(r.submitButton()->isEnabled());
        QTest::qWait(50);
        QCOMPARE(server->requests().size(), 0);
    }

    void oneRequestWithTheExactBody()
    {
        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        BugReporter r;
        r.show();
        // The leading and trailing spaces check trimming. The %1 and %2 check that the fields are
        // inserted literally, not used as format arguments. A description containing the separator
        // checks that the real separator is still added once.
        fill(r, "  Crash %1 on save ", "\nSteps: %1 then %2.\n--- DEBUG LOG ---\n");
        r.onSubmit();
        // Before the reply arrives, the button shows progress and is disabled, which blocks a
        // second submission of the same report.
        QCOMPARE(r.submitButton()->text(), QString("Sending..."));
        QVERIFY(!r.submitButton()->isEnabled());
        QTRY_COMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Success"));
        QCOMPARE(answers.requests[0].text, QString("Bug report submitted successfully!"));
        QCOMPARE(r.result(), int(QDialog::Accepted));
        QVERIFY(!r.isVisible());

        // Only the issue is posted, because nothing was captured.
        QCOMPARE(server->requests().size(), 1);
        const LoopbackHttpServer::Request req = server->requests().first();
        QCOMPARE(req.method, QByteArray("POST"));
        QCOMPARE(req.path, kIssues);
        QCOMPARE(req.header("authorization"), "token " + kToken.toLatin1());
        QCOMPARE(req.header("content-type"), QByteArray("application/json"));
        QVERIFY(!req.rawPath.contains(kToken.toLatin1()));
        // The JSON is sent indented, not compact.
        QVERIFY(req.body.contains("\n    \"")); // indented
        const QJsonObject issue = QJsonDocument::fromJson(req.body).object();
        QCOMPARE(issue.value("title").toString(), QString("Crash %1 on save"));
        const QString body = issue.value("body").toString();
        // Trace: the description trims to "Steps: %1 then %2.\n--- DEBUG LOG ---". Then "\n\n---
        // DEBUG LOG ---\n\n" is appended, and the log starts right after this head.
        const QString head = "Steps: %1 then %2.\n--- DEBUG LOG ---\n\n--- DEBUG LOG ---\n\n";
        QVERIFY2(body.startsWith(head), qPrintable(body.left(200)));
        // The log follows the separator once, scrubbed.
        const QString log = body.mid(head.size());
        QVERIFY(log.contains("--- Logger Initialized ---"));
        QVERIFY(!log.contains("\n\n--- DEBUG LOG ---\n\n"));
        // The username is replaced with (user) and the home folder with ~.
        QVERIFY(log.contains("Username: (user)"));
        QVERIFY(!body.contains(TestEnv::home()));
        QVERIFY(body.contains("~/"));
        QVERIFY(!body.contains(kToken));
    }

    void logForReport()
    {
        const QString path = TestEnv::workDir() + "/log.txt";
        const QByteArray lastTwo = "[x] Username: \"pastor\" (unknown:0)\n[x] Path: \"" + TestEnv::home().toUtf8()
                                   + "/Documents/QLY\"\n";
        // The log is two plain lines followed by lastTwo, which holds a quoted username and a path
        // under home.
        QVERIFY(TestEnv::writeFile(path, "first line\nsecond line\n" + lastTwo));
        const QString scrubbed = "[x] Username: (user) (unknown:0)\n[x] Path: \"~/Documents/QLY\"\n";
        // At most the limit, from the start of a line.
        QCOMPARE(BugReporter::logForReport(path, TestEnv::home(), lastTwo.size()), scrubbed);
        // Three extra bytes start inside "second line\n". That partial line is dropped, so the
        // result is the same as for the exact limit.
        QCOMPARE(BugReporter::logForReport(path, TestEnv::home(), lastTwo.size() + 3), scrubbed);
        // One byte short starts inside the Username line. It is dropped, leaving only the Path
        // line.
        QCOMPARE(BugReporter::logForReport(path, TestEnv::home(), lastTwo.size() - 1),
                 QString("[x] Path: \"~/Documents/QLY\"\n"));
        // A zero limit yields an empty string, and no limit yields the whole file scrubbed.
        QCOMPARE(BugReporter::logForReport(path, TestEnv::home(), 0), QString());
        QCOMPARE(BugReporter::logForReport(path, TestEnv::home()), "first line\nsecond line\n" + scrubbed);
        // An unreadable log becomes this fixed sentence instead of failing the report.
        QCOMPARE(BugReporter::logForReport(TestEnv::workDir() + "/missing.log", TestEnv::home()),
                 QString("Could not read debug.log"));
        // A home folder that is only a prefix of another name is left alone.
        QCOMPARE(BugReporter::scrubLog("/home/al/x /home/alice/y /home/al", "/home/al"),
                 QString("~/x /home/alice/y ~"));
    }

    void unreadableLogStillReports()
    {
        // A folder in the log's place cannot be read as a file.
        const QString log = Logger::getLogPath();
        // The real log is set aside and restored before the body is checked, so a failed
        // comparison cannot leave a directory in the log's place for later tests.
        const QString aside = log + ".aside";
        QVERIFY(QFile::rename(log, aside));
        QVERIFY(QDir().mkpath(log));
        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        BugReporter r;
        fill(r, "t", "d");
        r.onSubmit();
        QTRY_COMPARE(answers.requests.size(), 1);
        QVERIFY(QDir(log).removeRecursively());
        QVERIFY(QFile::rename(aside, log));
        const QJsonObject issue = QJsonDocument::fromJson(server->requests().first().body).object();
        // The body is the description, the separator and the fixed sentence, with no log text.
        QCOMPARE(issue.value("body").toString(), QString("d\n\n--- DEBUG LOG ---\n\nCould not read debug.log"));
    }

    void screenshotIsAttached()
    {
        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        BugReporter r;
        // A zero delay lets the capture finish inside the QTRY polling.
        r.setCaptureDelayMs(0);
        r.setScreenGrabber(redSquare);
        r.show();
        r.onCaptureScreenshot();
        // The dialog hides at once when a capture starts and shows again only after the grab.
        QVERIFY(!r.isVisible()); // out of the picture
        QTRY_VERIFY(r.isVisible());
        QCOMPARE(r.screenshotLabel()->text(), QString("✅ Screenshot captured!"));
        // The captured state is shown in the palette color for this role.
        QVERIFY(r.screenshotLabel()->styleSheet().contains(Palette::color(ColorRole::BugReporterCaptured, 1)));
        // A second capture replaces the first.
        r.setScreenGrabber([] {
            QPixmap p(8, 4);
            p.fill(Qt::blue);
            return p;
        });
        r.onCaptureScreenshot();
        QTRY_VERIFY(r.isVisible());
        // The stored screenshot has the 8x4 size of the second grab, so it was replaced rather
        // than kept.
        QCOMPARE(r.screenshot().size(), QSize(8, 4));
        QCOMPARE(r.screenshotLabel()->text(), QString("✅ Screenshot captured!"));

        fill(r, "Layout", "Buttons overlap.");
        r.onSubmit();
        QTRY_COMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].text, QString("Bug report and screenshot submitted successfully!"));
        QCOMPARE(r.result(), int(QDialog::Accepted));

        // The upload is the second request. It goes to the issue number that the first answer
        // returned (7) and carries the same token header.
        QCOMPARE(server->requests().size(), 2);
        const LoopbackHttpServer::Request upload = server->requests()[1];
        QCOMPARE(upload.method, QByteArray("POST"));
        QCOMPARE(upload.path, kIssues + "/7/assets");
        QCOMPARE(upload.header("authorization"), "token " + kToken.toLatin1());
        QVERIFY(upload.header("content-type").startsWith("multipart/form-data; boundary="));
        QVERIFY(upload.body.contains("Content-Disposition: form-data; name=\"attachment\"; filename=\"screenshot.png\""));
        QVERIFY(upload.body.contains("Content-Type: image/png"));
        // The attachment starts with the standard PNG signature, so the pixmap was encoded as PNG
        // before upload.
        QVERIFY(upload.body.contains(QByteArray("\x89PNG\r\n\x1a\n", 8)));
    }

    void nullGrabIsNoScreenshot()
    {
        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        BugReporter r;
        r.setCaptureDelayMs(0);
        // A null grab is treated as no screenshot. The label explains this, and submit posts only
        // the issue.
        r.setScreenGrabber([] { return QPixmap(); });
        r.onCaptureScreenshot();
        QTRY_VERIFY(r.isVisible());
        QCOMPARE(r.screenshotLabel()->text(), QString("Screenshot not available on this display."));
        fill(r, "t", "d");
        r.onSubmit();
        QTRY_COMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].text, QString("Bug report submitted successfully!"));
        QCOMPARE(server->requests().size(), 1);
    }

    void failedIssueKeepsTheForm_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        // HTTP errors get the generic prefix followed by details. A 2xx answer that is not a JSON
        // object with a positive number, or a redirect, counts as unconfirmed.
        const QString unconfirmed = "Failed to submit bug report: the server's answer did not confirm a new issue.";
        QTest::newRow("500") << 500 << QByteArray("{\"message\":\"down\"}") << "Failed to submit bug report: ";
        QTest::newRow("401") << 401 << QByteArray("{}") << "Failed to submit bug report: ";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>ok</html>") << unconfirmed;
        QTest::newRow("no number") << 201 << QByteArray("{\"id\":3}") << unconfirmed;
        QTest::newRow("number 0") << 201 << QByteArray("{\"number\":0}") << unconfirmed;
        QTest::newRow("array") << 201 << QByteArray("[7]") << unconfirmed;
        QTest::newRow("redirect") << 302 << QByteArray("") << unconfirmed;
    }
    void failedIssueKeepsTheForm()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        Response response = Response::json(status, body);
        // For the redirect row, the JSON answer is swapped for a real redirect to another host,
        // which must end as unconfirmed.
        if (status == 302)
            response = Response::redirect(302, "https://elsewhere.example/issues");
        server->setResponse(kIssues, response);

        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        BugReporter r;
        r.setCaptureDelayMs(0);
        r.setScreenGrabber(redSquare);
        r.onCaptureScreenshot();
        QTRY_VERIFY(r.isVisible());
        fill(r, "Crash", "It stopped.");
        r.onSubmit();
        QTRY_COMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].kind, PromptRequest::Critical);
        QCOMPARE(answers.requests[0].title, QString("Error"));
        // Only the start is compared, because HTTP errors append details after the prefix.
        QVERIFY2(answers.requests[0].text.startsWith(text), qPrintable(answers.requests[0].text));
        QVERIFY(!answers.requests[0].text.contains(kToken));
        QVERIFY(r.submitButton()->isEnabled());
        QCOMPARE(r.submitButton()->text(), QString("Submit Report"));
        // The typed fields survive the failure so the user can retry without retyping.
        QCOMPARE(r.titleEdit()->text(), QString("Crash"));
        QCOMPARE(r.descriptionEdit()->toPlainText(), QString("It stopped."));
        QVERIFY(r.isVisible());
        // No screenshot goes to an issue that was not confirmed.
        QTest::qWait(50);
        // The 50 ms wait gives a stray upload time to arrive. The count of one shows the captured
        // screenshot was never sent.
        QCOMPARE(server->requests().size(), 1);
    }

    // An answer trickled a byte at a time is never silent long enough for
    // the time-out; the whole-request deadline ends it, and the form stays.
    void tricklingAnswerEnds()
    {
        // Over ten minutes at a byte per 100 ms.
        Response trickle = Response::json(201, "{\"number\":7" + QByteArray(6000, ' ') + "}");
        // A byte every 100 ms is well inside the 1000 ms timeout set below, so an idle timeout
        // alone would never fire.
        trickle.pieceSize = 1;
        trickle.pieceIntervalMs = 100;
        server->setResponse(kIssues, trickle);

        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        BugReporter r;
        r.setRequestTimeoutMs(1000);
        r.show();
        fill(r, "Crash", "It stopped.");
        r.onSubmit();
        // The 60 s wait is far shorter than the full trickle, so this prompt can only come from
        // the whole-request deadline.
        QTRY_COMPARE_WITH_TIMEOUT(answers.requests.size(), 1, 60000);
        QCOMPARE(answers.requests[0].kind, PromptRequest::Critical);
        QCOMPARE(answers.requests[0].text,
                 QString("Failed to submit bug report: the server did not answer in time."));
        QVERIFY(r.submitButton()->isEnabled());
        QCOMPARE(r.titleEdit()->text(), QString("Crash"));
        QCOMPARE(server->requests().size(), 1);
    }

    // An answer larger than its budget is refused before it is read whole,
    // and the form stays.
    void oversizedAnswerIsRefused()
    {
        // The answer is valid JSON with number 7, but it is MaxAnswerBytes of padding plus 22
        // bytes of wrapper. It must be refused for its size even though it would otherwise confirm
        // the issue.
        server->setResponse(kIssues,
                            Response::json(201,
                                           "{\"number\":7,\"body\":\""
                                               + QByteArray(BugReporter::MaxAnswerBytes, 'x')
                                               + "\"}"));

        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        BugReporter r;
        r.show();
        fill(r, "Crash", "It stopped.");
        r.onSubmit();
        QTRY_COMPARE_WITH_TIMEOUT(answers.requests.size(), 1, 30000);
        QCOMPARE(answers.requests[0].kind, PromptRequest::Critical);
        QCOMPARE(
            answers.requests[0].text,
            QString("Failed to submit bug report: the server's answer was too large to read."));
        QVERIFY(r.submitButton()->isEnabled());
        QCOMPARE(r.titleEdit()->text(), QString("Crash"));
        QCOMPARE(server->requests().size(), 1);
    }

    void failedUploadClosesWithoutResending()
    {
        // The issue is confirmed as 7, but its asset upload gets a 500.
        server->setResponse(kIssues + "/7/assets", Response::json(500, "{}"));
        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        BugReporter r;
        r.setCaptureDelayMs(0);
        r.setScreenGrabber(redSquare);
        r.onCaptureScreenshot();
        QTRY_VERIFY(r.isVisible());
        fill(r, "Crash", "It stopped.");
        r.onSubmit();
        QTRY_COMPARE(answers.requests.size(), 1);
        // A created issue makes this a warning, not an error. The dialog closes accepted with
        // submit still disabled, and there are exactly two requests, so the issue is never posted
        // again.
        QCOMPARE(answers.requests[0].kind, PromptRequest::Warning);
        QVERIFY2(answers.requests[0].text.startsWith("Issue #7 was created, but the screenshot could not be attached: "),
                 qPrintable(answers.requests[0].text));
        QCOMPARE(r.result(), int(QDialog::Accepted));
        QVERIFY(!r.isVisible());
        QVERIFY(!r.submitButton()->isEnabled());
        QCOMPARE(server->requests().size(), 2);
    }

    void notSetUp_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("why");
        // Any empty setting gives the same sentence. A plain-http server on another host and an
        // owner containing a slash each get their own reason.
        const QString notSetUp = "Bug reports are not set up on this computer.";
        QTest::newRow("nothing") << "" << "" << "" << notSetUp;
        QTest::newRow("no server") << "" << "pastor-dev" << kToken << notSetUp;
        QTest::newRow("no owner") << "https://tracker.example" << "" << kToken << notSetUp;
        QTest::newRow("no token") << "https://tracker.example" << "pastor-dev" << "" << notSetUp;
        QTest::newRow("plain http elsewhere") << "http://tracker.example" << "pastor-dev" << kToken
                                              << "The bug-report server address is not secure (https).";
        QTest::newRow("owner with a slash") << "https://tracker.example" << "a/../b" << kToken
                                            << "The bug-report account name is not valid.";
    }
    void notSetUp()
    {
        QFETCH(QString, server);
        QFETCH(QString, owner);
        QFETCH(QString, token);
        QFETCH(QString, why);
        configure(server, owner, token);
        BugReporter r;
        // The reason appears on the disabled button's tooltip and in the screenshot label. The
        // static setupProblem must return the same text, so the dialog and the check agree.
        QVERIFY(!r.submitButton()->isEnabled());
        QCOMPARE(r.submitButton()->toolTip(), why);
        QCOMPARE(r.screenshotLabel()->text(), why);
        QCOMPARE(BugReporter::setupProblem(server, owner, token), why);
    }

    void themes_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<bool>("light");
        // Theme value 2 gives light colors. Rows 0 and 1 both expect the dark ones.
        QTest::newRow("light") << 2 << true;
        QTest::newRow("system default") << 0 << false;
        QTest::newRow("dark") << 1 << false;
    }
    void themes()
    {
        QFETCH(int, theme);
        QFETCH(bool, light);
        // The theme is written before the dialog is built, and the style sheet checked next comes
        // from that new dialog.
        QSettings(AppPaths::settingsFile(), QSettings::IniFormat).setValue("Workspace/theme", theme);
        BugReporter r;
        const QString sheet = r.styleSheet();
        QVERIFY(sheet.contains("QDialog { background-color: " + QString(light ? "#f3f3f3" : "#1e1e1e")));
        QVERIFY(sheet.contains(light ? "QLineEdit, QTextEdit { background-color: #ffffff; color: #333333; border: 1px solid #cccccc; }"
                                     : "QLineEdit, QTextEdit { background-color: #252526; color: #ffffff; border: 1px "
                                       "solid #3e3e42; }"));
        // The screenshot note reads on the dialog.
        r.show();
        QVERIFY(QTest::qWaitForWindowExposed(&r));
        // The screenshot note's measured contrast ratio must reach at least 4.5 on the dialog's
        // background in each theme.
        const LabelLook note = lookOf(&r, r.screenshotLabel());
        QVERIFY2(note.ratio >= 4.5, qPrintable(r.screenshotLabel()->text() + ": "
                                               + QString::number(note.ratio)));
    }

    void cancelledReporterStillAnswersThenGoes()
    {
        Response slow = Response::json(201, "{\"number\":9}");
        // The 200 ms delay makes sure reject runs while the issue request is still pending.
        slow.delayMs = 200;
        server->setResponse(kIssues, slow);
        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        // The QPointer becomes null when the dialog is deleted, which lets the test watch it go.
        QPointer<BugReporter> r = new BugReporter;
        r->setDeleteWhenDone(true);
        r->show();
        fill(*r, "t", "d");
        r->onSubmit();
        r->reject(); // Cancel while the reply is under way
        // Cancelling does not delete the dialog while its reply is pending. The success prompt
        // still appears, and only then is the dialog deleted because setDeleteWhenDone was set.
        QVERIFY(r);
        QTRY_COMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Success"));
        QTRY_VERIFY(!r);
    }
};

// Runs every private slot in order, with init before each test and cleanup after it.
QTEST_MAIN(TestBugReporter)
#include "tst_bugreporter.moc"
