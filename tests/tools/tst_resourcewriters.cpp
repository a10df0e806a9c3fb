// The files the converter writes: Bible XML, the two word-study databases,
// the dictionary and the commentary, and the rules every output follows
// (rebuilt only when out of date, written whole or not at all).

#include "testenv.h"

#include "biblexmlwriter.h"
#include "commentarywriter.h"
#include "dictionarywriter.h"
#include "impreader.h"
#include "outputfile.h"
#include "strongsdatabasewriter.h"
#include "swordmodule.h"
#include "taggedbiblewriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Scratch paths sit under the sandbox's tmp folder; writers are expected to create the missing
// subfolders themselves.
QString scratch(const QString& name)
{
    return TestEnv::sandbox() + "/tmp/" + name;
}

// Book 0 stands for a book outside the 66 and verse 0 for an introduction; the fixtures use both
// to check that writers drop them.
VerseKey key(int book, int chapter, int verse)
{
    VerseKey k;
    k.book = book;
    k.chapter = chapter;
    k.verse = verse;
    return k;
}

// Opens the file because setFileTime needs an open file; a failed QVERIFY here returns only from
// this helper, and the failure is still recorded.
void setModified(const QString& path, const QDateTime& when)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// Runs a query on a database file and returns the rows as strings, columns
// joined by "|".
QStringList rows(const QString& path, const QString& sql)
{
    QStringList result;
    {
        // The scoped block lets db be destroyed before removeDatabase, so the fixed "check"
        // connection is not removed while still in use. A failed open gives an empty list, and a
        // failed query gives one "ERROR ..." row so the comparison prints the reason.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql)) {
                while (q.next()) {
                    QStringList cols;
                    for (int i = 0; i < q.record().count(); ++i)
                        cols.append(q.value(i).toString());
                    result.append(cols.join('|'));
                }
            } else {
                result.append("ERROR " + q.lastError().text());
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("check");
    return result;
}

// Three canonical tagged verses (Song of Solomon 2:1, John 3:16, 1 John 4:8) plus an introduction
// and a book-0 verse whose tags G9999 and G9998 must never reach any output.
QList<TaggedVerse> taggedFixture()
{
    return {
        {key(22, 2, 1), "I am the rose[H2261] of Sharon[H8289]", {"H2261", "H8289"}},
        {key(43, 3, 16), "<r>For[G1063] God[G2316] so loved[G25] the world[G2889]</r>", {"G1063", "G2316", "G25", "G2889"}},
        {key(62, 4, 8), "God[G2316] is love[G26].", {"G2316", "G26"}},
        {key(43, 3, 0), "chapter introduction", {"G9999"}},
        {key(0, 1, 1), "deuterocanon", {"G9998"}},
    };
}

} // namespace

class TestResourceWriters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnv::prepare(); }

    void bibleXml();
    void bibleXmlCounts();

    void taggedBibleDatabase();
    void strongsDatabase();
    void databasesAreReproducible();
    void failedDatabaseLeavesNoFile();

    void dictionaryXml();
    void commentaryJson();

    void rebuildRule_data();
    void rebuildRule();
    void atomicWriteFailsCleanly();

    void moduleConf();
    void misdeclaredDriver_data();
    void misdeclaredDriver();
};

