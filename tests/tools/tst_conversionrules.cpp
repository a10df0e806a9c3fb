// The rules that turn SWORD module entries into the program's resource text:
// verse markup to reading text and to the tagged word-study text, Strong's
// numbers, verse keys, lexicon entries, dictionary topics, commentary notes.

#include "testenv.h"

#include "commentarywriter.h"
#include "dictionarywriter.h"
#include "impreader.h"
#include "lexiconentry.h"
#include "strongsnumber.h"
#include "versekey.h"
#include "verserenderer.h"

#include "scripture/bookabbreviations.h"

#include <QSet>
#include <QtTest>

namespace {

// John 3:16 as the King James module stores it.
const QString kJohn316 = QStringLiteral(
    "<div type=\"x-milestone\" subType=\"x-preverse\" sID=\"pv5746\"/><div sID=\"gen8359\" type=\"x-p\"/> "
    "<div type=\"x-milestone\" subType=\"x-preverse\" eID=\"pv5746\"/><q marker=\"\" who=\"Jesus\">\u00b6 "
    "<w lemma=\"strong:G1063\">For</w> <w lemma=\"strong:G2316\">God</w> <w lemma=\"strong:G3779\">so</w> "
    "<w lemma=\"strong:G0025\">loved</w> <w lemma=\"strong:G2889\">the world</w>, <w lemma=\"strong:G5620\">that</w> "
    "<w lemma=\"strong:G1325\">he gave</w> <w lemma=\"strong:G0846\">his</w> <w lemma=\"strong:G3439\">only begotten</w> "
    "<w lemma=\"strong:G5207\">Son</w>, <w lemma=\"strong:G2443\">that</w> <w lemma=\"strong:G3956\">whosoever</w> "
    "<w lemma=\"strong:G4100\">believeth</w> <w lemma=\"strong:G1519\">in</w> <w lemma=\"strong:G0846\">him</w> "
    "<w lemma=\"strong:G0622\">should</w> <w lemma=\"strong:G3361\">not</w> <w lemma=\"strong:G0622\">perish</w>, "
    "<w lemma=\"strong:G0235\">but</w> <w lemma=\"strong:G2192\">have</w> <w lemma=\"strong:G0166\">everlasting</w> "
    "<w lemma=\"strong:G2222\">life</w>.</q>");

// Psalm 3:1: the psalm's title sits in the entry of its first verse.
const QString kPsalm31 = QStringLiteral(
    "<div type=\"x-milestone\" subType=\"x-preverse\" sID=\"pv2099\"/><title canonical=\"true\" type=\"psalm\">A "
    "<w lemma=\"strong:H4210\">Psalm</w> of <w lemma=\"strong:H1732\">David</w>, when he <w lemma=\"strong:H1272\">fled</w> "
    "<w lemma=\"strong:H6440\">from</w> <w lemma=\"strong:H0053\">Absalom</w> his <w lemma=\"strong:H1121\">son</w>.</title> "
    "<lg sID=\"gen2600\"/> <l level=\"1\" sID=\"gen2601\"/> <div type=\"x-milestone\" subType=\"x-preverse\" eID=\"pv2099\"/>"
    "<divineName><w lemma=\"strong:H3068\">LORD</w></divineName>, how are they <w lemma=\"strong:H7231\">increased</w> "
    "that <w lemma=\"strong:H6862\">trouble</w> me! <w lemma=\"strong:H7227\">many</w> <transChange type=\"added\">are</transChange> "
    "they that rise <w lemma=\"strong:H6965\">up</w> against me. <l eID=\"gen2601\" level=\"1\"/>");

} // namespace

// Calls the conversion functions directly on strings and byte arrays, with no module files or
// database. Most checks are data-driven pairs of an input and its expected output.
class TestConversionRules : public QObject
{
    Q_OBJECT

private slots:
    // TestEnv::prepare is the only setup, and no state is shared between tests.
    void initTestCase() { TestEnv::prepare(); }

    void strongsNumbers_data();
    void strongsNumbers();
    void lemmaAndMorphologyAttributes_data();
    void lemmaAndMorphologyAttributes();

    void plainVerseText_data();
    void plainVerseText();
    void taggedVerseText_data();
    void taggedVerseText();
    void verseNumbersListedOnceInOrder();
    void redLetterMilestoneSpansVerses();

    void verseKeys_data();
    void verseKeys();
    void osisBookIds_data();
    void osisBookIds();
    void bookAbbreviations_data();
    void bookAbbreviations();
    void bookAbbreviationsAreDistinctKeys();

    void impDump();

    void lexiconEntries_data();
    void lexiconEntries();
    void lexiconKeyThatIsNoNumber();

    void dictionaryTopics_data();
    void dictionaryTopics();

    void commentaryNotes_data();
    void commentaryNotes();
};

// The rows show normalise turning the letter upper-case, removing leading zeros, trimming blanks
// and dropping one trailing letter. It returns an empty string for any letter other than G or H,
// for a missing number, or for an extra leading letter.
void TestConversionRules::strongsNumbers_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected");
    QTest::newRow("greek, padded") << "G0025" << "G25";
    QTest::newRow("hebrew, padded") << "H07225" << "H7225";
    QTest::newRow("already plain") << "H157" << "H157";
    QTest::newRow("lower-case letter") << "g26" << "G26";
    QTest::newRow("blanks around") << " G3588 " << "G3588";
    // An all-zero number keeps one digit, so H0000 gives H0 rather than a bare H.
    QTest::newRow("zero only") << "H0000" << "H0";
    QTest::newRow("split entry letter dropped") << "H1234a" << "H1234";
    // Only G and H are accepted as the leading letter.
    QTest::newRow("other letter") << "X25" << "";
    QTest::newRow("letter only") << "G" << "";
    // The T before a morphology code makes it not a Strong's number. TH8804 gives empty here but
    // (H8804) from morphologyFromAttribute.
    QTest::newRow("morphology code is no number") << "TH8804" << "";
}

