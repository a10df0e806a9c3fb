/*
 * Pins down PrepManuscript, the GUI-less generator behind the preparation sheet. It covers the
 * field key list per kind, the HTML manuscript built from a key-to-value map, and the plain-text
 * summary. The constants hold fixed HTML fragments that the golden strings are assembled from, so
 * a change to one style shows up in every expected manuscript. Kind values other than 1 and 2 fall
 * back to expository, checked for keys, manuscripts and summaries. Further tests cover empty maps,
 * escaping of typed text, points without a statement, and agreement between manuscript and the
 * per-kind functions.
 */
#include "sermon/prepmanuscript.h"

#include <QSet>
#include <QtTest>

using Values = QMap<QString, QString>;

namespace {

// The outer wrapper; every expected manuscript closes it with a final "</div>".
const QString kOpen = "<div style='font-family: serif; line-height: 1.6;'>";
// The heading has no colour of its own: it takes the manuscript's, in every theme.
const QString kH1 = "<h1 style='border-bottom: 2px solid #eee; padding-bottom: 10px;'>";
// Separates the header fields from the introduction.
const QString kRule = "<hr style='border: 0; border-top: 1px solid #eee; margin: 30px 0;'/>";
const QString kIntro = "<h2 style='color: #2980b9;'>INTRODUCTION</h2>";
const QString kOutline = "<h2 style='color: #2980b9;'>OUTLINE</h2>";
const QString kConcl = "<h2 style='color: #2980b9;'>CONCLUSION</h2>";
// Wraps each point that has a statement; each such block ends with "</div>".
const QString kPoint = "<div style='margin-bottom: 25px;'>";
// Holds the topical scripture list or the textual keyword list, one line per <br/>.
const QString kBox =
    "<div style='background: #fdfefe; border: 1px solid #e5e8e8; padding: 15px; margin: 20px 0;'>";
// Greyed indented paragraph, used for expository transitions and the topical scripture line.
const QString kGrey = "<p style='margin-left: 25px; color: #7f8c8d; font-style: italic;'>";

} // namespace