// Of the eight input verses, the introduction (verse 0) and the book-0 verse are dropped, leaving
// six; the empty verse 17:36 is kept. Text with "&" and "<b>" must be escaped and read back
// unchanged.
void TestResourceWriters::bibleXml()
{
    const QList<BibleVerse> verses = {
        {key(1, 1, 0), "introduction"},
        {key(1, 1, 1), "In the beginning God created the heaven & the earth."},
        {key(1, 1, 2), "a <b> c"},
        {key(0, 1, 1), "Tobit, left out"},
        {key(1, 2, 1), "Thus the heavens"},
        {key(42, 17, 36), ""},
        {key(42, 17, 37), "And they answered"},
        {key(19, 23, 1), "A Psalm of David & Asaph. The LORD", "A Psalm of David & Asaph."},
    };
    const QByteArray xml = BibleXmlWriter::build(verses, "Test Bible");

    // One verse element per line.
    const QList<QByteArray> lines = xml.split('\n');
    int verseLines = 0;
    for (const QByteArray& line : lines) {
        if (line.contains("<verse"))
            ++verseLines;
        QVERIFY(line.count("<verse") <= 1);
    }
    // Six verse lines, none holding two verse elements, so each verse sits on a line of its own.
    QCOMPARE(verseLines, 6);
    // The literal "<b>" in a verse must be escaped, yet it reads back below as text.
    QVERIFY(!xml.contains("<b>"));

    // Read back the way the catalogue reads it.
    QXmlStreamReader reader(xml);
    QStringList seen;
    int book = 0, chapter = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("book"))
            book = reader.attributes().value("number").toInt();
        else if (reader.name() == QLatin1String("chapter"))
            chapter = reader.attributes().value("number").toInt();
        else if (reader.name() == QLatin1String("verse")) {
            const int verse = reader.attributes().value("number").toInt();
            const QString title = reader.attributes().hasAttribute("title")
                ? " [" + reader.attributes().value("title").toString() + "]"
                : QString();
            // Each verse reads back as "book chapter:verse [title] text"; only verses with a title
            // attribute get the bracketed part.
            seen.append(QStringLiteral("%1 %2:%3%4 %5")
                            .arg(book)
                            .arg(chapter)
                            .arg(verse)
                            .arg(title, reader.readElementText()));
        }
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    // Psalm 23:1 was given last but appears between books 1 and 42, so the output is ordered by
    // book, chapter and verse. Its title stays in the verse text and is also written as an
    // attribute.
    QCOMPARE(seen, (QStringList{
                       "1 1:1 In the beginning God created the heaven & the earth.",
                       "1 1:2 a <b> c",
                       "1 2:1 Thus the heavens",
                       "19 23:1 [A Psalm of David & Asaph.] A Psalm of David & Asaph. The LORD",
                       "42 17:36 ",
                       "42 17:37 And they answered",
                   }));
    // A second build of the same input gives identical bytes.
    QCOMPARE(BibleXmlWriter::build(verses, "Test Bible"), xml);
}

// Books 1 and 66 give 2 books; 1:1, 1:2 and 66:22 give 3 chapters (the introduction in 66:22 adds
// none); a, b, c and d give 4 verses, while the introduction and the book-0 verse are not counted.
void TestResourceWriters::bibleXmlCounts()
{
    const QList<BibleVerse> verses = {
        {key(1, 1, 1), "a"}, {key(1, 1, 2), "b"}, {key(1, 2, 1), "c"},
        {key(66, 22, 21), "d"}, {key(66, 22, 0), "intro"}, {key(0, 1, 1), "e"},
    };
    const BibleXmlWriter::Counts c = BibleXmlWriter::count(verses);
    QCOMPARE(c.books, 2);
    QCOMPARE(c.chapters, 3);
    QCOMPARE(c.verses, 4);
}

// Only the three canonical verses become rows, in fixture order, with abbreviated references and
// the tags and red-letter marks kept as given.
void TestResourceWriters::taggedBibleDatabase()
{
    const QString path = scratch("dict/av1769s.db");
    QString error;
    QVERIFY2(TaggedBibleWriter::write(path, taggedFixture(), &error), qPrintable(error));

    QCOMPARE(rows(path, "SELECT ref, verse FROM bible ORDER BY rowid"),
             (QStringList{"Son 2:1|I am the rose[H2261] of Sharon[H8289]",
                          "Joh 3:16|<r>For[G1063] God[G2316] so loved[G25] the world[G2889]</r>",
                          "1Jo 4:8|God[G2316] is love[G26]."}));
    // The chapter query of the word-study view finds its rows through the index.
    const QStringList plan = rows(path, "EXPLAIN QUERY PLAN SELECT ref, verse FROM bible WHERE ref LIKE 'Joh 3:%'");
    // The prefix query by reference must use the bible_by_ref index rather than a full scan.
    QVERIFY2(plan.join(' ').contains("bible_by_ref"), qPrintable(plan.join('\n')));
    QCOMPARE(rows(path, "SELECT ref FROM bible WHERE ref LIKE 'Joh 3:%'"), QStringList{"Joh 3:16"});
}

