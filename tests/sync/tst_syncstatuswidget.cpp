// The status-bar sync indicator over a manager driven against the test sync
// server: its dot, text and tooltip in each state, the periodic refresh and
// which clicks count.

#include "core/viewbound.h"
#include "managertestsupport.h"
#include "sync/synccrypto.h"
#include "sync/syncmanager.h"
#include "sync/syncstatuswidget.h"
#include "synctestsupport.h"
#include "testenv.h"
#include "testsyncserver.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

using namespace ManagerTest;
using Fault = TestSyncServer::Fault;
using FaultKind = TestSyncServer::FaultKind;

namespace {

// Expected dot colours; each is compared as an exact string against the dot's style sheet and
// against dotColor, and only Red is also applied to the label text.
const QString Grey = QStringLiteral("#9e9e9e");
const QString Blue = QStringLiteral("#29b6f6");
const QString Green = QStringLiteral("#66bb6a");
const QString Amber = QStringLiteral("#ffb74d");
const QString Red = QStringLiteral("#ef5350");

// Builds a fault for GET requests whose path matches the changes-feed pattern, so only the feed
// download is held or fails while other requests pass. Status and body matter only to Status
// faults and default to 0 and empty.
Fault feedFault(FaultKind kind, int status = 0, const QByteArray& body = {})
{
    return Fault::on(kind, "GET", QStringLiteral("^/api/v1/changes"), status, body);
}

} // namespace

// Each test builds its own Computer against the one TestSyncServer started for the whole case. The
// widget is always given a null parent and the computer's manager.
class TestSyncStatusWidget : public QObject
{
    Q_OBJECT

private:
    // Shared by every test, so init() clears its faults and releases held requests before each
    // one.
    TestSyncServer m_server;
    // The fake current time handed to each manager through clock(). Moving it forward changes
    // relative ages such as "1 min ago" without real waiting.
    QDateTime m_now;
    // Incremented by each signedIn call, so each account created on the shared server gets its own
    // address.
    int m_accounts = 0;

    SyncManager::Clock clock()
    {
        // The lambda reads m_now when it is called, not when it is made, so managers built earlier
        // still see later changes. It captures this, so the test object must outlive those
        // managers.
        return [this] { return m_now; };
    }