class TestPrepManuscript : public QObject
{
    Q_OBJECT
private slots:
    void keySets_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("someKeys");
        // Counts follow from the key layout. Expository: 9 header keys + 4 points × 4 + 3 + 3 =
        // 31. Topical: 5 + 4 × 3 + 3 + 3 = 23. Textual: 5 + 3 × 3 + 3 + 3 = 20. Kind 7 gets the
        // expository set.
        QTest::newRow("expository") << 0 << 31
                                    << QStringList{"scripture", "point1", "point1a", "point1b",
                                                   "point1trans", "point4trans", "conclinvit"};
        QTest::newRow("topical") << 1 << 23
                                 << QStringList{"lifeneed", "scriptures", "point4passage",
                                                "point4expo", "conclgospel"};
        QTest::newRow("textual") << 2 << 20
                                 << QStringList{"passage", "keywords", "point3app", "conclaspiration"};
        QTest::newRow("other kind is expository") << 7 << 31 << QStringList{"ets", "probing"};
    }

    void keySets()
    {
        QFETCH(int, kind);
        QFETCH(int, count);
        QFETCH(QStringList, someKeys);
        const QStringList keys = PrepManuscript::fieldKeys(kind);
        QCOMPARE(keys.size(), count);
        // A set of the same size proves no key repeats.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), count);
        for (const QString& key : someKeys)
            QVERIFY2(keys.contains(key), qPrintable(key));
        // Every key is lower case, which matters because the sheet matches keys case-sensitively.
        for (const QString& key : keys)
            QCOMPARE(key, key.toLower());
    }

    void keyOrder()
    {
        // Expository keys list the header fields, then for each point its statement, sub-points a
        // and b, and transition.
        QCOMPARE(PrepManuscript::fieldKeys(0).mid(0, 14),
                 QStringList({"scripture", "topic", "date", "ets", "ess", "objective", "probing",
                              "unifying", "transitional", "point1", "point1a", "point1b",
                              "point1trans", "point2"}));
        // Textual points take three keys each: statement, exposition, application. The slice
        // covers the keyword list and the first point.
        QCOMPARE(PrepManuscript::fieldKeys(2).mid(4, 5),
                 QStringList({"keywords", "point1", "point1expo", "point1app", "point2"}));
        // Expository stops at point 4 and textual at point 3.
        QVERIFY(!PrepManuscript::fieldKeys(0).contains("point5"));
        QVERIFY(!PrepManuscript::fieldKeys(2).contains("point4"));
    }

    // An empty sheet gives every fixed fragment with empty values and no
    // point block; the transitional sentence and the unifying word, empty,
    // leave no quotes and no parentheses of their own.
    void emptyExpository()
    {
        // With no topic the heading is empty. An empty scripture and date leave the bare "  | "
        // separator, and the introduction and conclusion labels are followed by a space and
        // nothing. Kind 9 gives the same string.
        const QString expected = kOpen + kH1 + "</h1>"
            + "<p style='font-size: 14px; color: #7f8c8d;'><b>Passage:</b>  | <b>Date:</b> </p>"
            + "<p style='margin-top: 20px;'><b>ETS (Exegetical Theme):</b> </p>"
            + "<p><b>ESS (Sermonic Summary):</b> </p>" + kRule + kIntro
            + "<p><b>[Attention]</b> </p><p><b>[Textual]</b> </p><p><b>[Relational]</b> </p>"
            + "<h2 style='color: #2980b9;'>OUTLINE</h2>" + kConcl
            + "<p><b>[Reproduction]</b> </p><p><b>[Application]</b> </p><p><b>[Invitation]</b> </p>"
            + "</div>";
        QCOMPARE(PrepManuscript::manuscript(0, {}), expected);
        QCOMPARE(PrepManuscript::manuscript(9, {}), expected);
    }

    void emptyFieldsLeaveNoMarks_data()
    {
        QTest::addColumn<Values>("values");
        // The transitional column is the whole expected paragraph, or empty when none is written.
        QTest::addColumn<QString>("transitional"); // the paragraph, or empty for none
        QTest::addColumn<QString>("outline");
        const QString paragraph =
            "<p style='text-align: center; font-style: italic; margin: 20px 0;'>";
        // The outline heading gains " (word)" only when the unifying word is non-empty.
        QTest::newRow("empty sheet") << Values{} << QString()
                                     << "<h2 style='color: #2980b9;'>OUTLINE</h2>";
        QTest::newRow("only the unifying word")
            << Values{{"unifying", "marks"}} << QString()
            << "<h2 style='color: #2980b9;'>OUTLINE (marks)</h2>";
        QTest::newRow("only the transitional sentence")
            << Values{{"transitional", "Three marks follow."}}
            << paragraph + "\"Three marks follow.\"</p>"
            << "<h2 style='color: #2980b9;'>OUTLINE</h2>";
        // Empty as a point's field is: a space is a value.
        QTest::newRow("spaces are values")
            << Values{{"transitional", " "}, {"unifying", " "}} << paragraph + "\" \"</p>"
            << "<h2 style='color: #2980b9;'>OUTLINE ( )</h2>";
        QTest::newRow("both") << Values{{"transitional", "Next."}, {"unifying", "marks"}}
                              << paragraph + "\"Next.\"</p>"
                              << "<h2 style='color: #2980b9;'>OUTLINE (marks)</h2>";
    }

    void emptyFieldsLeaveNoMarks()
    {
        QFETCH(Values, values);
        QFETCH(QString, transitional);
        QFETCH(QString, outline);
        // Beyond the two absent marks, the transitional paragraph must come right after the
        // introduction and just before the outline heading. The conclusion follows directly, since
        // none of these maps has a point statement.
        const QString html = PrepManuscript::manuscript(0, values);
        QVERIFY(!html.contains("\"\""));
        QVERIFY(!html.contains("()"));
        const QString before = kIntro
            + "<p><b>[Attention]</b> </p><p><b>[Textual]</b> </p><p><b>[Relational]</b> </p>";
        QVERIFY2(html.contains(before + transitional + outline + kConcl), qPrintable(html));
        // The other kinds have neither field.
        for (int kind : {1, 2}) {
            QVERIFY(!PrepManuscript::manuscript(kind, values).contains("\"\""));
            QVERIFY(!PrepManuscript::manuscript(kind, values).contains("()"));
        }
    }

    void goldenManuscripts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Values>("values");
        QTest::addColumn<QString>("expected");

        // Points 1 and 3 filled, point 2 has only a sub-point: the numbers
        // stay the sheet's and the statement-less point is left out.
        const Values expository{
            {"scripture", "John 3:1-16"}, {"topic", "New birth"}, {"date", "May 2026"},
            {"ets", "Jesus told Nicodemus."}, {"ess", "We must be born again."},
            {"objective", "Trust"}, {"probing", "How?"}, {"unifying", "marks"},
            {"transitional", "Three marks follow."}, {"point1", "Born of water"},
            {"point1a", "Cleansing"}, {"point1trans", "Next"}, {"point2a", "orphan"},
            {"point3", "Born of Spirit"}, {"point3b", "Life"}, {"introattention", "A story"},
            {"introtextual", "The text"}, {"introrelational", "Us"}, {"conclrepro", "Recap"},
            {"conclapp", "Go"}, {"conclinvit", "Come"}};
        // The topic is upper-cased for the heading. The transition sits inside point 1's block,
        // and expository point headings use a 10px margin where the other kinds use 5px.
        QTest::newRow("expository")
            << 0 << expository
            << kOpen + kH1 + "NEW BIRTH</h1>"
                   + "<p style='font-size: 14px; color: #7f8c8d;'><b>Passage:</b> John 3:1-16 | "
                     "<b>Date:</b> May 2026</p>"
                   + "<p style='margin-top: 20px;'><b>ETS (Exegetical Theme):</b> Jesus told "
                     "Nicodemus.</p>"
                   + "<p><b>ESS (Sermonic Summary):</b> We must be born again.</p>" + kRule + kIntro
                   + "<p><b>[Attention]</b> A story</p><p><b>[Textual]</b> The text</p>"
                     "<p><b>[Relational]</b> Us</p>"
                   + "<p style='text-align: center; font-style: italic; margin: 20px 0;'>\"Three "
                     "marks follow.\"</p>"
                   + "<h2 style='color: #2980b9;'>OUTLINE (marks)</h2>" + kPoint
                   + "<h3 style='margin-bottom: 10px;'>1. Born of water</h3>"
                     "<p style='margin-left: 25px;'><b>A.</b> Cleansing</p>"
                   + kGrey + "[Transition: Next]</p></div>" + kPoint
                   + "<h3 style='margin-bottom: 10px;'>3. Born of Spirit</h3>"
                     "<p style='margin-left: 25px;'><b>B.</b> Life</p></div>"
                   + kConcl
                   + "<p><b>[Reproduction]</b> Recap</p><p><b>[Application]</b> Go</p>"
                     "<p><b>[Invitation]</b> Come</p></div>";

        // point2 has only exposition and is dropped. point4 has only a statement and yields just
        // its heading. The scripture list is split on newlines into <br/> lines.
        const Values topical{
            {"topic", "Anxiety"}, {"lifeneed", "Peace"}, {"bigidea", "God guards"},
            {"objective", "Trust"}, {"scriptures", "Phil 4:6\nMatt 6:34"}, {"introhook", "Hook"},
            {"introdilemma", "Worry"}, {"introthesis", "Thesis"}, {"point1", "Pray"},
            {"point1passage", "Phil 4:6"}, {"point1expo", "Ask"}, {"point2expo", "lost"},
            {"point4", "Rest"}, {"conclsummary", "Sum"}, {"conclapp", "Apply"},
            {"conclgospel", "Cross"}};
        QTest::newRow("topical")
            << 1 << topical
            << kOpen + kH1 + "ANXIETY</h1>"
                   + "<p style='font-size: 14px; color: #7f8c8d;'><b>Life Need / Central "
                     "Question:</b> Peace</p>"
                   + "<p><b>The Big Idea (Proposition):</b> God guards</p>"
                     "<p><b>Objective:</b> Trust</p>"
                   + kBox + "<b>Key Scripture Passages:</b><br/>Phil 4:6<br/>Matt 6:34</div>" + kRule
                   + kIntro
                   + "<p><b>[Hook]</b> Hook</p><p><b>[The Dilemma]</b> Worry</p>"
                     "<p><b>[The Thesis]</b> Thesis</p>"
                   + kOutline + kPoint + "<h3 style='margin-bottom: 5px;'>1. Pray</h3>" + kGrey
                   + "Scripture: Phil 4:6</p><p style='margin-left: 25px;'>Ask</p></div>" + kPoint
                   + "<h3 style='margin-bottom: 5px;'>4. Rest</h3></div>" + kConcl
                   + "<p><b>[Summary of Truths]</b> Sum</p><p><b>[Ultimate Application]</b> "
                     "Apply</p><p><b>[Gospel Connection]</b> Cross</p></div>";

        // Point headings read "Point N:". Point 3 has no exposition, so only its application line
        // appears, and point 2, with nothing at all, is absent.
        const Values textual{
            {"passage", "Gal 2:20"}, {"topic", "Crucified"}, {"exeprop", "Paul died"},
            {"homprop", "We live"}, {"keywords", "crucified\nChrist lives"},
            {"introcontext", "Ctx"}, {"introorientation", "Ori"}, {"introbridge", "Br"},
            {"point1", "I am crucified"}, {"point1expo", "Died"}, {"point1app", "Die"},
            {"point3", "Christ lives"}, {"point3app", "Live"}, {"conclrecap", "Re"},
            {"conclconfront", "Con"}, {"conclaspiration", "Asp"}};
        QTest::newRow("textual")
            << 2 << textual
            << kOpen + kH1 + "CRUCIFIED</h1>"
                   + "<p style='font-size: 14px; color: #7f8c8d;'><b>Key Passage:</b> Gal 2:20</p>"
                   + "<p><b>Exegetical Proposition (Text's Big Idea):</b> Paul died</p>"
                     "<p><b>Homiletical Proposition (Sermon's Big Idea):</b> We live</p>"
                   + kBox
                   + "<b>Key Structural Keywords/Phrases:</b><br/>crucified<br/>Christ lives</div>"
                   + kRule + kIntro
                   + "<p><b>[Contextual Setting]</b> Ctx</p><p><b>[Textual Orientation]</b> Ori</p>"
                     "<p><b>[Relational Bridge]</b> Br</p>"
                   + kOutline + kPoint
                   + "<h3 style='margin-bottom: 5px;'>Point 1: I am crucified</h3>"
                     "<p style='margin-left: 25px;'><b>Exposition:</b> Died</p>"
                     "<p style='margin-left: 25px;'><b>Application:</b> Die</p></div>"
                   + kPoint
                   + "<h3 style='margin-bottom: 5px;'>Point 3: Christ lives</h3>"
                     "<p style='margin-left: 25px;'><b>Application:</b> Live</p></div>"
                   + kConcl
                   + "<p><b>[Textual Recapitulation]</b> Re</p><p><b>[Personal Confrontation]</b> "
                     "Con</p><p><b>[Closing Aspiration]</b> Asp</p></div>";
    }

    void goldenManuscripts()
    {
        QFETCH(int, kind);
        QFETCH(Values, values);
        QFETCH(QString, expected);
        QCOMPARE(PrepManuscript::manuscript(kind, values), expected);
    }

    void perKindGenerators()
    {
        const Values v{{"topic", "t"}, {"lifeneed", "need"}, {"passage", "Gal 2:20"}};
        // For kinds 1 and 2 manuscript gives the same string as the matching per-kind function;
        // kind 3, out of range, matches the expository one.
        QCOMPARE(PrepManuscript::manuscript(1, v), PrepManuscript::topicalManuscript(v));
        QCOMPARE(PrepManuscript::manuscript(2, v), PrepManuscript::textualManuscript(v));
        QCOMPARE(PrepManuscript::manuscript(3, v), PrepManuscript::expositoryManuscript(v));
    }

    // What the user typed always reads as text in the manuscript.
    void valuesAreEscaped_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("fragment");
        // Each row fills one key and names a fragment the output must contain.
        QTest::newRow("markup") << 0 << "ets" << "<b>bold</b> & more"
                                << "</b> &lt;b&gt;bold&lt;/b&gt; &amp; more</p>";
        // Upper-casing happens before escaping. "r&r <i>" becomes "R&amp;R &lt;I&gt;", so the
        // entity names stay lower case.
        QTest::newRow("heading after upper case") << 0 << "topic" << "r&r <i>"
                                                  << ">R&amp;R &lt;I&gt;</h1>";
        // Inner double quotes become &quot; inside the literal quotes around the transition.
        QTest::newRow("quote in the transition") << 0 << "transitional" << "say \"so\""
                                                 << ">\"say &quot;so&quot;\"</p>";
        // List fields are split on newlines and each line is escaped; other fields keep a raw
        // newline, as the next row shows.
        QTest::newRow("list lines") << 1 << "scriptures" << "a<b\nc&d"
                                    << "<br/>a&lt;b<br/>c&amp;d</div>";
        QTest::newRow("other line breaks stay") << 1 << "introhook" << "one\ntwo"
                                                << "</b> one\ntwo</p>";
        QTest::newRow("textual keywords") << 2 << "keywords" << "x\ny" << "<br/>x<br/>y</div>";
        QTest::newRow("point statement") << 2 << "point2" << "<script>"
                                         << "Point 2: &lt;script&gt;</h3>";
    }

    void valuesAreEscaped()
    {
        QFETCH(int, kind);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, fragment);
        // A one-key map, so every other field is empty.
        const QString html = PrepManuscript::manuscript(kind, {{key, value}});
        QVERIFY2(html.contains(fragment), qPrintable(html));
    }

    void pointWithoutStatementIsLeftOut()
    {
        // Sub-points and a transition without a statement give no point heading and no transition
        // line. The same holds for topical passage or exposition and textual application.
        const QString html = PrepManuscript::manuscript(
            0, {{"point2a", "A"}, {"point2b", "B"}, {"point2trans", "T"}});
        QVERIFY(!html.contains("<h3"));
        QVERIFY(!html.contains("Transition"));
        QVERIFY(!PrepManuscript::manuscript(1, {{"point1expo", "x"}, {"point1passage", "y"}})
                     .contains("<h3"));
        QVERIFY(!PrepManuscript::manuscript(2, {{"point1app", "x"}}).contains("<h3"));
    }

    void summaries_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Values>("values");
        QTest::addColumn<QString>("expected");
        // Summaries are plain text: "E<1>" stays unescaped, and each kind shows only a few header
        // fields. Expository lines end with a newline, while the topical and textual summaries end
        // without one.
        QTest::newRow("empty expository") << 0 << Values{}
                                          << "SERMON PREP SHEET (EXPOSITORY)\n\nScripture:  | Topic: "
                                             "\nETS: \nESS: \nObjective: \n";
        QTest::newRow("expository")
            << 0
            << Values{{"scripture", "John 3"}, {"topic", "Birth"}, {"ets", "E<1>"}, {"ess", "S"},
                      {"objective", "O"}, {"probing", "not shown"}}
            << "SERMON PREP SHEET (EXPOSITORY)\n\nScripture: John 3 | Topic: Birth\nETS: E<1>\n"
               "ESS: S\nObjective: O\n";
        QTest::newRow("empty topical") << 1 << Values{}
                                       << "SERMON PREP SHEET (TOPICAL)\n\nTopic: \nLife Need: \nBig "
                                          "Idea: ";
        QTest::newRow("topical") << 1
                                 << Values{{"topic", "T"}, {"lifeneed", "L"}, {"bigidea", "B"},
                                           {"objective", "not shown"}}
                                 << "SERMON PREP SHEET (TOPICAL)\n\nTopic: T\nLife Need: L\nBig Idea: B";
        QTest::newRow("textual") << 2
                                 << Values{{"passage", "P"}, {"topic", "T"}, {"exeprop", "E"},
                                           {"homprop", "not shown"}}
                                 << "SERMON PREP SHEET (TEXTUAL)\n\nPassage: P\nTopic: T\nExe "
                                    "Proposition: E";
        // A negative kind also falls back to the expository summary.
        QTest::newRow("other kind") << -1 << Values{{"topic", "x"}}
                                    << "SERMON PREP SHEET (EXPOSITORY)\n\nScripture:  | Topic: x\n"
                                       "ETS: \nESS: \nObjective: \n";
    }

    void summaries()
    {
        QFETCH(int, kind);
        QFETCH(Values, values);
        QFETCH(QString, expected);
        QCOMPARE(PrepManuscript::summary(kind, values), expected);
    }
};

// The generator needs no widgets, so the tests run under QCoreApplication.
QTEST_GUILESS_MAIN(TestPrepManuscript)
#include "tst_sermonprep_manuscript.moc"
