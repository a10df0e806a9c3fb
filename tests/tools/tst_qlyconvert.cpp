// The converter program end to end, over a small SWORD library of our own
// and a stand-in for the module exporter that prints prepared dumps: what it
// writes, when it leaves outputs alone, and how it reports missing and
// unreadable modules.

#include "testenv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

// The converter's six outputs, relative to the output directory. modificationTimes() and the
// checks loop over this list.
const QStringList kOutputs = {
    "bibles/EnglishKJBible.xml",
    "bibles/EnglishWEBBible.xml",
    "dict/strongs.db",
    "dict/av1769s.db",
    "dict/Nave's Topical Bible.xml",
    "dict/commentaries/matthew-henry-concise.json",
};

struct Run {
    // Stays at -1 when the converter times out or ends abnormally, so a check for 0 fails.
    int exitCode = -1;
    QString out;
    QString err;
};

QString library() { return TestEnv::sandbox() + "/tmp/library"; }
QString outputDir() { return TestEnv::sandbox() + "/tmp/build"; }
QString output(const QString& relative) { return outputDir() + "/" + relative; }

// Extra options go before the output directory, which is always the last argument.
Run runConverter(const QStringList& extra = {})
{
    QProcess p;
    // QLYCONVERT must expand to a string literal, because QStringLiteral takes only literals.
    p.setProgram(QStringLiteral(QLYCONVERT));
    p.setArguments(QStringList{"--sword-path", library(), "--mod2imp", library() + "/fake-mod2imp"} + extra
                   + QStringList{outputDir()});
    p.start();
    Run run;
    // Waits up to 60 seconds. On timeout both output strings stay empty.
    if (!p.waitForFinished(60000))
        return run;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

QMap<QString, QDateTime> modificationTimes()
{
    QMap<QString, QDateTime> times;
    for (const QString& o : kOutputs)
        times.insert(o, QFileInfo(output(o)).lastModified());
    return times;
}

// Writes a conf file in mods.d, a data file and the dump that the fake exporter prints. A DataPath
// ending in "/" gets "data.bzz" inside it, any other gets ".dat" appended.
void addModule(const QString& confName, const QString& section, const QString& dataPath, const QByteArray& dump)
{
    QVERIFY(TestEnv::writeFile(library() + "/mods.d/" + confName,
                               ("[" + section + "]\nDataPath=./" + dataPath + "\nModDrv=zText\n").toUtf8()));
    QVERIFY(TestEnv::writeFile(library() + "/" + dataPath + (dataPath.endsWith('/') ? "data.bzz" : ".dat"), "data"));
    QVERIFY(TestEnv::writeFile(library() + "/imp/" + section + ".imp", dump));
}

void setModified(const QString& path, const QDateTime& when)
{
    QFile f(path);
    // The file is opened because QFileDevice::setFileTime works only on an open file.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
}

} // namespace

class TestQlyConvert : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstRunWritesEveryOutput();
    void secondRunLeavesOutputsAlone();
    void changedModuleRebuildsOnlyItsOutputs();
    void forcedRunGivesIdenticalFiles();
    void missingModuleIsSkipped();
    void unreadableModuleFailsAndKeepsTheOldFile();

private:
    // Bytes of every output from the first run. Qt runs the slots in declaration order, so later
    // tests compare against these.
    QMap<QString, QByteArray> m_firstBytes;
};

