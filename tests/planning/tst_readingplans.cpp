/*
 * Tests how the reading-plan manager builds daily chapter lists from the first translation in the
 * catalogue, records completed days, and writes and reads its JSON progress file, including
 * malformed files. Each test writes fixture Bible XML into the sandbox, makes it the whole
 * catalogue through BibleManager, and then queries the shared ReadingPlanManager singleton, so its
 * state carries from one test to the next. StoreFile::waitForWrites is called before the progress
 * file is read or overwritten, so that pending writes have finished first. SyncManager's local
 * change count is used to check how many changes a call reports.
 */
#include "fixtures.h"
#include "testenv.h"

#include "core/storefile.h"
#include "planning/readingplanmanager.h"
#include "scripture/biblemanager.h"
#include "sync/syncmanager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

using Pairs = QList<QPair<int, int>>;

namespace {

// The order of these three names is the order availablePlans must return; the day counts in the
// names are the plan lengths the tests expect (365, 90 and 60).
const QString kWhole = QStringLiteral("Whole Bible (365 Days)");
const QString kNew = QStringLiteral("New Testament (90 Days)");
const QString kPsalms = QStringLiteral("Psalms & Proverbs (60 Days)");

// Chapters per book, Genesis to Revelation: 1,189 in all.
const int kChapterCounts[66] = {
    50, 40, 27, 36, 34, 24, 21, 4, 31, 24, 22, 25, 29, 36, 10, 13, 10, 42, 150, 31, 12, 8,
    66, 52, 5, 48, 12, 14, 3, 9, 1, 4, 7, 3, 3, 3, 2, 14, 4,
    28, 16, 24, 21, 28, 16, 16, 13, 6, 6, 4, 4, 5, 3, 6, 4, 3, 1, 13, 5, 5, 3, 5, 1, 1, 1, 22};

// One short verse per chapter.
QByteArray bibleOf(const QMap<int, int>& chapterCounts)
{
    QMap<int, QList<QStringList>> books;
    for (auto it = chapterCounts.begin(); it != chapterCounts.end(); ++it)
        for (int c = 0; c < it.value(); ++c)
            books[it.key()].append(QStringList{"In the beginning."});
    // A book left out of the map is missing from the generated text, which is how bibleOf({{19,
    // 50}}) gives a text holding only 50 Psalms.
    return Fixtures::bibleXml(books);
}

QByteArray wholeBible()
{
    QMap<int, int> counts;
    // Book numbers run from 1 to 66 but the array is zero-based: book 19 takes kChapterCounts[18],
    // which is 150.
    for (int b = 1; b <= 66; ++b)
        counts.insert(b, kChapterCounts[b - 1]);
    return bibleOf(counts);
}

QString progressFile()
{
    return TestEnv::dataRoot() + "/History/reading_plan_progress.json";
}

// Registers exactly the given translation files (file name -> content) as
// the whole catalogue.
QString useTranslations(const QString& folderName, const QMap<QString, QByteArray>& files)
{
    // Each test passes its own folder name, so only the files written for that test are scanned.
    const QString folder = TestEnv::sandbox() + "/tmp/" + folderName;
    for (auto it = files.begin(); it != files.end(); ++it)
        if (!TestEnv::writeFile(folder + "/" + it.key(), it.value()))
            qFatal("Could not write fixture %s", qPrintable(it.key()));
    // The catalogue is cleared first, so nothing from earlier tests stays listed beside the new
    // files.
    BibleManager::instance()->clear();
    // The scan's debug line is declared as expected, so the test fails if the scan does not log
    // it.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Loading bibles from:"));
    BibleManager::instance()->scanTranslations(folder);
    return folder;
}

// Inclusive range; first > last gives an empty list, e.g. chapters(1, 1, 0).
Pairs chapters(int book, int first, int last)
{
    Pairs pairs;
    for (int c = first; c <= last; ++c)
        pairs.append({book, c});
    return pairs;
}

} // namespace