void TestConversionRules::strongsNumbers()
{
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    QCOMPARE(StrongsNumber::normalise(raw), expected);
}

// Attributes hold values separated by blanks. Each strong: value gives one normalised number, and
// each strongMorph:T value gives a code in parentheses; values of other schemes are skipped.
void TestConversionRules::lemmaAndMorphologyAttributes_data()
{
    QTest::addColumn<QString>("lemma");
    QTest::addColumn<QString>("morph");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QStringList>("morphology");
    QTest::newRow("one number") << "strong:G0025" << "" << QStringList{"G25"} << QStringList{};
    QTest::newRow("two numbers") << "strong:H0853 strong:H0430" << "" << QStringList{"H853", "H430"} << QStringList{};
    // A value from another lemma scheme is ignored without affecting the strong: value beside it.
    QTest::newRow("other lemma schemes ignored") << "lemma.TR:agapao strong:G0025" << ""
                                                 << QStringList{"G25"} << QStringList{};
    QTest::newRow("strong's morphology") << "strong:H1254" << "strongMorph:TH8804"
                                         << QStringList{"H1254"} << QStringList{"(H8804)"};
    // Morphology digits lose their leading zeros like numbers do, so TG05719 gives (G5719).
    QTest::newRow("two morphology codes") << "strong:G2036" << "strongMorph:TG5627 strongMorph:TG05719"
                                          << QStringList{"G2036"} << QStringList{"(G5627)", "(G5719)"};
    // robinson: codes produce no entry in the morphology list.
    QTest::newRow("robinson codes carry no strong's code") << "strong:G0025" << "robinson:V-AAI-3S"
                                                           << QStringList{"G25"} << QStringList{};
    // The corners of the number and morphology forms.
    QTest::newRow("zeros only") << "strong:G000" << "strongMorph:TH000" << QStringList{"G0"} << QStringList{"(H0)"};
    // A lower-case letter is accepted in a number, so strong:h7 gives H7.
    QTest::newRow("one digit") << "strong:h7" << "strongMorph:TG7" << QStringList{"H7"} << QStringList{"(G7)"};
    // One trailing letter is allowed on a number but not on a morphology code: G12b gives G12,
    // while TG12b gives nothing.
    QTest::newRow("letter after the digits") << "strong:G12b" << "strongMorph:TG12b" << QStringList{"G12"}
                                             << QStringList{};
    // Two trailing letters make the whole value be rejected, not shortened.
    QTest::newRow("two letters after the digits") << "strong:G12ab" << "" << QStringList{} << QStringList{};
    // A letter with no digits yields nothing for both the number and the morphology code.
    QTest::newRow("letter without digits") << "strong:Ga" << "strongMorph:TG" << QStringList{} << QStringList{};
    // Unlike in numbers, a lower-case letter after T is rejected.
    QTest::newRow("lower-case morphology letter") << "" << "strongMorph:Th8804" << QStringList{} << QStringList{};
    // A single trailing line feed is tolerated, but two line feeds or a carriage return reject the
    // value.
    QTest::newRow("line feed ending a value") << "strong:G25\n" << "strongMorph:TH8804\n" << QStringList{"G25"}
                                              << QStringList{"(H8804)"};
    QTest::newRow("two line feeds") << "" << "strongMorph:TH8804\n\n" << QStringList{} << QStringList{};
    QTest::newRow("carriage return") << "" << "strongMorph:TH8804\r" << QStringList{} << QStringList{};
    // Only ASCII digits count as digits; digits from another script make the value be rejected.
    QTest::newRow("digits of another script") << QString::fromUtf8("strong:G\u0661\u0662")
                                              << QString::fromUtf8("strongMorph:TH\u0661") << QStringList{}
                                              << QStringList{};
    // A trailing letter outside ASCII also rejects the value.
    QTest::newRow("letter of another script") << QString::fromUtf8("strong:G12\u00e9") << "" << QStringList{}
                                              << QStringList{};
}

void TestConversionRules::lemmaAndMorphologyAttributes()
{
    QFETCH(QString, lemma);
    QFETCH(QString, morph);
    QFETCH(QStringList, numbers);
    QFETCH(QStringList, morphology);
    QCOMPARE(StrongsNumber::fromLemmaAttribute(lemma), numbers);
    // Both attributes are parsed independently of each other.
    QCOMPARE(StrongsNumber::morphologyFromAttribute(morph), morphology);
}

