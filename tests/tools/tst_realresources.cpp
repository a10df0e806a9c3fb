// Checks the resource files that the set-up builds from Debian's modules, when
// they lie beside the program in this build folder. Without them (a build
// whose set-up did not run the converter) every check is skipped.

#include "testenv.h"

#include "ai/strongscontext.h"
#include "scripture/biblemanager.h"
#include "scripture/commentarymanager.h"
#include "scripture/dictionarymanager.h"
#include "scripture/dictionarypage.h"
#include "scripture/versesearch.h"
#include "scripture/wordstudydatabase.h"
#include "scripture/wordstudypage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Joins the folder compiled in as QLY_PROGRAM_DIR with a relative path, so "dict/strongs.db"
// becomes "<that folder>/dict/strongs.db"; every resource and skip check below goes through it.
QString resource(const QString& relative)
{
    return QStringLiteral(QLY_PROGRAM_DIR) + "/" + relative;
}

// Wrapped in do/while(false) so it acts as one statement even after an unbraced if; QSKIP returns
// from the enclosing function, so the macro must be used in the test function itself, not in a
// helper.
#define REQUIRE_RESOURCE(relative)                                                   \
    do {                                                                             \
        if (!QFileInfo::exists(resource(relative)))                                  \
            QSKIP(qPrintable(QStringLiteral("no %1 beside the program").arg(relative))); \
    } while (false)

// Filled by one streaming pass over a Bible XML file; when error is set, the counts and lists hold
// only what was read before the failure.
struct BibleShape {
    QList<int> bookNumbers;
    int chapters = 0;
    int verses = 0;
    QStringList orderProblems;   // chapters or verses not numbered 1, 2, 3, ...
    QString john316;
    QString error;
};

// Tracks the current book and chapter and the number the next chapter and verse should carry. A
// book resets the expected chapter to 1 and a chapter resets the expected verse to 1, so numbering
// is checked within each parent. Example: chapters 1, 2, 4 give one problem "book B chapter 4".
BibleShape readBible(const QString& path)
{
    BibleShape shape;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        shape.error = file.errorString();
        return shape;
    }
    QXmlStreamReader xml(&file);
    int book = 0, chapter = 0, expectedChapter = 1, expectedVerse = 1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // Read for every start element, including the root; toInt gives 0 when the attribute is
        // missing.
        const int number = xml.attributes().value("number").toInt();
        if (xml.name() == QLatin1String("book")) {
            book = number;
            shape.bookNumbers.append(number);
            expectedChapter = 1;
        } else if (xml.name() == QLatin1String("chapter")) {
            chapter = number;
            ++shape.chapters;
            if (number != expectedChapter)
                shape.orderProblems.append(QStringLiteral("book %1 chapter %2").arg(book).arg(number));
            // Set from the number found rather than incremented, so a single gap is reported once
            // and not again at every later chapter; the same holds for verses.
            expectedChapter = number + 1;
            expectedVerse = 1;
        } else if (xml.name() == QLatin1String("verse")) {
            ++shape.verses;
            if (number != expectedVerse)
                shape.orderProblems.append(QStringLiteral("%1 %2:%3").arg(book).arg(chapter).arg(number));
            expectedVerse = number + 1;
            // Consumes the verse up to its end tag; with the default mode a child element inside a
            // verse stops the reader with an error, which ends up in shape.error.
            const QString text = xml.readElementText();
            // Book 43, chapter 3, verse 16 is the verse the tests compare as John 3:16.
            if (book == 43 && chapter == 3 && number == 16)
                shape.john316 = text;
        }
    }
    // atEnd() also becomes true when the reader fails, so the error has to be checked after the
    // loop.
    if (xml.hasError())
        shape.error = xml.errorString();
    return shape;
}

// Comparing bookNumbers with this list checks count, order and repeats at once: a missing,
// duplicated or reordered book makes the lists differ.
QList<int> oneTo66()
{
    QList<int> list;
    for (int i = 1; i <= 66; ++i)
        list.append(i);
    return list;
}

// Returns the first column of the first row, or an invalid QVariant when the query fails or yields
// no row; an invalid QVariant gives 0 from toInt and an empty string from toString.
QVariant scalar(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}

} // namespace

class TestRealResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnv::prepare(); }
    void cleanup();

    void kingJamesBible();
    void worldEnglishBible();
    void psalmTitlesAreSearchable_data();
    void psalmTitlesAreSearchable();
    void strongsDatabase();
    void taggedKingJames();
    void dictionary();
    void commentary();
    void studyPanelsReadThem();
    void assistantDataFromTheLexicon();
};