class TestReadingPlans : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        QCOMPARE(ReadingPlanManager::instance()->filePath(), progressFile());
        QCOMPARE(ReadingPlanManager::instance()->availablePlans(), QStringList({kWhole, kNew, kPsalms}));
        QCOMPARE(ReadingPlanManager::instance()->activePlan(), QString());
    }

    void noTranslationGivesNoDaysAndIsTriedAgain()
    {
        BibleManager::instance()->clear();
        ReadingPlanManager* plans = ReadingPlanManager::instance();
        QVERIFY(plans->planDays(kWhole).isEmpty());
        QCOMPARE(plans->currentDayIndex(kWhole), 0);
    }

    void unreadablePreferredTextGivesNoDays()
    {
        const QString folder = useTranslations("esv-gone", {{"EnglishESVBible.xml", wholeBible()},
                                                            {"EnglishASVBible.xml", wholeBible()}});
        // The file is deleted after the scan, so the catalogue still lists the ESV but its text
        // cannot be read.
        QVERIFY(QFile::remove(folder + "/EnglishESVBible.xml"));

        ReadingPlanManager* plans = ReadingPlanManager::instance();
        QVERIFY(plans->planDays(kNew).isEmpty());   // the readable ASV is not tried
        QCOMPARE(plans->currentDayIndex(kNew), 0);

        // Nothing was cached: once the text can be read, the plan is built.
        StoreFile::waitForWrites();
        QVERIFY(TestEnv::writeFile(folder + "/EnglishESVBible.xml", wholeBible()));
        const QList<ReadingDay> days = plans->planDays(kNew);
        QCOMPARE(days.size(), 90);
        // The 27 New Testament books hold 260 chapters; over 90 days that is 2 or 3 a day, and day
        // 0 gets 2 (Matthew 1–2).
        QCOMPARE(days[0].chapters, chapters(40, 1, 2));
    }

    void plansFromTheFirstTranslationInAscendingOrder()
    {
        // No "English Standard Version": the first display name wins,
        // whatever the files' order.
        useTranslations("ascending", {{"EnglishYLTBible.xml", bibleOf({{19, 50}})},
                                      {"EnglishASVBible.xml", wholeBible()}});
        // Display names are listed in ascending order, so the complete ASV comes first and plans
        // are built from it, not from the Psalms-only YLT.
        QCOMPARE(BibleManager::instance()->getTranslationNames(),
                 QStringList({"American Standard Version", "Young's Literal Translation"}));
        ReadingPlanManager* plans = ReadingPlanManager::instance();

        const QList<ReadingDay> whole = plans->planDays(kWhole);
        QCOMPARE(whole.size(), 365);
        QCOMPARE(whole[0].chapters, chapters(1, 1, 3));
        // The expectations match day i taking chapters floor(i·n/d) up to floor((i+1)·n/d) of all
        // n in order: with n = 1189 and d = 365, day 15 spans indices 48 to 51, i.e. Genesis 49–50
        // and Exodus 1–2.
        QCOMPARE(whole[15].chapters, chapters(1, 49, 50) + chapters(2, 1, 2));
        QCOMPARE(whole[364].chapters, chapters(66, 19, 22));
        qsizetype total = 0;
        for (const ReadingDay& day : whole) {
            QVERIFY(day.chapters.size() == 3 || day.chapters.size() == 4);
            total += day.chapters.size();
        }
        // The sum of kChapterCounts: every chapter of the text falls on some day.
        QCOMPARE(total, qsizetype(1189));

        const QList<ReadingDay> nt = plans->planDays(kNew);
        QCOMPARE(nt.size(), 90);
        QCOMPARE(nt[0].chapters, chapters(40, 1, 2));
        QCOMPARE(nt[1].chapters, chapters(40, 3, 5));
        QCOMPARE(nt[89].chapters, chapters(66, 20, 22));

        const QList<ReadingDay> wisdom = plans->planDays(kPsalms);
        QCOMPARE(wisdom.size(), 60);
        QCOMPARE(wisdom[0].chapters, chapters(19, 1, 3));
        // Psalms 150 plus Proverbs 31 make 181 chapters; day 49 spans indices 147 to 149 (Psalms
        // 148–150), so Proverbs begins on day 50.
        QCOMPARE(wisdom[49].chapters, chapters(19, 148, 150));
        QCOMPARE(wisdom[50].chapters, chapters(20, 1, 3));
        QCOMPARE(wisdom[59].chapters, chapters(20, 28, 31));

        // Any name is a plan: by the words it holds, else the whole Bible.
        QCOMPARE(plans->planDays("Psalms of Ascent").size(), 60);
        QCOMPARE(plans->planDays("Psalms of Ascent")[59].chapters, chapters(20, 28, 31));
        QCOMPARE(plans->planDays(QString()).size(), 365);
        QCOMPARE(plans->planDays("new testament").size(), 365);   // case matters
    }

    void fewerChaptersThanDays()
    {
        useTranslations("psalms-only", {{"EnglishWEBBible.xml", bibleOf({{19, 50}})}});
        // The name holds "Psalms", so the 60-day wisdom plan is built, but the text has only 50
        // Psalms and no Proverbs.
        const QList<ReadingDay> days = ReadingPlanManager::instance()->planDays("Psalms sampler");
        QCOMPARE(days.size(), 60);
        Pairs read;
        for (int i = 0; i < days.size(); ++i) {
            // 50 chapters over 60 days: floor(i·50/60) stays the same from day i to day i+1
            // exactly when i is a multiple of 6, so those 10 days are empty and the other 50 get
            // one chapter each.
            if (i % 6 == 0)
                QVERIFY2(days[i].chapters.isEmpty(), qPrintable(QString::number(i)));
            else
                QCOMPARE(days[i].chapters.size(), qsizetype(1));
            read += days[i].chapters;
        }
        QCOMPARE(read, chapters(19, 1, 50));

        // A text without any of the plan's books gives no days (and is not kept).
        QVERIFY(ReadingPlanManager::instance()->planDays("New Testament sampler").isEmpty());
    }

    void nestedRequestWhileGenerating()
    {
        // A fresh record of a large text: its parse runs the event loop.
        useTranslations("nested", {{"EnglishASVBible.xml", wholeBible()}});
        ReadingPlanManager* plans = ReadingPlanManager::instance();

        bool fired = false;
        QList<ReadingDay> nestedSame, nestedOther;
        int nestedIndex = -1;
        // The timer can only fire while the outer planDays call runs the event loop; fired
        // confirms that it did.
        QTimer::singleShot(0, this, [&] {
            fired = true;
            nestedSame = plans->planDays("New Testament nested");
            nestedOther = plans->planDays("Whole Bible nested");
            nestedIndex = plans->currentDayIndex("Whole Bible nested");
        });
        const QList<ReadingDay> outer = plans->planDays("New Testament nested");
        QVERIFY(fired);
        // Requests made while a plan is being generated return empty lists, for the same plan and
        // for another one, and the current day is 0.
        QVERIFY(nestedSame.isEmpty());
        QVERIFY(nestedOther.isEmpty());
        QCOMPARE(nestedIndex, 0);

        QCOMPARE(outer.size(), 90);
        QCOMPARE(outer[0].chapters, chapters(40, 1, 2));
        // Once the outer call returns, both plans build normally, so the empty nested answers were
        // not kept.
        QCOMPARE(plans->planDays("New Testament nested")[89].chapters, chapters(66, 20, 22));
        QCOMPARE(plans->planDays("Whole Bible nested").size(), 365);
    }

    void marksAndCurrentDay()
    {
        ReadingPlanManager* plans = ReadingPlanManager::instance();
        // Each mark reports one local change: 90 marks raise the count by exactly 90.
        const int before = SyncManager::instance()->localChangeCount();
        for (int day = 0; day < 90; ++day)
            plans->setDayCompleted(kNew, day, true);
        QCOMPARE(SyncManager::instance()->localChangeCount(), before + 90);
        // The current day is the first unmarked index; with all 90 marked it is 90, one past the
        // last day.
        QCOMPARE(plans->currentDayIndex(kNew), 90);
        QVERIFY(plans->isDayCompleted(kNew, 89));
        QVERIFY(!plans->isDayCompleted(kWhole, 89));

        plans->setDayCompleted(kNew, 0, false);
        QCOMPARE(plans->currentDayIndex(kNew), 0);
        plans->setDayCompleted(kNew, 0, true);
        plans->setDayCompleted(kNew, 41, false);
        // Day 0 is marked again and day 41 unmarked, so 41 is now the first unmarked day.
        QCOMPARE(plans->currentDayIndex(kNew), 41);

        // Indices are not checked against the plan.
        plans->setDayCompleted(kPsalms, 500, true);
        QVERIFY(plans->isDayCompleted(kPsalms, 500));
        // Day 500 is marked, but day 0 is still unmarked, so the current day stays 0.
        QCOMPARE(plans->currentDayIndex(kPsalms), 0);

        // Unmarking the only marked day keeps the plan, with no days.
        plans->setDayCompleted(kPsalms, 500, false);
        // Setting the active plan causes a write, so the file holds all the marks above.
        plans->setActivePlan(kNew);
        StoreFile::waitForWrites();
        const QJsonObject root = QJsonDocument::fromJson(TestEnv::readFile(progressFile())).object();
        QCOMPARE(root["activePlan"].toString(), kNew);
        QCOMPARE(root["completed"].toObject()[kPsalms].toArray(), QJsonArray());
        // 89 entries: all 90 days except 41, sorted ascending, from 0 to 89.
        QCOMPARE(root["completed"].toObject()[kNew].toArray().size(), 89);
        QCOMPARE(root["completed"].toObject()[kNew].toArray().first().toInt(), 0);
        QCOMPARE(root["completed"].toObject()[kNew].toArray().last().toInt(), 89);
    }

    void progressFileBytes()
    {
        // With the file gone, reload starts from empty progress and no active plan.
        QVERIFY(QFile::remove(progressFile()));
        ReadingPlanManager* plans = ReadingPlanManager::instance();
        plans->reload();
        QCOMPARE(plans->activePlan(), QString());
        plans->setDayCompleted(kNew, 12, true);
        plans->setDayCompleted(kNew, 3, true);
        plans->setDayCompleted(kNew, 7, true);
        StoreFile::waitForWrites();
        // Marked as 12, 3, 7 but written in ascending order, indented four spaces, with the empty
        // active plan still present.
        QCOMPARE(TestEnv::readFile(progressFile()),
                 QByteArray("{\n"
                            "    \"activePlan\": \"\",\n"
                            "    \"completed\": {\n"
                            "        \"New Testament (90 Days)\": [\n"
                            "            3,\n"
                            "            7,\n"
                            "            12\n"
                            "        ]\n"
                            "    }\n"
                            "}\n"));
    }

    void progressFileReading_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QByteArray>("completed");   // as written back, compact
        // True when the bytes are not a JSON object: the file is copied into Cache/corrupt and two
        // warnings are logged.
        QTest::addColumn<bool>("setAside");

        QTest::newRow("numbers that are not whole are skipped")
            << QByteArray("{\"activePlan\": \"P\", \"completed\": {\"P\": [3, \"x\", 1, 2.5, 4.0, null, 1]}}")
            << "P" << QByteArray("{\"P\":[1,3,4]}") << false;
        QTest::newRow("out of the int range")
            << QByteArray("{\"completed\": {\"P\": [-2, 3000000000, 1e300]}}")
            << "" << QByteArray("{\"P\":[-2]}") << false;
        QTest::newRow("a plan that is not an array")
            << QByteArray("{\"activePlan\": 5, \"completed\": {\"P\": {\"0\": 1}, \"Q\": [0]}}")
            << "" << QByteArray("{\"P\":[],\"Q\":[0]}") << false;
        QTest::newRow("completed not an object")
            << QByteArray("{\"activePlan\": \"Q\", \"completed\": [1, 2]}") << "Q" << QByteArray("{}") << false;
        // An empty file means no progress and is not copied aside.
        QTest::newRow("empty file") << QByteArray() << "" << QByteArray("{}") << false;
        QTest::newRow("top level is an array")
            << QByteArray("[{\"activePlan\": \"P\"}]") << "" << QByteArray("{}") << true;
        QTest::newRow("not JSON") << QByteArray("{\"activePlan\": ") << "" << QByteArray("{}") << true;
    }

    void progressFileReading()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, active);
        QFETCH(QByteArray, completed);
        QFETCH(bool, setAside);

        // The corrupt folder is emptied so the count below reflects only this row.
        QDir(TestEnv::dataRoot() + "/Cache/corrupt").removeRecursively();
        StoreFile::waitForWrites();
        QVERIFY(TestEnv::writeFile(progressFile(), content));
        if (setAside) {
            // Declared as expected, so a set-aside row also fails if either warning is missing.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Planning file .* could not be read"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("was copied aside to"));
        }
        ReadingPlanManager* plans = ReadingPlanManager::instance();
        plans->reload();
        QCOMPARE(plans->activePlan(), active);
        StoreFile::waitForWrites();
        QCOMPARE(QDir(TestEnv::dataRoot() + "/Cache/corrupt").entryList(QDir::Files).size(),
                 setAside ? 1 : 0);

        plans->setActivePlan(active);   // writes what was read
        StoreFile::waitForWrites();
        const QJsonObject root = QJsonDocument::fromJson(TestEnv::readFile(progressFile())).object();
        // Compact output makes the comparison byte-exact, including key order and array order.
        QCOMPARE(QJsonDocument(root["completed"].toObject()).toJson(QJsonDocument::Compact), completed);
    }

    void reloadKeepsGeneratedDays()
    {
        ReadingPlanManager* plans = ReadingPlanManager::instance();
        // Days are generated here while a text is still in the catalogue.
        const QList<ReadingDay> before = plans->planDays(kWhole);
        QCOMPARE(before.size(), 365);

        StoreFile::waitForWrites();
        QVERIFY(TestEnv::writeFile(progressFile(),
                                   "{\"activePlan\": \"Whole Bible (365 Days)\", \"completed\": "
                                   "{\"Whole Bible (365 Days)\": [0, 1]}}"));
        BibleManager::instance()->clear();   // no text left to generate from
        const int notices = SyncManager::instance()->localChangeCount();
        plans->reload();
        // Reloading from disk reports no local change.
        QCOMPARE(SyncManager::instance()->localChangeCount(), notices);
        QCOMPARE(plans->activePlan(), kWhole);
        // Days 0 and 1 are marked, so the first unmarked day is 2.
        QCOMPARE(plans->currentDayIndex(kWhole), 2);
        QVERIFY(!plans->isDayCompleted(kNew, 5));   // the old progress is gone
        const QList<ReadingDay> after = plans->planDays(kWhole);
        // With no text left, the same days still come back, so reload keeps the days already
        // generated.
        QCOMPARE(after.size(), before.size());
        for (int i = 0; i < after.size(); ++i)
            QCOMPARE(after[i].chapters, before[i].chapters);
    }

    void spreading_data()
    {
        QTest::addColumn<int>("chapterCount");
        QTest::addColumn<int>("days");
        QTest::addColumn<QList<int>>("perDay");

        QTest::newRow("even") << 6 << 3 << QList<int>{2, 2, 2};
        QTest::newRow("uneven") << 7 << 3 << QList<int>{2, 2, 3};
        // 2 chapters over 4 days: the boundaries 0, 0, 1, 1, 2 give 0, 1, 0, 1.
        QTest::newRow("fewer chapters") << 2 << 4 << QList<int>{0, 1, 0, 1};
        // No chapters or no days gives an empty list, not a list of empty days.
        QTest::newRow("no chapters") << 0 << 4 << QList<int>{};
        QTest::newRow("no days") << 5 << 0 << QList<int>{};
    }

    void spreading()
    {
        QFETCH(int, chapterCount);
        QFETCH(int, days);
        QFETCH(QList<int>, perDay);
        const QList<ReadingDay> spread = spreadOverDays(chapters(1, 1, chapterCount), days);
        QList<int> sizes;
        Pairs all;
        for (const ReadingDay& day : spread) {
            sizes << int(day.chapters.size());
            all += day.chapters;
        }
        QCOMPARE(sizes, perDay);
        // Order is only checked when there are days: an empty spread cannot hold the chapters.
        if (!perDay.isEmpty())
            QCOMPARE(all, chapters(1, 1, chapterCount));
    }
};

// Runs the tests under a core application with no GUI; the event loop used by the nested test is
// still available.
QTEST_GUILESS_MAIN(TestReadingPlans)
#include "tst_readingplans.moc"