// Rows for the plain reading text. Tags, notes and non-canonical headings are removed, entities
// are decoded and blanks are collapsed.
void TestConversionRules::plainVerseText_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("expected");
    QTest::newRow("words of Jesus, tags and pilcrow")
        << kJohn316
        << "For God so loved the world, that he gave his only begotten Son, that whosoever believeth in him "
           "should not perish, but have everlasting life.";
    // The psalm title stays at the front, followed by one blank. Line-group and line milestones
    // add no text of their own.
    QTest::newRow("psalm title kept before the verse, line milestones") << kPsalm31
        << "A Psalm of David, when he fled from Absalom his son. LORD, how are they increased that trouble me! "
           "many are they that rise up against me.";
    // A heading without canonical="true" is dropped, both text and tags, whatever its type or
    // whether it has one.
    QTest::newRow("section heading dropped")
        << "<title type=\"x-section\">The Creation</title>In the beginning" << "In the beginning";
    QTest::newRow("heading without type dropped") << "<title><foreign>BETH.</foreign></title> Wherewithal"
                                                  << "Wherewithal";
    // A note is removed even inside a title that is kept, and no stray blank is left before the
    // comma.
    QTest::newRow("note inside a psalm title dropped")
        << "<title canonical=\"true\" type=\"psalm\">To the chief Musician<note placement=\"foot\">Or, overseer"
           "</note>, A Psalm.</title>Hear me"
        << "To the chief Musician, A Psalm. Hear me";
    // A canonical title is moved to the front even when other words come before it in the markup.
    QTest::newRow("psalm title after other words still comes first")
        << "Selah <title canonical=\"true\">A Song.</title>Praise" << "A Song. Selah Praise";
    // The note with its reference and the closing milestone vanish, leaving only the word and its
    // full stop.
    QTest::newRow("footnote") << "<w lemma=\"strong:H8415\">deep</w>.<note placement=\"foot\"><reference "
                                 "type=\"annotateRef\">1.4 </reference>the light from\u2026: Heb. between</note>  "
                                 "<div eID=\"gen3\" type=\"x-p\"/>"
                              << "deep.";
    QTest::newRow("cross reference inside a sentence")
        << "situated,<note type=\"crossReference\"><reference subType=\"x-origin\" type=\"annotateRef\">12:4 "
           "</reference><reference>Exodus 30:12</reference></note> and all"
        << "situated, and all";
    QTest::newRow("footnote with a reading inside") << "only<note placement=\"foot\"><reference type=\"annotateRef\">"
                                                       "118:22 </reference>Literally, <rdg type=\"alternate\">head</rdg>"
                                                       "</note> stone"
                                                    << "only stone";
    // When a removed note sat between two words with no blank, one blank is put in. Before
    // punctuation or a closing quote no blank is added, as the next rows show.
    QTest::newRow("footnote leaning against two words")
        << "God<note placement=\"foot\">The Hebrew word rendered \u201cGod\u201d is \u201cElohim\u201d.</note>created"
        << "God created";
    QTest::newRow("footnote before punctuation") << "the heaven<note placement=\"foot\">Or, sky</note>." << "the heaven.";
    QTest::newRow("footnote after a comma") << "conceived,<note placement=\"foot\">x</note>and" << "conceived, and";
    QTest::newRow("footnote before a closing quote") << "offspring.<note placement=\"foot\">x</note>\u201d"
                                                     << "offspring.\u201d";
    QTest::newRow("footnote before an opening quote") << "said,<note placement=\"foot\">x</note>\u201cA forest"
                                                      << "said, \u201cA forest";
    // Blanks around a note are not kept before a question mark that starts the next quotation.
    QTest::newRow("blanks around a footnote before a question mark")
        << "assaria coins</q> <note placement=\"foot\">An assarion was a small copper coin.</note> "
           "<q marker=\"\" who=\"Jesus\">? <w lemma=\"strong:G3756\">Not</w> one"
        << "assaria coins? Not one";
    // Backslash markers such as \nd and \+nd* are removed, along with the close tag whose opening
    // tag is missing.
    QTest::newRow("stray USFM markers")
        << "by my name \\nd <w lemma=\"strong:H3068\">JEHOVAH</w></divineName> was I not known; the \\nd LORD\\+nd*, therefore"
        << "by my name JEHOVAH was I not known; the LORD, therefore";
    // The speaker label's text is dropped, not joined to the verse.
    QTest::newRow("speaker label") << "<speaker>Beloved</speaker> <lg sID=\"g1\"/> <l level=\"1\" sID=\"g2\"/>Let him kiss me"
                                   << "Let him kiss me";
    // A line end and a line start meeting with no blank still leave one blank between the two
    // lines.
    QTest::newRow("lines meeting without a blank") << "first line<l eID=\"a\"/><l sID=\"b\"/>second"
                                                   << "first line second";
    // Named, decimal and hex character entities are all decoded in the plain text.
    QTest::newRow("entities resolved") << "Tom &amp; Jerry &lt;3 &#233;t&#xe9;" << "Tom & Jerry <3 \u00e9t\u00e9";
    QTest::newRow("white space collapsed") << "  In the\n\tbeginning   God  " << "In the beginning God";
    // A < that begins no tag is kept as text.
    QTest::newRow("stray angle bracket kept") << "a < b" << "a < b";
    QTest::newRow("comment dropped") << "a<!-- b -->c" << "ac";
    // A verse made only of a note and a milestone renders as the empty string.
    QTest::newRow("note only: empty verse") << "<note placement=\"foot\"><reference type=\"annotateRef\">17:36 "
                                               "</reference>Some Greek manuscripts add: \u201cTwo will be in the field\u201d"
                                               "</note><div eID=\"gen33008\" type=\"x-p\"/>"
                                            << "";
    // A close tag whose element was opened in an earlier entry is dropped, and the text around it
    // is kept.
    QTest::newRow("close of an element opened in an earlier entry") << "end.</q> Then" << "end. Then";
}

