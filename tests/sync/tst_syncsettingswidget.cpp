// The Sync settings page over a manager of its own against the test sync
// server: the form's checks, creating an account with its recovery key,
// the signed-in page with storage, status and computers, the sign-out
// questions and the page's styles. The texts the page computes are checked
// as pure rules first.

#include "core/wholefile.h"
#include "managertestsupport.h"
#include "modalanswerer.h"
#include "promptanswerer.h"
#include "sheetlook.h"
#include "sync/recoverykeydialog.h"
#include "sync/synccrypto.h"
#include "sync/syncmanager.h"
#include "sync/syncpagetext.h"
#include "sync/syncsettingswidget.h"
#include "synctestsupport.h"
#include "testenv.h"
#include "testsyncserver.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkProxy>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <sys/stat.h>

using namespace ManagerTest;
using Fault = TestSyncServer::Fault;
using FaultKind = TestSyncServer::FaultKind;

namespace {

// Checks SyncPageText's pure formatting rules with fixed inputs and clocks, then drives
// SyncSettingsWidget through its controls against a live test sync server. Each widget test builds
// a Page. signedOutPage points the form at the server, while signedInPage first creates an account
// and a session on the server and writes an account file, so the restarted manager starts signed
// in. init clears Fault entries, held requests and the request log before every test, so request
// counts start at zero. Queued PromptAnswerer or ModalAnswerer replies answer the dialogs and
// questions. MiB is 1024 × 1024 bytes, the unit the byte texts count in.
constexpr qint64 MiB = 1048576;

// One page with its manager; the widget goes before the manager.
struct Page {
    // The Computer from ManagerTest that holds the manager the widget is built on.
    Computer pc;
    // In signedInPage this is created only after the computer restarts, so the widget sees the
    // account the manager loaded.
    std::unique_ptr<SyncSettingsWidget> widget;

    SyncManager* manager() const { return pc.manager.get(); }
    // Looks a control up by object name. A missing name stops the whole run with qFatal and prints
    // the name, so a renamed control is caught at once.
    template <typename T>
    T* child(const char* name) const
    {
        T* found = widget->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("No child %s", name);
        return found;
    }
    // Shorthands for the named controls the tests fill in, click and read.
    QLineEdit* email() const { return child<QLineEdit>("emailEdit"); }
    QLineEdit* password() const { return child<QLineEdit>("passwordEdit"); }
    QLineEdit* confirm() const { return child<QLineEdit>("confirmEdit"); }
    QLineEdit* server() const { return child<QLineEdit>("serverEdit"); }
    QLabel* message() const { return child<QLabel>("messageLabel"); }
    QLabel* errorLabel() const { return child<QLabel>("errorLabel"); }
    QLabel* status() const { return child<QLabel>("statusLabel"); }
    QLabel* storage() const { return child<QLabel>("storageLabel"); }
    QProgressBar* bar() const { return child<QProgressBar>("storageBar"); }
    QListWidget* devices() const { return child<QListWidget>("devicesList"); }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }

    // The widget holds the manager pointer, so it is destroyed before pc and its manager go.
    ~Page() { widget.reset(); }
};

// An error body whose message holds markup; labels must show it as literal text.
const QByteArray HtmlMessage = R"({"error":"server_error","message":"<b>x</b>"})";

} // namespace

class TestSyncSettingsWidget : public QObject
{
    Q_OBJECT

private:
    TestSyncServer m_server;
    // Counts the accounts made, so each test gets an address that is new on the shared server.
    int m_accounts = 0;

    // Gives page1, page2 and so on at one domain; the counter is never reset between tests.
    QString newEmail() { return QStringLiteral("page%1@example.org").arg(++m_accounts); }

    // A signed-out page whose server field points at the test server.
    std::unique_ptr<Page> signedOutPage()
    {
        auto page = std::make_unique<Page>();
        page->pc = newComputer();
        page->widget = std::make_unique<SyncSettingsWidget>(nullptr, page->manager());
        // Submits from this page go to the test server, not the default one.
        page->server()->setText(m_server.baseUrl());
        return page;
    }

    // A page of a computer signed in to a new account (which has one other
    // computer, "test device"), with a last sync at `lastSync` when valid.
    std::unique_ptr<Page> signedInPage(const QDateTime& lastSync = {}, int* ownId = nullptr,
                                       QString* email = nullptr, TestSyncServer* on = nullptr)
    {
        // Defaults to the shared server; openedOfflineSaysItOnce passes its own.
        TestSyncServer& server = on ? *on : m_server;
        const QString address = newEmail();
        server.createAccount(address);
        auto page = std::make_unique<Page>();
        page->pc = newComputer();
        AccountFile file;
        file.server = server.baseUrl();
        file.email = address;
        int id = 0;
        // A session named "test computer" supplies the token and this computer's device id.
        file.token = server.addSession(address, QStringLiteral("test computer"), &id);
        file.deviceId = id;
        // A random data key of the size SyncCrypto expects, which needs SyncCrypto::init from
        // initTestCase.
        file.dataKey = SyncCrypto::randomBytes(SyncCrypto::KeyBytes);
        file.lastSync = lastSync;
        // Written into the manager's storage before the restart, so the restarted manager reads it
        // and starts signed in.
        if (!writeAccountFile(page->manager()->storagePath(), file))
            qFatal("Account file not written");
        // The restart reloads the account file, and the widget is built only after it.
        page->pc.restart(testIntervals());
        page->widget = std::make_unique<SyncSettingsWidget>(nullptr, page->manager());
        if (ownId)
            *ownId = id;
        if (email)
            *email = address;
        return page;
    }