    Computer signedIn(TestSyncServer& server, QString* email = nullptr)
    {
        const QString address = QStringLiteral("dot%1@example.org").arg(++m_accounts);
        server.createAccount(address);
        if (email)
            *email = address;
        // Each signed-in computer gets a fresh random key of SyncCrypto::KeyBytes bytes, the test
        // intervals and the fake clock.
        return signedInComputer(server, address, SyncCrypto::randomBytes(SyncCrypto::KeyBytes),
                                testIntervals(), clock());
    }

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        // Crypto must be ready before signedIn generates any key.
        QVERIFY(SyncCrypto::init());
        SyncTest::bypassProxies();
        // The shared server is started once; if the start fails, the whole case stops here.
        QVERIFY(m_server.start());
    }

    void init()
    {
        // The fake clock restarts at the real time for each test, so a sync finished now reads
        // "just now".
        m_now = QDateTime::currentDateTime();
        m_server.clearFaults();
        // Releases any request a failed earlier test left held, so no stale run keeps waiting on
        // the server.
        m_server.releaseHeld();
    }

    void construction()
    {
        Computer pc = newComputer();
        // A signed-out computer is enough for checking layout, cursor and timer, which do not
        // depend on sync state.
        SyncStatusWidget widget(nullptr, pc.manager.get());
        QCOMPARE(widget.dot()->size(), QSize(10, 10));
        auto* layout = qobject_cast<QHBoxLayout*>(widget.layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins(8, 0, 8, 0));
        QCOMPARE(layout->spacing(), 6);
        QCOMPARE(layout->itemAt(0)->widget(), widget.dot());
        QCOMPARE(layout->itemAt(1)->widget(), widget.label());
        QCOMPARE(widget.cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(widget.label()->textFormat(), Qt::PlainText);
        // The timer is already running after construction, with a 30000 ms interval, so relative
        // times are recomputed even when no signal arrives.
        QVERIFY(widget.refreshTimer()->isActive());
        QCOMPARE(widget.refreshTimer()->interval(), 30000);
    }

    void states_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toolTip");
        // The first column is a key that states() turns into a setup. A "%1" in a tooltip is later
        // filled with the signed-in address.
        QTest::newRow("signed out")
            << "signed out" << Grey << "Sync off"
            << "Not signed in to sync. Click to set up sync in Settings.";
        // The tooltip shows the run's latest progress line.
        QTest::newRow("held run") << "held" << Blue << "Syncing..." << "Checking for changes...";
        // The server's message is shown as text, never as markup.
        QTest::newRow("server error")
            << "500" << Red << "Sync problem"
            << "Checking for changes failed (HTTP 500): <b>x</b>\nClick for sync settings.";
        // Offline comes from a server that was started, signed into and then stopped, so the later
        // sync finds its port closed.
        QTest::newRow("closed port")
            << "closed" << Amber << "Offline"
            << "Couldn't reach the sync server. Your changes will sync when the connection is "
               "back.\nClick for sync settings.";
        QTest::newRow("success") << "success" << Green << QString("Synced \u00b7 just now")
                                 << "Signed in as %1.\nChanges sync automatically. Click for "
                                    "sync settings.";
    }

    void states()
    {
        QFETCH(QString, state);
        QFETCH(QString, color);
        QFETCH(QString, text);
        QFETCH(QString, toolTip);

        // Declared at function scope so it lives through the whole test; only the "closed" row
        // starts it.
        TestSyncServer closedServer;
        QString email;
        Computer pc;
        if (state == "signed out") {
            pc = newComputer();
        } else if (state == "closed") {
            QVERIFY(closedServer.start());
            pc = signedIn(closedServer, &email);
            // Stopped after sign-in, so signing in works but every later sync fails to connect.
            closedServer.stop();
        } else {
            pc = signedIn(m_server, &email);
        }

        // The widget exists before the sync starts, so it must follow the manager's changes rather
        // than only read the state at construction.
        auto widget = std::make_unique<SyncStatusWidget>(nullptr, pc.manager.get());
        if (state == "held") {
            m_server.addFault(feedFault(FaultKind::Hold));
            pc->syncNow();
            // Waits until the server really holds the feed request, so the run is still in
            // progress when the widget is checked.
            QTRY_COMPARE(m_server.heldCount(), 1);
        } else if (state == "500") {
            m_server.addFault(feedFault(FaultKind::Status, 500,
                                        R"({"error":"server_error","message":"<b>x</b>"})"));
            pc->syncNow();
        } else if (state != "signed out") {
            pc->syncNow();
        }
        // Skipped for the held row, because that run cannot finish until the request is released.
        if (state != "held")
            QVERIFY(waitIdle(*pc.manager));

        // Shown as written, escaped and bounded.
        QTRY_COMPARE(widget->toolTip(),
                     ViewBound::toolTip(toolTip.contains("%1") ? toolTip.arg(email) : toolTip));
        QCOMPARE(widget->label()->text(), text);
        // The radius of 5px is half the 10x10 dot size, which makes the dot round.
        QCOMPARE(widget->dot()->styleSheet(),
                 QString("background-color: %1; border-radius: 5px;").arg(color));
        // Only the red problem state colours the label; every other state leaves its style sheet
        // empty.
        QCOMPARE(widget->label()->styleSheet(),
                 color == Red ? QString("color: %1;").arg(Red) : QString());

        if (state == "held") {
            // Releasing the held feed request lets the run finish, and the label then shows the
            // synced text.
            m_server.releaseHeld();
            QVERIFY(waitIdle(*pc.manager));
            QCOMPARE(widget->label()->text(), QString("Synced \u00b7 just now"));
        }
        // The widget is destroyed here, before pc and closedServer go out of scope.
        widget.reset();
    }

    // While a run goes on, every progress line reaches the tooltip.
    void tooltipFollowsProgress()
    {
        Computer pc = signedIn(m_server);
        // A local notes file gives the run something to upload, so there is a PUT to hold.
        QVERIFY(TestEnv::writeFile(pc.dataRoot + "/Notes/user_notes.xml", "<notes/>"));
        SyncStatusWidget widget(nullptr, pc.manager.get());
        // Holds the upload PUT instead of the feed GET, so the run stops partway, at the upload
        // step.
        Fault upload;
        upload.kind = FaultKind::Hold;
        upload.method = "PUT";
        m_server.addFault(upload);
        pc->syncNow();
        QTRY_COMPARE(m_server.heldCount(), 1);
        // The tooltip shows the progress line for the held upload, naming the file being sent.
        QTRY_COMPARE(widget.toolTip(), ViewBound::toolTip("Uploading user_notes.xml..."));
        QCOMPARE(widget.label()->text(), QString("Syncing..."));
        m_server.releaseHeld();
        QVERIFY(waitIdle(*pc.manager));
        QCOMPARE(widget.label()->text(), QString("Synced \u00b7 just now"));
    }

    // With no signal at all, the periodic refresh moves the time on.
    void periodicRefresh()
    {
        Computer pc = signedIn(m_server);
        pc->syncNow();
        QVERIFY(waitIdle(*pc.manager));
        // Built after the run has finished, so its first text comes from the manager's current
        // state, not from a signal.
        SyncStatusWidget widget(nullptr, pc.manager.get());
        QCOMPARE(widget.label()->text(), QString("Synced \u00b7 just now"));

        // 61 seconds is past the one-minute mark, so once recomputed the age should read "1 min
        // ago".
        m_now = m_now.addSecs(61);
        // With the 30000 ms interval no refresh fires within 100 ms, so the text stays stale. This
        // shows that the later change comes from the timer.
        QTest::qWait(100);
        QCOMPARE(widget.label()->text(), QString("Synced \u00b7 just now"));
        // Shortening the interval brings the next tick within the wait that QTRY_COMPARE allows.
        widget.refreshTimer()->setInterval(50);
        QTRY_COMPARE(widget.label()->text(), QString("Synced \u00b7 1 min ago"));
    }

    void onlyLeftClicks()
    {
        Computer pc = newComputer();
        SyncStatusWidget widget(nullptr, pc.manager.get());
        // Given a size so that the default click position, the centre, falls inside the widget.
        widget.resize(160, 20);
        QSignalSpy clicked(&widget, &SyncStatusWidget::clicked);
        // Right and middle presses must leave the clicked count at zero.
        QTest::mouseClick(&widget, Qt::RightButton);
        QTest::mouseClick(&widget, Qt::MiddleButton);
        QCOMPARE(clicked.count(), 0);
        QTest::mouseClick(&widget, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        // A press on the text counts as well: the labels pass it on.
        QTest::mouseClick(widget.label(), Qt::LeftButton);
        QCOMPARE(clicked.count(), 2);
    }

    void dotColors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("color");
        // dotColor takes the status as an int. Off, paused and not-synced-yet all share grey.
        QTest::newRow("off") << int(SyncStatus::Off) << Grey;
        QTest::newRow("paused") << int(SyncStatus::Paused) << Grey;
        QTest::newRow("not synced yet") << int(SyncStatus::NotSyncedYet) << Grey;
        QTest::newRow("syncing") << int(SyncStatus::Syncing) << Blue;
        QTest::newRow("synced") << int(SyncStatus::Synced) << Green;
        QTest::newRow("offline") << int(SyncStatus::Offline) << Amber;
        QTest::newRow("problem") << int(SyncStatus::Problem) << Red;
    }

    void dotColors()
    {
        QFETCH(int, status);
        QFETCH(QString, color);
        // dotColor is static, so it is checked without any widget or manager.
        QCOMPARE(SyncStatusWidget::dotColor(status), color);
    }
};

QTEST_MAIN(TestSyncStatusWidget)
#include "tst_syncstatuswidget.moc"