void TestConversionRules::plainVerseText()
{
    QFETCH(QString, markup);
    QFETCH(QString, expected);
    VerseRenderer renderer;
    const RenderedVerse verse = renderer.render(markup);
    QCOMPARE(verse.plain, expected);
    // The title, when there is one, is what the text starts with.
    if (markup.contains("canonical=\"true\"")) {
        QVERIFY(!verse.title.isEmpty());
        QVERIFY(verse.plain.startsWith(verse.title + ' '));
    } else {
        QCOMPARE(verse.title, QString());
    }
}

// Rows for the tagged word-study text. Each tagged word is followed by [number] and [(code)] for
// its morphology, and the words of Jesus are wrapped in <r> and </r>.
void TestConversionRules::taggedVerseText_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("expected");
    QTest::newRow("john 3:16")
        << kJohn316
        << "<r>For[G1063] God[G2316] so[G3779] loved[G25] the world[G2889], that[G5620] he gave[G1325] his[G846] "
           "only begotten[G3439] Son[G5207], that[G2443] whosoever[G3956] believeth[G4100] in[G1519] him[G846] "
           "should[G622] not[G3361] perish[G622], but[G235] have[G2192] everlasting[G166] life[G2222].</r>";
    // No <r> appears, because there is no quotation with who="Jesus". The title keeps its number
    // tags.
    QTest::newRow("psalm title keeps its tags") << kPsalm31
        << "A Psalm[H4210] of David[H1732], when he fled[H1272] from[H6440] Absalom[H53] his son[H1121]. "
           "LORD[H3068], how are they increased[H7231] that trouble[H6862] me! many[H7227] are they that rise up[H6965] "
           "against me.";
    // The heading's words and their numbers are dropped together.
    QTest::newRow("section heading dropped")
        << "<title type=\"x-section\"><w lemma=\"strong:H1\">Heading</w></title><w lemma=\"strong:H7225\">beginning</w>"
        << "beginning[H7225]";
    QTest::newRow("note inside a psalm title dropped")
        << "<title canonical=\"true\" type=\"psalm\">To the chief <w lemma=\"strong:H5329\">Musician</w>"
           "<note placement=\"foot\">Or, overseer</note>.</title> <w lemma=\"strong:H6030\">Hear</w>"
        << "To the chief Musician[H5329]. Hear[H6030]";
    QTest::newRow("morphology after the number")
        << "In the <w lemma=\"strong:H7225\">beginning</w> <w lemma=\"strong:H0430\">God</w> "
           "<w lemma=\"strong:H1254\" morph=\"strongMorph:TH8804\">created</w>"
        << "In the beginning[H7225] God[H430] created[H1254][(H8804)]";
    // Two numbers on one word give two brackets, in attribute order.
    QTest::newRow("two numbers on one word") << "<w lemma=\"strong:H0853 strong:H0430\">God</w>" << "God[H853][H430]";
    // An empty word element carries no text, so its number joins the word before: created gets
    // [H1254][H853].
    QTest::newRow("untranslated word joins the word before")
        << "<w lemma=\"strong:H1254\">created</w> <w lemma=\"strong:H0853\"/> the heaven"
        << "created[H1254][H853] the heaven";
    // A blank inside the word element is moved after the tags.
    QTest::newRow("blank inside the word") << "<w lemma=\"strong:G0025\">loved </w>them" << "loved[G25] them";
    // Quotations of other speakers get no red marks.
    QTest::newRow("other speaker not red") << "<q who=\"Peter\" marker=\"\"><w lemma=\"strong:G2962\">Lord</w></q>"
                                           << "Lord[G2962]";
    QTest::newRow("red stops at the quotation's end")
        << "he said, <q who=\"Jesus\" marker=\"\">Follow me.</q> And they"
        << "he said, <r>Follow me.</r> And they";
    // The note is dropped inside the red run, and the trailing blank before </q> is not kept.
    QTest::newRow("note inside the words of Jesus")
        << "<q who=\"Jesus\"><w lemma=\"strong:G0281\">Verily</w><note placement=\"foot\">Or, truly</note> </q>"
        << "<r>Verily[G281]</r>";
    // A note between two quotations of Jesus does not split the red run, and the two merge into
    // one <r> span.
    QTest::newRow("one red run across a footnote")
        << "<q who=\"Jesus\">sold for two assaria coins</q> <note placement=\"foot\">An assarion.</note> "
           "<q marker=\"\" who=\"Jesus\">? Not one</q>"
        << "<r>sold for two assaria coins? Not one</r>";
    // A quotation holding only blanks produces no empty <r></r> pair.
    QTest::newRow("empty quotation leaves no marks") << "<q who=\"Jesus\"> </q>text" << "text";
    // Tagged output keeps entities escaped, unlike plain output, which decodes them.
    QTest::newRow("markup characters escaped") << "a &lt;b&gt; &amp; c" << "a &lt;b&gt; &amp; c";
}

void TestConversionRules::taggedVerseText()
{
    QFETCH(QString, markup);
    QFETCH(QString, expected);
    VerseRenderer renderer;
    QCOMPARE(renderer.render(markup).tagged, expected);
}

