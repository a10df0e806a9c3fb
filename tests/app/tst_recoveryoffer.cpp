/*
 * Runs start-up crash recovery from end to end. Each test leaves snapshot files under the test
 * data root's Cache/Recovery folder, builds a MainWindow, and answers the recovery dialog through
 * a PromptAnswerer or ModalAnswerer. It then checks the tabs, the status bar, the set-aside files
 * and the session locks. The static RecoveryDialog helpers rowText, row and fitRow are tested on
 * their own, and the dialog is also run modally and answered by hand. Before every test, init
 * wipes the data root and writes a quiet profile again, so each test starts with no snapshots and
 * no other start-up dialogs. initTestCase builds the two sermon snapshots once, and the tests
 * share them.
 */
#include "fixtures.h"
#include "modalanswerer.h"
#include "promptanswerer.h"
#include "testenv.h"

#include "core/apppaths.h"
#include "core/viewbound.h"
#include "app/mainwindow.h"
#include "app/recoverydialog.h"
#include "sermon/recoverymanager.h"
#include "sermon/sermonbuilder.h"
#include "sermon/sermonfile.h"
#include "sermon/slidebuilder.h"
#include "sermon/ziparchive.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLockFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

namespace {

// Two fixed autosave times, with kNewer later than kOlder. Of the two sermons left behind, Grace
// is listed first in the offer and goes into the main builder.
const QDateTime kNewer(QDate(2024, 3, 2), QTime(14, 5, 9));
const QDateTime kOlder(QDate(2024, 3, 1), QTime(8, 0, 0));

// The folder that holds the crashed session folders and the Discarded folder; every path check
// below is built from it.
QString recoveryRoot() { return TestEnv::dataRoot() + "/Cache/Recovery"; }

// Formats a time as the expected row texts do, with the default QLocale's short format, so the
// expectations follow whatever locale the test runs under.
QString shortTime(const QDateTime& t) { return QLocale().toString(t, QLocale::ShortFormat); }

QStringList entries(const QString& dir)
{
    // Lists only real entries, sorted by name. A folder that doesn't exist gives an empty list,
    // which the Discarded checks rely on.
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

// Tab labels in index order, used to compare the window's tabs before and after recovery.
QStringList tabTitles(const MainWindow& w)
{
    QStringList out;
    for (int i = 0; i < w.tabWidget()->count(); ++i)
        out << w.tabWidget()->tabText(i);
    return out;
}

// The quiet profile: none of the other start-up dialogs.
void quietProfile(const QStringList& tabs = {}, int theme = 1)
{
    // Marks the first run as done in the local settings; the other keys go to the synced settings
    // file.
    QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat).setValue("firstRun_v2", false);
    QSettings synced(AppPaths::settingsFile(), QSettings::IniFormat);
    synced.setValue("showStartupDonationDialog", false);
    synced.setValue("Workspace/checkUpdateStartup", false);
    // theme is the window's theme code; noteFollowsTheTheme passes 0, 1 and 2, and recoverSelected
    // passes 2.
    synced.setValue("Workspace/theme", theme);
    // An empty list writes no Workspace/tabs key at all; mainBuilderWithoutTabIsSkipped passes
    // {"H"} so that the main builder gets no tab.
    if (!tabs.isEmpty())
        synced.setValue("Workspace/tabs", tabs);
}

// Counts only dialog requests with the recovery dialog's title, so the warnings and message boxes
// that the answerer also records are not counted. Tests expect exactly one offer per start.
int recoveryOffers(const PromptAnswerer& answers)
{
    int n = 0;
    for (const PromptRequest& r : answers.requests)
        if (r.kind == PromptRequest::Dialog && r.title == "Recover Unsaved Work")
            ++n;
    return n;
}

// What the offered list showed, one entry per row in list order: the row's text, the snapshot path
// stored under Qt::UserRole, and whether the row was ticked.
struct Rows {
    QStringList texts;
    QStringList paths;
    QList<bool> checked;
};

Rows rowsOf(QDialog* dialog)
{
    Rows rows;
    // If the list is missing, all three lists stay empty and the later comparisons fail, rather
    // than the test crashing.
    auto* list = dialog->findChild<QListWidget*>("recoveryList");
    for (int i = 0; list && i < list->count(); ++i) {
        rows.texts << list->item(i)->text();
        rows.paths << list->item(i)->data(Qt::UserRole).toString();
        rows.checked << (list->item(i)->checkState() == Qt::Checked);
    }
    return rows;
}

// The same sermon: every field, the manuscript by its text (the window's
// fonts change the HTML's styles). What the editor records of its files
// is its own, not the sermon's.
QJsonObject comparable(QJsonObject sermon)
{
    sermon.remove("fileStamp");
    sermon.remove("slidesStamp");
    QTextDocument document;
    document.setHtml(sermon.take("html").toString());
    // The html key is taken out and replaced by its plain text, so two snapshots compare equal
    // when their words and every other field match.
    sermon.insert("text", document.toPlainText());
    return sermon;
}

// Presses the button for the given choice, as the user would. QVERIFY returns from this helper
// only, so a dialog of the wrong type records a failure, but the caller's lambda carries on.
void click(QDialog* dialog, RecoveryDialog::Choice choice)
{
    auto* recovery = qobject_cast<RecoveryDialog*>(dialog);
    QVERIFY(recovery);
    recovery->button(choice)->click();
}

} // namespace

// Each private slot is one test, run in declaration order with init before each. A slot with a
// _data companion runs once for every row that companion adds.
class TestRecoveryOffer : public QObject
{
    Q_OBJECT

    // Two sermons a crashed session left: "Grace Alone" (never saved, the
    // newer) and "Romans Road" (saved once, with slides and metadata).
    QJsonObject m_grace;
    QJsonObject m_romans;
    // The paths the fixture returned for the two snapshot files. leaveTwoSermons sets them, and
    // the tests compare them with the paths stored in the dialog rows.
    QString m_gracePath;
    QString m_romansPath;