// Of the five lexicon entries, the second G25 is dropped in favour of the first one (its
// description stays "to love") and the entry with an empty number is left out, leaving three rows.
void TestResourceWriters::strongsDatabase()
{
    const QString path = scratch("dict/strongs.db");
    const QList<LexiconEntry> lexicon = {
        {"G25", "\u1f00\u03b3\u03b1\u03c0\u03ac\u03c9", "ag\u00e1p\u00e1\u014d", "ag-ap-ah'-o", "to love"},
        {"G26", "\u1f00\u03b3\u03ac\u03c0\u03b7", "ag\u00e1p\u0113", "ag-ah'-pay", "love"},
        {"G25", "duplicate", "", "", "second entry under the same number"},
        {"", "no number", "", "", ""},
        {"H157", "\u05d0\u05d4\u05d1", "'\u00e2hab", "aw-hab'", "to have affection"},
    };
    QString error;
    QVERIFY2(StrongsDatabaseWriter::write(path, lexicon, taggedFixture(), &error), qPrintable(error));

    QCOMPARE(rows(path, "SELECT number, description FROM strongs ORDER BY rowid"),
             (QStringList{"G25|to love", "G26|love", "H157|to have affection"}));
    QCOMPARE(rows(path, "SELECT lemma, xlit, pronounce FROM strongs WHERE number = 'G26'"),
             QStringList{"\u1f00\u03b3\u03ac\u03c0\u03b7|ag\u00e1p\u0113|ag-ah'-pay"});

    // Canonical book names; introductions and books beyond the 66 give no rows.
    QCOMPARE(rows(path, "SELECT book, chapter, verse FROM concordance WHERE strongs_number = 'G2316' "
                        "ORDER BY book, chapter, verse LIMIT 20"),
             (QStringList{"1 John|4|8", "John|3|16"}));
    QCOMPARE(rows(path, "SELECT DISTINCT strongs_number FROM concordance WHERE book = 'Song of Solomon' "
                        "AND chapter = 2 AND verse IN (1)"),
             (QStringList{"H2261", "H8289"}));
    // 2 tags in Song of Solomon 2:1, 4 in John 3:16 and 2 in 1 John 4:8 give 8 rows; the
    // introduction and the book-0 verse add none.
    QCOMPARE(rows(path, "SELECT COUNT(*) FROM concordance"), QStringList{"8"});
    QCOMPARE(rows(path, "SELECT COUNT(*) FROM concordance WHERE strongs_number IN ('G9999', 'G9998')"), QStringList{"0"});
    // Chapter and verse must be stored as integers so comparisons and ordering are numeric; stored
    // as text, "10" would sort before "9".
    QCOMPARE(rows(path, "SELECT typeof(chapter), typeof(verse) FROM concordance LIMIT 1"), QStringList{"integer|integer"});

    const QStringList byNumber = rows(path, "EXPLAIN QUERY PLAN SELECT book, chapter, verse FROM concordance "
                                            "WHERE strongs_number = 'G25' ORDER BY book, chapter, verse LIMIT 20");
    // The lookup by number must use concordance_by_number and need no TEMP B-TREE, meaning the
    // index already gives the ORDER BY without a separate sort.
    QVERIFY2(byNumber.join(' ').contains("concordance_by_number") && !byNumber.join(' ').contains("TEMP B-TREE"),
             qPrintable(byNumber.join('\n')));
    const QStringList byVerse = rows(path, "EXPLAIN QUERY PLAN SELECT DISTINCT strongs_number FROM concordance "
                                           "WHERE book = 'John' AND chapter = 3 AND verse IN (16)");
    QVERIFY2(byVerse.join(' ').contains("concordance_by_verse"), qPrintable(byVerse.join('\n')));
    const QStringList byLemma = rows(path, "EXPLAIN QUERY PLAN SELECT lemma FROM strongs WHERE number = 'G25'");
    QVERIFY2(byLemma.join(' ').contains("INDEX"), qPrintable(byLemma.join('\n')));
}

