// The start-up support prompt and its setting.
#include "fixtures.h"
#include "labellook.h"
#include "modalanswerer.h"
#include "promptanswerer.h"
#include "testenv.h"
#include "unansweredprompts.h"

#include "core/apppaths.h"
#include "app/communitysupportdialog.h"
#include "app/mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>

namespace {

// Settings key that checkAndShow reads and the dialog writes. Tests seed it before a run and read
// it back afterwards.
const char* const kKey = "showStartupDonationDialog";

// Opens a fresh QSettings on each call, so it reads what the dialog wrote. An invalid QVariant
// means the key was never stored, which is different from a stored false.
QVariant stored()
{
    return QSettings(AppPaths::settingsFile(), QSettings::IniFormat).value(kKey);
}

} // namespace

// Catches what would go to the web browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to the handler, in call order. It is cleared in init so counts stay per
    // test.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this slot by name because initTestCase registers this object as the
    // https handler, so no real browser opens.
    void open(const QUrl& url) { urls << url; }
};

// browser is a member, so it lives as long as the handler registration made in initTestCase.
class TestSupportPrompt : public QObject
{
    Q_OBJECT

    UrlCatcher browser;

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        // Registered once for the whole run. From then on, any https link the dialog opens lands
        // in browser.urls.
        QDesktopServices::setUrlHandler("https", &browser, "open");
    }

    void init()
    {
        // Deleting the settings file leaves kKey absent. The choices rows whose before value is
        // invalid rely on that starting state.
        QFile::remove(AppPaths::settingsFile());
        browser.urls.clear();
    }

    // The window's sheet of every theme reaches the dialog; its texts stay
    // light on its own dark background all the same.
    void darkUnderEveryWindowTheme_data()
    {
        // The numbers go straight to MainWindow::themeStyleSheet. The row names say which theme
        // each number selects.
        QTest::addColumn<int>("theme");
        QTest::newRow("system") << 0;
        QTest::newRow("dark") << 1;
        QTest::newRow("light") << 2;
    }

    void darkUnderEveryWindowTheme()
    {
        QFETCH(int, theme);
        QWidget window;
        // Making the dialog a child of a window that carries the theme sheet lets that sheet
        // cascade to it. The dialog must still end up on its own dark background.
        window.setStyleSheet(MainWindow::themeStyleSheet(theme));
        CommunitySupportDialog d(&window);
        d.show();
        // Waits for the window to be exposed so lookOf and grab measure painted pixels, not an
        // unpainted surface.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // Each label is found by its text prefix. The failure message names the prefix and, for
        // the ratio check, the measured ratio.
        for (const QString start : {"Quillory is completely", "Support Our Mission"}) {
            QLabel* label = labelStarting(&d, start);
            QVERIFY(label);
            const LabelLook look = lookOf(&d, label);
            QCOMPARE(look.behind.name(), QString("#1e1e1e"));
            QVERIFY2(look.textContrast > 60, qPrintable(start));
            QVERIFY2(look.ratio >= 4.5, qPrintable(start + ": " + QString::number(look.ratio)));
        }
        // Unfocused: a focused box wears its ring where the surface is read.
        d.checkBox()->clearFocus();
        // Rectangle of the checkbox in dialog coordinates. The pixel sampled sits one step inside
        // its bottom-right corner, where the background should show.
        const QRect box(d.checkBox()->mapTo(&d, QPoint(0, 0)), d.checkBox()->size());
        QCOMPARE(d.grab().toImage().pixelColor(box.right() - 1, box.bottom() - 1).name(),
                 QString("#1e1e1e"));
    }

    void looks()
    {
        CommunitySupportDialog d;
        // Fixed properties: the title, a modal flag, a 500x240 size, the checkbox text, the two
        // button object names and the dark background rule in the dialog's own sheet.
        QCOMPARE(d.windowTitle(), QString("Support Quillory"));
        QVERIFY(d.isModal());
        QCOMPARE(d.size(), QSize(500, 240));
        QCOMPARE(d.checkBox()->text(), QString("Show this message at startup"));
        QCOMPARE(d.laterButton()->objectName(), QString("laterBtn"));
        QCOMPARE(d.giveButton()->objectName(), QString("giveBtn"));
        QVERIFY(d.styleSheet().contains("background-color: #1e1e1e"));
    }

    // Each row: the stored value before, what the user does, the stored
    // value after, and whether the browser opened.
    void choices_data()
    {
        // An invalid before leaves the key absent. An invalid after means the key must still be
        // absent once the dialog closes.
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<bool>("untick");
        QTest::addColumn<QString>("leave"); // "later", "give", "escape", "close"
        QTest::addColumn<QVariant>("after");
        QTest::addColumn<bool>("opened");
        // Later, Give and the close button store the checkbox state; Escape stores nothing. For
        // example, "unticked, Escape keeps true" starts at true, unticks, presses Escape, and
        // still reads true.
        QTest::newRow("absent, Later") << QVariant() << false << "later" << QVariant(true) << false;
        QTest::newRow("unticked, Later") << QVariant() << true << "later" << QVariant(false) << false;
        QTest::newRow("unticked, Escape keeps absent") << QVariant() << true << "escape" << QVariant() << false;
        QTest::newRow("unticked, Escape keeps true") << QVariant(true) << true << "escape" << QVariant(true) << false;
        QTest::newRow("ticked, Give") << QVariant() << false << "give" << QVariant(true) << true;
        QTest::newRow("unticked, Give") << QVariant() << true << "give" << QVariant(false) << true;
        QTest::newRow("unticked, close button") << QVariant() << true << "close" << QVariant(false) << false;
    }
    void choices()
    {
        QFETCH(QVariant, before);
        QFETCH(bool, untick);
        QFETCH(QString, leave);
        QFETCH(QVariant, after);
        QFETCH(bool, opened);
        // Only a valid before is written. Otherwise the absence left by init stands.
        if (before.isValid())
            QSettings(AppPaths::settingsFile(), QSettings::IniFormat).setValue(kKey, before);

        PromptAnswerer answers;
        bool wasTicked = false;
        // The callback receives the dialog that checkAndShow would show, and the request is also
        // logged in answers.requests.
        answers.dialog([&](QDialog* dialog) {
            auto* d = qobject_cast<CommunitySupportDialog*>(dialog);
            QVERIFY(d);
            // Recorded before any change. The check further down requires the box to start ticked
            // in every row, even when the key was absent or true.
            wasTicked = d->checkBox()->isChecked();
            // Unticking happens before leaving, so only the choices that save can carry the false
            // into the settings.
            if (untick)
                d->checkBox()->setChecked(false);
            if (leave == "later")
                d->laterButton()->click();
            else if (leave == "give")
                d->giveButton()->click();
            else if (leave == "escape")
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->close();
        });
        // A null parent is passed, so the dialog has no owner window.
        CommunitySupportDialog::checkAndShow(nullptr);
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].kind, PromptRequest::Dialog);
        QVERIFY(wasTicked);
        // Compares validity first, so an absent key is not mistaken for a stored false.
        QCOMPARE(stored().isValid(), after.isValid());
        if (after.isValid())
            QCOMPARE(stored().toBool(), after.toBool());
        // Give must open exactly one URL, kDonationUrl. Every other choice opens none.
        QCOMPARE(browser.urls.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(browser.urls.first(), QUrl(kDonationUrl));

        // The next start shows the prompt again exactly while the setting allows.
        PromptAnswerer next;
        // Expects 0 requests only for a stored false (the rows "unticked, Later", "unticked, Give"
        // and "unticked, close button"). An absent or true value shows the prompt again.
        CommunitySupportDialog::checkAndShow(nullptr);
        QCOMPARE(next.requests.size(), after.isValid() && !after.toBool() ? 0 : 1);
    }

    void storedFalseShowsNothing()
    {
        // A stored false must suppress the prompt without raising any request at all.
        QSettings(AppPaths::settingsFile(), QSettings::IniFormat).setValue(kKey, false);
        PromptAnswerer answers;
        CommunitySupportDialog::checkAndShow(nullptr);
        QCOMPARE(answers.requests.size(), 0);
    }

    // After a crash the start-up dialogs come one at a time: the recovery
    // offer alone (each dialog stays up past the prompt's 800 ms), then the
    // welcome video on a first run, then the prompt.
    void startUpDialogsComeOneAtATime_data()
    {
        QTest::addColumn<bool>("firstRun");
        QTest::newRow("after a crash") << false;
        QTest::newRow("after a crash, first run") << true;
    }

    void startUpDialogsComeOneAtATime()
    {
        QFETCH(bool, firstRun);
        // Wiping the data root leaves the snapshot written next as the only recovery data, so
        // exactly one recovery offer comes.
        QDir(TestEnv::dataRoot()).removeRecursively();
        // writeRecoverySnapshot must return a non-empty result for the setup to count as done.
        QVERIFY(!Fixtures::writeRecoverySnapshot("session-crashed-1", "grace",
                                                 QDateTime::currentDateTime(),
                                                 QJsonObject{{"title", "Grace"}})
                     .isEmpty());
        // firstRun_v2 lives in the local settings file and decides whether the welcome dialog
        // joins the sequence.
        QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat)
            .setValue("firstRun_v2", firstRun);
        {
            // Scoped so the QSettings object is destroyed, and its values written, before
            // MainWindow reads them. Turning off the start-up update check keeps its reports out
            // of the sequence.
            QSettings synced(AppPaths::settingsFile(), QSettings::IniFormat);
            synced.setValue(kKey, true);
            synced.setValue("Workspace/checkUpdateStartup", false);
        }

        // Titles of other visible dialogs seen while one dialog was still up. It must stay empty.
        QStringList alongside; // other dialogs shown while one was up
        ModalAnswerer modal;
        // Holds each dialog open for 1200 ms, longer than the 800 ms named above, then records any
        // other visible dialog and closes this one with Escape.
        const auto closeLater = [&alongside](QWidget* shown) {
            QTest::qWait(1200);
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top != shown && top->isVisible() && qobject_cast<QDialog*>(top))
                    alongside << top->windowTitle();
            }
            QTest::keyClick(shown, Qt::Key_Escape);
        };
        QStringList expected = {"Recover Unsaved Work"};
        if (firstRun)
            expected << "Welcome to Quillory";
        expected << "Support Quillory";
        // One handler is queued per expected dialog: two after a crash, three on a first run.
        // pending() counts the handlers not yet used.
        for (int i = 0; i < expected.size(); ++i)
            modal.then(closeLater);

        MainWindow w;
        // 20 s leaves room for up to three 1.2 s holds plus window start-up.
        QTRY_COMPARE_WITH_TIMEOUT(modal.pending(), 0, 20000);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // Order matters: the recovery offer, then the welcome dialog if firstRun is set, then the
        // support prompt.
        QCOMPARE(modal.titles, expected);
        QVERIFY2(alongside.isEmpty(), qPrintable(alongside.join(", ")));
        // Nothing more comes.
        QTest::qWait(300);
        // unexpected must stay 0, so no dialog arrived beyond the queued handlers, including
        // during the extra 300 ms.
        QCOMPARE(modal.unexpected, 0);
    }

    void realDialog()
    {
        const RealDialogs realDialogs;
        // No answerer: the real modal dialog runs, and a timer clicks in it.
        bool found = false;
        // checkAndShow blocks in the real modal loop, so this timer fires inside that loop 200 ms
        // later and finds the dialog as the active modal widget.
        QTimer::singleShot(200, this, [&found] {
            auto* d = qobject_cast<CommunitySupportDialog*>(QApplication::activeModalWidget());
            found = d != nullptr;
            // When no support dialog is up, found stays false and the check below fails.
            if (!d)
                return;
            d->checkBox()->setChecked(false);
            d->laterButton()->click();
        });
        CommunitySupportDialog::checkAndShow(nullptr);
        QVERIFY(found);
        // The real dialog path must store false after the box is unticked and Later is clicked,
        // just as the answered path does.
        QVERIFY(stored().isValid());
        QCOMPARE(stored().toBool(), false);
    }
};

QTEST_MAIN(TestSupportPrompt)
#include "tst_supportprompt.moc"