// Runs after each test function, once its QSqlDatabase handles are out of scope, so no named
// connection carries over into the next test.
void TestRealResources::cleanup()
{
    for (const QString& name : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(name);
}

// Full shape of the King James file: all 66 books in order, 1189 chapters, 31102 verses,
// sequential numbering and the exact text of John 3:16.
void TestRealResources::kingJamesBible()
{
    REQUIRE_RESOURCE("bibles/EnglishKJBible.xml");
    const BibleShape kjv = readBible(resource("bibles/EnglishKJBible.xml"));
    QVERIFY2(kjv.error.isEmpty(), qPrintable(kjv.error));
    QCOMPARE(kjv.bookNumbers, oneTo66());
    QCOMPARE(kjv.chapters, 1189);
    QCOMPARE(kjv.verses, 31102);
    QCOMPARE(kjv.orderProblems, QStringList{});
    QCOMPARE(kjv.john316, QStringLiteral("For God so loved the world, that he gave his only begotten Son, that whosoever "
                                         "believeth in him should not perish, but have everlasting life."));
}

// Each row gives a search query and how many verses it must match in the King James text.
void TestRealResources::psalmTitlesAreSearchable_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("verses");
    QTest::newRow("chief Musician") << "chief Musician" << 55;
    QTest::newRow("Maschil") << "Maschil" << 13;
    // Psalm 45's title: "A Song of loves".
    QTest::newRow("love") << "love" << 547;
    // The query is typed with a plain ASCII apostrophe and must still match exactly one verse.
    QTest::newRow("typed apostrophe") << "Lord's supper" << 1;
}

void TestRealResources::psalmTitlesAreSearchable()
{
    QFETCH(QString, query);
    QFETCH(int, verses);
    REQUIRE_RESOURCE("bibles/EnglishKJBible.xml");
    // The manager is shared, so it is cleared and rescanned for each data row; without the clear,
    // translations from earlier scans could remain.
    BibleManager* bibles = BibleManager::instance();
    bibles->clear();
    bibles->scanTranslations(resource("bibles"));
    const BibleTranslation* kjv = bibles->getTranslation("King James Version");
    QVERIFY(kjv && kjv->loaded);
    // The limit of 100000 is above the 31102 verses, so the count is never cut short by the cap.
    QCOMPARE(VerseSearch::find(*kjv, query, 100000).size(), verses);

    // Indexes start at 0: book 18 is the 19th book, chapter 22 is chapter 23 and verse 0 is verse
    // 1, which is Psalm 23:1.
    const Verse& psalm23 = kjv->books.at(18).chapters.at(22).verses.at(0);
    // The stored text still starts with the Psalm title; title() returns only that heading and
    // quotedText() the text after it.
    QVERIFY2(psalm23.text.startsWith("A Psalm of David. The LORD"), qPrintable(psalm23.text));
    QCOMPARE(psalm23.title(), QString("A Psalm of David."));
    QVERIFY(psalm23.quotedText().startsWith("The LORD is my shepherd"));
}

// Only the book list, chapter count, numbering and the opening of John 3:16 are checked; the verse
// total is not compared for this translation.
void TestRealResources::worldEnglishBible()
{
    REQUIRE_RESOURCE("bibles/EnglishWEBBible.xml");
    const BibleShape web = readBible(resource("bibles/EnglishWEBBible.xml"));
    QVERIFY2(web.error.isEmpty(), qPrintable(web.error));
    QCOMPARE(web.bookNumbers, oneTo66());
    QCOMPARE(web.chapters, 1189);
    QCOMPARE(web.orderProblems, QStringList{});
    QVERIFY(web.john316.startsWith(QStringLiteral("For God so loved the world")));
}

