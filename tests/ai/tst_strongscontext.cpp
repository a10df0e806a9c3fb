// The verified original-language data: the rules that pick Strong's numbers
// for a question, the block built from a small lexicon made here, and the
// block inside the request the AI panel sends.
#include "fakeaiprovider.h"
#include "fixtures.h"
#include "testenv.h"

#include "ai/aifolders.h"
#include "ai/aihelper.h"
#include "ai/chatrequests.h"
#include "ai/provideraddresses.h"
#include "ai/strongscontext.h"
#include "core/apppaths.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QSettings>
#include <QTextEdit>
#include <QtTest>

using Passage = StrongsContext::Passage;

namespace {

// Rows written into the test database by initTestCase: number, lemma, transliteration,
// pronunciation, definition. G25's definition carries outer spaces so a test can see it trimmed.
// G1672's definition contains "Greek", and H3996, H6304 and G629 contain "entry" or "redemption",
// so the definition searches have something to find.
QList<Fixtures::StrongsEntry> lexicon()
{
    return {
        {"G25", "ἀγαπάω", "agapáō", "ag-ap-ah'-o", " to love (in a social or moral sense) "},
        {"G26", "ἀγάπη", "agápē", "ag-ah'-pay", "love, i.e. affection or benevolence"},
        {"G5368", "φιλέω", "philéō", "fil-eh'-o", "to be a friend to (fond of)"},
        // G5373, a love seed, is missing on purpose.
        {"H157", "אָהַב", "ʼâhab", "aw-hab'", "to have affection for (sexually or otherwise)"},
        {"G266", "ἁμαρτία", "hamartía", "ham-ar-tee'-ah", "a sin (properly abstract)"},
        {"H2398", "חָטָא", "châṭâʼ", "khaw-taw'", "properly, to miss; hence to sin"},
        {"G3779", "οὕτω", "hoútō", "hoo'-to", "in this way (referring to what precedes or follows)"},
        {"G2316", "θεός", "theós", "theh'-os", "a deity, especially the supreme Divinity"},
        {"G2889", "κόσμος", "kósmos", "kos'-mos", "orderly arrangement; by implication, the world"},
        {"G3115", "μακροθυμία", "makrothymía", "mak-roth-oo-mee'-ah", "longanimity, i.e. forbearance"},
        {"G5541", "χρηστεύομαι", "chrēsteúomai", "khrase-tyoo'-om-ahee", "to show oneself useful"},
        {"G5426", "φρονέω", "phronéō", "fron-eh'-o", "to exercise the mind"},
        {"G1672", "Ἕλλην", "Héllēn", "hel'-lane", "a Hellen (Grecian); by extension a Greek-speaking person"},
        {"H3996", "מָבוֹא", "mâbôwʼ", "maw-bo'", "an entrance (the place or the act); entry"},
        {"H6304", "פְּדוּת", "pᵉdûwth", "ped-ooth'", "distinction; also deliverance: division, redemption"},
        {"G629", "ἀπολύτρωσις", "apolýtrōsis", "ap-ol-oo'-tro-sis", "ransom in full: deliverance, redemption"},
    };
}

// Concordance rows as number, book, chapter, verse. John 3:17 and 3:3 share numbers with 3:16 and
// must stay out when only verse 16 is asked for. 1 Corinthians 13:4 lists G26 twice, so the
// block's handling of a repeated number is visible.
QList<Fixtures::ConcordanceRow> concordance()
{
    return {
        {"G3779", "John", 3, 16},  {"G25", "John", 3, 16},  {"G2316", "John", 3, 16},
        {"G2889", "John", 3, 16},  {"G2316", "John", 3, 17}, {"G2889", "John", 3, 3},
        {"G26", "1 Corinthians", 13, 4}, {"G3115", "1 Corinthians", 13, 4},
        {"G5541", "1 Corinthians", 13, 4}, {"G26", "1 Corinthians", 13, 4},
        {"G5426", "Philippians", 2, 5},    {"G25", "Romans", 8, 28},
        // Numbers the lexicon does not know.
        {"G9998", "Jude", 1, 25},          {"G9999", "Jude", 1, 25},
    };
}

// Turns a block back into its JSON object. It returns an empty object when either marker is
// absent. Because QJsonDocument::fromJson gives a null document on bad JSON, unparsable text also
// ends as an empty object. Lookups on an empty object give empty strings, so a wrong block fails
// the comparisons instead of crashing.
QJsonObject blockObject(const QString& block)
{
    const QString start = "\n[VERIFIED ORIGINAL LANGUAGE DATA (IMMUTABLE STRUCTURED JSON)]\n";
    const QString end = "\n[END VERIFIED ORIGINAL LANGUAGE DATA]\n\n";
    if (!block.startsWith(start) || !block.endsWith(end))
        return {};
    // The length is the whole block minus both markers, so only the JSON between them is parsed.
    return QJsonDocument::fromJson(block.mid(start.size(), block.size() - start.size() - end.size()).toUtf8())
        .object();
}

// Keeps the array order, so the comparisons check the order of entries as well as which entries
// appear. With no lexicon_entries array the list comes back empty.
QStringList idsOf(const QJsonObject& object)
{
    QStringList ids;
    for (const QJsonValue& v : object["lexicon_entries"].toArray())
        ids.append(v.toObject()["strongs_id"].toString());
    return ids;
}

// "H lexicon", "G redemption": the letter and word of each definition search.
QStringList definitionSearches(const QList<StrongsContext::Statement>& statements)
{
    QStringList out;
    for (const auto& s : statements) {
        // Concordance queries have no LIKE pattern and are skipped, so only definition searches
        // are listed.
        if (!s.sql.contains("description LIKE :pat"))
            continue;
        // Any search whose SQL lacks the 'G%' literal is counted as Hebrew.
        const QString letter = s.sql.contains("'G%'") ? "G" : "H";
        QString word = s.bindings.value(0).toString();
        // Drops one character from each end of the first binding, the pattern's wrapping, leaving
        // the bare searched word.
        out.append(letter + " " + word.mid(1, word.size() - 2));
    }
    return out;
}

} // namespace