void TestConversionRules::verseNumbersListedOnceInOrder()
{
    // render returns the number list alongside the texts: each number once, in order of first
    // occurrence.
    VerseRenderer renderer;
    const RenderedVerse v = renderer.render(kJohn316);
    // A list without duplicates has the same size as the set built from it.
    QCOMPARE(v.strongs.size(), QSet<QString>(v.strongs.begin(), v.strongs.end()).size());
    // The first four follow word order, with G0025 normalised to G25.
    QCOMPARE(v.strongs.mid(0, 4), (QStringList{"G1063", "G2316", "G3779", "G25"}));
    QVERIFY(v.strongs.contains("G846"));
    QCOMPARE(v.strongs.size(), 20);   // 22 tagged words, G846 and G622 twice each

    // A psalm's title is scripture: its words are occurrences in verse 1;
    // a section heading's are not.
    const RenderedVerse psalm = renderer.render(kPsalm31);
    // The title's first tagged word, Psalm, supplies the first number.
    QCOMPARE(psalm.strongs.first(), QString("H4210"));
    QVERIFY(psalm.strongs.contains("H3068"));
    const RenderedVerse headed =
        renderer.render("<title type=\"x-section\"><w lemma=\"strong:H4210\">Psalm</w></title>"
                        "<w lemma=\"strong:H3068\">LORD</w>");
    // Only the verse word's number remains, because the section heading counts for nothing.
    QCOMPARE(headed.strongs, QStringList{"H3068"});
}

void TestConversionRules::redLetterMilestoneSpansVerses()
{
    // One renderer across calls: a quotation opened by an sID milestone stays red in later entries
    // until its eID.
    VerseRenderer renderer;
    QCOMPARE(renderer.render("And he saith, <q who=\"Jesus\" sID=\"q1\"/>Follow me,").tagged,
             QStringLiteral("And he saith, <r>Follow me,</r>"));
    // This entry starts red because the previous call left q1 open, and red ends at the eID.
    QCOMPARE(renderer.render("and I will make you<q eID=\"q1\"/> said he").tagged,
             QStringLiteral("<r>and I will make you</r> said he"));
    // After q1 closed, the next entry gets no marks.
    QCOMPARE(renderer.render("And they straightway left").tagged, QStringLiteral("And they straightway left"));

    // A new book starts with no quotation open.
    renderer.render("<q who=\"Jesus\" sID=\"q2\"/>Come");
    // reset clears the open quotation; without it this entry would start red, as the second one
    // above did.
    renderer.reset();
    QCOMPARE(renderer.render("In the beginning").tagged, QStringLiteral("In the beginning"));
}

// Books are numbered 1 to 66. A chapter or verse of 0 parses but is not a verse, and keys outside
// the 66 books give zeros.
void TestConversionRules::verseKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("book");
    QTest::addColumn<int>("chapter");
    QTest::addColumn<int>("verse");
    QTest::addColumn<bool>("isVerse");
    QTest::newRow("genesis") << "Genesis 1:1" << 1 << 1 << 1 << true;
    // Roman numeral prefixes select numbered books: I Samuel is book 9, III John is book 64.
    QTest::newRow("roman ordinal") << "I Samuel 3:4" << 9 << 3 << 4 << true;
    QTest::newRow("third") << "III John 1:14" << 64 << 1 << 14 << true;
    QTest::newRow("several words") << "Song of Solomon 2:1" << 22 << 2 << 1 << true;
    QTest::newRow("revelation") << "Revelation of John 22:21" << 66 << 22 << 21 << true;
    QTest::newRow("psalms") << "Psalms 119:176" << 19 << 119 << 176 << true;
    // Chapter introductions (verse 0) and book introductions (0:0) keep their numbers but isVerse
    // is false.
    QTest::newRow("chapter introduction") << "John 3:0" << 43 << 3 << 0 << false;
    QTest::newRow("book introduction") << "Jude 0:0" << 65 << 0 << 0 << false;
    // Books outside the 66, including a Greek Esther, give book, chapter and verse all 0.
    QTest::newRow("deuterocanonical book") << "I Maccabees 1:1" << 0 << 0 << 0 << false;
    QTest::newRow("greek esther") << "Esther (Greek) 11:1" << 0 << 0 << 0 << false;
    QTest::newRow("module heading") << "[ Module Heading ]" << 0 << 0 << 0 << false;
    QTest::newRow("dictionary key") << "AARON" << 0 << 0 << 0 << false;
}

void TestConversionRules::verseKeys()
{
    QFETCH(QString, key);
    QFETCH(int, book);
    QFETCH(int, chapter);
    QFETCH(int, verse);
    QFETCH(bool, isVerse);
    const VerseKey k = parseVerseKey(key);
    QCOMPARE(k.book, book);
    QCOMPARE(k.chapter, chapter);
    QCOMPARE(k.verse, verse);
    QCOMPARE(k.isVerse(), isVerse);
}

// OSIS ids map to 1 to 66, and anything else gives -1.
void TestConversionRules::osisBookIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("book");
    QTest::newRow("first") << "Gen" << 1;
    QTest::newRow("numbered") << "1Chr" << 13;
    QTest::newRow("song") << "Song" << 22;
    QTest::newRow("matthew") << "Matt" << 40;
    QTest::newRow("philemon") << "Phlm" << 57;
    QTest::newRow("last") << "Rev" << 66;
    QTest::newRow("deuterocanon") << "Tob" << -1;
    // The match is case-sensitive, so lower-case gen is unknown.
    QTest::newRow("case matters") << "gen" << -1;
}