    // QVERIFY here returns only from this helper: a failure is recorded, but the caller carries
    // on.
    static void showActive(QWidget* widget)
    {
        widget->show();
        QApplication::setActiveWindow(widget);
        QVERIFY(QTest::qWaitForWindowActive(widget));
    }

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        // SyncCrypto must be ready before signedInPage makes data keys and before any signup.
        QVERIFY(SyncCrypto::init());
        SyncTest::bypassProxies();
        QVERIFY(m_server.start());
    }

    // Runs before each test, so Fault entries and held requests left by an earlier test don't leak
    // into it, and the log holds only this test's requests.
    void init()
    {
        m_server.clearFaults();
        m_server.releaseHeld();
        m_server.clearRequestLog();
    }

    // ------------------------------------------------------------ pure rules

    void formatBytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // Below 10 MiB, one decimal is shown. 10485759 bytes (10 MiB − 1) is 9.99999 MiB, which
        // rounds to "10.0 MB" while staying in that band.
        QTest::newRow("nothing") << qint64(0) << "0.0 MB";
        QTest::newRow("5 MiB") << 5 * MiB << "5.0 MB";
        QTest::newRow("just under 10 MiB") << 10 * MiB - 1 << "10.0 MB";
        // From 10 MiB on, whole megabytes; from 1024 MiB on, gigabytes with one decimal.
        QTest::newRow("10 MiB") << 10 * MiB << "10 MB";
        QTest::newRow("250 MiB") << 250 * MiB << "250 MB";
        QTest::newRow("1023 MiB") << 1023 * MiB << "1023 MB";
        QTest::newRow("1 GiB") << 1024 * MiB << "1.0 GB";
        QTest::newRow("2 GiB") << 2048 * MiB << "2.0 GB";
    }

    void formatBytes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(SyncPageText::formatBytes(bytes), text);
    }

    void storagePercent_data()
    {
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("quota");
        QTest::addColumn<int>("percent");
        QTest::newRow("half") << 512 * MiB << 1024 * MiB << 50;
        // 199/1000 is 19.9 %, truncated to 19.
        QTest::newRow("rounded down") << qint64(199) << qint64(1000) << 19;
        // A quota of zero or less gives 0 rather than a division by it.
        QTest::newRow("quota 0") << 5 * MiB << qint64(0) << 0;
        QTest::newRow("negative quota") << 5 * MiB << qint64(-1) << 0;
        // Use above the quota is capped at 100.
        QTest::newRow("over the quota") << 3 * 1024 * MiB << 2 * 1024 * MiB << 100;
        QTest::newRow("exactly full") << 2 * MiB << 2 * MiB << 100;
    }

    void storagePercent()
    {
        QFETCH(qint64, used);
        QFETCH(qint64, quota);
        QFETCH(int, percent);
        QCOMPARE(SyncPageText::storagePercent(used, quota), percent);
    }

    void statusText_data()
    {
        QTest::addColumn<QDateTime>("lastSync");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        // A fixed now keeps the rows independent of the real clock; statusText takes it as an
        // argument.
        const QDateTime now(QDate(2024, 3, 14), QTime(15, 30, 0));
        QTest::newRow("never") << QDateTime() << QString() << "Not synced yet.";
        // Under 60 s, and any time after now, reads as "just now".
        QTest::newRow("59 s") << now.addSecs(-59) << QString() << "\u2713 Last synced just now.";
        QTest::newRow("in the future") << now.addSecs(300) << QString()
                                       << "\u2713 Last synced just now.";
        QTest::newRow("60 s") << now.addSecs(-60) << QString()
                              << "\u2713 Last synced 1 minute ago.";
        // Minutes are whole and rounded down, so 119 s is still 1 minute.
        QTest::newRow("119 s") << now.addSecs(-119) << QString()
                               << "\u2713 Last synced 1 minute ago.";
        QTest::newRow("120 s") << now.addSecs(-120) << QString()
                               << "\u2713 Last synced 2 minutes ago.";
        QTest::newRow("3599 s") << now.addSecs(-3599) << QString()
                                << "\u2713 Last synced 59 minutes ago.";
        // From one hour back the text switches to today's clock time in 12-hour form, and for an
        // earlier day to month and day.
        QTest::newRow("today") << now.addSecs(-3600) << QString()
                               << "\u2713 Last synced today at 2:30 PM.";
        QTest::newRow("older") << QDateTime(QDate(2024, 3, 13), QTime(21, 5)) << QString()
                               << "\u2713 Last synced Mar 13 at 9:05 PM.";
        // An error leads with the warning sign, and the last sync follows in brackets on its own
        // line. That line is left out when there never was a sync.
        QTest::newRow("error after a sync")
            << now.addSecs(-120) << "Checking for changes failed (HTTP 500)."
            << "\u26a0 Checking for changes failed (HTTP 500).\n(Last synced 2 minutes ago.)";
        QTest::newRow("error, never synced") << QDateTime() << "No way through."
                                             << "\u26a0 No way through.";
    }

    void statusText()
    {
        QFETCH(QDateTime, lastSync);
        QFETCH(QString, error);
        QFETCH(QString, text);
        const QDateTime now(QDate(2024, 3, 14), QTime(15, 30, 0));
        QCOMPARE(SyncPageText::statusText(lastSync, error, now), text);
    }

    void deviceItemText()
    {
        SyncDevice own;
        own.id = 4;
        own.name = "Study PC (Debian)";
        own.current = true;
        own.lastSeen = 1700000000;
        // The current computer shows "this computer" whatever its lastSeen is.
        QCOMPARE(SyncPageText::deviceItemText(own), QString("Study PC (Debian)  \u2014  this computer"));
        SyncDevice other = own;
        other.current = false;
        other.name = "Office";
        // Other computers show the month, day, year and 12-hour time of lastSeen.
        other.lastSeen = QDateTime(QDate(2024, 3, 5), QTime(8, 7)).toSecsSinceEpoch();
        QCOMPARE(SyncPageText::deviceItemText(other),
                 QString("Office  \u2014  last active Mar 5, 2024 8:07 AM"));
    }

    // ------------------------------------------------------------ the form

    void validation_data()
    {
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("isError");
        // Object name of the control that should hold focus after the check; empty means focus
        // isn't checked.
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QByteArray>("request"); // the account request sent, if any

        const QString invalid = "Please enter a valid email address.";
        // Surrounding blanks are trimmed before the address is checked and sent.
        QTest::newRow("trimmed e-mail") << false << "  pastor@example.org \t" << "pw" << ""
                                        << "Signing in..." << false << "" << QByteArray("prelogin");
        // Each malformed address is stopped before any request is sent.
        QTest::newRow("space") << false << "pas tor@example.org" << "pw" << "" << invalid << true
                               << "emailEdit" << QByteArray();
        QTest::newRow("no dot after @") << false << "pastor@example" << "pw" << "" << invalid
                                        << true << "emailEdit" << QByteArray();
        QTest::newRow("two @") << false << "pastor@church@example.org" << "pw" << "" << invalid
                               << true << "emailEdit" << QByteArray();
        QTest::newRow("no password") << false << "pastor@example.org" << "" << "" 
                                     << "Please enter your password." << true << "passwordEdit"
                                     << QByteArray();
        // Length is checked before the confirmation, so nine characters report the length rule
        // even though the two fields differ.
        QTest::newRow("create: nine characters before the confirmation")
            << true << "pastor@example.org" << "123456789" << "different"
            << "Please use a password of at least 10 characters." << true << "passwordEdit"
            << QByteArray();
        QTest::newRow("create: passwords differ")
            << true << "pastor@example.org" << "1234567890" << "1234567891"
            << "The passwords don't match." << true << "confirmEdit" << QByteArray();
        // Ten spaces pass, because the password is not trimmed. The create branch below proves the
        // same ten spaces sign in again.
        QTest::newRow("create: spaces only, as typed")
            << true << "pastor@example.org" << "          " << "          "
            << "Creating your account and encryption keys..." << false << ""
            << QByteArray("signup");
    }

    void validation()
    {
        QFETCH(bool, create);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        QFETCH(bool, isError);
        QFETCH(QString, focus);
        QFETCH(QByteArray, request);

        PromptAnswerer answers; // the recovery key of a new account is not asked about here
        auto page = signedOutPage();
        showActive(page->widget.get());
        // The mode link switches to account creation and shows the confirmation field.
        if (create)
            page->button("modeLink")->click();
        QCOMPARE(page->widget->isCreateMode(), create);
        page->email()->setText(email);
        page->password()->setText(password);
        page->confirm()->setText(confirmation);
        // Return in the email field submits the form.
        QTest::keyClick(page->email(), Qt::Key_Return);

        QCOMPARE(page->message()->text(), message);
        QVERIFY(page->message()->isVisible());
        // Red for errors, green for progress messages.
        QCOMPARE(page->message()->styleSheet(),
                 isError ? QString("color: #e57373; font-weight: normal;")
                         : QString("color: #81c784; font-weight: normal;"));
        if (!focus.isEmpty()) {
            QVERIFY(QApplication::focusWidget());
            QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        }

        // Any request has finished before the log is read.
        QVERIFY(waitIdle(*page->manager()));
        const auto log = m_server.requestLog();
        if (request.isEmpty()) {
            // Failed validation never reaches the server.
            QCOMPARE(log.size(), 0);
            return;
        }
        QVERIFY(!log.isEmpty());
        QCOMPARE(log.first().path, "/api/v1/" + QString::fromLatin1(request));
        const QJsonObject body = QJsonDocument::fromJson(log.first().body).object();
        // The body carries the trimmed address.
        QCOMPARE(body.value("email").toString(), QString("pastor@example.org"));
        if (create) {
            // The password was taken as typed: it signs in again.
            QTRY_VERIFY(page->manager()->isSignedIn());
            QVERIFY(waitIdle(*page->manager()));
            page->manager()->signOut();
            QVERIFY(waitIdle(*page->manager()));
            // Back in sign-in mode; only the password is set again before submitting.
            page->widget->setCreateMode(false);
            page->password()->setText(password);
            page->button("submitButton")->click();
            // Sign-in is given up to 20 s.
            QTRY_VERIFY_WITH_TIMEOUT(page->manager()->isSignedIn(), 20000);
            QVERIFY(waitIdle(*page->manager()));
        }
    }

    // The unknown account's sign-in fails with the manager's sentence.
    void failedSignInShowsMessage()
    {
        auto page = signedOutPage();
        page->email()->setText("nobody@example.org");
        page->password()->setText("whatever it is");
        page->button("submitButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(page->message()->text(), QString("Wrong email or password."),
                                  20000);
        QCOMPARE(page->message()->styleSheet(), QString("color: #e57373; font-weight: normal;"));
        QVERIFY(!page->widget->isSignedInPageShown());
        // The rejected password stays in the field.
        QCOMPARE(page->password()->text(), QString("whatever it is"));
    }

    // A server message is shown as it stands, markup and all.
    void serverMessageIsPlainText()
    {
        auto page = signedOutPage();
        // prelogin answers 500 with HtmlMessage, and its message field becomes the form's text.
        m_server.addFault(Fault::on(FaultKind::Status, "POST", "^/api/v1/prelogin", 500, HtmlMessage));
        page->email()->setText("pastor@example.org");
        page->password()->setText("whatever it is");
        page->button("submitButton")->click();
        QTRY_COMPARE(page->message()->text(), QString("<b>x</b>"));
        // The PlainText format keeps the tags from being rendered.
        QCOMPARE(page->message()->textFormat(), Qt::PlainText);
    }

    // An empty server field means the built-in server. A proxy on this
    // computer takes the request, so nothing leaves it.
    void emptyServerUsesDefault()
    {
        // A local listener that acts as an HTTP proxy: it records the first request line and
        // closes, so no connection goes any further.
        QTcpServer proxy;
        QVERIFY(proxy.listen(QHostAddress::LocalHost));
        QByteArray firstLine;
        connect(&proxy, &QTcpServer::newConnection, &proxy, [&] {
            QTcpSocket* socket = proxy.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, &firstLine] {
                if (firstLine.isEmpty() && socket->canReadLine())
                    firstLine = socket->readLine().trimmed();
                if (!firstLine.isEmpty())
                    socket->close();
            });
        });
        // Qt network requests in this process now go through that listener by default.
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.serverPort()));

        auto page = signedOutPage();
        // Blanks alone count as empty.
        page->server()->setText("   ");
        page->email()->setText("pastor@example.org");
        page->password()->setText("whatever it is");
        page->button("submitButton")->click();
        QVERIFY(waitIdle(*page->manager()));
        QTRY_VERIFY(!firstLine.isEmpty());
        // Restored before the checks, so later tests connect directly even when a check below
        // fails.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);

        const QUrl expected(SyncManager::defaultServer());
        // An HTTPS target reached through an HTTP proxy starts with CONNECT to its host on port
        // 443.
        QVERIFY2(firstLine.startsWith("CONNECT " + expected.host().toLatin1() + ":443"),
                 firstLine.constData());
        QCOMPARE(page->manager()->server(), SyncManager::defaultServer());
        // The proxy's hang-up reaches the form as the unreachable-server message.
        QTRY_VERIFY(page->message()->text().startsWith("Couldn't reach the sync server."));
    }

    // While an account request runs, the form takes nothing more.
    void busyRefusesSubmit()
    {
        auto page = signedOutPage();
        // prelogin is held, which keeps the manager busy for the checks below.
        m_server.addFault(Fault::on(FaultKind::Hold, "POST", "^/api/v1/prelogin"));
        page->email()->setText("pastor@example.org");
        page->password()->setText("whatever it is");
        page->button("submitButton")->click();
        QTRY_COMPARE(m_server.heldCount(), 1);
        QVERIFY(page->manager()->isBusy());
        QVERIFY(!page->email()->isEnabled());
        QVERIFY(!page->server()->isEnabled());
        QVERIFY(!page->button("submitButton")->isEnabled());
        QVERIFY(!page->button("modeLink")->isEnabled());
        // A busy cursor is pushed for as long as the request runs.
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);

        // Re-enabling the field and calling submit() directly gets past the disabled controls; the
        // form still refuses while the manager is busy, and the message is unchanged.
        page->email()->setEnabled(true);
        page->email()->setText("other@example.org");
        page->widget->submit();
        QCOMPARE(page->message()->text(), QString("Signing in..."));

        m_server.releaseHeld();
        QVERIFY(waitIdle(*page->manager()));
        QTRY_COMPARE_WITH_TIMEOUT(page->message()->text(), QString("Wrong email or password."),
                                  20000);
        // Exactly one prelogin was sent, so the second submit sent nothing.
        QCOMPARE(SyncTest::countRequests(m_server, "POST", "/api/v1/prelogin"), 1);
        QVERIFY(page->server()->isEnabled());
        // The override cursor is gone once the request ends.
        QVERIFY(!QApplication::overrideCursor());
    }

    void modes()
    {
        auto page = signedOutPage();
        auto* title = page->child<QLabel>("titleLabel");
        QCOMPARE(title->text(), QString("Sign In"));
        QCOMPARE(page->button("submitButton")->text(), QString("Sign In"));
        QCOMPARE(page->button("modeLink")->text(), QString("New here? Create an account"));
        // Sign-in mode hides the confirmation and the password note.
        QVERIFY(page->confirm()->isHidden());
        QVERIFY(page->child<QLabel>("confirmLabel")->isHidden());
        QVERIFY(page->child<QLabel>("passwordNote")->isHidden());
        page->widget->setMessage("Something", true);
        // Switching modes hides the message set just before.
        page->button("modeLink")->click();
        QCOMPARE(title->text(), QString("Create a Sync Account"));
        QCOMPARE(page->button("submitButton")->text(), QString("Create Account"));
        QCOMPARE(page->button("modeLink")->text(), QString("Already have an account? Sign in"));
        QVERIFY(!page->confirm()->isHidden());
        QVERIFY(!page->child<QLabel>("passwordNote")->isHidden());
        QVERIFY(page->message()->isHidden());
        // The placeholder shows the default server.
        QCOMPARE(page->server()->placeholderText(), SyncManager::defaultServer());
        // An empty message hides the label.
        page->widget->setMessage(QString(), false);
        QVERIFY(page->message()->isHidden());
    }

    // ------------------------------------------------------------ a new account

    void createAccountShowsKeyOnce()
    {
        // A key file is already there, readable by group and others.
        const QString saved = TestEnv::sandbox() + "/keys/QLY Recovery Key.txt";
        QDir().mkpath(TestEnv::sandbox() + "/keys");
        // A file already there with looser permissions is replaced owner-only.
        QVERIFY(TestEnv::writeFile(saved, "old"));
        QFile::setPermissions(saved, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                         | QFile::ReadOther);

        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        QVERIFY(QDir().mkpath(desktop));
        // Queued replies for the prompts: two save paths, then Ok for a warning.
        PromptAnswerer answers;
        answers.text(saved);
        answers.text(TestEnv::sandbox() + "/no such folder/key.txt");
        answers.button(QMessageBox::Ok);
        auto page = signedOutPage();
        QString key;
        bool signedInFirst = false;
        // Runs when the recovery key dialog appears; it checks and drives the dialog, then accepts
        // it.
        answers.dialog([&](QDialog* d) {
            auto* dialog = qobject_cast<RecoveryKeyDialog*>(d);
            QVERIFY(dialog);
            // Records whether the signed-in page was already up when the key appeared.
            signedInFirst = page->widget->isSignedInPageShown();
            QCOMPARE(dialog->windowTitle(), QString("Your Recovery Key"));
            QVERIFY(dialog->minimumWidth() >= 560);
            // There is no close button in the title bar.
            QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
            key = dialog->keyField()->text();
            QVERIFY(dialog->keyField()->isReadOnly());
            // The field is wide enough to show the whole key.
            QVERIFY(dialog->keyField()->minimumWidth()
                    > dialog->keyField()->fontMetrics().horizontalAdvance(key));

            // OK is enabled only while the saved box is ticked.
            QVERIFY(!dialog->okButton()->isEnabled());
            dialog->savedBox()->click();
            QVERIFY(dialog->okButton()->isEnabled());
            dialog->savedBox()->click();
            QVERIFY(!dialog->okButton()->isEnabled());
            // Escape does not get past the box.
            dialog->reject();
            QCOMPARE(dialog->result(), int(QDialog::Rejected));
            // Rejecting leaves the key in the field; only accepting clears it.
            QVERIFY(!dialog->keyField()->text().isEmpty());

            dialog->copyButton()->click();
            QCOMPARE(dialog->copyButton()->text(), QString("Copied"));
            QCOMPARE(QApplication::clipboard()->text(), key);

            dialog->saveButton()->click(); // written
            dialog->saveButton()->click(); // a folder that is not there

            // Ticked again and accepted: the key is cleared from the field.
            dialog->savedBox()->click();
            dialog->okButton()->click();
            QCOMPARE(dialog->result(), int(QDialog::Accepted));
            QVERIFY(dialog->keyField()->text().isEmpty());
        });

        page->button("modeLink")->click();
        page->email()->setText(" New.Pastor@Example.org ");
        page->password()->setText("a long enough password");
        page->confirm()->setText("a long enough password");
        page->button("submitButton")->click();
        // The progress text appears at once, before any answer arrives.
        QCOMPARE(page->message()->text(), QString("Creating your account and encryption keys..."));
        QTRY_VERIFY_WITH_TIMEOUT(!key.isEmpty(), 20000);
        QVERIFY(signedInFirst);
        // The key is 64 characters in 13 dash-separated groups.
        QCOMPARE(key.size(), 64);
        QCOMPARE(key.split('-').size(), 13);

        // The file dialog and the failed write went through the prompts.
        QCOMPARE(answers.requests.size(), 4);
        // Request 1 is the first save dialog, proposed on the Desktop; request 3 is the warning
        // after the second save.
        const PromptRequest& ask = answers.requests.at(1);
        QCOMPARE(ask.kind, PromptRequest::SaveFile);
        QCOMPARE(ask.text, QString("Save Recovery Key"));
        QCOMPARE(ask.initial, desktop + "/QLY Recovery Key.txt");
        QCOMPARE(ask.filter, QString("Text Files (*.txt)"));
        const PromptRequest& warning = answers.requests.at(3);
        QCOMPARE(warning.kind, PromptRequest::Warning);
        QCOMPARE(warning.title, QString("Save Recovery Key"));
        // The reason follows as a second paragraph.
        QVERIFY2(warning.text.startsWith("Couldn't save the file there.\n\n")
                     && warning.text.size() > 31,
                 qPrintable(warning.text));
        // No prompt arrived that the queue did not expect.
        QCOMPARE(answers.unexpected, 0);

        // The file ends in a newline, so the split gives an empty eighth element.
        const QStringList lines = QString::fromUtf8(TestEnv::readFile(saved)).split('\n');
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines.at(0), QString("Quillory - Sync Recovery Key"));
        // The padded, mixed-case address typed in the form is stored trimmed and lower-cased.
        QCOMPARE(lines.at(1), QString("Account: new.pastor@example.org"));
        QCOMPARE(lines.at(2), "Created: " + QDate::currentDate().toString("yyyy-MM-dd"));
        QCOMPARE(lines.at(3), QString());
        QCOMPARE(lines.at(4), key);
        QCOMPARE(lines.at(5), QString());
        QCOMPARE(lines.at(6), QString("Keep this somewhere safe. It's the only way to recover "
                                      "your synced data if you forget your password."));
        QCOMPARE(lines.at(7), QString());
        // With the User bits masked off, owner read and write must be all that remains, so the
        // group and other read bits set earlier are gone.
        QCOMPARE(QFile::permissions(saved) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner);

        // The signed-in page, with the address as the manager keeps it.
        QVERIFY(page->widget->isSignedInPageShown());
        // Both password fields are emptied once signed in.
        QVERIFY(page->password()->text().isEmpty());
        QVERIFY(page->confirm()->text().isEmpty());
        QCOMPARE(page->child<QLabel>("accountLabel")->text(),
                 QString("Signed in as <b>new.pastor@example.org</b><br><span "
                         "style='color:#888888;'>Server: %1</span>")
                     .arg(m_server.baseUrl()));
        QVERIFY(waitIdle(*page->manager()));
        // The storage figure is the server's own count for this account.
        QTRY_COMPARE(page->storage()->text(), QString("%1 of 1.0 GB used")
                                                  .arg(SyncPageText::formatBytes(
                                                      m_server.usedBytes("new.pastor@example.org"))));
    }

    // The dialog as the user meets it, run for real.
    void realRecoveryKeyDialog()
    {
        auto page = signedInPage();
        QVERIFY(waitIdle(*page->manager()));
        // The key is passed in, not generated; the dialog shows whatever it is given.
        const QString key = "ABCDE-FGHIJ-KLMNP-QRSTU-VWXYZ-23456-789AB-CDEFG-HJKLM-NPQRS-TUVWX-"
                            "YZ234-56789";
        // ModalAnswerer handles the dialog while showRecoveryKey runs it modally.
        ModalAnswerer modal;
        QString shown;
        modal.then([&](QWidget* w) {
            auto* dialog = qobject_cast<RecoveryKeyDialog*>(w);
            QVERIFY(dialog);
            shown = dialog->keyField()->text();
            QVERIFY(!dialog->okButton()->isEnabled());
            // Escape does not close it before the box is ticked.
            QTest::keyClick(dialog, Qt::Key_Escape);
            QVERIFY(dialog->isVisible());
            // Real mouse events on the box and the OK button.
            QTest::mouseClick(dialog->savedBox(), Qt::LeftButton);
            QVERIFY(dialog->okButton()->isEnabled());
            QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        });
        page->widget->showRecoveryKey(key);
        // Exactly one window was shown, and every queued handler ran without a failure.
        QCOMPARE(modal.titles, QStringList({"Your Recovery Key"}));
        QCOMPARE(modal.pending(), 0);
        QVERIFY(modal.failures.isEmpty());
        QCOMPARE(shown, key);
    }

    // Without a Desktop folder the file dialog starts in the home folder.
    void saveStartsAtHomeWithoutDesktop()
    {
        // With the Desktop folder gone, the save dialog's proposed path falls back to the home
        // folder.
        QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).removeRecursively();
        PromptAnswerer answers;
        // Cancelling the save dialog ends it there, with no write and no warning.
        answers.cancel();
        RecoveryKeyDialog dialog("KEY", "a@b.org");
        dialog.saveToFile();
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests.first().initial, QDir::homePath() + "/QLY Recovery Key.txt");
    }

    void keyFileWriteFails_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing folder") << "missing";
        QTest::newRow("a folder in the file's place") << "folder";
        QTest::newRow("link to a file") << "link";
        QTest::newRow("dangling link") << "dangling";
    }

    // The write fails and says why, in the dialog's warning too; a link and
    // what it names stay exactly as they were.
    void keyFileWriteFails()
    {
        QFETCH(QString, kind);
        // One folder per data row, removed first so reruns start clean.
        const QString folder = TestEnv::sandbox() + "/keyfail-" + QTest::currentDataTag();
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + "/target.txt";
        QString path = folder + "/key.txt";
        if (kind == "missing") {
            // The parent folder does not exist.
            path = folder + "/missing/key.txt";
        } else if (kind == "folder") {
            // A directory sits where the file should go.
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "link") {
            QVERIFY(TestEnv::writeFile(target, "the target's own text"));
            // The target is readable by group and others, so any change of mode would show.
            QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner
                                                      | QFile::ReadGroup | QFile::ReadOther));
            QVERIFY(QFile::link(target, path));
        } else {
            // A link to a target that does not exist.
            QVERIFY(QFile::link(target, path));
        }
        // Zero when there is no target; it is compared only for the link rows.
        const QFile::Permissions targetMode = QFile::permissions(target);

        QString error;
        // Writes directly, without the dialog; the call returns false and fills in error.
        QVERIFY(!SyncPageText::writeRecoveryKeyFile(path, "a@b.org", "KEY", QDate(2024, 1, 2),
                                                    &error));
        QVERIFY(!error.isEmpty());
        if (kind == "link" || kind == "dangling") {
            // Links are refused with WholeFile's refusal text for the path, and nothing is written
            // through them.
            QCOMPARE(error, WholeFile::refusal(path));
            QVERIFY(error.contains(path));
            QVERIFY(QFileInfo(path).isSymLink());
            QCOMPARE(QFileInfo(path).symLinkTarget(), target);
            QCOMPARE(QFile::permissions(target), targetMode);
            // The link's target keeps its text, and a dangling link's target is still not created.
            if (kind == "link")
                QCOMPARE(TestEnv::readFile(target), QByteArray("the target's own text"));
            else
                QVERIFY(!QFileInfo::exists(target));
        }
        if (kind == "folder")
            QVERIFY(QFileInfo(path).isDir());

        PromptAnswerer answers;
        answers.text(path);
        answers.button(QMessageBox::Ok);
        RecoveryKeyDialog dialog("KEY", "a@b.org");
        // The same path through the dialog: its warning is the fixed first paragraph, a blank
        // line, then the same error.
        dialog.saveToFile();
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(answers.requests.at(1).kind, PromptRequest::Warning);
        QCOMPARE(answers.requests.at(1).title, QString("Save Recovery Key"));
        QCOMPARE(answers.requests.at(1).text, "Couldn't save the file there.\n\n" + error);
        QVERIFY(!QFileInfo::exists(target) || TestEnv::readFile(target) == "the target's own text");
    }

    void newKeyFileIsOwnerOnly()
    {
        const QString path = TestEnv::sandbox() + "/new key/QLY Recovery Key.txt";
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        // Under umask 022 a file created with default modes would be 0644, so 0600 shows the
        // writer asks for owner-only itself.
        const mode_t oldMask = ::umask(022);
        const bool written =
            SyncPageText::writeRecoveryKeyFile(path, "a@b.org", "KEY", QDate(2024, 1, 2));
        ::umask(oldMask);
        // The umask was restored before this first check.
        QVERIFY(written);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // 07777 keeps the permission, setuid, setgid and sticky bits.
        QCOMPARE(int(info.st_mode & 07777), 0600);
        // The key stands on a line of its own.
        QVERIFY(TestEnv::readFile(path).contains("\nKEY\n"));
    }

    // ------------------------------------------------------------ signed in

    void storageFromTheSignal_data()
    {
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("quota");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bar");
        // 5 MiB of 2048 MiB is 0.24 %, shown as 0.
        QTest::newRow("small") << 5 * MiB << 2048 * MiB << "5.0 MB of 2.0 GB used" << 0;
        QTest::newRow("part") << 250 * MiB << 1000 * MiB << "250 MB of 1000 MB used" << 25;
        // Quota 0 is shown as 0.0 MB, with an empty bar.
        QTest::newRow("no quota") << 250 * MiB << qint64(0) << "250 MB of 0.0 MB used" << 0;
        QTest::newRow("over") << 3072 * MiB << 2048 * MiB << "3.0 GB of 2.0 GB used" << 100;
    }

    void storageFromTheSignal()
    {
        QFETCH(qint64, used);
        QFETCH(qint64, quota);
        QFETCH(QString, text);
        QFETCH(int, bar);
        auto page = signedInPage();
        // Until the first account answer arrives, the label says it is checking.
        QCOMPARE(page->storage()->text(), QString("Checking storage..."));
        QVERIFY(waitIdle(*page->manager()));
        // A new account with no files, on the default quota.
        QCOMPARE(page->storage()->text(), QString("0.0 MB of 1.0 GB used"));
        // Emitting the manager's signal by hand sets the figures without the server.
        emit page->manager()->accountInfoChanged(used, quota);
        QCOMPARE(page->storage()->text(), text);
        QCOMPARE(page->bar()->value(), bar);
        // Plain text, so nothing in the figure is read as markup.
        QCOMPARE(page->storage()->textFormat(), Qt::PlainText);
    }

    void statusLine()
    {
        const QDateTime now(QDate(2024, 3, 14), QTime(15, 30, 0));
        // The last sync is 90 s before the fixed now, which reads as 1 minute ago.
        auto page = signedInPage(now.addSecs(-90));
        // The page's clock is replaced, so status texts are worked out against now.
        page->widget->setClock([&] { return now; });
        page->widget->updateSyncStatus();
        QCOMPARE(page->status()->text(), QString("\u2713 Last synced 1 minute ago."));
        QCOMPARE(page->status()->styleSheet(),
                 QString("color: #81c784; font-weight: normal; margin-top: 6px;"));
        QCOMPARE(page->status()->textFormat(), Qt::PlainText);

        // The page's own timer keeps the minutes current.
        QCOMPARE(page->widget->statusTimer()->interval(), 30000);
        QVERIFY(page->widget->statusTimer()->isActive());
        QDateTime later = now.addSecs(60);
        // The clock moves on 60 s, to 150 s after the sync, which is 2 minutes.
        page->widget->setClock([&] { return later; });
        // A 50 ms interval lets the timer redraw the line within the wait; 30 s is restored
        // afterwards.
        page->widget->statusTimer()->setInterval(50);
        QTRY_COMPARE(page->status()->text(), QString("\u2713 Last synced 2 minutes ago."));
        page->widget->statusTimer()->setInterval(30000);
        QVERIFY(waitIdle(*page->manager()));

        // A failed run: the error, and the previous line below it.
        m_server.addFault(Fault::on(FaultKind::Status, "GET", "^/api/v1/changes", 500, HtmlMessage));
        page->button("syncNowButton")->click();
        QVERIFY(waitIdle(*page->manager()));
        // In the widget, the server's message follows the HTTP code after a colon and is shown as
        // plain text.
        QCOMPARE(page->status()->text(),
                 QString("\u26a0 Checking for changes failed (HTTP 500): <b>x</b>\n"
                         "(Last synced 2 minutes ago.)"));
        QCOMPARE(page->status()->styleSheet(),
                 QString("color: #e57373; font-weight: normal; margin-top: 6px;"));
    }

    // Sync Now, the running state and the switch.
    void syncNowAndAutoSync()
    {
        auto page = signedInPage();
        QVERIFY(waitIdle(*page->manager()));
        // A new session has never synced.
        QCOMPARE(page->status()->text(), QString("Not synced yet."));
        auto* syncNow = page->button("syncNowButton");
        auto* autoSync = page->child<QCheckBox>("autoSyncBox");
        QVERIFY(autoSync->isChecked());

        // Holding the changes query keeps the run going while the checks are made.
        m_server.addFault(Fault::on(FaultKind::Hold, "GET", "^/api/v1/changes"));
        syncNow->click();
        QVERIFY(page->manager()->isSyncing());
        QVERIFY(!syncNow->isEnabled());
        QCOMPARE(syncNow->text(), QString("Syncing..."));
        // A neutral colour while the run is going.
        QCOMPARE(page->status()->styleSheet(), QString("font-weight: normal; margin-top: 6px;"));
        // Progress lines replace "Syncing...".
        QTRY_COMPARE(page->status()->text(), QString("Checking for changes..."));
        QTRY_COMPARE(m_server.heldCount(), 1);
        m_server.releaseHeld();
        QVERIFY(waitIdle(*page->manager()));
        QVERIFY(syncNow->isEnabled());
        QCOMPARE(syncNow->text(), QString("Sync Now"));
        QCOMPARE(page->status()->text(), QString("\u2713 Last synced just now."));
        // The storage is asked for again after the run.
        QVERIFY(SyncTest::countRequests(m_server, "GET", "/api/v1/account") >= 2);

        // Unticking turns auto sync off and stores that in the account file.
        autoSync->click();
        QVERIFY(!page->manager()->autoSync());
        QCOMPARE(readAccountFile(page->manager()->storagePath()).value("autoSync").toBool(), false);
        // Switched back by the manager: the box follows.
        page->manager()->setAutoSync(true);
        // The box follows the manager's setting without a click.
        QVERIFY(autoSync->isChecked());
        QVERIFY(waitIdle(*page->manager()));
    }

    void computersList()
    {
        int ownId = 0;
        // Keeps this computer's device id for the role check.
        auto page = signedInPage({}, &ownId);
        QVERIFY(waitIdle(*page->manager()));
        QListWidget* list = page->devices();
        // Two computers: the account's "test device" and this session's "test computer".
        QTRY_COMPARE(list->count(), 2);
        QCOMPARE(list->minimumHeight(), 140);

        // The other computer comes first, and its text ends in a 12-hour time.
        QListWidgetItem* other = list->item(0);
        QVERIFY(QRegularExpression("^test device  \u2014  last active [A-Z][a-z]{2} \\d{1,2}, "
                                   "\\d{4} \\d{1,2}:\\d{2} (AM|PM)$")
                    .match(other->text())
                    .hasMatch());
        QVERIFY(!other->font().bold());
        QCOMPARE(other->data(SyncSettingsWidget::DeviceIsCurrentRole).toBool(), false);
        QCOMPARE(other->data(SyncSettingsWidget::DeviceNameRole).toString(), QString("test device"));

        QListWidgetItem* own = list->item(1);
        QCOMPARE(own->text(), QString("test computer  \u2014  this computer"));
        // This computer's row is bold and marked current.
        QVERIFY(own->font().bold());
        QCOMPARE(own->data(SyncSettingsWidget::DeviceIdRole).toInt(), ownId);
        QCOMPARE(own->data(SyncSettingsWidget::DeviceIsCurrentRole).toBool(), true);

        auto* signOutSelected = page->button("signOutSelectedButton");
        // With nothing selected, there is nothing to sign out.
        QVERIFY(!signOutSelected->isEnabled());
        list->setCurrentItem(other);
        QVERIFY(signOutSelected->isEnabled());

        // Both questions; No leaves everything as it was.
        PromptAnswerer answers;
        // One No for each of the three questions asked below.
        answers.button(QMessageBox::No);
        answers.button(QMessageBox::No);
        answers.button(QMessageBox::No);
        // Sign Out for this computer, then the selected other one, then this computer chosen in
        // the list.
        page->button("signOutButton")->click();
        signOutSelected->click();
        list->setCurrentItem(own);
        signOutSelected->click();
        QCOMPARE(answers.requests.size(), 3);
        QCOMPARE(answers.requests.at(0).title, QString("Sign Out"));
        QCOMPARE(answers.requests.at(0).text,
                 QString("Sign this computer out of sync?\n\nYour files stay on this computer; "
                         "they just won't sync until you sign in again."));
        QCOMPARE(answers.requests.at(0).buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(answers.requests.at(1).title, QString("Sign Out Computer"));
        QCOMPARE(answers.requests.at(1).text,
                 QString("Sign out \"test device\"? It will stop syncing until someone signs in "
                         "on it again."));
        QCOMPARE(answers.requests.at(2).text,
                 QString("This is the computer you're using. Sign it out of sync?"));
        QVERIFY(page->manager()->isSignedIn());
        // All three were refused: still signed in, and no DELETE was sent.
        QCOMPARE(SyncTest::countRequests(m_server, "DELETE", "/api/v1/devices"), 0);

        // Yes on the other computer: it goes, and the list is read again.
        list->setCurrentItem(other);
        answers.button(QMessageBox::Yes);
        // Yes signs the other computer out on the server, and the list is fetched again.
        signOutSelected->click();
        QVERIFY(waitIdle(*page->manager()));
        QTRY_COMPARE(list->count(), 1);
        // The removed row took the selection with it, so the button is disabled again.
        QVERIFY(!signOutSelected->isEnabled());

        // Yes on this computer, from the list: back to the form.
        page->password()->setText("left over");
        list->setCurrentItem(list->item(0));
        answers.button(QMessageBox::Yes);
        signOutSelected->click();
        // Signing this computer out takes effect at once, without waiting for the manager.
        QVERIFY(!page->manager()->isSignedIn());
        QVERIFY(!page->widget->isSignedInPageShown());
        QVERIFY(page->password()->text().isEmpty());
        QVERIFY(page->message()->isHidden());
        QCOMPARE(answers.unexpected, 0);
    }

    // The account label is rich text; the address in it is not.
    void accountLabelEscapes()
    {
        // Built by hand so the server and the email can hold markup; the token does not need to be
        // valid for the label check.
        auto page = std::make_unique<Page>();
        page->pc = newComputer();
        AccountFile file;
        // Markup in the server's query string.
        file.server = m_server.baseUrl() + "/?a=<i>";
        file.email = "a<b>c@example.org";
        file.token = "not a real token";
        file.deviceId = 7;
        file.dataKey = SyncCrypto::randomBytes(SyncCrypto::KeyBytes);
        QVERIFY(writeAccountFile(page->manager()->storagePath(), file));
        page->pc.restart(testIntervals());
        page->widget = std::make_unique<SyncSettingsWidget>(nullptr, page->manager());
        QVERIFY(page->widget->isSignedInPageShown());
        auto* account = page->child<QLabel>("accountLabel");
        QCOMPARE(account->textFormat(), Qt::RichText);
        // The label is rich text, so the address and the server are HTML-escaped inside it.
        QVERIFY(account->text().contains("<b>a&lt;b&gt;c@example.org</b>"));
        QVERIFY(account->text().contains("Server: " + m_server.baseUrl() + "/?a=&lt;i&gt;"));
        page->widget.reset();
    }

    // The server's error on the signed-in page, and Refresh clearing it.
    void errorLabelAndRefresh()
    {
        auto page = signedInPage();
        QVERIFY(waitIdle(*page->manager()));
        // Account queries answer 500 with HtmlMessage.
        m_server.addFault(Fault::on(FaultKind::Status, "GET", "^/api/v1/account", 500, HtmlMessage));
        page->button("refreshButton")->click();
        QVERIFY(waitIdle(*page->manager()));
        QCOMPARE(page->errorLabel()->text(), QString("<b>x</b>"));
        QCOMPARE(page->errorLabel()->textFormat(), Qt::PlainText);
        QVERIFY(!page->errorLabel()->isHidden());
        // The form's message label stays hidden on the signed-in page.
        QVERIFY(page->message()->isHidden());
        page->button("refreshButton")->click();
        // A new Refresh hides the old error at once, before its answer arrives.
        QVERIFY(page->errorLabel()->isHidden());
        QVERIFY(waitIdle(*page->manager()));
        QVERIFY(page->errorLabel()->isHidden());
    }

    // The server can't be reached: the page says so once, in the status
    // line. Refresh asks again and shows its own failure; a run that goes
    // well takes that line away.
    void offlineSaidOnce()
    {
        auto page = signedInPage();
        QVERIFY(waitIdle(*page->manager()));
        const QString unreachable = "Couldn't reach the sync server";
        // Counts the visible labels that say the server can't be reached; the page should say it
        // in only one place.
        const auto saying = [&] {
            int n = 0;
            for (const QLabel* label : page->widget->findChildren<QLabel*>()) {
                if (!label->isHidden() && label->text().contains(unreachable))
                    ++n;
            }
            return n;
        };
        Fault drop;
        drop.kind = FaultKind::Drop;
        // times = -1 keeps dropping matching requests until the entries are cleared.
        drop.times = -1;
        m_server.addFault(drop);
        page->button("syncNowButton")->click();
        QVERIFY(waitIdle(*page->manager()));
        // The refresh after the run has been answered (dropped) too.
        QTRY_VERIFY(SyncTest::countRequests(m_server, "GET", "/api/v1/account") >= 1);
        QVERIFY(waitIdle(*page->manager()));
        // The run's failure shows in the status line alone; the automatic refresh adds no error
        // line.
        QVERIFY(page->status()->text().contains(unreachable));
        QCOMPARE(saying(), 1);
        QVERIFY(page->errorLabel()->isHidden());

        page->button("refreshButton")->click();
        QVERIFY(waitIdle(*page->manager()));
        // A Refresh the user clicks reports its own failure in the error line.
        QTRY_VERIFY(!page->errorLabel()->isHidden());
        QVERIFY(page->errorLabel()->text().contains(unreachable));

        m_server.clearFaults();
        page->button("syncNowButton")->click();
        QVERIFY(waitIdle(*page->manager()));
        // A good run replaces the status and clears the error line.
        QCOMPARE(page->status()->text(), QString("\u2713 Last synced just now."));
        QVERIFY(page->errorLabel()->isHidden());
        QCOMPARE(saying(), 0);
    }

    // Opened while the server can't be reached: no error line, the storage
    // line says it, and after Sync Now only the status line says it. A
    // clicked Refresh shows its failure until a run says it instead; once
    // the server is back, Refresh brings the figure back.
    void openedOfflineSaysItOnce()
    {
        quint16 port = 0;
        {
            // A listener opened and closed only to learn a free port number.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        TestSyncServer::Options options;
        options.port = port;
        // A server of its own on that port, stopped once its URL is known so that nothing answers
        // there.
        TestSyncServer server(options);
        QVERIFY(server.start());
        const QString url = server.baseUrl();
        server.stop();

        // The account file points at the stopped server.
        auto page = signedInPage({}, nullptr, nullptr, &server);
        QVERIFY(waitIdle(*page->manager()));
        const QString unreachable = "Couldn't reach the sync server";
        const QString unknown = "Storage: unknown (the sync server can't be reached)";
        const auto saying = [&] {
            int n = 0;
            for (const QLabel* label : page->widget->findChildren<QLabel*>()) {
                if (!label->isHidden() && label->text().contains(unreachable))
                    ++n;
            }
            return n;
        };
        // Opened offline: the storage line says so, and the bar is hidden.
        QTRY_COMPARE(page->storage()->text(), unknown);
        QVERIFY(page->bar()->isHidden());
        QVERIFY(page->errorLabel()->isHidden());
        // No label carries the unreachable sentence yet.
        QCOMPARE(saying(), 0);

        page->button("syncNowButton")->click();
        QVERIFY(waitIdle(*page->manager()));
        // After Sync Now, only the status line says it.
        QVERIFY(page->status()->text().contains(unreachable));
        QCOMPARE(saying(), 1);
        QCOMPARE(page->storage()->text(), unknown);
        QVERIFY(page->bar()->isHidden());

        page->button("refreshButton")->click();
        QVERIFY(waitIdle(*page->manager()));
        QTRY_VERIFY(!page->errorLabel()->isHidden());
        QVERIFY(page->errorLabel()->text().contains(unreachable));
        page->button("syncNowButton")->click();
        QVERIFY(waitIdle(*page->manager()));
        // The next run takes the error line away, leaving the status to say it once.
        QVERIFY(page->errorLabel()->isHidden());
        QCOMPARE(saying(), 1);

        // Restarted on the same port, so the URL in the account file reaches it again.
        QVERIFY(server.start());
        QCOMPARE(server.baseUrl(), url);
        page->button("refreshButton")->click();
        QVERIFY(waitIdle(*page->manager()));
        // Refresh brings back the figure and the bar.
        QTRY_COMPARE(page->storage()->text(), QString("0.0 MB of 1.0 GB used"));
        QVERIFY(!page->bar()->isHidden());
        QVERIFY(page->errorLabel()->isHidden());
        // The page goes before the server stops.
        page.reset();
        server.stop();
    }

    // The server signed this computer out: the reason, in red.
    void signedOutWithReason()
    {
        int ownId = 0;
        auto page = signedInPage({}, &ownId);
        QVERIFY(waitIdle(*page->manager()));
        // The session is revoked on the server, so the next request from this computer is refused.
        m_server.revokeDevice(ownId);
        page->button("syncNowButton")->click();
        QVERIFY(waitIdle(*page->manager()));
        // The manager signs out, and the page returns to the form.
        QTRY_VERIFY(!page->widget->isSignedInPageShown());
        QCOMPARE(page->message()->text(),
                 QString("This computer was signed out of sync. Please sign in again."));
        QCOMPARE(page->message()->styleSheet(), QString("color: #e57373; font-weight: normal;"));
        QVERIFY(!page->message()->isHidden());
        // The server field keeps the account's server for signing in again.
        QCOMPARE(page->server()->text(), m_server.baseUrl());
    }

    // ------------------------------------------------------------ looks

    void themes_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QString>("list");
        const QString darkInput = "QLineEdit { background-color: #222222; color: #eeeeee; border: 1px "
                                  "solid #444444; padding: 6px; } QLineEdit:disabled { color: #777777; }";
        const QString darkButton =
            "QPushButton { background-color: #333333; color: #ffffff; border: 1px solid #007acc; "
            "padding: 6px 14px; border-radius: 4px; } QPushButton:hover { background-color: "
            "#007acc; } QPushButton:disabled { color: #777777; border-color: #555555; }";
        const QString darkBar = "QProgressBar { background-color: #333333; border: none; "
                                "border-radius: 5px; } QProgressBar::chunk { background-color: "
                                "#007acc; border-radius: 5px; }";
        const QString darkList =
            "QListWidget { background-color: #222222; color: #dddddd; border: 1px solid #444444; } "
            "QListWidget::item { padding: 6px; } QListWidget::item:selected { background-color: "
            "#094771; color: #ffffff; }";
        // 1 is dark and 2 is light; 0 gets the dark styles.
        QTest::newRow("dark") << 1 << darkInput << darkButton << darkBar << darkList;
        QTest::newRow("system default looks dark")
            << 0 << darkInput << darkButton << darkBar << darkList;
        QTest::newRow("light")
            << 2
            << "QLineEdit { background-color: #ffffff; color: #333333; border: 1px solid #cccccc; "
               "padding: 6px; } QLineEdit:disabled { color: #999999; }"
            << "QPushButton { background-color: #ffffff; color: #333333; border: 1px solid #007acc; "
               "padding: 6px 14px; border-radius: 4px; } QPushButton:hover { background-color: "
               "#f0f0f0; } QPushButton:disabled { color: #aaaaaa; border-color: #cccccc; }"
            << "QProgressBar { background-color: #e0e0e0; border: none; border-radius: 5px; } "
               "QProgressBar::chunk { background-color: #007acc; border-radius: 5px; }"
            << "QListWidget { background-color: #ffffff; color: #333333; border: 1px solid #cccccc; } "
               "QListWidget::item { padding: 6px; } QListWidget::item:selected { "
               "background-color: #cce4f7; color: #000000; }";
    }

    void themes()
    {
        QFETCH(int, theme);
        QFETCH(QString, input);
        QFETCH(QString, button);
        QFETCH(QString, bar);
        QFETCH(QString, list);
        auto page = signedOutPage();
        // Light first, so the dark rows must replace existing styles rather than set them once.
        page->widget->applyTheme(2);
        page->widget->applyTheme(theme);
        // The chosen number is kept as given, 0 included.
        QCOMPARE(page->widget->theme(), theme);
        for (QLineEdit* edit : {page->email(), page->password(), page->confirm(), page->server()})
            QVERIFY(hasLookAndFocus(edit->styleSheet(), input));
        for (const char* name : {"signOutButton", "signOutSelectedButton", "refreshButton"})
            QVERIFY(hasLookAndFocus(page->button(name)->styleSheet(), button));
        // The bar's style sheet must match exactly.
        QCOMPARE(page->bar()->styleSheet(), bar);
        QVERIFY(hasLookAndFocus(page->devices()->styleSheet(), list));

        // The primary buttons keep their look; the group titles take the
        // theme's grey.
        const QString primary =
            "QPushButton { background-color: #007acc; color: #ffffff; border: none; font-weight: "
            "bold; border-radius: 4px; padding: 8px 18px; } QPushButton:hover { "
            "background-color: #0062a3; } QPushButton:disabled { background-color: #555555; color: "
            "#999999; }";
        QVERIFY(hasLookAndFocus(page->button("submitButton")->styleSheet(), primary));
        QVERIFY(hasLookAndFocus(page->button("syncNowButton")->styleSheet(), primary));
        const QList<QGroupBox*> groups = page->widget->findChildren<QGroupBox*>();
        // There are four group boxes; their title grey is #666666 on light and #aaaaaa otherwise.
        QCOMPARE(groups.size(), 4);
        for (QGroupBox* group : groups)
            QCOMPARE(group->styleSheet(),
                     QString("QGroupBox { font-weight: bold; border: 1px solid #444444; margin-top: "
                             "10px; padding-top: 20px; color: " + QString(theme == 2 ? "#666666" : "#aaaaaa") + "; } QGroupBox::title { "
                             "subcontrol-origin: margin; left: 10px; padding: 0 3px; }"));
        // The mode link's colour changes with the theme.
        QVERIFY(hasLookAndFocus(
            page->button("modeLink")->styleSheet(),
            QString("QPushButton { color: " + QString(theme == 2 ? "#0062a3" : "#4fc3f7")
                    + "; border: none; text-decoration: "
                      "underline; }")));
    }
};

// A full application, since the page needs widgets, focus and the clipboard.
QTEST_MAIN(TestSyncSettingsWidget)
#include "tst_syncsettingswidget.moc"