// The same input written into two folders must give byte-identical databases, for both writers.
void TestResourceWriters::databasesAreReproducible()
{
    const QList<LexiconEntry> lexicon = {{"G26", "a", "b", "c", "love"}};
    QString error;
    QVERIFY(StrongsDatabaseWriter::write(scratch("one/strongs.db"), lexicon, taggedFixture(), &error));
    QVERIFY(StrongsDatabaseWriter::write(scratch("two/strongs.db"), lexicon, taggedFixture(), &error));
    QVERIFY(TaggedBibleWriter::write(scratch("one/av1769s.db"), taggedFixture(), &error));
    QVERIFY(TaggedBibleWriter::write(scratch("two/av1769s.db"), taggedFixture(), &error));
    QCOMPARE(TestEnv::readFile(scratch("one/strongs.db")), TestEnv::readFile(scratch("two/strongs.db")));
    QCOMPARE(TestEnv::readFile(scratch("one/av1769s.db")), TestEnv::readFile(scratch("two/av1769s.db")));

    // Writing over an existing database replaces it.
    QVERIFY(TaggedBibleWriter::write(scratch("one/av1769s.db"), taggedFixture().mid(0, 1), &error));
    QCOMPARE(rows(scratch("one/av1769s.db"), "SELECT COUNT(*) FROM bible"), QStringList{"1"});
    // After the overwrite the folder holds only the two databases, so no temporary or journal file
    // is left behind.
    QCOMPARE(QDir(scratch("one")).entryList(QDir::Files), (QStringList{"av1769s.db", "strongs.db"}));
}

// Both failure paths must return false: the first, with a folder occupying the target path, must
// also set an error and leave no file beside it.
void TestResourceWriters::failedDatabaseLeavesNoFile()
{
    // A folder where the database should go: the rename fails at the end.
    const QString path = scratch("blocked/strongs.db");
    QVERIFY(QDir().mkpath(path));
    QString error;
    QVERIFY(!StrongsDatabaseWriter::write(path, {{"G26", "", "", "", ""}}, taggedFixture(), &error));
    QVERIFY(!error.isEmpty());
    // Only files are listed, so the blocking folder itself is not counted; any temporary file from
    // the failed write would show up here.
    QCOMPARE(QDir(scratch("blocked")).entryList(QDir::Files), QStringList{});

    // A file where the folder should be: nothing can be created.
    QVERIFY(TestEnv::writeFile(scratch("afile"), "x"));
    // "afile" is a regular file, so no folder can be created at "afile/".
    QVERIFY(!TaggedBibleWriter::write(scratch("afile/av1769s.db"), taggedFixture(), &error));
}

// The entry with an empty key is dropped, leaving two items; newlines, arrows, "<strong>", "&" and
// quotes in the descriptions must come back unchanged, so the writer escapes them.
void TestResourceWriters::dictionaryXml()
{
    const QList<DictionaryEntry> entries = {
        {"AARON", "\u2192 Lineage of Exodus 6:16-20\n\u2192 Marriage of Exodus 6:23"},
        {"ABSTINENCE, TOTAL", "From wine <strong> & \"drink\""},
        {"", "no key: left out"},
    };
    const QByteArray xml = DictionaryWriter::build(entries, "Nave's Topical Bible");

    // Read back the way the dictionary catalogue reads it: key from "id",
    // definition from "description".
    QXmlStreamReader reader(xml);
    QMap<QString, QString> items;
    QString id;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("item"))
            id = reader.attributes().value("id").toString();
        else if (reader.isStartElement() && reader.name() == QLatin1String("description"))
            items.insert(id, reader.readElementText());
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.value("AARON"), entries.at(0).description);
    QCOMPARE(items.value("ABSTINENCE, TOTAL"), entries.at(1).description);
}