void TestConversionRules::osisBookIds()
{
    QFETCH(QString, id);
    QFETCH(int, book);
    QCOMPARE(bookNumberForOsisId(id), book);
}

// Each book from 1 to 66 has a three-letter abbreviation, and numbers outside that range give an
// empty string.
void TestConversionRules::bookAbbreviations_data()
{
    QTest::addColumn<int>("book");
    QTest::addColumn<QString>("abbreviation");
    QTest::newRow("genesis") << 1 << "Gen";
    QTest::newRow("ruth") << 8 << "Rth";
    QTest::newRow("1 samuel") << 9 << "1Sa";
    QTest::newRow("song of solomon") << 22 << "Son";
    QTest::newRow("joel") << 29 << "Joe";
    QTest::newRow("jonah") << 32 << "Jon";
    QTest::newRow("mark") << 41 << "Mar";
    QTest::newRow("john") << 43 << "Joh";
    QTest::newRow("philippians") << 50 << "Phi";
    QTest::newRow("philemon") << 57 << "Phm";
    QTest::newRow("james") << 59 << "Jam";
    QTest::newRow("1 john") << 62 << "1Jo";
    QTest::newRow("jude") << 65 << "Jud";
    QTest::newRow("revelation") << 66 << "Rev";
    // Zero, 67 and negative numbers all fall outside 1..66.
    QTest::newRow("zero") << 0 << "";
    QTest::newRow("past the end") << 67 << "";
    QTest::newRow("negative") << -1 << "";
}

void TestConversionRules::bookAbbreviations()
{
    QFETCH(int, book);
    QFETCH(QString, abbreviation);
    QCOMPARE(abbrevForBook(book), abbreviation);
}

void TestConversionRules::bookAbbreviationsAreDistinctKeys()
{
    // A chapter is selected with "ref LIKE 'Abc 1:%'", which compares without
    // regard to case: no two books may share an abbreviation in any case.
    QSet<QString> seen;
    // Covers exactly books 1 to 66, and each abbreviation must be three characters long.
    for (int book = 1; book <= 66; ++book) {
        const QString a = abbrevForBook(book);
        QCOMPARE(a.size(), 3);
        // Compared lower-cased, so two books differing only in case would still fail; QVERIFY2
        // prints the repeated abbreviation.
        QVERIFY2(!seen.contains(a.toLower()), qPrintable(a));
        seen.insert(a.toLower());
    }
}

void TestConversionRules::impDump()
{
    // Each key line starts with $$$. Text before the first key belongs to no entry, and both CRLF
    // and LF line ends occur.
    const QByteArray dump = "junk before the first key\n"
                            "$$$[ Module Heading ]\n"
                            "\n"
                            "$$$Genesis 1:1\r\n"
                            "In the beginning\r\n"
                            "$$$Genesis 1:2\n"
                            "first line\n"
                            "second line\n"
                            "\n"
                            "$$$Genesis 1:3\n"
                            "$$$\xce\x91\n"
                            "\xe1\xbc\x80\n";
    const QList<ImpEntry> entries = parseImp(dump);
    // Five keys give five entries; the junk line before the first key is discarded.
    QCOMPARE(entries.size(), 5);
    QCOMPARE(entries.at(0).key, QStringLiteral("[ Module Heading ]"));
    // A body of only a blank line comes back empty.
    QCOMPARE(entries.at(0).body, QString());
    QCOMPARE(entries.at(1).key, QStringLiteral("Genesis 1:1"));
    // The CR of CRLF is stripped from both the key and the body.
    QCOMPARE(entries.at(1).body, QStringLiteral("In the beginning"));
    // Inner line breaks are kept as \n, and the trailing blank line is dropped.
    QCOMPARE(entries.at(2).body, QStringLiteral("first line\nsecond line"));
    QCOMPARE(entries.at(3).key, QStringLiteral("Genesis 1:3"));
    // A key followed directly by another key has an empty body.
    QCOMPARE(entries.at(3).body, QString());
    // Key and body bytes outside ASCII are read as UTF-8.
    QCOMPARE(entries.at(4).key, QStringLiteral("\u0391"));
    QCOMPARE(entries.at(4).body, QStringLiteral("\u1f00"));
}