// Opened read-only under its own connection name. Each of the four numbers must have a non-blank
// lemma, transliteration, pronunciation and description.
void TestRealResources::strongsDatabase()
{
    REQUIRE_RESOURCE("dict/strongs.db");
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "strongs");
    db.setDatabaseName(resource("dict/strongs.db"));
    db.setConnectOptions("QSQLITE_OPEN_READONLY");
    QVERIFY2(db.open(), qPrintable(db.lastError().text()));

    QSqlQuery q(db);
    for (const QString number : {"G26", "H157", "G25", "H7225"}) {
        QVERIFY(q.prepare("SELECT lemma, xlit, pronounce, description FROM strongs WHERE number = ?"));
        q.addBindValue(number);
        QVERIFY(q.exec());
        QVERIFY2(q.next(), qPrintable(number));
        for (int i = 0; i < 4; ++i)
            QVERIFY2(!q.value(i).toString().trimmed().isEmpty(), qPrintable(number));
    }
    // Lower bounds only: more than 5000 Greek and more than 8000 Hebrew entries.
    QVERIFY(scalar(db, "SELECT COUNT(*) FROM strongs WHERE number LIKE 'G%'").toInt() > 5000);
    QVERIFY(scalar(db, "SELECT COUNT(*) FROM strongs WHERE number LIKE 'H%'").toInt() > 8000);
    // Counts numbers that are zero-padded ("G0026" matches '[GH]0*') or do not start with G or H
    // followed by a digit; "G26" matches neither, so the count must be 0.
    QCOMPARE(scalar(db, "SELECT COUNT(*) FROM strongs WHERE number GLOB '[GH]0*' OR NOT number GLOB '[GH][0-9]*'").toInt(), 0);

    // The concordance stores full book names such as "John" and "1 John", with chapter and verse
    // compared as numbers.
    QCOMPARE(scalar(db, "SELECT COUNT(*) FROM concordance WHERE strongs_number = 'G25' AND book = 'John' "
                        "AND chapter = 3 AND verse = 16").toInt(), 1);
    QCOMPARE(scalar(db, "SELECT COUNT(*) FROM concordance WHERE strongs_number = 'G26' AND book = '1 John' "
                        "AND chapter = 4 AND verse = 8").toInt(), 1);

    // Reuses q; the distinct book names are sorted, as are the canonical names, so the comparison
    // checks the same set regardless of order.
    QVERIFY(q.exec("SELECT DISTINCT book FROM concordance"));
    QStringList books;
    while (q.next())
        books.append(q.value(0).toString());
    books.sort();
    QStringList canonical = BibleManager::getAllBookNames();
    canonical.sort();
    QCOMPARE(books, canonical);
    // The zero-padding rule from the strongs table also holds for the concordance numbers.
    QCOMPARE(scalar(db, "SELECT COUNT(*) FROM concordance WHERE strongs_number GLOB '[GH]0*'").toInt(), 0);
}

// The tagged text has one row per verse with a unique abbreviated reference ("Joh 3:16", "Gen
// 1:%", "Son 8:%"); Genesis 1 must have 31 rows and Song of Solomon 8 must have 14.
void TestRealResources::taggedKingJames()
{
    REQUIRE_RESOURCE("dict/av1769s.db");
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "av1769s");
    db.setDatabaseName(resource("dict/av1769s.db"));
    db.setConnectOptions("QSQLITE_OPEN_READONLY");
    QVERIFY2(db.open(), qPrintable(db.lastError().text()));

    QCOMPARE(scalar(db, "SELECT COUNT(*) FROM bible").toInt(), 31102);
    QCOMPARE(scalar(db, "SELECT COUNT(DISTINCT ref) FROM bible").toInt(), 31102);
    const QString john316 = scalar(db, "SELECT verse FROM bible WHERE ref = 'Joh 3:16'").toString();
    // Tags follow the tagged word in brackets, so John 3:16 must contain "[G25]", and the whole
    // verse is wrapped in the red-letter marks.
    QVERIFY2(john316.contains("[G25]"), qPrintable(john316));
    QVERIFY2(john316.startsWith("<r>") && john316.endsWith("</r>"), qPrintable(john316));
    QCOMPARE(scalar(db, "SELECT COUNT(*) FROM bible WHERE ref LIKE 'Gen 1:%'").toInt(), 31);
    QCOMPARE(scalar(db, "SELECT COUNT(*) FROM bible WHERE ref LIKE 'Son 8:%'").toInt(), 14);
    // The words are tagged (the module leaves a few verses untagged, such as
    // Mark 9:43); no markup other than the red-letter marks.
    QVERIFY(scalar(db, "SELECT COUNT(*) FROM bible WHERE verse NOT LIKE '%[%]%'").toInt() <= 10);
    // Strips the red-letter tags first; any "<" left over would be some other markup.
    QCOMPARE(scalar(db, "SELECT COUNT(*) FROM bible WHERE replace(replace(verse, '<r>', ''), '</r>', '') LIKE '%<%'").toInt(), 0);
}

