// Two computers on one account, as a user meets them: computer A is the real
// main window with its data folder, computer B a second sync manager on a
// folder of its own, both against the test sync server. Notes travel both
// ways, B signs A out, and A's last change leaves with A's window.

#include "fixtures.h"
#include "managertestsupport.h"
#include "promptanswerer.h"
#include "synctestsupport.h"
#include "testenv.h"
#include "testsyncserver.h"

#include "core/apppaths.h"
#include "core/logger.h"
#include "core/storefile.h"
#include "app/mainwindow.h"
#include "app/settingstab.h"
#include "scripture/biblemanager.h"
#include "scripture/biblereader.h"
#include "scripture/notemanager.h"
#include "sync/synccrypto.h"
#include "sync/syncmanager.h"
#include "sync/syncsettingswidget.h"
#include "sync/syncstatuswidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTextBrowser>
#include <QTextEdit>
#include <QtTest>

using namespace ManagerTest;

namespace {

const QString Password = QStringLiteral("correct horse battery");

QString readText(const QString& path) { return QString::fromUtf8(TestEnv::readFile(path)); }

} // namespace

class TestSyncJourney : public QObject
{
    Q_OBJECT

private:
    TestSyncServer m_server;
    Account m_account;
    std::unique_ptr<MainWindow> m_a;
    Computer m_b;
    std::unique_ptr<PromptAnswerer> m_answers;

    SyncManager* syncA() const { return SyncManager::instance(); }
    BibleReader* readerA() const { return m_a->firstPage<BibleReader>(); }
    QTextEdit* chapterNotesA() const { return readerA()->findChild<QTextEdit*>("notesEditor"); }
    QTextBrowser* chapterA() const { return readerA()->findChild<QTextBrowser*>("chapterView"); }
    SyncStatusWidget* indicatorA() const { return m_a->findChild<SyncStatusWidget*>(); }

    // A's Sync page, opened the way the user does: a click on the indicator.
    SyncSettingsWidget* syncPageA()
    {
        QTest::mouseClick(indicatorA(), Qt::LeftButton);
        SettingsTab* settings = m_a->currentPage<SettingsTab>();
        return settings ? settings->syncSettings() : nullptr;
    }

    // The notes' file once A's saves have landed.
    QString notesA() const
    {
        StoreFile::waitForWrites();
        return readText(NoteManager::instance()->filePath());
    }
    QString notesB() const { return readText(m_b.dataRoot + "/Notes/user_notes.xml"); }

    bool syncB()
    {
        m_b->syncNow();
        return waitIdle(*m_b.manager) && m_b->lastSyncError().isEmpty();
    }