// Each row gives a lexicon entry and the fields it should yield: a number from the prefix and the
// unpadded key, a lemma from the first untyped orth, and a transliteration from the trans orth.
// The pronunciation comes from pron, and a description comes from the rest, with tags removed and
// blanks collapsed.
void TestConversionRules::lexiconEntries_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("lemma");
    QTest::addColumn<QString>("xlit");
    QTest::addColumn<QString>("pronounce");
    QTest::addColumn<QString>("description");

    // Writing-type orth forms are left out everywhere. A ref keeps its own text, H5689, not its
    // target.
    QTest::newRow("greek G25")
        << "G" << "00025"
        << "<entryFree n=\"00025\">     <orth>\u1f00\u03b3\u03b1\u03c0\u03ac\u03c9</orth> <orth type=\"writing\">A)GAPA/W</orth>   "
           "<orth rend=\"bold\" type=\"trans\">ag\u00e1p\u00e1\u014d</orth>    <pron rend=\"italic\">ag-ap-ah'-o</pron><lb/> <lb/> "
           "perhaps from  <orth>\u1f04\u03b3\u03b1\u03bd</orth> <orth type=\"writing\">A)/GAN</orth>   "
           "<orth rend=\"bold\" type=\"trans\">\u00e1gan</orth> (much) [or compare <ref target=\"StrongsGreek:5689\">H5689</ref>];"
           "<lb/> <def>to love (in a social or moral sense):--(be-)love(-ed). Compare "
           "<ref target=\"StrongsGreek:5368\">G5368</ref>. </def> </entryFree>"
        << "G25" << "\u1f00\u03b3\u03b1\u03c0\u03ac\u03c9" << "ag\u00e1p\u00e1\u014d" << "ag-ap-ah'-o"
        << "perhaps from \u1f04\u03b3\u03b1\u03bd \u00e1gan (much) [or compare H5689]; to love (in a social or moral "
           "sense):--(be-)love(-ed). Compare G5368.";

    // The padded text H0104 of a ref is normalised to H104 in the description, and the orig
    // wrapper still adds its text.
    QTest::newRow("greek cross reference with a padded number")
        << "G" << "00029"
        << "<entryFree n=\"00029\">     <orth>\u1f00\u03b3\u03b3\u03b1\u03c1\u03b5\u03cd\u03c9</orth> "
           "<orth type=\"writing\">A)GGAREU/W</orth>   <orth rend=\"bold\" type=\"trans\">angare\u00fa\u014d</orth>    "
           "<pron rend=\"italic\">ang-ar-yew'-o</pron><lb/> <lb/> <def><orig>of foreign origin (compare "
           "<ref target=\"StrongsGreek:0104\">H0104</ref>);</orig><lb/> properly, to be a courier:--compel (to go). </def> </entryFree>"
        << "G29" << "\u1f00\u03b3\u03b3\u03b1\u03c1\u03b5\u03cd\u03c9" << "angare\u00fa\u014d" << "ang-ar-yew'-o"
        << "of foreign origin (compare H104); properly, to be a courier:--compel (to go).";

    // Several forms separated by runs of blanks are joined with ", ". Curly braces are removed
    // from pronunciation and description.
    QTest::newRow("hebrew H157, two forms")
        << "H" << "00157"
        << "<entryFree n=\"157\"> \t\t<orth>\u05d0\u05d4\u05d1    \u05d0\u05d4\u05d1</orth><lb/> \t\t"
           "<orth rend=\"bold\" type=\"trans\">'\u00e2hab  '\u00e2h\u00eab</orth> \t\t<pron rend=\"italic\">{aw-hab'} aw-habe'</pron><lb/> "
           "\t\t<def>A primitive root; to <hi rend=\"italic\">have affection</hi> for (sexually or otherwise): - (be-) love "
           "({-d} {-ly} {-r}) {like} friend.</def> \t</entryFree>"
        << "H157" << "\u05d0\u05d4\u05d1, \u05d0\u05d4\u05d1" << "'\u00e2hab, '\u00e2h\u00eab" << "aw-hab', aw-habe'"
        << "A primitive root; to have affection for (sexually or otherwise): - (be-) love (-d -ly -r) like friend.";

    // A superscript inside the transliteration joins with no blank, giving tattenay.
    QTest::newRow("hebrew superscript inside the transliteration")
        << "H" << "08674"
        << "<entryFree n=\"8674\"> \t\t<orth>\u05ea\u05bc\u05ea\u05bc\u05e0\u05d9</orth><lb/> \t\t<orth rend=\"bold\" "
           "type=\"trans\">tatt<hi rend=\"super\">e</hi>nay</orth> \t\t<pron rend=\"italic\">tat-ten-ah'ee</pron><lb/> \t\t"
           "<def>Of foreign derivation;<lb/> <hi rend=\"italic\">{Tattenai}</hi> a <hi rend=\"bold\">Persian:</hi> - Tatnai.</def> \t</entryFree>"
        << "H8674" << "\u05ea\u05bc\u05ea\u05bc\u05e0\u05d9" << "tattenay" << "tat-ten-ah'ee"
        << "Of foreign derivation; Tattenai a Persian: - Tatnai.";

    // An entry with only a definition gives empty lemma, transliteration and pronunciation, and
    // trailing blanks are trimmed.
    QTest::newRow("number not used")
        << "G" << "02717" << "<entryFree n=\"02717\">   <def>Not Used </def> </entryFree>"
        << "G2717" << "" << "" << "" << "Not Used";
}

void TestConversionRules::lexiconEntries()
{
    QFETCH(QString, prefix);
    QFETCH(QString, key);
    QFETCH(QString, body);
    // Only the first character of the prefix column is passed.
    const LexiconEntry e = parseLexiconEntry(prefix.at(0), key, body);
    // QTEST compares against the column of that name in the current row.
    QTEST(e.number, "number");
    QTEST(e.lemma, "lemma");
    QTEST(e.xlit, "xlit");
    QTEST(e.pronounce, "pronounce");
    QTEST(e.description, "description");
}

void TestConversionRules::lexiconKeyThatIsNoNumber()
{
    // A key that is not a number gives an empty number.
    QVERIFY(parseLexiconEntry(u'G', "[ Module Heading ]", "").number.isEmpty());
}