// The heading entry and Tobit give no book, so only GEN and OBA remain. Bold hi elements become
// <b>, and an entry made only of an empty div is dropped.
void TestResourceWriters::commentaryJson()
{
    const QList<ImpEntry> entries = {
        {"[ Testament 1 Heading ]", "<milestone type=\"x-importer\"/>"},
        {"Obadiah 0:0", "<title type=\"x-ms\">Obadiah</title>"},
        {"Obadiah 1:0", "The first part denounces Edom."},
        {"Obadiah 1:3", "<hi type=\"bold\">Verses 3-9</hi> Pride &amp; fall."},
        {"Genesis 1:1", "In the beginning."},
        {"Genesis 1:3", "<hi type=\"bold\">Verses 3-5</hi> Light."},
        {"Genesis 1:6", "<div eID=\"x\" type=\"x-p\"/>"},
        {"Tobit 1:1", "Not one of the 66 books."},
    };
    const QByteArray json = CommentaryWriter::build(entries, "Test Commentary");
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    const QJsonObject books = doc.object().value("books").toObject();
    QCOMPARE(books.keys(), (QStringList{"GEN", "OBA"}));

    const QJsonObject genesis = books.value("GEN").toObject().value("chapters").toObject().value("1").toObject();
    QCOMPARE(genesis.keys(), (QStringList{"1", "3"}));   // an entry with nothing to show is left out
    QCOMPARE(genesis.value("3").toString(), QStringLiteral("<b>Verses 3-5</b> Light."));

    // The book and chapter introductions open the chapter's first note.
    const QJsonObject obadiah = books.value("OBA").toObject().value("chapters").toObject().value("1").toObject();
    // There is no separate Obadiah 1:1 entry, yet the book title and the chapter 1 introduction
    // appear under verse "1", joined by a blank line, with the x-ms title shown in bold.
    QCOMPARE(obadiah.value("1").toString(), QStringLiteral("<b>Obadiah</b>\n\nThe first part denounces Edom."));
    // The "&amp;" entity in the source stays an entity in the stored note.
    QCOMPARE(obadiah.value("3").toString(), QStringLiteral("<b>Verses 3-9</b> Pride &amp; fall."));

    QCOMPARE(CommentaryWriter::build(entries, "Test Commentary"), json);
    QCOMPARE(CommentaryWriter::usfmCode(22), QStringLiteral("SNG"));
    QCOMPARE(CommentaryWriter::usfmCode(43), QStringLiteral("JHN"));
    // Book numbers follow the 66-book order used above (22 is Song of Solomon, 43 is John); 67
    // lies outside it and gives an empty code.
    QCOMPARE(CommentaryWriter::usfmCode(67), QString());
}

// Ages are days before now. With sources 5 and 3 days old, an output 1 day old is current, but an
// output 4 days old is older than the 3-day source. A missing source forces a rebuild, and an
// empty source list never does once the output exists.
void TestResourceWriters::rebuildRule_data()
{
    QTest::addColumn<bool>("outputExists");
    QTest::addColumn<int>("outputAgeDays");   // how long ago the output was written
    QTest::addColumn<QList<int>>("sourceAgesDays");  // -1: the source does not exist
    QTest::addColumn<bool>("rebuild");
    QTest::newRow("no output") << false << 0 << QList<int>{5} << true;
    QTest::newRow("output newer than every source") << true << 1 << QList<int>{5, 3} << false;
    QTest::newRow("one source newer") << true << 4 << QList<int>{5, 3} << true;
    QTest::newRow("source vanished") << true << 1 << QList<int>{5, -1} << true;
    QTest::newRow("no sources") << true << 1 << QList<int>{} << false;
}