    // Writes the two snapshots into two separate crashed session folders, Grace with the newer
    // time. An empty returned path fails the test.
    void leaveTwoSermons()
    {
        QVERIFY(!(m_gracePath = Fixtures::writeRecoverySnapshot("session-crashed-1", "grace", kNewer, m_grace)).isEmpty());
        QVERIFY(!(m_romansPath = Fixtures::writeRecoverySnapshot("session-crashed-2", "romans", kOlder, m_romans)).isEmpty());
    }

private slots:
    void initTestCase()
    {
        // The test environment is prepared once, before any SermonBuilder is made.
        TestEnv::prepare();
        SermonBuilder grace;
        grace.findChild<QLineEdit*>("titleEdit")->setText("Grace Alone");
        grace.insertText("By grace you have been saved.");
        // Grace is given only a title and text; its row later reads never saved.
        m_grace = grace.recoverySnapshot();

        SermonBuilder romans;
        romans.findChild<QLineEdit*>("titleEdit")->setText("Romans Road");
        romans.findChild<QLineEdit*>("passageEdit")->setText("Romans 10:9");
        romans.findChild<QLineEdit*>("seriesEdit")->setText("Romans");
        romans.findChild<QSpinBox*>("partSpin")->setValue(2);
        romans.insertText("Confess with your mouth.");
        // The slides give the Romans snapshot a slides key, checked below, so restoring it also
        // brings back the deck.
        romans.slideBuilder()->populateSlides({{"Romans Road", {"Romans 3:23", "Romans 6:23"}}});
        m_romans = romans.recoverySnapshot();
        // The file path is put into the snapshot by hand, and no file is written there. For the
        // offer, this sermon was saved once but has no file on disk to compare with.
        m_romans.insert("filePath", TestEnv::workDir() + "/Sermons/Romans Road.odt");
        QVERIFY(m_romans.contains("slides"));
    }

    void init()
    {
        // Every test starts from an empty data root, with no snapshots and no Discarded folder.
        // quietProfile then writes the start-up settings again.
        QDir(TestEnv::dataRoot()).removeRecursively();
        quietProfile();
    }

    void rowText_data()
    {
        QTest::addColumn<QJsonObject>("sermon");
        QTest::addColumn<QDateTime>("savedAt");
        QTest::addColumn<QString>("expected");

        // A row is the title, two spaces, and then in parentheses the file name without its folder
        // (or never saved) and the autosave time.
        QTest::newRow("never saved")
            << QJsonObject{{"title", "Grace Alone"}, {"filePath", ""}} << kNewer
            << "Grace Alone  (never saved, last autosaved " + shortTime(kNewer) + ")";
        QTest::newRow("saved, title trimmed")
            << QJsonObject{{"title", "  Romans Road \t"}, {"filePath", "/home/p/Sermons/Romans Road.odt"}} << kOlder
            << "Romans Road  (Romans Road.odt, last autosaved " + shortTime(kOlder) + ")";
        // An empty title falls back to Untitled Sermon, and an invalid QDateTime reads unknown
        // time.
        QTest::newRow("untitled, unknown time")
            << QJsonObject{{"title", ""}, {"filePath", ""}} << QDateTime()
            << "Untitled Sermon  (never saved, last autosaved unknown time)";
        // Values of the wrong JSON type count as missing rather than being converted, so the
        // number 7 does not become a title.
        QTest::newRow("blank title, keys of the wrong type")
            << QJsonObject{{"title", 7}, {"filePath", true}} << QDateTime()
            << "Untitled Sermon  (never saved, last autosaved unknown time)";
        QTest::newRow("no keys at all") << QJsonObject() << kNewer
            << "Untitled Sermon  (never saved, last autosaved " + shortTime(kNewer) + ")";
        // Percent signs and %n markers in a title or file name come through unchanged, not
        // substituted.
        QTest::newRow("place markers stay verbatim")
            << QJsonObject{{"title", "100% %1 %2"}, {"filePath", "/x/%3.odt"}} << QDateTime()
            << "100% %1 %2  (%3.odt, last autosaved unknown time)";
    }

    void rowText()
    {
        QFETCH(QJsonObject, sermon);
        QFETCH(QDateTime, savedAt);
        QFETCH(QString, expected);
        // rowText is static, so rows are checked without a dialog or a window.
        QCOMPARE(RecoveryDialog::rowText(sermon, savedAt), expected);
    }