// Each reference is rewritten with the full book name taken from its osisRef, and each lb starts a
// new line. A list item gets a line of its own.
void TestConversionRules::dictionaryTopics_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("references get the full book name")
        << "<entryFree n=\"ABBA\"> <def> <lb/>\u2192 Father <ref osisRef=\"Mark.14.36\">Mr 14:36</ref>; "
           "<ref osisRef=\"Rom.8.15\">Ro 8:15</ref>; <ref osisRef=\"Gal.4.6\">Ga 4:6</ref></def> </entryFree>"
        << "\u2192 Father Mark 14:36; Romans 8:15; Galatians 4:6";
    // The 9:36 reference has no book in its text and stays as written, after the expanded 1
    // Chronicles 8:30.
    QTest::newRow("numbered senses, lists, continued references")
        << "<entryFree n=\"ABDON\"> <def> <lb/>1. A judge of Israel, in the time of the judges "
           "<ref osisRef=\"Judg.12.13-Judg.12.15\">Jud  12:13-15</ref> <lb/>2. A Levitical city "
           "<ref osisRef=\"Josh.21.30\">Jos 21:30</ref>; <ref osisRef=\"1Chr.6.74\">1Ch 6:74</ref> <lb/>3. A Benjamite chief "
           "<ref osisRef=\"1Chr.8.23\">1Ch 8:23</ref> <list> <item>See <ref target=\"Nave:ACHBOR\">ACHBOR</ref></item> </list> "
           "<lb/>4. Son of Gibeon <ref osisRef=\"1Chr.8.30\">1Ch 8:30</ref>; <ref osisRef=\"1Chr.9.36\">9:36</ref></def> </entryFree>"
        << "1. A judge of Israel, in the time of the judges Judges 12:13-15\n"
           "2. A Levitical city Joshua 21:30; 1 Chronicles 6:74\n"
           "3. A Benjamite chief 1 Chronicles 8:23\n"
           "See ACHBOR\n"
           "4. Son of Gibeon 1 Chronicles 8:30; 9:36";
    // References written as only a verse or a chapter, 25 and 24, are left as written.
    QTest::newRow("continuation with a chapter only")
        << "<def>Of <ref osisRef=\"Exod.6.23\">Ex 6:23</ref>,<ref osisRef=\"Exod.6.25\">25</ref>; "
           "<ref osisRef=\"1Chr.24\">24</ref></def>"
        << "Of Exodus 6:23,25; 24";
    // A book id outside the 66 leaves the reference text unchanged.
    QTest::newRow("unknown book id left as written")
        << "<def><ref osisRef=\"Tob.1.1\">Tob 1:1</ref></def>" << "Tob 1:1";
}

void TestConversionRules::dictionaryTopics()
{
    QFETCH(QString, body);
    QFETCH(QString, expected);
    QCOMPARE(DictionaryWriter::topicText(body), expected);
}

// noteHtml turns bold text and titles into <b> elements and separates blocks with a blank line.
// Table cells are joined with a blank, and references keep their written text.
void TestConversionRules::commentaryNotes_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    // Unlike dictionary topics, the reference 1Jo 5:20 is not expanded, and the double blank
    // before the milestone is collapsed.
    QTest::newRow("verse section")
        << "<div type=\"x-milestone\" subType=\"x-preverse\" sID=\"pv2\"/><div sID=\"gen18\" type=\"x-p\"/> "
           "<div type=\"x-milestone\" subType=\"x-preverse\" eID=\"pv2\"/><hi type=\"bold\">Verses 3-5</hi> "
           "<div eID=\"gen18\" type=\"x-p\"/> <div sID=\"gen19\" type=\"introduction\"/> <div sID=\"gen20\" type=\"x-p\"/> "
           "God said, Let there be light; he willed it, and at once there was light. Darkness would have been always upon "
           "fallen man, <reference osisRef=\"1John.5.20\">1Jo 5:20</reference>.  <div eID=\"gen20\" type=\"x-p\"/> "
           "<div eID=\"gen19\" type=\"introduction\"/>"
        << "<b>Verses 3-5</b>\n\nGod said, Let there be light; he willed it, and at once there was light. Darkness would "
           "have been always upon fallen man, 1Jo 5:20.";
    // Each table row becomes its own block, with its cells joined by one blank.
    QTest::newRow("chapter heading and outline")
        << "<title type=\"x-s2\">Chapter 3</title> <div sID=\"a\" type=\"x-p\"/> <div eID=\"a\" type=\"x-p\"/> "
           "<title type=\"x-IS\">Chapter Outline</title> <table> <row><cell>Christ's discourse with Nicodemus.</cell>"
           "<cell>(1-21)</cell></row> </table> <table> <row><cell>The baptism of John.</cell><cell>(22-36)</cell></row> </table>"
        << "<b>Chapter 3</b>\n\n<b>Chapter Outline</b>\n\nChrist's discourse with Nicodemus. (1-21)\n\n"
           "The baptism of John. (22-36)";
    // Entities stay escaped, because the output is HTML.
    QTest::newRow("text that looks like markup is escaped")
        << "Faith &amp; works: a &lt;b&gt; tag" << "Faith &amp; works: a &lt;b&gt; tag";
    // Markup made only of milestones yields an empty note.
    QTest::newRow("milestones only") << "<chapter n=\"3\" osisID=\"John.3\" sID=\"John.3\"/> <div eID=\"x\" type=\"x-p\"/>"
                                     << "";
}

void TestConversionRules::commentaryNotes()
{
    QFETCH(QString, body);
    QFETCH(QString, expected);
    QCOMPARE(CommentaryWriter::noteHtml(body), expected);
}

QTEST_GUILESS_MAIN(TestConversionRules)
#include "tst_conversionrules.moc"