// QtTest runs these slots in declaration order. initTestCase builds the database once. init runs
// before every test, so a test that changes the current folders cannot affect the ones after it.
class TestStrongsContext : public QObject
{
    Q_OBJECT

    QString appDir() const { return TestEnv::sandbox() + "/app"; }
    // The fixture database; locatesTheDatabase expects locateDatabase to find exactly this path
    // for appDir().
    QString dbPath() const { return appDir() + "/dict/strongs.db"; }

    // Takes book and chapter before context, while blockFor takes context first. Each call builds
    // a fresh lookup, so the statements never mix results from two questions.
    QString ask(const QString& question, const QString& book = QString(), int chapter = 0,
                const QString& context = QString(), StrongsContext* out = nullptr)
    {
        StrongsContext lookup(dbPath());
        const QString block = lookup.blockFor(question, context, book, chapter);
        // The copy is made after blockFor, so the caller sees the statements that call ran.
        // Callers pass a lookup built on an empty path, and this assignment overwrites it.
        if (out)
            *out = lookup;
        return block;
    }

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        // Keeps the panel's requests to the local fake provider from being sent through a system
        // proxy.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        // The dict folder is made first, so the database file can be written at dbPath().
        QVERIFY(QDir().mkpath(appDir() + "/dict"));
        QVERIFY(Fixtures::writeStrongsDatabase(dbPath(), lexicon(), concordance()));
    }

    void init()
    {
        // A connection left in use, or a name added twice, is a fault here.
        QTest::failOnWarning(QRegularExpression("QSqlDatabase"));
        // blockGoesIntoTheRequest changes the current folders. Resetting here keeps every test
        // locating the database the standard way.
        AiFolders::resetToStandard();
    }

    // ---- rules -------------------------------------------------------------

    void themes_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("callsForData");
        QTest::addColumn<QStringList>("seeds");
        QTest::addColumn<bool>("love");

        // With no keyword and no theme word, callsForData is false and no seeds come back.
        QTest::newRow("no keyword, no theme") << "What does this passage teach?" << false << QStringList() << false;
        // "using" contains "sin", so theme words match as substrings rather than whole words.
        QTest::newRow("sin inside using") << "using" << true << QStringList{"G266", "H2398"} << false;
        // Matching ignores case. The love theme sets the love flag and lists five seeds, including
        // G5373, which the lexicon lacks.
        QTest::newRow("love inside beloved") << "my Beloved son" << true
                                             << QStringList{"G25", "G26", "G5368", "G5373", "H157"} << true;
        QTest::newRow("hope inside hopeless") << "a hopeless case" << true << QStringList{"G1680", "H8615"} << false;
        // Only the prophet seeds come back, although "grace" comes first in the question; the
        // theme table's order decides, not the question's.
        QTest::newRow("table order, not question order")
            << "grace and the prophet" << true << QStringList{"H5012", "H5030", "G4395", "G4396"} << false;
        // With love also named, the love seeds win over grace.
        QTest::newRow("love comes first") << "grace and love" << true
                                          << QStringList{"G25", "G26", "G5368", "G5373", "H157"} << true;
        QTest::newRow("believe") << "Why believe?" << true << QStringList{"G4102", "G4100", "H539"} << false;
        QTest::newRow("righteous") << "the righteous" << true << QStringList{"G1343", "H6666"} << false;
        QTest::newRow("peace") << "PEACE" << true << QStringList{"H7965", "G1515"} << false;
        QTest::newRow("truth") << "what is truth" << true << QStringList{"G225", "H571"} << false;
        // Keywords such as Greek, Strong's, literal meaning and root word call for data without
        // choosing a theme, so the seed list is empty.
        QTest::newRow("keyword only") << "Explain the GREEK here" << true << QStringList() << false;
        QTest::newRow("strong's") << "Strong's number?" << true << QStringList() << false;
        QTest::newRow("literal meaning") << "the literal meaning" << true << QStringList() << false;
        QTest::newRow("root word") << "root word of it" << true << QStringList() << false;
    }

    // callsForData and themeFor are checked separately, because a question can call for data and
    // still name no theme.
    void themes()
    {
        QFETCH(QString, question);
        QFETCH(bool, callsForData);
        QFETCH(QStringList, seeds);
        QFETCH(bool, love);
        QCOMPARE(StrongsContext::callsForData(question), callsForData);
        const StrongsContext::Theme theme = StrongsContext::themeFor(question);
        QCOMPARE(theme.seeds, seeds);
        QCOMPARE(theme.love, love);
    }

    void passages_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("activeBook");
        QTest::addColumn<int>("activeChapter");
        QTest::addColumn<QString>("book");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<QList<int>>("verses");
        QTest::addColumn<QString>("key");

        // An explicit reference replaces the active Romans 8.
        QTest::newRow("reference beats the active chapter")
            << "Word study on agape in John 3:16" << "Romans" << 8 << "John" << 3 << QList<int>{16} << "JOH_3_16";
        // A bare "verse 5" borrows the active book and chapter.
        QTest::newRow("bare verse of the active chapter")
            << "Greek of verse 5" << "Philippians" << 2 << "Philippians" << 2 << QList<int>{5} << "PHI_2_5";
        // Without an active book there is no chapter, so the 5 is not kept and the key is
        // GENERAL_THEME.
        QTest::newRow("no active book") << "Greek of verse 5" << "" << 0 << "" << 0 << QList<int>() << "GENERAL_THEME";
        // Because the range runs backwards, 16 through 14 is not expanded. Every number is kept in
        // the order written, the chapter 3 included, and the key lists them after the chapter.
        QTest::newRow("backwards range falls to bare numbers")
            << "John 3:16-14" << "" << 0 << "John" << 3 << QList<int>{3, 16, 14} << "JOH_3_3_16_14";
        // 177 is dropped because no verse above 176 is accepted, the same cap the range rows show.
        // The 5 is kept.
        QTest::newRow("177 is no verse")
            << "Hebrew of verses 177 and 5" << "Psalms" << 119 << "Psalms" << 119 << QList<int>{5} << "PSA_119_5";
        // A range is inclusive: 1-3 gives 1, 2 and 3.
        QTest::newRow("range") << "Hebrew in Genesis 1:1-3" << "" << 0 << "Genesis" << 1 << QList<int>{1, 2, 3}
                               << "GEN_1_1_2_3";
        // A numbered book keeps its digit in the key, as 1CO.
        QTest::newRow("numbered book") << "What does love mean in 1 Corinthians 13:4?" << "" << 0
                                       << "1 Corinthians" << 13 << QList<int>{4} << "1CO_13_4";
        // "1 john" is matched without regard to case, through the prefix lookup the row names, and
        // comes back as "1 John".
        QTest::newRow("lower case, exact name fails, prefix found")
            << "greek of 1 john 4:8" << "" << 0 << "1 John" << 4 << QList<int>{8} << "1JO_4_8";
        // "Rev" is a prefix of Revelation and resolves to it.
        QTest::newRow("abbreviation by prefix") << "Rev 2:4" << "" << 0 << "Revelation" << 2 << QList<int>{4}
                                                << "REV_2_4";
        // "Xyzzy" names no book, so the active Romans 8 stays, and 3 and 16 become bare verse
        // numbers.
        QTest::newRow("unknown book keeps the active chapter")
            << "Xyzzy 3:16" << "Romans" << 8 << "Romans" << 8 << QList<int>{3, 16} << "ROM_8_3_16";
        // A chapter with no verse numbers gets the key suffix ALL.
        QTest::newRow("active chapter without numbers") << "love" << "Romans" << 8 << "Romans" << 8 << QList<int>()
                                                        << "ROM_8_ALL";
        // The end overflows an int but the range still stops at 176, giving the seven verses 170
        // to 176.
        QTest::newRow("range past the longest chapter")
            << "John 3:170-99999999999999" << "" << 0 << "John" << 3 << QList<int>{170, 171, 172, 173, 174, 175, 176}
            << "JOH_3_170_171_172_173_174_175_176";
        // A chapter that does not fit an int becomes 0. John is kept and the active Romans 8 is
        // not used. With chapter 0 the key is GENERAL_THEME even though verse 1 is listed.
        QTest::newRow("a chapter beyond any int names none")
            << "John 99999999999:1" << "Romans" << 8 << "John" << 0 << QList<int>{1} << "GENERAL_THEME";
    }

    // resolvePassage and verseKey are static and need no database.
    void passages()
    {
        QFETCH(QString, question);
        QFETCH(QString, activeBook);
        QFETCH(int, activeChapter);
        QFETCH(QString, book);
        QFETCH(int, chapter);
        QFETCH(QList<int>, verses);
        QFETCH(QString, key);
        const Passage p = StrongsContext::resolvePassage(question, activeBook, activeChapter);
        QCOMPARE(p.book, book);
        QCOMPARE(p.chapter, chapter);
        QCOMPARE(p.verses, verses);
        QCOMPARE(StrongsContext::verseKey(p), key);
    }

    void hugeRangeIsCutAtOnce()
    {
        // 2000000000 fits in an int, and the result is still limited to verses 1 through 176.
        const Passage p = StrongsContext::resolvePassage("John 3:1-2000000000", QString(), 0);
        QCOMPARE(p.verses.size(), 176);
        QCOMPARE(p.verses.first(), 1);
        QCOMPARE(p.verses.last(), 176);

        // The concordance query lists exactly those verses, formatted as ints.
        StrongsContext lookup(dbPath());
        // "Greek" calls for data, and the concordance has John 3:16, so a block is expected.
        QVERIFY(!lookup.blockFor("Greek of John 3:1-2000000000", QString(), QString(), 0).isEmpty());
        const auto statements = lookup.statements();
        QVERIFY(!statements.isEmpty());
        QStringList all;
        for (int v = 1; v <= 176; ++v)
            all.append(QString::number(v));
        // The first statement is the concordance query. Verse numbers are written into the SQL as
        // literal integers, while book and chapter are bound.
        QCOMPARE(statements.first().sql,
                 "SELECT DISTINCT strongs_number FROM concordance WHERE book = :book AND chapter = "
                 ":chapter AND verse IN (" + all.join(',') + ")");
        // The bindings come in the order book, then chapter.
        QCOMPARE(statements.first().bindings, (QVariantList{"John", 3}));
    }

    void definitionWords_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("context");
        QTest::addColumn<QStringList>("words");

        // "for" is dropped; lexicon, entry and redemption keep the question's order.
        QTest::newRow("short and stop words dropped")
            << "lexicon entry for redemption" << "" << QStringList{"lexicon", "entry", "redemption"};
        // Context words follow the question's until there are six. In, the, God and and are
        // dropped along the way, and "earth" would have been the seventh.
        QTest::newRow("context fills up to six")
            << "lexicon entry for redemption"
            << "In the beginning God created the heaven and the earth. And the earth was without form"
            << QStringList{"lexicon", "entry", "redemption", "beginning", "created", "heaven"};
        // The apostrophe splits "Strong's" and the digits split "H430". The leftover single
        // letters are dropped and the rest is lower-cased.
        QTest::newRow("punctuation and digits split words")
            << "Strong's H430: Elohim?" << "" << QStringList{"strong", "elohim"};
        // What, about, this, with and sermon are all dropped as stop words, leaving grace.
        QTest::newRow("stop words") << "What about this sermon, with grace?" << "" << QStringList{"grace"};
        // Case is folded before repeats are removed, so three spellings give one word.
        QTest::newRow("repeats") << "mercy Mercy MERCY" << "" << QStringList{"mercy"};
        // 597 spaces leave room for only "abc" of the eight letters within 600 characters, and
        // those three letters are too short to keep.
        QTest::newRow("only the first 600 context characters")
            << "lexicon" << QString(597, ' ') + "abcdefgh" << QStringList{"lexicon"};
        // Non-ASCII letters act as separators. The Greek word yields nothing, and "agápēlonger"
        // breaks into "ag", "p" and "longer", of which only "longer" is long enough.
        QTest::newRow("non-ASCII letters split words")
            << "lexicon ἀγάπη agápēlonger" << "" << QStringList{"lexicon", "longer"};
    }

    void definitionWords()
    {
        QFETCH(QString, question);
        QFETCH(QString, context);
        QFETCH(QStringList, words);
        QCOMPARE(StrongsContext::definitionWords(question, context), words);
    }

    void newTestament_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("context");
        QTest::addColumn<bool>("nt");
        QTest::newRow("none") << "lexicon entry" << "In the beginning" << false;
        // Book names match in any case and may appear in the question.
        QTest::newRow("in the question") << "Greek in ROMANS" << "" << true;
        // The context is searched too.
        QTest::newRow("in the context") << "lexicon" << "Revelation 1:1 The Revelation of Jesus" << true;
        // "remarkable" contains "mark", so a book name inside another word counts.
        QTest::newRow("as a substring") << "remarkable word" << "" << true;
    }

    void newTestament()
    {
        QFETCH(QString, question);
        QFETCH(QString, context);
        QFETCH(bool, nt);
        QCOMPARE(StrongsContext::mentionsNewTestament(question, context), nt);
    }

    void frequencies_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("G26") << "G26" << "116 occurrences in the Greek New Testament";
        // The count is the singular "occurrence" and carries its own note.
        QTest::newRow("G5373") << "G5373" << "1 occurrence in the Greek New Testament (James 4:4 only)";
        QTest::newRow("H2009") << "H2009" << "1059 occurrences in the Hebrew Old Testament";
        QTest::newRow("H6509") << "H6509" << "29 occurrences in the Hebrew Old Testament";
        // Numbers outside the fixed frequency table get the unknown text.
        QTest::newRow("other") << "G3779" << "Unknown frequency count";
        // Lookup is case-sensitive, so "g26" is not G26.
        QTest::newRow("exact match only") << "g26" << "Unknown frequency count";
    }

    void frequencies()
    {
        QFETCH(QString, number);
        QFETCH(QString, text);
        QCOMPARE(StrongsContext::frequencyOf(number), text);
    }

    // ---- the database ---------------------------------------------------------

    void gateNeverOpensTheDatabase()
    {
        // Nothing exists at this path.
        const QString missing = TestEnv::sandbox() + "/nowhere/dict/strongs.db";
        StrongsContext lookup(missing);
        // The question has no keyword and no theme, so blockFor returns empty before touching the
        // file. The three checks below confirm no open, no statement and no folder.
        QCOMPARE(lookup.blockFor("What does this passage teach?", "Romans 8 text", "Romans", 8), QString());
        QVERIFY(!lookup.openedDatabase());
        QVERIFY(lookup.statements().isEmpty());
        QVERIFY(!QFileInfo::exists(TestEnv::sandbox() + "/nowhere"));
    }

    void missingOrBrokenDatabase()
    {
        // Missing: the warning and no block; read-only opening creates nothing.
        const QString missing = TestEnv::sandbox() + "/nowhere/dict/strongs.db";
        // ignoreMessage has to come before the call. QtTest then expects this warning and fails
        // the test if it is not emitted.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to open local Strongs Database: .+"));
        QCOMPARE(StrongsContext(missing).blockFor("What is love?", QString(), QString(), 0), QString());
        // Opening read-only leaves the missing folders uncreated.
        QVERIFY(!QFileInfo::exists(TestEnv::sandbox() + "/nowhere"));

        // Here the folder exists but the file does not; the file must still not be created.
        const QString empty = TestEnv::sandbox() + "/emptydir/strongs.db";
        QVERIFY(QDir().mkpath(TestEnv::sandbox() + "/emptydir"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to open local Strongs Database: .+"));
        QCOMPARE(StrongsContext(empty).blockFor("greek", QString(), QString(), 0), QString());
        QVERIFY(!QFileInfo::exists(empty));

        // A file that is no database at all is refused the same way, untouched.
        const QString broken = TestEnv::sandbox() + "/broken/strongs.db";
        // 4096 bytes of 'x' that are not an SQLite file.
        const QByteArray junk(4096, 'x');
        QVERIFY(TestEnv::writeFile(broken, junk));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to open local Strongs Database: .+"));
        QCOMPARE(StrongsContext(broken).blockFor("What is love?", QString(), QString(), 0), QString());
        // The refused file is left byte for byte as it was.
        QCOMPARE(TestEnv::readFile(broken), junk);
    }

    void locatesTheDatabase()
    {
        // Beside the program first, else the working folder's dict, which
        // may then be missing.
        QCOMPARE(StrongsContext::locateDatabase(appDir()), dbPath());
        const QString other = TestEnv::sandbox() + "/noapp";
        // The noapp folder has no dict, so the working folder's path is returned even though no
        // file exists there.
        QCOMPARE(StrongsContext::locateDatabase(other), QDir::currentPath() + "/dict/strongs.db");
        // locateDatabase only builds a path; it creates nothing.
        QVERIFY(!QFileInfo::exists(QDir::currentPath() + "/dict"));
    }

    void exactBlock()
    {
        // "using" reaches the sin theme through its substring. There is no passage, so the key is
        // GENERAL_THEME.
        const QString block = ask("using");
        // QJsonObject keeps its keys sorted, and the indented JSON output uses four spaces, which
        // fixes this exact text. The entries follow seed order G266, H2398, and the counts come
        // from the frequency table.
        const QString expected = QString::fromUtf8(
            "\n[VERIFIED ORIGINAL LANGUAGE DATA (IMMUTABLE STRUCTURED JSON)]\n"
            "{\n"
            "    \"data_source\": \"OFFLINE_SQLITE_LEXICON_THAYER_BDB\",\n"
            "    \"immutability_status\": \"READ_ONLY_FACTS\",\n"
            "    \"lexicon_entries\": [\n"
            "        {\n"
            "            \"definition\": \"a sin (properly abstract)\",\n"
            "            \"frequency\": \"173 occurrences in the Greek New Testament\",\n"
            "            \"lemma\": \"ἁμαρτία\",\n"
            "            \"pronunciation\": \"ham-ar-tee'-ah\",\n"
            "            \"strongs_id\": \"G266\",\n"
            "            \"transliteration\": \"hamartía\"\n"
            "        },\n"
            "        {\n"
            "            \"definition\": \"properly, to miss; hence to sin\",\n"
            "            \"frequency\": \"238 occurrences in the Hebrew Old Testament\",\n"
            "            \"lemma\": \"חָטָא\",\n"
            "            \"pronunciation\": \"khaw-taw'\",\n"
            "            \"strongs_id\": \"H2398\",\n"
            "            \"transliteration\": \"châṭâʼ\"\n"
            "        }\n"
            "    ],\n"
            "    \"verse_key\": \"GENERAL_THEME\"\n"
            "}\n"
            "\n[END VERIFIED ORIGINAL LANGUAGE DATA]\n\n");
        QCOMPARE(block, expected);
    }

    void loveSeedsThenConcordance()
    {
        // The empty path is replaced when ask copies its lookup here.
        StrongsContext lookup(QString{});
        // The reference to 1 Corinthians 13:4 replaces the active Romans 8.
        const QString block = ask("What does love mean in 1 Corinthians 13:4?", "Romans", 8, QString(), &lookup);
        const QJsonObject object = blockObject(block);
        QCOMPARE(object["verse_key"].toString(), "1CO_13_4");
        // The five seeds (G5373 missing from this lexicon), then the verse's
        // own numbers that are not seeds, G26 only once.
        QCOMPARE(idsOf(object), (QStringList{"G25", "G26", "G5368", "H157", "G3115", "G5541"}));
        // The first statement is the concordance query for 1 Corinthians 13.
        QCOMPARE(lookup.statements().first().bindings, (QVariantList{"1 Corinthians", 13}));

        // Only the love theme adds negative constraints, and it adds exactly these two.
        const QJsonArray constraints = object["negative_constraints"].toArray();
        QCOMPARE(constraints.size(), 2);
        QCOMPARE(constraints[0].toObject(),
                 (QJsonObject{{"word", "Eros (ἔρως)"},
                              {"fact", "Never appears in the Greek New Testament (0 occurrences). "
                                       "Describe as classical Greek romance only."}}));
        QCOMPARE(constraints[1].toObject(),
                 (QJsonObject{{"word", "Storge (στοργή)"},
                              {"fact", "Never appears as a simple noun in the Greek New Testament (0 "
                                       "occurrences). Only related compounds like 'philostorgos' and "
                                       "'astorgos' appear."}}));

        // Index 0 is G25, the first seed.
        const QJsonObject g25 = object["lexicon_entries"].toArray()[0].toObject();
        QCOMPARE(g25["definition"].toString(), "to love (in a social or moral sense)");   // trimmed
        QCOMPARE(g25["frequency"].toString(), "143 occurrences in the Greek New Testament");
        // Index 4 is G3115: the four seeds the lexicon has take indices 0 to 3, and the verse's
        // own numbers follow.
        const QJsonObject g3115 = object["lexicon_entries"].toArray()[4].toObject();
        // G3115 is not in the frequency table.
        QCOMPARE(g3115["frequency"].toString(), "Unknown frequency count");
        QCOMPARE(g3115["lemma"].toString(), "μακροθυμία");
        QCOMPARE(g3115["transliteration"].toString(), "makrothymía");
        QCOMPARE(g3115["pronunciation"].toString(), "mak-roth-oo-mee'-ah");

        // Other themes carry no constraints.
        QVERIFY(!blockObject(ask("using")).contains("negative_constraints"));
    }

    void referenceBeatsActiveChapter()
    {
        StrongsContext lookup(QString{});
        const QJsonObject object =
            blockObject(ask("Word study on agape in John 3:16", "Romans", 8, QString(), &lookup));
        QCOMPARE(object["verse_key"].toString(), "JOH_3_16");
        // The order of the verse's numbers is not fixed by the test, so the ids are sorted first.
        // Each number appears once, though G2316 and G2889 also occur at 3:17 and 3:3.
        QStringList ids = idsOf(object);
        ids.sort();
        QCOMPARE(ids, (QStringList{"G2316", "G25", "G2889", "G3779"}));
        // Only verse 16 is queried, so 3:17 and 3:3 never enter.
        QVERIFY(lookup.statements().first().sql.endsWith("AND verse IN (16)"));
        QCOMPARE(lookup.statements().first().bindings, (QVariantList{"John", 3}));
        // No definition search runs for this question.
        QCOMPARE(definitionSearches(lookup.statements()), QStringList());
    }

    void bareVerseOrDefinitionSearch()
    {
        StrongsContext lookup(QString{});
        // "Greek" calls for data, and the bare verse 5 takes the active Philippians 2.
        QJsonObject object = blockObject(ask("Greek of verse 5", "Philippians", 2, QString(), &lookup));
        QCOMPARE(object["verse_key"].toString(), "PHI_2_5");
        // Only the one number at Philippians 2:5.
        QCOMPARE(idsOf(object), QStringList{"G5426"});
        QCOMPARE(lookup.statements().first().bindings, (QVariantList{"Philippians", 2}));

        // On a tab without a book the same question searches the definitions:
        // Hebrew first, then Greek since Hebrew added nothing.
        object = blockObject(ask("Greek of verse 5", QString(), 0, QString(), &lookup));
        QCOMPARE(object["verse_key"].toString(), "GENERAL_THEME");
        // "greek" is the only word kept, since "of" and "verse" are dropped. Hebrew is searched
        // first, and Greek follows because Hebrew found nothing.
        QCOMPARE(definitionSearches(lookup.statements()), (QStringList{"H greek", "G greek"}));
        // G1672 is found because its definition contains "Greek".
        QCOMPARE(idsOf(object), QStringList{"G1672"});
    }

    void backwardsRange()
    {
        StrongsContext lookup(QString{});
        const QJsonObject object = blockObject(ask("Greek of John 3:16-14", QString(), 0, QString(), &lookup));
        QCOMPARE(object["verse_key"].toString(), "JOH_3_3_16_14");
        // The query uses the numbers exactly as resolved: 3, 16, 14, unsorted.
        QVERIFY(lookup.statements().first().sql.endsWith("AND verse IN (3,16,14)"));
    }

    void definitionSearchOrder()
    {
        // Hebrew first; the other letter only for a word that found nothing.
        StrongsContext lookup(QString{});
        // No New Testament name appears, so each word tries Hebrew first. "lexicon" finds nothing
        // there and goes on to Greek. "entry" and "redemption" find H3996 and H6304, so Greek is
        // never tried for them.
        QJsonObject object = blockObject(ask("lexicon entry for redemption", QString(), 0, QString(), &lookup));
        QCOMPARE(definitionSearches(lookup.statements()),
                 (QStringList{"H lexicon", "G lexicon", "H entry", "H redemption"}));
        // G629 is absent because Greek was never searched for "redemption".
        QCOMPARE(idsOf(object), (QStringList{"H3996", "H6304"}));
        QCOMPARE(object["verse_key"].toString(), "GENERAL_THEME");

        // A New Testament name in the context puts Greek first; context words
        // fill the six.
        const QString context = "Romans 3:24 Being justified freely by his grace through the redemption";
        // "Romans" puts Greek first, and context words fill the six: romans, being, justified.
        // "freely" would be the seventh. "redemption" now finds G629 in Greek and skips Hebrew,
        // while "entry" falls back to Hebrew and finds H3996.
        object = blockObject(ask("lexicon entry for redemption", QString(), 0, context, &lookup));
        QCOMPARE(definitionSearches(lookup.statements()),
                 (QStringList{"G lexicon", "H lexicon", "G entry", "H entry", "G redemption", "G romans",
                              "H romans", "G being", "H being", "G justified", "H justified"}));
        QCOMPARE(idsOf(object), (QStringList{"H3996", "G629"}));
    }

    void unknownNumbers()
    {
        // Numbers none of which the lexicon knows still give a block.
        const QJsonObject object = blockObject(ask("Greek of Jude 1:25"));
        // Jude has the book code JUD.
        QCOMPARE(object["verse_key"].toString(), "JUD_1_25");
        QVERIFY(object.contains("lexicon_entries"));
        // An empty entries array is still written, because the verse gave numbers.
        QCOMPARE(object["lexicon_entries"].toArray().size(), 0);
        // No negative_constraints key appears outside the love theme.
        QCOMPARE(object.keys(), (QStringList{"data_source", "immutability_status", "lexicon_entries", "verse_key"}));

        // Nothing collected at all: no block.
        QCOMPARE(ask("lexicon", QString(), 0, "zzzz qqqq"), QString());
    }

    // ---- through the AI panel ---------------------------------------------------

    void blockGoesIntoTheRequest()
    {
        FakeAiProvider fake("key-1");
        // The fake server must be listening before its address is stored.
        QVERIFY(fake.listen());
        {
            // The inner scope destroys the QSettings, which writes the address out before the
            // panel reads it.
            QSettings settings(AppPaths::localSettingsFile(), QSettings::IniFormat);
            settings.setValue(ProviderAddresses::settingsKey(ProviderAddresses::Gemini), fake.baseUrl().toString());
        }
        // The application folder points at the sandbox app, so the panel finds the fixture
        // database.
        AiFolders folders;
        folders.applicationDir = appDir();
        AiFolders::setCurrent(folders);

        AiHelper panel;
        panel.setOnlineProvider("gemini");
        panel.setApiKey("key-1");
        panel.setAiMode(1);
        panel.setContextText("For God so loved the world");
        // Romans 8 is active, so the request below also shows the reference winning.
        panel.setActiveCoordinate("Romans", 8);

        // Reads the text of the first part of the last message in the most recent request body.
        const auto lastContent = [&fake] {
            const QJsonArray contents = fake.lastBody()["contents"].toArray();
            return contents.last().toObject()["parts"].toArray().first().toObject()["text"].toString();
        };

        const QString question = "Word study on agape in John 3:16";
        panel.inputEdit()->setPlainText(question);
        panel.sendMessage();
        // Sending is asynchronous; QTRY_COMPARE keeps the event loop running until the request
        // arrives.
        QTRY_COMPARE(fake.requestCount(), 1);
        // The expected block is built separately from the same question, context and active
        // chapter.
        const QString block = StrongsContext(dbPath()).blockFor(question, "For God so loved the world", "Romans", 8);
        QCOMPARE(blockObject(block)["verse_key"].toString(), "JOH_3_16");
        const QString context = ChatRequests::contextBlock("For God so loved the world", ChatRequests::OnlineContextLimit);
        // The message sent is the data block, a blank line, the context block, then the labelled
        // question.
        QCOMPARE(lastContent(), block + "\n\n" + context + "USER QUESTION: " + question);

        // No keyword, no theme: only the context goes in front.
        panel.inputEdit()->setPlainText("What does this passage teach?");
        panel.sendMessage();
        QTRY_COMPARE(fake.requestCount(), 2);
        QCOMPARE(lastContent(), context + "USER QUESTION: What does this passage teach?");
        // The earlier turn goes out as asked, without its data.
        const QJsonArray contents = fake.lastBody()["contents"].toArray();
        // The first turn is replayed as the bare question, without the data or context it was sent
        // with.
        QCOMPARE(contents.first().toObject()["parts"].toArray().first().toObject()["text"].toString(), question);

        // A database that is not there: the question still goes out, without data.
        folders.applicationDir = TestEnv::sandbox() + "/nowhere";
        AiFolders::setCurrent(folders);
        // The warning shows a lookup was attempted for "What is grace?", and the question is still
        // sent.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to open local Strongs Database: "));
        panel.inputEdit()->setPlainText("What is grace?");
        panel.sendMessage();
        QTRY_COMPARE(fake.requestCount(), 3);
        QCOMPARE(lastContent(), context + "USER QUESTION: What is grace?");
        // The failed lookup leaves both the folder and the working folder's dict uncreated.
        QVERIFY(!QFileInfo::exists(TestEnv::sandbox() + "/nowhere"));
        QVERIFY(!QFileInfo::exists(QDir::currentPath() + "/dict"));
    }
};

// QTEST_MAIN supplies main(), which runs the slots. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TestStrongsContext)
#include "tst_strongscontext.moc"
