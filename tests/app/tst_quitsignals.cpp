// SIGTERM and SIGHUP reach the event loop as quitRequested, and leave their
// default action behind, so a second one ends the program at once.
#include "testenv.h"

#include "platform/quitsignals.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

namespace {

bool hasDefaultAction(int sig)
{
    struct sigaction now {
    };
    return ::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_DFL;
}

} // namespace

class TestQuitSignals : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    void aSignalIsToldOnTheEventLoop_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void aSignalIsToldOnTheEventLoop()
    {
        QFETCH(int, signal);
        QuitSignals quit;
        QVERIFY(quit.isActive());
        QVERIFY(!hasDefaultAction(SIGTERM));
        QVERIFY(!hasDefaultAction(SIGHUP));
        QSignalSpy told(&quit, &QuitSignals::quitRequested);

        QCOMPARE(::raise(signal), 0);
        // Told from the event loop, not from inside the handler.
        QCOMPARE(told.size(), 0);
        QTRY_COMPARE(told.size(), 1);
        QCOMPARE(told.first().first().toInt(), signal);
        // Both signals have their default action again: a second one ends
        // the program even if the shutdown the first began hangs.
        QVERIFY(hasDefaultAction(SIGTERM));
        QVERIFY(hasDefaultAction(SIGHUP));
        QTest::qWait(50);
        QCOMPARE(told.size(), 1);
    }

    void onlyOneCatcherAtATime()
    {
        {
            QuitSignals first;
            QVERIFY(first.isActive());
            QTest::ignoreMessage(QtWarningMsg, "Quit signals are caught already");
            QuitSignals second;
            QVERIFY(!second.isActive());
        }
        // Gone, it leaves the default actions; a new one catches again.
        QVERIFY(hasDefaultAction(SIGTERM));
        QVERIFY(hasDefaultAction(SIGHUP));
        QuitSignals again;
        QVERIFY(again.isActive());
    }
};

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "tst_quitsignals.moc"