void TestQlyConvert::initTestCase()
{
    TestEnv::prepare();

    // Prints the prepared dump of the module named by its argument, as the
    // real exporter prints a module's entries; a file fail-NAME makes it
    // report a read error the way the real one does.
    const QByteArray script =
        "#!/bin/sh\n"
        "echo \"$HOME\" > \"$SWORD_PATH/home-$1\"\n"
        "if [ -f \"$SWORD_PATH/fail-$1\" ]; then echo 'Error reading ulCompOffset' >&2; fi\n"
        "if [ ! -f \"$SWORD_PATH/imp/$1.imp\" ]; then echo \"mod2imp: Couldn't find module: $1\" >&2; exit 255; fi\n"
        "cat \"$SWORD_PATH/imp/$1.imp\"\n";
    // With a fail file present the script prints its error and still prints the dump and exits
    // with 0. The converter can tell the failure only from the error text.
    QVERIFY(TestEnv::writeFile(library() + "/fake-mod2imp", script));
    // Owner execute permission lets QProcess start the script by its path.
    QVERIFY(QFile::setPermissions(library() + "/fake-mod2imp",
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    // The dump holds a module heading, a chapter entry numbered 0 and Strong's numbers with a
    // leading zero, such as H0430.
    addModule("engKJV2006eb.conf", "engKJV2006eb", "modules/texts/ztext/engkjv2006eb/",
              "$$$[ Module Heading ]\n\n"
              "$$$Genesis 1:0\n<chapter n=\"1\" osisID=\"Gen.1\" sID=\"Gen.1\"/>\n"
              "$$$Genesis 1:1\nIn the <w lemma=\"strong:H7225\">beginning</w> <w lemma=\"strong:H0430\">God</w> "
              "<w lemma=\"strong:H1254\">created</w>.\n"
              "$$$John 3:16\n<q marker=\"\" who=\"Jesus\">\xc2\xb6 <w lemma=\"strong:G1063\">For</w> "
              "<w lemma=\"strong:G2316\">God</w> so <w lemma=\"strong:G0025\">loved</w> the world.</q>\n"
              "$$$Revelation of John 22:21\nThe <w lemma=\"strong:G5485\">grace</w> be with you all. Amen.\n");
    // Tobit must be left out of the output. Luke 17:36 holds only a note, so it must come out as
    // an empty verse.
    addModule("engWEB2015eb.conf", "engWEB2015eb", "modules/texts/ztext/engweb2015eb/",
              "$$$Genesis 1:1\nIn the beginning, God created the heavens and the earth.\n"
              "$$$Tobit 1:1\nThe book of the words of Tobit.\n"
              "$$$Matthew 1:1\nThe book of the genealogy of Jesus Christ.\n"
              "$$$Luke 17:36\n<note placement=\"foot\">Some Greek manuscripts add: \xe2\x80\x9cTwo will be in the field.\xe2\x80\x9d</note>\n");
    // StrongsGreek and StrongsHebrew both feed dict/strongs.db.
    // unreadableModuleFailsAndKeepsTheOldFile makes the Greek one fail.
    addModule("strongsgreek.conf", "StrongsGreek", "modules/lexdict/zld/strongsgreek/dict",
              "$$$00025\n<entryFree n=\"00025\"><orth>\xe1\xbc\x80\xce\xb3\xce\xb1\xcf\x80\xce\xac\xcf\x89</orth> "
              "<orth type=\"trans\">agapao</orth> <pron>ag-ap-ah'-o</pron><lb/><def>to love</def></entryFree>\n");
    addModule("strongshebrew.conf", "StrongsHebrew", "modules/lexdict/zld/strongshebrew/dict",
              "$$$07225\n<entryFree n=\"7225\"><orth>\xd7\xa8\xd7\x90\xd7\xa9\xd7\x81\xd7\x99\xd7\xaa</orth><lb/>"
              "<orth type=\"trans\">re'shiyth</orth> <pron>ray-sheeth'</pron><lb/><def>the first</def></entryFree>\n");
    addModule("nave.conf", "Nave", "modules/lexdict/zld/nave/nave",
              "$$$AARON\n<entryFree n=\"AARON\"> <def> <lb/>\xe2\x86\x92 Lineage of "
              "<ref osisRef=\"Exod.6.16-Exod.6.20\">Ex 6:16-20</ref></def> </entryFree>\n");
    addModule("mhcc.conf", "MHCC", "modules/comments/zcom/mhcc/",
              "$$$Genesis 1:1\n<hi type=\"bold\">Verses 1-2</hi> The first verse of the Bible.\n");
}

void TestQlyConvert::firstRunWritesEveryOutput()
{
    const Run run = runConverter();
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    for (const QString& o : kOutputs) {
        QVERIFY2(QFileInfo::exists(output(o)), qPrintable(o));
        QVERIFY2(run.out.contains("wrote " + o), qPrintable(run.out));
        m_firstBytes.insert(o, TestEnv::readFile(output(o)));
    }
    // The verse must come out with its w and q tags and the leading pilcrow gone.
    QVERIFY(m_firstBytes.value("bibles/EnglishKJBible.xml").contains("<verse number=\"16\">For God so loved the world.</verse>"));
    const QByteArray web = m_firstBytes.value("bibles/EnglishWEBBible.xml");
    QVERIFY(!web.contains("Tobit"));
    QVERIFY(web.contains("<book number=\"42\">"));
    // The empty verse must still be written, in either empty-element form.
    QVERIFY(web.contains("<verse number=\"36\"></verse>") || web.contains("<verse number=\"36\"/>"));
    // No ".part" files may be left in dict after a successful run.
    QVERIFY(!QDir(outputDir() + "/dict").entryList({"*.part"}, QDir::Files).size());

    {
        // A named connection, opened inside a block so that db and q are gone before
        // removeDatabase runs.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
        db.setDatabaseName(output("dict/strongs.db"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        // The lemma G0025 from John 3:16 must be stored without its leading zero.
        QVERIFY(q.exec("SELECT book, chapter, verse FROM concordance WHERE strongs_number = 'G25'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("John"));
        QVERIFY(q.exec("SELECT number FROM strongs ORDER BY number"));
        QStringList numbers;
        while (q.next())
            numbers.append(q.value(0).toString());
        QCOMPARE(numbers, (QStringList{"G25", "H7225"}));
        db.close();
    }
    QSqlDatabase::removeDatabase("check");

    // The exporter runs with a home of its own, away from the user's modules.
    const QString exporterHome = QString::fromUtf8(TestEnv::readFile(library() + "/home-Nave")).trimmed();
    QVERIFY(!exporterHome.isEmpty());
    QVERIFY(exporterHome != TestEnv::home());
}

void TestQlyConvert::secondRunLeavesOutputsAlone()
{
    const auto before = modificationTimes();
    const Run run = runConverter();
    QCOMPARE(run.exitCode, 0);
    // One "is up to date" line for each of the six outputs.
    QCOMPARE(run.out.count("is up to date"), kOutputs.size());
    QVERIFY(!run.out.contains("wrote"));
    QCOMPARE(modificationTimes(), before);
}

void TestQlyConvert::changedModuleRebuildsOnlyItsOutputs()
{
    const auto before = modificationTimes();
    // A newer data file of the King James module: the three outputs made
    // from it are rebuilt, the others stay.
    setModified(library() + "/modules/texts/ztext/engkjv2006eb/data.bzz", QDateTime::currentDateTime().addSecs(60));
    const Run run = runConverter();
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const auto after = modificationTimes();
    const QStringList rebuilt = {"bibles/EnglishKJBible.xml", "dict/strongs.db", "dict/av1769s.db"};
    for (const QString& o : kOutputs) {
        if (rebuilt.contains(o))
            QVERIFY2(run.out.contains("wrote " + o) && after.value(o) != before.value(o), qPrintable(o));
        else
            QVERIFY2(!run.out.contains("wrote " + o) && after.value(o) == before.value(o), qPrintable(o));
    }
    // Set back to a day ago, so the data file is older than the outputs again for the tests that
    // follow.
    setModified(library() + "/modules/texts/ztext/engkjv2006eb/data.bzz", QDateTime::currentDateTime().addDays(-1));
}

void TestQlyConvert::forcedRunGivesIdenticalFiles()
{
    const Run run = runConverter({"--force"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    for (const QString& o : kOutputs) {
        QVERIFY2(run.out.contains("wrote " + o), qPrintable(o));
        // The forced rebuild must give byte-for-byte the same files as the first run, even after
        // the rebuild in the previous test.
        QVERIFY2(TestEnv::readFile(output(o)) == m_firstBytes.value(o), qPrintable(o));
    }
}

void TestQlyConvert::missingModuleIsSkipped()
{
    // Moving the conf file out of mods.d makes the module count as not installed.
    QVERIFY(QFile::rename(library() + "/mods.d/mhcc.conf", library() + "/mhcc.conf.away"));
    QVERIFY(QFile::remove(output("dict/commentaries/matthew-henry-concise.json")));
    const Run run = runConverter({"--force"});
    // The conf file is put back before the checks, so a failed check does not leave the module
    // missing.
    QVERIFY(QFile::rename(library() + "/mhcc.conf.away", library() + "/mods.d/mhcc.conf"));

    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.contains("MHCC") && run.err.contains("not installed"), qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(output("dict/commentaries/matthew-henry-concise.json")));
    QVERIFY(run.out.contains("wrote dict/Nave's Topical Bible.xml"));
}

void TestQlyConvert::unreadableModuleFailsAndKeepsTheOldFile()
{
    // The empty fail-StrongsGreek file makes the fake exporter print its read error.
    QVERIFY(TestEnv::writeFile(library() + "/fail-StrongsGreek", ""));
    const Run run = runConverter({"--force"});
    QFile::remove(library() + "/fail-StrongsGreek");

    // Exit code 1 for a failed output, while the other outputs are still written.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("dict/strongs.db") && run.err.contains("Error reading"), qPrintable(run.err));
    // The old strongs.db from the first run must be left byte for byte.
    QCOMPARE(TestEnv::readFile(output("dict/strongs.db")), m_firstBytes.value("dict/strongs.db"));
    QVERIFY(run.out.contains("wrote dict/av1769s.db"));   // the other outputs still get built
    // The failed build must not leave a ".part" file behind.
    QCOMPARE(QDir(outputDir() + "/dict").entryList({"*.part"}, QDir::Files), QStringList{});
}

QTEST_GUILESS_MAIN(TestQlyConvert)
#include "tst_qlyconvert.moc"
