#include <QtTest>
class TestSyncJourney : public QObject { Q_OBJECT };
QTEST_MAIN(TestSyncJourney)
#include "tst_syncjourney.moc"