    // A row too wide for the list: title and file name give way in the
    // middle, the larger first; the time always shows whole.
    void fitRow_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("file");
        // Pixels beyond what the rest of the row takes; 0: as wide as the
        // whole row.
        QTest::addColumn<int>("room");
        QTest::addColumn<QString>("elided"); // "", "title", "file", "both"
        // "Grace upon grace" repeated twelve times is 203 characters, starting with G and ending
        // with e; as a file name with .odt it ends with t. The middle-elision checks below test
        // exactly those ends.
        const QString longText = QString("Grace upon grace ").repeated(12).trimmed();
        QTest::newRow("fits") << "Grace Alone"
                              << "Grace.odt" << 0 << "";
        // 300 spare pixels fit the short file name but not the long title, so only the title is
        // shortened.
        QTest::newRow("long title") << longText << "Grace.odt" << 300 << "title";
        QTest::newRow("long file name") << "Grace" << longText + ".odt" << 300 << "file";
        QTest::newRow("both long") << longText << longText + ".odt" << 300 << "both";
        // With 90 spare pixels, each part gets very little room, yet both still keep their first
        // and last characters.
        QTest::newRow("both long, narrow") << longText << longText + ".odt" << 90 << "both";
    }

    void fitRow()
    {
        QFETCH(QString, title);
        QFETCH(QString, file);
        QFETCH(int, room);
        QFETCH(QString, elided);
        const QFontMetrics metrics(QApplication::font());
        // row() builds the row from the sermon, the time and the snapshot path; its text is the
        // full row, never shortened.
        const RecoveryDialog::Row row = RecoveryDialog::row(
            {{"title", title}, {"filePath", "/home/p/" + file}}, kNewer, "/s.json");
        const QString tail = ", last autosaved " + shortTime(kNewer) + ")";
        QCOMPARE(row.text, title + "  (" + file + tail);
        // With room 0, the width is exactly the whole text, so nothing needs shortening. Otherwise
        // it is the separator and time tail plus room pixels, which the title and file name must
        // share.
        const int width = room == 0 ? metrics.horizontalAdvance(row.text)
                                    : metrics.horizontalAdvance("  (" + tail) + room;
        const QString shown = RecoveryDialog::fitRow(row, metrics, width);
        // The shown text never goes past the width, and its time tail is never cut.
        QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
        QVERIFY2(shown.endsWith(tail), qPrintable(shown));
        const QString ellipsis(QChar(0x2026));
        // The last separator before the tail splits the title from the file name, and tail.size()
        // marks where the file name ends.
        const int split = shown.lastIndexOf("  (", shown.size() - tail.size());
        const QString shownTitle = shown.left(split);
        // The 3 skips the two spaces and the opening parenthesis of the separator.
        const QString shownFile = shown.mid(split + 3, shown.size() - tail.size() - split - 3);
        QCOMPARE(shownTitle.contains(ellipsis), elided == "title" || elided == "both");
        QCOMPARE(shownFile.contains(ellipsis), elided == "file" || elided == "both");
        // If either part shows whole, the row cannot be a both case.
        if (shownTitle == title || shownFile == file)
            QVERIFY(elided != "both");
        // Shortened in the middle: both ends still show.
        if (shownTitle != title)
            QVERIFY2(shownTitle.startsWith('G') && shownTitle.endsWith('e'), qPrintable(shown));
        if (shownFile != file)
            QVERIFY2(shownFile.startsWith('G') && shownFile.endsWith('t'), qPrintable(shown));
        if (elided == "both") {
            // Each gets about half of what is left.
            const int a = metrics.horizontalAdvance(shownTitle);
            const int b = metrics.horizontalAdvance(shownFile);
            QVERIFY2(std::abs(a - b) < metrics.averageCharWidth() * 3, qPrintable(shown));
        }
    }

    // The real dialog with a 200-character title and file name: it keeps
    // its size, never scrolls sideways, and each row ends with its time.
    void longRowsReadWhole()
    {
        // left(199) plus the full stop makes exactly 200 characters, and left(196) plus .odt does
        // too, as the next two lines confirm.
        const QString title = QString("A very long sermon title ").repeated(9).left(199) + ".";
        const QString file = QString("a-very-long-file-name-").repeated(9).left(196) + ".odt";
        QCOMPARE(title.size(), 200);
        QCOMPARE(file.size(), 200);
        // The second row has no filePath and the older time, so it reads never saved and is short
        // enough to show whole.
        RecoveryDialog dialog(
            {RecoveryDialog::row({{"title", title}, {"filePath", "/p/" + file}}, kNewer, "/a.json"),
             RecoveryDialog::row({{"title", "Short"}}, kOlder, "/b.json")});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QApplication::processEvents();
        // The long rows must not widen the dialog; it keeps its fixed starting size.
        QCOMPARE(dialog.size(), QSize(560, 320));
        QListWidget* list = dialog.list();
        // There is no sideways scrolling at all: the bar is hidden and has no range to scroll.
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);

        const QStringList times = {shortTime(kNewer), shortTime(kOlder)};
        for (int i = 0; i < 2; ++i) {
            QListWidgetItem* item = list->item(i);
            // The row's own text stays as it is, and is its tooltip, escaped:
            // titles and file names are never read as markup.
            QCOMPARE(item->toolTip(), ViewBound::toolTip(item->text()));
            // The first 40 characters of the full text appear in the tooltip, so the tooltip
            // carries the row's whole text, not the shortened one.
            QVERIFY(item->toolTip().contains(item->text().left(40)));
            // Each row's rectangle ends inside the viewport.
            QVERIFY(list->visualItemRect(item).right() <= list->viewport()->width());
            // shownText is the text the dialog draws, which may be shortened, unlike item->text().
            const QString shown = dialog.shownText(i);
            QVERIFY2(shown.endsWith(", last autosaved " + times[i] + ")"), qPrintable(shown));
            QVERIFY(QFontMetrics(list->font()).horizontalAdvance(shown)
                    < list->viewport()->width());
        }
        QCOMPARE(list->item(0)->text(),
                 title + "  (" + file + ", last autosaved " + times[0] + ")");
        // The long row keeps its start and has exactly two ellipses, one in the title and one in
        // the file name.
        QVERIFY2(dialog.shownText(0).startsWith("A very"), qPrintable(dialog.shownText(0)));
        QCOMPARE(dialog.shownText(0).count(QChar(0x2026)), 2);
        // The short row is drawn as it is.
        QCOMPARE(dialog.shownText(1), list->item(1)->text());
    }

    // A snapshot set aside unread at start-up is named once, before the
    // offer, and also when nothing is left to offer.
    void snapshotSetAsideUnreadIsNamed_data()
    {
        QTest::addColumn<bool>("withGoodOne");
        QTest::newRow("beside a sermon to offer") << true;
        QTest::newRow("alone") << false;
    }

    void snapshotSetAsideUnreadIsNamed()
    {
        QFETCH(bool, withGoodOne);
        if (withGoodOne)
            QVERIFY(!Fixtures::writeRecoverySnapshot("session-crashed-1", "grace", kNewer, m_grace)
                         .isEmpty());
        // The session folder is made by hand, because in the alone case no fixture has created it.
        QVERIFY(QDir().mkpath(recoveryRoot() + "/session-crashed-1"));
        QFile sparse(recoveryRoot() + "/session-crashed-1/sermon-huge.json");
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        // resize makes the file one byte over the manager's limit without writing any content, so
        // this is the snapshot that cannot be read.
        QVERIFY(sparse.resize(RecoveryManager::kMaxSnapshotBytes + 1));
        sparse.close();

        PromptAnswerer answers;
        // OK answers the warning. The dialog handler is registered only when an offer is expected.
        answers.button(QMessageBox::Ok);
        if (withGoodOne)
            answers.dialog([](QDialog* d) { click(d, RecoveryDialog::Choice::DecideLater); });
        MainWindow w;
        QTRY_VERIFY(!answers.requests.isEmpty());
        // Two requests when there is a good snapshot (the warning, then the offer), and one when
        // there isn't.
        QTRY_COMPARE(answers.requests.size(), withGoodOne ? 2 : 1);
        // The short wait gives any further, unwanted prompt time to arrive before unexpected is
        // read.
        QTest::qWait(50);
        QCOMPARE(answers.unexpected, 0);
        // The warning comes first, before the offer.
        QCOMPARE(answers.requests[0].kind, PromptRequest::Warning);
        QCOMPARE(answers.requests[0].title, QString("Recovery Snapshot Not Read"));
        QCOMPARE(answers.requests[0].text,
                 QString("A recovery snapshot was too large to read; it was kept in "
                         "Cache/Recovery/Discarded."));
        QCOMPARE(recoveryOffers(answers), withGoodOne ? 1 : 0);
        // The unread file is moved into Discarded under a name that ends in a space and its
        // original name.
        QVERIFY(entries(recoveryRoot() + "/Discarded").value(0).endsWith(" sermon-huge.json"));
    }

    void decideLaterOffersTheSameAgain()
    {
        leaveTwoSermons();
        // An unreadable time lists as such, after the others.
        const QString untitled = Fixtures::writeRecoverySnapshot("session-crashed-3", "untitled", QDateTime(), QJsonObject{{"title", ""}});
        const QByteArray graceBytes = TestEnv::readFile(m_gracePath);
        // Two starts in a row: Decide Later must leave the snapshots in place, so the second start
        // finds and offers the same three rows.
        for (int start = 0; start < 2; ++start) {
            PromptAnswerer answers;
            Rows rows;
            // The rows are read while the dialog is still open, then Decide Later is pressed.
            answers.dialog([&](QDialog* d) {
                rows = rowsOf(d);
                click(d, RecoveryDialog::Choice::DecideLater);
            });
            MainWindow w;
            QTRY_COMPARE(recoveryOffers(answers), 1);
            QCOMPARE(answers.unexpected, 0);
            // Newest first, then older; the unknown time comes last.
            QCOMPARE(rows.texts, QStringList({
                "Grace Alone  (never saved, last autosaved " + shortTime(kNewer) + ")",
                "Romans Road  (Romans Road.odt, last autosaved " + shortTime(kOlder) + ")",
                "Untitled Sermon  (never saved, last autosaved unknown time)"}));
            QCOMPARE(rows.paths, QStringList({m_gracePath, m_romansPath, untitled}));
            // Every row starts ticked.
            QCOMPARE(rows.checked, QList<bool>({true, true, true}));

            // Nothing moved, nothing restored, nothing said; the folders are free.
            QCOMPARE(TestEnv::readFile(m_gracePath), graceBytes);
            QVERIFY(QFileInfo::exists(m_romansPath));
            QVERIFY(w.mainBuilder()->isBlank());
            QVERIFY(w.statusBar()->currentMessage().isEmpty());
            // The lock in session-crashed-1 can be taken at once, so after Decide Later the window
            // holds no lock on that folder.
            QLockFile probe(recoveryRoot() + "/session-crashed-1/session.lock");
            QVERIFY(probe.tryLock(0));
        }
    }

    void recoverSelected()
    {
        // A light window: new tabs take its theme.
        quietProfile({}, 2);
        leaveTwoSermons();
        PromptAnswerer answers;
        answers.dialog([](QDialog* d) { click(d, RecoveryDialog::Choice::RecoverSelected); });
        MainWindow w;
        // Before recovery, the main builder is the first tab.
        QCOMPARE(w.tabWidget()->widget(0), w.mainBuilder());
        const int tabsBefore = w.tabWidget()->count();
        QTRY_COMPARE(recoveryOffers(answers), 1);

        // The newer goes into the blank main builder, the other into a new
        // Sermon Builder tab at the end, which is current.
        SermonBuilder* main = w.mainBuilder();
        // The newer sermon, Grace, went into the main builder, and the builder is marked modified.
        QCOMPARE(comparable(main->recoverySnapshot()), comparable(m_grace));
        QVERIFY(main->isModified());
        QCOMPARE(w.tabWidget()->count(), tabsBefore + 1);
        auto* added = qobject_cast<SermonBuilder*>(w.tabWidget()->widget(tabsBefore));
        QVERIFY(added);
        QCOMPARE(w.tabWidget()->currentWidget(), added);
        QCOMPARE(comparable(added->recoverySnapshot()), comparable(m_romans));
        // No file exists at that path, so the restored tab keeps the snapshot's path as it is.
        QCOMPARE(added->currentFile(), m_romans.value("filePath").toString());
        QVERIFY(added->isModified());
        // The new tab takes theme code 2, which quietProfile wrote above.
        QCOMPARE(added->themeCode(), 2);
        // Wired like every sermon tab: its title names the tab.
        QCOMPARE(tabTitles(w).first(), QString("Grace Alone"));
        QCOMPARE(tabTitles(w).last(), QString("Romans Road"));
        // Changing the title renames the tab at once.
        added->findChild<QLineEdit*>("titleEdit")->setText("Romans Road, Part 2");
        QCOMPARE(tabTitles(w).last(), QString("Romans Road, Part 2"));

        QCOMPARE(w.statusBar()->currentMessage(), QString("Recovered 2 sermon(s). Save them to keep your changes."));

        // The old sessions are gone, their snapshots set aside; this session
        // holds both restored sermons already.
        QVERIFY(!QFileInfo::exists(recoveryRoot() + "/session-crashed-1"));
        QVERIFY(!QFileInfo::exists(recoveryRoot() + "/session-crashed-2"));
        const QStringList discarded = entries(recoveryRoot() + "/Discarded");
        // Both snapshots are set aside; in name order, grace comes before romans.
        QCOMPARE(discarded.size(), 2);
        QVERIFY(discarded[0].endsWith(" sermon-grace.json"));
        QVERIFY(discarded[1].endsWith(" sermon-romans.json"));
        // The window's own recovery manager has already written new snapshots for both restored
        // builders, named by their recovery ids.
        const QString own = w.findChild<RecoveryManager*>()->sessionDir();
        QVERIFY(QFileInfo::exists(own + "/sermon-" + main->recoveryId() + ".json"));
        QVERIFY(QFileInfo::exists(own + "/sermon-" + added->recoveryId() + ".json"));
    }

    // A snapshot the sermon's budget refuses is said so, not counted and
    // not set aside: the next start offers it again, and a tab opened for
    // it goes again.
    void aRefusedRestoreIsOfferedAgain()
    {
        leaveTwoSermons();
        QJsonObject tooDeep = m_romans;
        // A hundred nested list openings give an HTML that the sermon's budget refuses.
        tooDeep.insert("html", QString("<ol>").repeated(100) + "x");
        // Writing to the same session and name replaces the Romans snapshot at the same path.
        QCOMPARE(Fixtures::writeRecoverySnapshot("session-crashed-2", "romans", kOlder, tooDeep), m_romansPath);
        // Its bytes are kept to show later that the refused snapshot is left untouched.
        const QByteArray refusedBytes = TestEnv::readFile(m_romansPath);
        {
            PromptAnswerer answers;
            answers.dialog([](QDialog* d) { click(d, RecoveryDialog::Choice::RecoverSelected); });
            // OK answers the refusal warning.
            answers.button(QMessageBox::Ok);
            // The refusal must log a warning that starts with these words. ignoreMessage both
            // expects that warning and keeps it out of the output.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Recovered sermon refused"));
            MainWindow w;
            const QStringList tabsBefore = tabTitles(w);
            QTRY_COMPARE(recoveryOffers(answers), 1);
            QCOMPARE(answers.unexpected, 0);

            // The refusal warning is the last prompt, after the offer.
            const PromptRequest& warning = answers.requests.last();
            QCOMPARE(warning.kind, PromptRequest::Warning);
            QCOMPARE(warning.title, QString("Open Sermon"));
            QVERIFY2(warning.text.endsWith("It stays in the recovery list."), qPrintable(warning.text));
            // Grace went into the main builder; the tab opened for the
            // refused one is gone again.
            QCOMPARE(comparable(w.mainBuilder()->recoverySnapshot()), comparable(m_grace));
            // Waits until the tab count is back to what it was before the offer.
            QTRY_COMPARE(tabTitles(w).size(), tabsBefore.size());
            // Only Grace is counted as recovered.
            QCOMPARE(w.statusBar()->currentMessage(), QString("Recovered 1 sermon(s). Save them to keep your changes."));

            QCOMPARE(TestEnv::readFile(m_romansPath), refusedBytes);
            const QStringList discarded = entries(recoveryRoot() + "/Discarded");
            // Only Grace is set aside; session-crashed-2 still holds the Romans snapshot.
            QCOMPARE(discarded.size(), 1);
            QVERIFY(discarded[0].endsWith(" sermon-grace.json"));
            QVERIFY(!QFileInfo::exists(recoveryRoot() + "/session-crashed-1"));
        }

        // The next start offers it again (beside the restored one, which the
        // window left unsaved in its own session).
        PromptAnswerer answers;
        Rows rows;
        answers.dialog([&rows](QDialog* d) {
            rows = rowsOf(d);
            click(d, RecoveryDialog::Choice::DecideLater);
        });
        // A second window reads the recovery folders again.
        MainWindow again;
        QTRY_COMPARE(recoveryOffers(answers), 1);
        QVERIFY2(rows.paths.contains(m_romansPath), qPrintable(rows.paths.join(", ")));
        // There is exactly one Romans row: the refused snapshot itself.
        QCOMPARE(rows.texts.filter("Romans Road").size(), 1);
        QCOMPARE(answers.unexpected, 0);
    }

    void nothingRecovered_data()
    {
        QTest::addColumn<bool>("untickAndRecover");
        QTest::newRow("every row unticked, Recover Selected") << true;
        QTest::newRow("Discard All") << false;
    }

    void nothingRecovered()
    {
        QFETCH(bool, untickAndRecover);
        leaveTwoSermons();
        PromptAnswerer answers;
        answers.dialog([untickAndRecover](QDialog* d) {
            auto* list = d->findChild<QListWidget*>("recoveryList");
            // Unticking every row and pressing Recover Selected must leave the same result as
            // Discard All.
            if (untickAndRecover) {
                for (int i = 0; i < list->count(); ++i)
                    list->item(i)->setCheckState(Qt::Unchecked);
                click(d, RecoveryDialog::Choice::RecoverSelected);
            } else {
                click(d, RecoveryDialog::Choice::DiscardAll);
            }
        });
        MainWindow w;
        const QStringList tabsBefore = tabTitles(w);
        QTRY_COMPARE(recoveryOffers(answers), 1);

        // Nothing is restored and nothing is said, yet both snapshots are set aside and both
        // session folders are removed.
        QCOMPARE(tabTitles(w), tabsBefore);
        QVERIFY(w.mainBuilder()->isBlank());
        QVERIFY(w.statusBar()->currentMessage().isEmpty());
        QCOMPARE(entries(recoveryRoot() + "/Discarded").size(), 2);
        QVERIFY(!QFileInfo::exists(recoveryRoot() + "/session-crashed-1"));
        QVERIFY(!QFileInfo::exists(recoveryRoot() + "/session-crashed-2"));
    }

    void mainBuilderWithoutTabIsSkipped()
    {
        // The saved workspace holds no "S": the main builder has no tab.
        quietProfile({"H"});
        QVERIFY(!(m_gracePath = Fixtures::writeRecoverySnapshot("session-crashed-1", "grace", kNewer, m_grace)).isEmpty());
        PromptAnswerer answers;
        answers.dialog([](QDialog* d) { click(d, RecoveryDialog::Choice::RecoverSelected); });
        MainWindow w;
        // indexOf returns -1: the main builder exists but is on no tab.
        QCOMPARE(w.tabWidget()->indexOf(w.mainBuilder()), -1);
        QTRY_COMPARE(recoveryOffers(answers), 1);

        // Recovery leaves the main builder blank and opens the sermon in a new builder tab, which
        // becomes current.
        QVERIFY(w.mainBuilder()->isBlank());
        auto* restored = qobject_cast<SermonBuilder*>(w.tabWidget()->currentWidget());
        QVERIFY(restored);
        QVERIFY(restored != w.mainBuilder());
        QCOMPARE(comparable(restored->recoverySnapshot()), comparable(m_grace));
        QCOMPARE(w.statusBar()->currentMessage(), QString("Recovered 1 sermon(s). Save them to keep your changes."));
    }

    // The real dialog, run modally and answered by hand.
    void realDialog_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("checked");

        const int recover = int(RecoveryDialog::Choice::RecoverSelected);
        const int later = int(RecoveryDialog::Choice::DecideLater);
        const int discard = int(RecoveryDialog::Choice::DiscardAll);
        // Unticking the first row leaves only /b.json checked.
        QTest::newRow("untick the first, Recover Selected") << "recover" << int(QDialog::Accepted) << recover << QStringList({"/b.json"});
        QTest::newRow("Decide Later") << "later" << int(QDialog::Accepted) << later << QStringList({"/a.json", "/b.json"});
        QTest::newRow("Discard All") << "discard" << int(QDialog::Accepted) << discard << QStringList({"/a.json", "/b.json"});
        // Escape and closing from the title bar both reject the dialog and count as Decide Later;
        // checkedPaths still lists every ticked row.
        QTest::newRow("Escape") << "escape" << int(QDialog::Rejected) << later << QStringList({"/a.json", "/b.json"});
        QTest::newRow("title bar") << "close" << int(QDialog::Rejected) << later << QStringList({"/a.json", "/b.json"});
    }

    void realDialog()
    {
        QFETCH(QString, action);
        QFETCH(int, result);
        QFETCH(int, choice);
        QFETCH(QStringList, checked);

        // Here the rows are only text and snapshot path, built without row().
        RecoveryDialog dialog({{"First", "/a.json"}, {"Second", "/b.json"}});
        QCOMPARE(dialog.windowTitle(), QString("Recover Unsaved Work"));
        const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
        // Exactly two labels: the heading and the grey note.
        QCOMPARE(labels.size(), 2);
        QCOMPARE(labels[0]->text(), QString("<b>Quillory didn't close normally last time.</b><br>These sermons had changes "
                                            "that weren't saved. Choose which ones to open again:"));
        QCOMPARE(labels[1]->text(), QString("Recovered sermons open in the Sermon Builder. Save them to keep them. Anything "
                                            "you don't recover is kept in the QLY Cache/Recovery/Discarded folder for 30 days."));
        // The dialog made on its own here uses the same grey that the dark theme row in
        // noteFollowsTheTheme expects.
        QVERIFY(labels[1]->styleSheet().contains("#888888"));
        QStringList buttons;
        for (QAbstractButton* b : dialog.findChild<QDialogButtonBox*>()->buttons())
            buttons << b->text();
        buttons.sort();
        QCOMPARE(buttons, QStringList({"Decide Later", "Discard All", "Recover Selected"}));
        // Recover Selected is the default button, so Enter recovers.
        QVERIFY(dialog.button(RecoveryDialog::Choice::RecoverSelected)->isDefault());
        QCOMPARE(dialog.size(), QSize(560, 320));

        // The answer is set up before exec, because exec blocks until the dialog closes.
        ModalAnswerer modal;
        modal.then([action](QWidget* w) {
            auto* d = qobject_cast<RecoveryDialog*>(w);
            if (action == "recover") {
                d->list()->item(0)->setCheckState(Qt::Unchecked);
                QTest::mouseClick(d->button(RecoveryDialog::Choice::RecoverSelected), Qt::LeftButton);
            } else if (action == "later") {
                QTest::mouseClick(d->button(RecoveryDialog::Choice::DecideLater), Qt::LeftButton);
            } else if (action == "discard") {
                QTest::mouseClick(d->button(RecoveryDialog::Choice::DiscardAll), Qt::LeftButton);
            } else if (action == "escape") {
                QTest::keyClick(d, Qt::Key_Escape);
            } else {
                d->close();
            }
        });
        QCOMPARE(dialog.exec(), result);
        // No callback is left pending, and one title was seen: the callback ran once, on this
        // dialog.
        QCOMPARE(modal.pending(), 0);
        QCOMPARE(modal.titles, QStringList({"Recover Unsaved Work"}));
        QCOMPARE(int(dialog.choice()), choice);
        // In the recover case, the unticked first row leaves only /b.json.
        QCOMPARE(dialog.checkedPaths(), checked);
    }

    // The grey note follows the window's theme.
    void noteFollowsTheTheme_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("colour");
        QTest::newRow("dark") << 1 << "#888888";
        QTest::newRow("light") << 2 << "#666666";
        // The desktop's surface may be light or dark: the desktop's text.
        QTest::newRow("system default") << 0 << "";
    }

    void noteFollowsTheTheme()
    {
        QFETCH(int, theme);
        QFETCH(QString, colour);
        leaveTwoSermons();
        quietProfile({}, theme);
        PromptAnswerer answers;
        // A marker value, so a dialog without the note fails the comparison instead of matching as
        // empty.
        QString sheet = QStringLiteral("(no note)");
        answers.dialog([&](QDialog* d) {
            if (auto* note = d->findChild<QLabel*>("recoveryNote"))
                sheet = note->styleSheet();
            click(d, RecoveryDialog::Choice::DecideLater);
        });
        MainWindow w;
        QTRY_COMPARE(recoveryOffers(answers), 1);
        // Themes 1 and 2 give a color rule. Theme 0 gives no style sheet, so the label keeps the
        // desktop's text colour.
        QCOMPARE(sheet, colour.isEmpty() ? QString() : "color: " + colour + ";");
    }

    // A snapshot older than the file it names (the user saved after it) is
    // said so and starts ticked; recovered it opens as a copy beside the
    // file, whose bytes no save here replaces. A newer one, one
    // whose file is gone, or one never saved is offered as before.
    void snapshotOlderThanItsFile_data()
    {
        QTest::addColumn<int>("fileAfterSnapshot"); // seconds; no file when -1000
        QTest::addColumn<bool>("savedAtReadable");
        QTest::addColumn<bool>("neverSaved");
        QTest::addColumn<bool>("older");
        QTest::newRow("file saved a minute later") << 60 << true << false << true;
        QTest::newRow("file saved in the same second") << 0 << true << false << true;
        QTest::newRow("file older than the snapshot") << -60 << true << false << false;
        // If savedAt cannot be read and a file exists, the snapshot counts as older, even though
        // the file's time is 60 seconds earlier.
        QTest::newRow("savedAt unreadable") << -60 << false << false << true;
        QTest::newRow("file gone") << -1000 << true << false << false;
        QTest::newRow("never saved") << -1000 << true << true << false;
    }

    void snapshotOlderThanItsFile()
    {
        QFETCH(int, fileAfterSnapshot);
        QFETCH(bool, savedAtReadable);
        QFETCH(bool, neverSaved);
        QFETCH(bool, older);

        const QString folder = TestEnv::dataRoot() + "/Sermons";
        QDir().mkpath(folder);
        const QString file = folder + "/Romans Road.odt";
        const QByteArray savedBytes("the text the user saved");
        // The extra 400 ms keeps the file after the snapshot even when fileAfterSnapshot is 0. The
        // file then sits at the snapshot's second plus 0.4 s, and that row expects older.
        const QDateTime fileTime = kOlder.addSecs(fileAfterSnapshot).addMSecs(400);
        // -1000 means no file is written at all.
        if (fileAfterSnapshot != -1000) {
            QVERIFY(TestEnv::writeFile(file, savedBytes));
            QFile out(file);
            QVERIFY(out.open(QIODevice::ReadOnly));
            // Setting the time needs an open file, so the file is opened read-only just for that.
            QVERIFY(out.setFileTime(fileTime, QFileDevice::FileModificationTime));
        }
        QJsonObject sermon = m_romans;
        sermon.insert("filePath", neverSaved ? QString() : file);
        QVERIFY(!Fixtures::writeRecoverySnapshot("session-crashed-1", "romans",
                                                 savedAtReadable ? kOlder : QDateTime(), sermon)
                     .isEmpty());

        PromptAnswerer answers;
        Rows rows;
        answers.dialog([&rows](QDialog* d) {
            rows = rowsOf(d);
            // Ticked by the user, whatever it started as.
            d->findChild<QListWidget*>("recoveryList")->item(0)->setCheckState(Qt::Checked);
            click(d, RecoveryDialog::Choice::RecoverSelected);
        });
        MainWindow w;
        QTRY_COMPARE(recoveryOffers(answers), 1);
        QCOMPARE(rows.texts.size(), 1);

        const QString time = savedAtReadable ? shortTime(kOlder) : QString("unknown time");
        const QString fileName = neverSaved ? QString("never saved") : QString("Romans Road.odt");
        const QString plainRow = "Romans Road  (" + fileName + ", last autosaved " + time + ")";
        SermonBuilder* restored = w.mainBuilder();
        QVERIFY(restored->isModified());
        if (!older) {
            QCOMPARE(rows.texts[0], plainRow);
            // In both branches the row starts ticked.
            QCOMPARE(rows.checked[0], true);
            QCOMPARE(restored->currentFile(), neverSaved ? QString() : file);
            QCOMPARE(w.statusBar()->currentMessage(),
                     QString("Recovered 1 sermon(s). Save them to keep your changes."));
            return;
        }
        QCOMPARE(rows.texts[0],
                 "Romans Road  (Romans Road.odt, last autosaved " + time
                     + ", older than the file saved " + shortTime(fileTime) + ")");
        QCOMPARE(rows.checked[0], true);
        // Beside the file, named for the time of the recovery.
        static const QRegularExpression copyName(
            "^Romans Road \\(recovered \\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\)\\.odt$");
        QCOMPARE(QFileInfo(restored->currentFile()).absolutePath(), folder);
        QVERIFY2(copyName.match(QFileInfo(restored->currentFile()).fileName()).hasMatch(),
                 qPrintable(restored->currentFile()));
        // Nothing is written until the user saves.
        QVERIFY(!QFileInfo::exists(restored->currentFile()));
        QCOMPARE(w.statusBar()->currentMessage(),
                 QString("Recovered 1 sermon(s), 1 as a copy beside a newer saved file. Save "
                         "them to keep your changes."));

        // Saving writes the copy, while the file it was made beside keeps its bytes.
        QVERIFY(restored->saveSermon());
        QVERIFY(QFileInfo::exists(restored->currentFile()));
        QCOMPARE(TestEnv::readFile(file), savedBytes);
        QCOMPARE(answers.unexpected, 0);
    }

    // A snapshot remembers the file and its slides as its editor last read
    // or wrote them. Where another writer changed either since, it is
    // offered ticked, says so, and recovers as a copy beside the file; where
    // they still hold what it remembers (or, with no record, it is not
    // older than the file) it recovers under the file's name, taking the
    // record: Save then writes there, or asks a name where Save acted as
    // Save As. Both texts are on disk after Save.
    void snapshotMeetsASecondWriter_data()
    {
        QTest::addColumn<QString>("writer");   // what happened to the files meanwhile
        QTest::addColumn<bool>("keys");        // the snapshot records the files
        QTest::addColumn<QString>("restores"); // "name", "path", "changed", "older"
        QTest::newRow("another writer before the autosave") << "before" << true << "changed";
        QTest::newRow("another writer after the autosave") << "after" << true << "changed";
        QTest::newRow("the same bytes touched") << "touched" << true << "name";
        QTest::newRow("only .slides changed") << "slides" << true << "changed";
        QTest::newRow(".slides deleted") << "slides gone" << true << "name";
        QTest::newRow("file gone") << "gone" << true << "path";
        QTest::newRow("no keys, older") << "after" << false << "older";
        QTest::newRow("no keys, not older") << "before" << false << "name";
        QTest::newRow("a damaged package") << "damaged" << true << "name";
    }

    void snapshotMeetsASecondWriter()
    {
        QFETCH(QString, writer);
        QFETCH(bool, keys);
        QFETCH(QString, restores);

        const QString folder = TestEnv::dataRoot() + "/Sermons";
        QDir().mkpath(folder);
        const QString file = folder + "/Easter Morning.odt";
        const QString slides = folder + "/Easter Morning.slides";
        // One hour ago, so offsets of ten minutes either side all stay in the past.
        const QDateTime savedAt = QDateTime::currentDateTime().addSecs(-3600);
        const auto setTime = [](const QString& path, const QDateTime& time) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::ReadOnly));
            QVERIFY(out.setFileTime(time, QFileDevice::FileModificationTime));
        };
        const auto textOf = [](const QString& path) {
            QTextDocument document;
            document.setHtml(SermonFile::load(path).data.html);
            return document.toPlainText();
        };

        // The editor read the file (and its slides), then typed.
        QJsonObject sermon;
        QByteArray damaged;
        {
            PromptAnswerer answers;
            SermonBuilder editor;
            // A package whose content.xml breaks off in the middle of a tag. Loading it raises a
            // warning answered with OK, and afterwards Save asks for a name.
            if (writer == "damaged") {
                const QByteArray content =
                    "<?xml version=\"1.0\"?><office:document-content "
                    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
                    "<office:text><text:p>The part that reads</text:p><text:p>and then <broken";
                QVERIFY(ZipArchive::writeToBytes(
                    {{"mimetype", "application/vnd.oasis.opendocument.text", true},
                     {"content.xml", content, false}},
                    damaged));
                QVERIFY(TestEnv::writeFile(file, damaged));
                answers.button(QMessageBox::Ok); // "Opened as Text Only"
                editor.loadSermon(file);
                QVERIFY(editor.saveAsksName());
            } else {
                editor.slideBuilder()->populateSlides({{"Risen", {"He is risen"}}});
                editor.findChild<QTextEdit*>("manuscriptEdit")->setPlainText("The first save");
                QVERIFY(editor.saveToFile(file));
                QVERIFY(QFileInfo::exists(slides));
                setTime(file, savedAt.addSecs(-600));
                setTime(slides, savedAt.addSecs(-600));
                editor.loadSermon(file);
            }
            editor.findChild<QTextEdit*>("manuscriptEdit")->setPlainText("Typed before the crash");
            QVERIFY(editor.isModified());
            // The snapshot carries what the editor recorded of both files.
            sermon = editor.recoverySnapshot();
            QCOMPARE(answers.unexpected, 0);
        }
        QVERIFY(sermon.contains("fileStamp"));
        QCOMPARE(sermon.contains("slidesStamp"), true);
        QCOMPARE(sermon.value("saveAsksName").toBool(), writer == "damaged");
        // Without the stamps, only the times decide whether the file counts as older.
        if (!keys) {
            sermon.remove("fileStamp");
            sermon.remove("slidesStamp");
        }

        // The other writer.
        if (writer == "before" || writer == "after") {
            QTextDocument theirs;
            theirs.setPlainText("Their text");
            SermonData data;
            data.html = theirs.toHtml();
            QVERIFY(SermonFile::save(file, theirs, data));
            setTime(file, savedAt.addSecs(writer == "before" ? -60 : 60));
        } else if (writer == "touched") {
            setTime(file, savedAt.addSecs(60));
        } else if (writer == "slides") {
            QByteArray deck = TestEnv::readFile(slides);
            deck.replace("He is risen", "He is risen indeed");
            QVERIFY(TestEnv::writeFile(slides, deck));
            setTime(slides, savedAt.addSecs(60));
        } else if (writer == "slides gone") {
            QVERIFY(QFile::remove(slides));
        } else if (writer == "gone") {
            QVERIFY(QFile::remove(file));
            QVERIFY(QFile::remove(slides));
        }
        QVERIFY(!Fixtures::writeRecoverySnapshot("session-crashed-1", "easter", savedAt, sermon)
                     .isEmpty());
        const QByteArray fileBefore = TestEnv::readFile(file);
        // A changed row names the later of the two files' times.
        QDateTime changedAt = QFileInfo(file).lastModified();
        if (QFileInfo(slides).lastModified() > changedAt)
            changedAt = QFileInfo(slides).lastModified();

        PromptAnswerer answers;
        Rows rows;
        answers.dialog([&rows](QDialog* d) {
            rows = rowsOf(d);
            click(d, RecoveryDialog::Choice::RecoverSelected);
        });
        MainWindow w;
        QTRY_COMPARE(recoveryOffers(answers), 1);
        QCOMPARE(rows.texts.size(), 1);
        QCOMPARE(rows.checked[0], true);
        const QString plainRow =
            "Easter Morning  (Easter Morning.odt, last autosaved " + shortTime(savedAt) + ")";
        if (restores == "changed") {
            QCOMPARE(rows.texts[0],
                     plainRow.chopped(1) + ", the file was changed elsewhere "
                         + shortTime(changedAt) + ")");
        } else if (restores == "older") {
            QCOMPARE(rows.texts[0],
                     plainRow.chopped(1) + ", older than the file saved "
                         + shortTime(QFileInfo(file).lastModified()) + ")");
        } else {
            QCOMPARE(rows.texts[0], plainRow);
        }

        SermonBuilder* restored = w.mainBuilder();
        QVERIFY(restored->isModified());
        // The damaged package keeps its path, but Save asks for a name; cancelling leaves the
        // damaged bytes as they were.
        if (writer == "damaged") {
            QCOMPARE(restored->currentFile(), file);
            QVERIFY(restored->saveAsksName());
            answers.cancel();
            QVERIFY(!restored->saveSermon());
            QCOMPARE(answers.requests.last().kind, PromptRequest::SaveFile);
            QCOMPARE(TestEnv::readFile(file), damaged);
            QCOMPARE(answers.unexpected, 0);
            return;
        }
        // In the name and path cases, the sermon restores under the file's own name, and Save
        // writes the typed text there.
        if (restores == "name" || restores == "path") {
            QCOMPARE(restored->currentFile(), file);
            QVERIFY(restored->saveSermon());
            QCOMPARE(textOf(file), QString("Typed before the crash"));
            QCOMPARE(answers.unexpected, 0);
            return;
        }
        static const QRegularExpression copyName(
            "^Easter Morning \\(recovered \\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\)\\.odt$");
        QCOMPARE(QFileInfo(restored->currentFile()).absolutePath(), folder);
        QVERIFY2(copyName.match(QFileInfo(restored->currentFile()).fileName()).hasMatch(),
                 qPrintable(restored->currentFile()));
        QVERIFY(restored->saveSermon());
        QCOMPARE(textOf(restored->currentFile()), QString("Typed before the crash"));
        // Saving the copy leaves the other writer's file as it was.
        QCOMPARE(TestEnv::readFile(file), fileBefore);
        // In the slides case only the .slides file was changed, so the .odt still holds the first
        // save's text, not Their text.
        if (writer != "slides")
            QCOMPARE(textOf(file), QString("Their text"));
        QCOMPARE(answers.unexpected, 0);
    }

    void escapeInTheWindowLeavesEverything()
    {
        leaveTwoSermons();
        const QByteArray graceBytes = TestEnv::readFile(m_gracePath);
        ModalAnswerer modal;
        // Escape is pressed on the modal dialog that the window itself raises.
        modal.then([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        MainWindow w;
        QTRY_COMPARE(modal.pending(), 0);
        QCOMPARE(modal.titles, QStringList({"Recover Unsaved Work"}));
        // Waits until no modal widget is left.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(TestEnv::readFile(m_gracePath), graceBytes);
        QVERIFY(QFileInfo::exists(m_romansPath));
        // Discarded was either never made or is empty.
        QVERIFY(!QFileInfo::exists(recoveryRoot() + "/Discarded") || entries(recoveryRoot() + "/Discarded").isEmpty());
        QVERIFY(w.mainBuilder()->isBlank());
        QVERIFY(w.statusBar()->currentMessage().isEmpty());
        // The lock in session-crashed-2 can be taken at once, so Escape leaves that folder
        // unlocked.
        QLockFile probe(recoveryRoot() + "/session-crashed-2/session.lock");
        QVERIFY(probe.tryLock(0));
    }
};

// QTEST_MAIN makes the application object and runs every slot in this class.
QTEST_MAIN(TestRecoveryOffer)
#include "tst_recoveryoffer.moc"