void TestResourceWriters::rebuildRule()
{
    QFETCH(bool, outputExists);
    QFETCH(int, outputAgeDays);
    QFETCH(QList<int>, sourceAgesDays);
    QFETCH(bool, rebuild);

    // Each row gets its own folder, cleared first, so files from another row or an earlier run
    // cannot affect the result.
    const QString dir = scratch(QStringLiteral("rule-%1").arg(QTest::currentDataTag()));
    QDir(dir).removeRecursively();
    const QDateTime now = QDateTime::currentDateTime();
    const QString output = dir + "/out.xml";
    if (outputExists) {
        QVERIFY(TestEnv::writeFile(output, "o"));
        // The time is set after writing, since writing stamps the file with the current time.
        setModified(output, now.addDays(-outputAgeDays));
    }
    QStringList sources;
    for (int i = 0; i < sourceAgesDays.size(); ++i) {
        const QString source = dir + QStringLiteral("/source%1").arg(i);
        sources.append(source);
        if (sourceAgesDays.at(i) < 0)
            continue;
        QVERIFY(TestEnv::writeFile(source, "s"));
        setModified(source, now.addDays(-sourceAgesDays.at(i)));
    }
    QCOMPARE(OutputFile::needsRebuild(output, sources), rebuild);
}

// The writer must create the missing "new" folder and replace earlier content. When the target is
// a folder it must fail with an error and leave no file in "atomic"; the dir.xml folder is not a
// file, so it is not listed.
void TestResourceWriters::atomicWriteFailsCleanly()
{
    QString error;
    QVERIFY(OutputFile::writeAtomically(scratch("atomic/new/file.xml"), "first", &error));
    QCOMPARE(TestEnv::readFile(scratch("atomic/new/file.xml")), QByteArray("first"));
    QVERIFY(OutputFile::writeAtomically(scratch("atomic/new/file.xml"), "second", &error));
    QCOMPARE(TestEnv::readFile(scratch("atomic/new/file.xml")), QByteArray("second"));

    QVERIFY(QDir().mkpath(scratch("atomic/dir.xml")));
    QVERIFY(!OutputFile::writeAtomically(scratch("atomic/dir.xml"), "x", &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(QDir(scratch("atomic")).entryList(QDir::Files), QStringList{});
}

void TestResourceWriters::moduleConf()
{
    const QString root = scratch("library");
    // The backslash continues About onto the next line, so "[not a section]" must not start a new
    // section.
    QVERIFY(TestEnv::writeFile(root + "/mods.d/nave.conf",
                               "[Nave]\nDataPath=./modules/lexdict/zld/nave/nave\nModDrv=zLD\n"
                               "Description=Nave's Topical Bible\nAbout=text \\\n[not a section]\n"));
    QVERIFY(TestEnv::writeFile(root + "/mods.d/engKJV2006eb.conf",
                               "## comment\n[engKJV2006eb]\nDataPath=./modules/texts/ztext/engKJV2006eb/\nModDrv=zText\n"));
    QVERIFY(TestEnv::writeFile(root + "/mods.d/broken.conf", "no section here\n"));
    QVERIFY(TestEnv::writeFile(root + "/modules/lexdict/zld/nave/nave.idx", "i"));
    QVERIFY(TestEnv::writeFile(root + "/modules/lexdict/zld/nave/nave.zdt", "d"));
    QVERIFY(TestEnv::writeFile(root + "/modules/lexdict/zld/nave/other.idx", "o"));
    QVERIFY(TestEnv::writeFile(root + "/modules/texts/ztext/engKJV2006eb/ot.bzz", "z"));

    // Asked for "nave", the module comes back with the section name "Nave" and the description
    // from the conf.
    const SwordModule nave = SwordModule::locate(root, "nave");
    QVERIFY(nave.isValid());
    QCOMPARE(nave.name(), QStringLiteral("Nave"));
    QCOMPARE(nave.description(), QStringLiteral("Nave's Topical Bible"));
    // The sources are the conf plus the files in the data folder whose names start with the last
    // part of DataPath ("nave"); other.idx is left out.
    QCOMPARE(nave.sourceFiles(), (QStringList{root + "/mods.d/nave.conf",
                                              root + "/modules/lexdict/zld/nave/nave.idx",
                                              root + "/modules/lexdict/zld/nave/nave.zdt"}));

    // The comment line before the section is ignored. DataPath ends with "/", so every file in
    // that folder counts as a source.
    const SwordModule kjv = SwordModule::locate(root, "engKJV2006eb");
    QCOMPARE(kjv.name(), QStringLiteral("engKJV2006eb"));
    QCOMPARE(kjv.sourceFiles(), (QStringList{root + "/mods.d/engKJV2006eb.conf",
                                             root + "/modules/texts/ztext/engKJV2006eb/ot.bzz"}));

    // broken.conf has no section, and no conf declares MHCC, so the lookup fails; a library folder
    // that does not exist also gives an invalid module.
    QVERIFY(!SwordModule::locate(root, "MHCC").isValid());
    QVERIFY(!SwordModule::locate(scratch("no-such-library"), "Nave").isValid());
}

// Each row gives the declared driver, the sizes of up to two index files, and the driver the
// module should be treated as. Per the rows, a 4-byte driver falls back to its 2-byte form only
// when the sizes show a 2-byte index and none shows a 4-byte one; mixed or undecidable sizes keep
// the declared driver.
void TestResourceWriters::misdeclaredDriver_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QList<int>>("indexSizes");
    QTest::addColumn<QString>("effective");
    QTest::newRow("2-byte index under a 4-byte driver") << "zCom4" << QList<int>{82460, 241150} << "zCom";
    QTest::newRow("one index tells, one could be either") << "zCom4" << QList<int>{120, 241150} << "zCom";
    QTest::newRow("4-byte index") << "zCom4" << QList<int>{576, 96} << "zCom4";
    QTest::newRow("one index of each") << "zCom4" << QList<int>{100, 96} << "zCom4";
    QTest::newRow("width cannot be told") << "zCom4" << QList<int>{120} << "zCom4";
    QTest::newRow("2-byte driver") << "zCom" << QList<int>{100} << "zCom";
    QTest::newRow("text module") << "zText4" << QList<int>{100} << "zText";
}

void TestResourceWriters::misdeclaredDriver()
{
    QFETCH(QString, driver);
    QFETCH(QList<int>, indexSizes);
    QFETCH(QString, effective);
    const QString root = scratch(QStringLiteral("driver-%1").arg(QTest::currentDataTag()));
    QDir(root).removeRecursively();
    QVERIFY(TestEnv::writeFile(root + "/mods.d/mhcc.conf",
                               ("[MHCC]\nDataPath=./modules/comments/zcom/mhcc/\nModDrv=" + driver + "\n").toUtf8()));
    const QStringList names = {"nt.bzv", "ot.bzv"};
    for (int i = 0; i < indexSizes.size(); ++i)
        QVERIFY(TestEnv::writeFile(root + "/modules/comments/zcom/mhcc/" + names.at(i), QByteArray(indexSizes.at(i), '\0')));
    const SwordModule module = SwordModule::locate(root, "MHCC");
    // driver() returns what the conf declares; only effectiveDriver() applies the size check.
    QCOMPARE(module.driver(), driver);
    QCOMPARE(module.effectiveDriver(), effective);
}

QTEST_GUILESS_MAIN(TestResourceWriters)
#include "tst_resourcewriters.moc"