    void signInA()
    {
        SyncSettingsWidget* page = syncPageA();
        QVERIFY(page);
        page->findChild<QLineEdit*>("emailEdit")->setText(m_account.email);
        page->findChild<QLineEdit*>("passwordEdit")->setText(m_account.password);
        page->findChild<QLineEdit*>("serverEdit")->setText(m_server.baseUrl());
        page->findChild<QPushButton*>("submitButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(page->isSignedInPageShown(), 20000);
        QVERIFY(waitIdle(*syncA()));
        QCOMPARE(syncA()->lastSyncError(), QString());
    }

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        Logger::init("test");
        QVERIFY(SyncCrypto::init());
        SyncTest::bypassProxies();
        QVERIFY(m_server.start());
        QApplication::setQuitOnLastWindowClosed(false);
        m_account = newFastAccount(m_server, QStringLiteral("journey@example.org"), Password);

        // Computer A: the program's own manager, with a short wait after a
        // change and no runs from timers otherwise.
        SyncManager::Intervals intervals = testIntervals();
        intervals.activationGapSecs = 3600;
        SyncManager::setInstanceIntervals(intervals);

        QMap<int, QList<QStringList>> books;
        books[1] = {{"In the beginning", "And the earth was without form"}, {"Thus the heavens"}};
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishKJBible.xml",
                                   Fixtures::bibleXml(books)));
        BibleManager::instance()->scanTranslations(TestEnv::workDir() + "/bibles");
        QSettings(AppPaths::settingsFile(), QSettings::IniFormat)
            .setValue("Workspace/tabs", QStringList({"S", "B|King James Version|1|1"}));

        m_answers = std::make_unique<PromptAnswerer>();
        m_a = std::make_unique<MainWindow>();
        QVERIFY(readerA());
        readerA()->toggleAnnotations(true);
        signInA();

        // Computer B signs in to the same account on its own folder.
        m_b = newComputer();
        m_b->signIn(m_server.baseUrl(), m_account.email, m_account.password);
        QTRY_VERIFY_WITH_TIMEOUT(m_b->isSignedIn(), 20000);
        QVERIFY(waitIdle(*m_b.manager));
        QVERIFY(syncB());
    }

    void cleanupTestCase()
    {
        m_b.manager.reset();
        m_a.reset();
        QCOMPARE(m_answers->unexpected, 0);
        m_answers.reset();
    }

    // A note typed in A's Bible reader leaves once A's short wait is over;
    // nothing else starts A's run.
    void noteFromAReachesB()
    {
        const int putsBefore = SyncTest::countRequests(m_server, "PUT", "/api/v1/files/");
        QTextEdit* editor = chapterNotesA();
        QVERIFY(editor);
        editor->setPlainText("Light before the sun (A)");
        QCOMPARE(NoteManager::instance()->getNote("Genesis", 1, 0),
                 QString("Light before the sun (A)"));
        QVERIFY(!syncA()->isSyncing());
        QTRY_VERIFY_WITH_TIMEOUT(SyncTest::countRequests(m_server, "PUT", "/api/v1/files/")
                                     > putsBefore,
                                 10000);
        QVERIFY(waitIdle(*syncA()));

        QVERIFY(syncB());
        QVERIFY(notesB().contains("Light before the sun (A)"));
    }

    // B's note comes to A on "Sync Now": the store reloads, the open chapter
    // shows it, and A's next save writes it back with A's own.
    void noteFromBReachesA()
    {
        QString notes = notesB();
        QVERIFY(notes.contains("</notes>"));
        notes.replace("</notes>", "<note book=\"Genesis\" chapter=\"1\" verse=\"2\" "
                                  "color=\"#90ee90\">Formless and empty (B)</note></notes>");
        QVERIFY(TestEnv::writeFile(m_b.dataRoot + "/Notes/user_notes.xml", notes.toUtf8()));
        QVERIFY(syncB());
        QVERIFY(!chapterA()->toHtml().contains("background-color:#90ee90"));

        SyncSettingsWidget* page = syncPageA();
        QVERIFY(page);
        page->findChild<QPushButton*>("syncNowButton")->click();
        QVERIFY(waitIdle(*syncA()));
        QCOMPARE(NoteManager::instance()->getNote("Genesis", 1, 2), QString("Formless and empty (B)"));
        QVERIFY(chapterA()->toHtml().contains("background-color:#90ee90"));
        QCOMPARE(chapterNotesA()->toPlainText(), QString("Light before the sun (A)"));

        // A later save on A keeps B's note.
        const int putsBefore = SyncTest::countRequests(m_server, "PUT", "/api/v1/files/");
        chapterNotesA()->setPlainText("Light before the sun (A), and the evening");
        QVERIFY(notesA().contains("Formless and empty (B)"));
        QVERIFY(notesA().contains("and the evening"));
        QTRY_VERIFY_WITH_TIMEOUT(SyncTest::countRequests(m_server, "PUT", "/api/v1/files/")
                                     > putsBefore,
                                 10000);
        QVERIFY(waitIdle(*syncA()));
        QVERIFY(syncB());
        QVERIFY(notesB().contains("Formless and empty (B)"));
        QVERIFY(notesB().contains("and the evening"));
    }

    // B signs A out from its list of computers; A learns it on its next run.
    void bSignsAOut()
    {
        const int idA =
            readAccountFile(syncA()->storagePath()).value("deviceId").toInt();
        QVERIFY(idA > 0);

        SyncSettingsWidget pageB(nullptr, m_b.manager.get());
        QVERIFY(waitIdle(*m_b.manager));
        auto* list = pageB.findChild<QListWidget*>("devicesList");
        QTRY_COMPARE(list->count(), 3);
        QListWidgetItem* itemA = nullptr;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(SyncSettingsWidget::DeviceIdRole).toInt() == idA)
                itemA = list->item(i);
        QVERIFY(itemA);
        QVERIFY(!itemA->data(SyncSettingsWidget::DeviceIsCurrentRole).toBool());
        list->setCurrentItem(itemA);
        m_answers->button(QMessageBox::Yes);
        pageB.findChild<QPushButton*>("signOutSelectedButton")->click();
        QVERIFY(waitIdle(*m_b.manager));
        QTRY_COMPARE(list->count(), 2);

        const QString notesBefore = notesA();
        SyncSettingsWidget* pageA = syncPageA();
        QVERIFY(pageA);
        pageA->findChild<QPushButton*>("syncNowButton")->click();
        QVERIFY(waitIdle(*syncA()));
        QVERIFY(!syncA()->isSignedIn());

        QVERIFY(!pageA->isSignedInPageShown());
        auto* message = pageA->findChild<QLabel*>("messageLabel");
        QCOMPARE(message->text(),
                 QString("This computer was signed out of sync. Please sign in again."));
        QCOMPARE(message->styleSheet(), QString("color: #e57373; font-weight: normal;"));
        QVERIFY(!message->isHidden());
        QCOMPARE(indicatorA()->label()->text(), QString("Sync off"));
        QCOMPARE(indicatorA()->dot()->styleSheet(),
                 QString("background-color: #9e9e9e; border-radius: 5px;"));
        // A's files stay as they were.
        QCOMPARE(notesA(), notesBefore);
        QVERIFY(notesA().contains("Formless and empty (B)"));
    }

    // Signed in again, A closes right after a change: the change leaves
    // before the window is gone.
    void closingUploadsTheLastChange()
    {
        signInA();
        const int putsBefore = SyncTest::countRequests(m_server, "PUT", "/api/v1/files/");
        chapterNotesA()->setPlainText("Written just before closing (A)");
        QVERIFY(!syncA()->isSyncing());
        QVERIFY(m_a->close());
        QVERIFY(!syncA()->isSyncing());
        QVERIFY(SyncTest::countRequests(m_server, "PUT", "/api/v1/files/") > putsBefore);
        QVERIFY(!m_a->isVisible());

        QVERIFY(syncB());
        QVERIFY(notesB().contains("Written just before closing (A)"));
        QVERIFY(notesB().contains("Formless and empty (B)"));
    }
};

QTEST_MAIN(TestSyncJourney)
#include "tst_syncjourney.moc"