// Every XML dictionary in the folder must parse, hold more than 1000 items and give each item a
// non-empty description. Each description is credited to the id of the item opened before it.
void TestRealResources::dictionary()
{
    const QStringList files = QDir(resource("dict")).entryList({"*.xml"}, QDir::Files);
    if (files.isEmpty())
        QSKIP("no dictionary beside the program");
    for (const QString& name : files) {
        QFile file(resource("dict/" + name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        int items = 0, described = 0;
        bool haveAaron = false;
        QString id;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("item")) {
                ++items;
                id = xml.attributes().value("id").toString();
            } else if (xml.isStartElement() && xml.name() == QLatin1String("description")) {
                // IncludeChildElements keeps markup inside a description from raising an error and
                // counts its inner text.
                const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                if (!text.isEmpty())
                    ++described;
                // Lowercasing the id lets "AARON" or "Aaron" match.
                if (id.toLower() == QLatin1String("aaron") && text.contains("Exodus 6:16"))
                    haveAaron = true;
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(name + ": " + xml.errorString()));
        QVERIFY2(items > 1000, qPrintable(name));
        // Equal counts hold only if each item has exactly one description with text.
        QCOMPARE(described, items);
        if (name.startsWith("Nave"))
            QVERIFY(haveAaron);
    }
}

// Each commentary JSON file must have the shape books → three-letter code → "chapters" → chapter
// number → verse number → note text. It needs at least 60 books, more than 1000 notes, and its
// note on John 3:1 must mention Nicodemus.
void TestRealResources::commentary()
{
    const QStringList files = QDir(resource("dict/commentaries")).entryList({"*.json"}, QDir::Files);
    if (files.isEmpty())
        QSKIP("no commentary beside the program");
    for (const QString& name : files) {
        QFile file(resource("dict/commentaries/" + name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(name + ": " + error.errorString()));
        QVERIFY(doc.isObject());
        const QJsonObject books = doc.object().value("books").toObject();
        QVERIFY2(books.size() >= 60, qPrintable(name));
        int notes = 0;
        for (auto book = books.begin(); book != books.end(); ++book) {
            QCOMPARE(book.key().size(), 3);
            const QJsonObject chapters = book.value().toObject().value("chapters").toObject();
            for (auto chapter = chapters.begin(); chapter != chapters.end(); ++chapter) {
                bool ok = false;
                // Both conditions are needed: "0", "-3" and "x" all fail, because toInt gives 0
                // with ok false for text and a non-positive value for the others.
                QVERIFY(chapter.key().toInt(&ok) > 0 && ok);
                const QJsonObject verses = chapter.value().toObject();
                for (auto verse = verses.begin(); verse != verses.end(); ++verse) {
                    QVERIFY2(verse.key().toInt(&ok) > 0 && ok, qPrintable(book.key() + " " + chapter.key() + ":" + verse.key()));
                    QVERIFY(verse.value().isString() && !verse.value().toString().isEmpty());
                    ++notes;
                }
            }
        }
        QVERIFY(notes > 1000);
        // A missing key anywhere in this chain yields an empty value, so the lookup ends in an
        // empty string and the check below prints that string.
        const QString john3 = books.value("JHN").toObject().value("chapters").toObject().value("3").toObject().value("1").toString();
        QVERIFY2(john3.contains("Nicodemus"), qPrintable(john3.left(200)));
    }
}

// The study panels' own readers on the converted files.
void TestRealResources::studyPanelsReadThem()
{
    // Needs all three converted files; the commentary part below is optional and returns early
    // when no JSON file exists.
    REQUIRE_RESOURCE("dict/strongs.db");
    REQUIRE_RESOURCE("dict/av1769s.db");
    REQUIRE_RESOURCE("dict/Nave's Topical Bible.xml");

    DictionaryManager* dictionaries = DictionaryManager::instance();
    dictionaries->scanDictionaries(resource("dict"));
    const QString aaron = dictionaries->lookup("Aaron");
    QVERIFY2(aaron.contains("Exodus 6:16"), qPrintable(aaron.left(200)));
    // The rendered entry must turn the reference into a link whose href is exactly what
    // referenceHref produces for it.
    QVERIFY(DictionaryPage::resultHtml("Aaron", aaron)
                .contains("href='" + DictionaryPage::referenceHref("Exodus 6:16") + "'"));

    // The word study finds "dict" in the working folder when it is not
    // beside the test program.
    const QString working = QDir::currentPath();
    // The working folder is switched only while ensureOpen runs and restored before any check,
    // because a failing QVERIFY returns at once and would leave the process in the program folder.
    QVERIFY(QDir::setCurrent(resource(".")));
    {
        WordStudyDatabase db("real");
        const bool open = db.ensureOpen();
        QDir::setCurrent(working);
        QVERIFY(open);
        QList<WordStudyDatabase::VerseRow> rows;
        QVERIFY(db.chapterRows("Joh", 3, &rows));
        // John 3 has 36 verses, so the chapter query must return one row for each.
        QCOMPARE(rows.size(), 36);
        bool john316 = false;
        for (const auto& row : rows)
            if (WordStudyPage::verseNumber(row.ref) == 16)
                john316 = WordStudyPage::convertVerse(row.verse).contains(
                    "loved<sup><a href='strongs:G25'>G25</a></sup>");
        QVERIFY(john316);
        WordStudyDatabase::Entry love;
        QVERIFY(db.entry("G26", &love));
        QCOMPARE(love.lemma, QString("ἀγάπη"));
        // Expects exactly 20 places for this number.
        QCOMPARE(db.places("G26").size(), 20);
    }

    const QStringList commentaries =
        QDir(resource("dict/commentaries")).entryList({"*.json"}, QDir::Files);
    if (commentaries.isEmpty())
        return;
    CommentaryManager manager({resource("dict/commentaries")});
    const QList<CommentaryInfo> available = manager.availableCommentaries();
    // Every JSON file in the folder must be offered as one commentary.
    QCOMPARE(available.size(), commentaries.size());
    const QMap<int, QString> notes = manager.chapterVerses(available.first().id, 43, 3);
    QVERIFY(!notes.isEmpty());
    // QMap keeps keys sorted, so first() is the note on the lowest verse number in John 3.
    QVERIFY(notes.first().contains("Nicodemus"));
}

// The assistant's verified data block, built from the converted lexicon the
// way the AI panel finds it beside the program.
void TestRealResources::assistantDataFromTheLexicon()
{
    REQUIRE_RESOURCE("dict/strongs.db");
    // Given the program folder, the lookup must find dict/strongs.db there; canonical paths are
    // compared so "." and symlinks do not cause a mismatch.
    const QString path = StrongsContext::locateDatabase(resource("."));
    QCOMPARE(QFileInfo(path).canonicalFilePath(), QFileInfo(resource("dict/strongs.db")).canonicalFilePath());

    // Cuts out the JSON between the start marker line and the end marker, stores its "verse_key"
    // in *key and maps each lexicon entry's strongs_id to its lemma.
    const auto entries = [](const QString& block, QString* key) {
        const QString start = "[VERIFIED ORIGINAL LANGUAGE DATA (IMMUTABLE STRUCTURED JSON)]\n";
        // The JSON starts right after the start marker, whose length includes its closing newline.
        const qsizetype from = block.indexOf(start) + start.size();
        const qsizetype to = block.indexOf("\n[END VERIFIED ORIGINAL LANGUAGE DATA]");
        const QJsonObject object = QJsonDocument::fromJson(block.mid(from, to - from).toUtf8()).object();
        *key = object["verse_key"].toString();
        QMap<QString, QString> lemmas;
        for (const QJsonValue& v : object["lexicon_entries"].toArray())
            lemmas.insert(v.toObject()["strongs_id"].toString(), v.toObject()["lemma"].toString());
        return lemmas;
    };

    QString key;
    QMap<QString, QString> lemmas = entries(
        StrongsContext(path).blockFor("What does love mean in 1 Corinthians 13:4?", QString(), QString(), 0), &key);
    // The key format is book code, chapter and verse joined by underscores.
    QCOMPARE(key, QString("1CO_13_4"));
    QCOMPARE(lemmas.value("G26"), QString("ἀγάπη"));

    // "Romans" and 8 are passed, yet the expected key is John 3:16, so the reference named in the
    // question decides the verse here.
    lemmas = entries(StrongsContext(path).blockFor("Word study on agape in John 3:16", QString(), "Romans", 8), &key);
    QCOMPARE(key, QString("JOH_3_16"));
    QCOMPARE(lemmas.value("G25"), QString("ἀγαπάω"));
    // Besides the word asked about, the block must also carry other words tagged in the verse
    // (G2316 and G2889).
    QVERIFY2(lemmas.contains("G2316") && lemmas.contains("G2889"), qPrintable(QStringList(lemmas.keys()).join(' ')));
}

QTEST_GUILESS_MAIN(TestRealResources)
#include "tst_realresources.moc"
