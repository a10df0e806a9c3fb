/*
 * Checks the sermon preparation sheet widget for each of its three kinds and for out-of-range kind
 * values. It covers the line and text edits built and named by their field keys, their
 * placeholders and height limits, and the group and label captions. It also covers filling from a
 * key map, the manuscript sent by its button, and the colours each theme applies. The Field tables
 * give a sample of each kind's fields as the sheet must show them, and the helpers read widgets
 * back by object name or gather titles, captions and names. Expected manuscripts and summaries
 * come from PrepManuscript, tying the widget to that generator instead of to fixed HTML.
 */
#include "sheetlook.h"
#include "testenv.h"

#include "sermon/prepmanuscript.h"
#include "sermon/sermonprep.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

using Values = QMap<QString, QString>;

namespace {

// One expected field: key is both the widget's object name and its map key, area selects a
// QTextEdit over a QLineEdit, and maxHeight gives an expected height cap.
struct Field {
    const char* key;
    bool area;
    const char* placeholder;
    int maxHeight;   // 0: none set
};

// Every field of each kind as the sheet must show it.
const Field kExpository[] = {
    {"scripture", false, "e.g. John 3:1-16", 0},
    {"topic", false, "e.g. Salvation", 0},
    {"date", false, "e.g. May 2026", 0},
    {"ets", true, "Summarize the text in 15 words or less (past tense)...", 0},
    {"ess", true, "The proposition - the sermon in a nutshell (present/future tense)...", 0},
    {"objective", true, "Why am I preparing this sermon? (Action oriented)...", 0},
    {"probing", true, "What do I want to accomplish? (What, Why, How?)...", 0},
    {"unifying", false, "Plural noun", 0},
    {"transitional", false, "Links intro to outline", 0},
    {"point1", true, "Main Point Statement...", 80},
    {"point2a", true, "Sub-point A...", 60},
    {"point3b", true, "Sub-point B...", 60},
    {"point4trans", false, "Links to next point...", 0},
    {"introattention", true, "Attention Getting...", 0},
    {"introtextual", true, "Textual Segment...", 0},
    {"introrelational", true, "Relational Segment...", 0},
    {"conclrepro", true, "Reproduction...", 0},
    {"conclapp", true, "Application...", 0},
    {"conclinvit", true, "Invitation...", 0},
};

// Topical sample: unlike the expository sheet, its objective and point statement are single-line
// edits, and only the exposition area is capped.
const Field kTopical[] = {
    {"topic", false, "e.g. Anxiety", 0},
    {"lifeneed", false, "e.g. Experiencing peace in stress", 0},
    {"bigidea", false, "e.g. God's peace guards our hearts when we pray", 0},
    {"objective", false, "e.g. Trust God in anxious moments", 0},
    {"scriptures", true, "List all key passages (one per line)...", 0},
    {"point1", false, "Key Biblical Truth / Sub-theme...", 0},
    {"point2passage", false, "Bible Passage used...", 0},
    {"point4expo", true, "Exposition & Application thoughts...", 80},
    {"introhook", true, "Attention Getting Hook...", 0},
    {"introdilemma", true, "Worry/Life Dilemma Context...", 0},
    {"introthesis", true, "The Big Idea/Thesis Statement...", 0},
    {"conclsummary", true, "Summary of Truths...", 0},
    {"conclapp", true, "Ultimate Application...", 0},
    {"conclgospel", true, "Gospel Connection...", 0},
};

// Textual sample: the point statement is a single line, while its exposition and application areas
// are each capped at 80.
const Field kTextual[] = {
    {"passage", false, "e.g. Galatians 2:20", 0},
    {"topic", false, "e.g. The Crucified Life", 0},
    {"exeprop", false, "The Big Idea of the text...", 0},
    {"homprop", false, "The Big Idea of the sermon...", 0},
    {"keywords", true, "Extract key phrases from the verse (one per line)...", 0},
    {"point1", false, "Key structural phrase...", 0},
    {"point2expo", true, "Exposition of phrase...", 80},
    {"point3app", true, "Application of phrase...", 80},
    {"introcontext", true, "Contextual Setting of text...", 0},
    {"introorientation", true, "Textual Structure Orientation...", 0},
    {"introbridge", true, "Relational Bridge to hearer...", 0},
    {"conclrecap", true, "Textual Recapitulation...", 0},
    {"conclconfront", true, "Personal Confrontation...", 0},
    {"conclaspiration", true, "Closing Aspiration...", 0},
};

// Reads a field whether it is a line or a text edit. The "<no field>" marker makes a missing
// widget fail a comparison with an expected empty value instead of passing it.
QString valueOf(const SermonPrep& prep, const QString& key)
{
    if (auto* line = prep.findChild<QLineEdit*>(key))
        return line->text();
    if (auto* area = prep.findChild<QTextEdit*>(key))
        return area->toPlainText();
    return QStringLiteral("<no field>");
}

// All group boxes at any depth, in no particular order; callers only test membership.
QStringList groupTitles(const SermonPrep& prep)
{
    QStringList titles;
    for (const QGroupBox* box : prep.findChildren<QGroupBox*>())
        titles << box->title();
    return titles;
}

// All label texts at any depth; callers only test membership.
QStringList labelTexts(const SermonPrep& prep)
{
    QStringList texts;
    for (const QLabel* label : prep.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// The fields of the sheet, by object name, that are fields (not scroll-area
// internals).
QStringList fieldNames(const SermonPrep& prep)
{
    QStringList names;
    for (const QLineEdit* line : prep.findChildren<QLineEdit*>())
        names << line->objectName();
    for (const QTextEdit* area : prep.findChildren<QTextEdit*>())
        names << area->objectName();
    // Sorted so the list can be compared with the sorted key list whatever order the widgets were
    // created in; a name used twice would show up as a duplicate.
    names.sort();
    return names;
}

} // namespace

class TestSermonPrep : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, before the first test, so the environment is shared by all tests here.
    void initTestCase() { TestEnv::prepare(); }

    // The type column is the raw enum value. The line and area counts add up to each kind's key
    // count: 9 + 22 = 31, 12 + 11 = 23, 7 + 13 = 20. Groups and captions are samples. Row 5 is
    // outside the enum and expects the expository layout.
    void layoutPerKind_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("areas");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("expository")
            << 0 << "SERMON PREPARATION SHEET" << 9 << 22
            << QStringList{"Main Point 1", "Main Point 2", "Main Point 3", "Main Point 4",
                           "INTRODUCTION", "CONCLUSION"}
            << QStringList{"Scripture:", "Topic:", "Date:",
                           "ETS (Essence of the Text in a Sentence)",
                           "ESS (Essence of the Sermon in a Sentence)", "OBJECTIVE",
                           "PROBING QUESTION", "Unifying Word:", "Transitional:", "  A.", "  B.",
                           "Transition:", "I. Attention", "III. Invitation", "OUTLINE"};
        QTest::newRow("topical")
            << 1 << "TOPICAL PREPARATION SHEET" << 12 << 11
            << QStringList{"Point 1", "Point 4", "INTRODUCTION", "CONCLUSION"}
            << QStringList{"Topic / Central Theme:", "Central Question / Life Need:",
                           "The Big Idea (Proposition):", "Objective:", "KEY SCRIPTURE PASSAGES",
                           "Sub-theme / Truth:", "Scripture Link:", "Exposition / Notes:",
                           "I. Hook", "III. Gospel"};
        QTest::newRow("textual")
            << 2 << "TEXTUAL PREPARATION SHEET" << 7 << 13
            << QStringList{"Point 1 (Phrase)", "Point 3 (Phrase)", "INTRODUCTION", "CONCLUSION"}
            << QStringList{"Key Scripture Passage:", "Topic / Focus:", "Exegetical Proposition:",
                           "Homiletical Proposition:", "KEY STRUCTURAL WORDS / PHRASES",
                           "Textual Clause:", "Exposition:", "Application:", "I. Context",
                           "III. Aspiration"};
        QTest::newRow("unknown type is expository")
            << 5 << "SERMON PREPARATION SHEET" << 9 << 22 << QStringList{"Main Point 4"}
            << QStringList{"PROBING QUESTION"};
    }

    void layoutPerKind()
    {
        QFETCH(int, type);
        QFETCH(QString, heading);
        QFETCH(int, lines);
        QFETCH(int, areas);
        QFETCH(QStringList, groups);
        QFETCH(QStringList, captions);
        SermonPrep prep(static_cast<SermonPrep::PrepType>(type));
        QCOMPARE(prep.findChild<QLabel*>("headerLabel")->text(), heading);
        // Masks the alignment down to its horizontal bit, so vertical flags do not matter.
        QCOMPARE(prep.findChild<QLabel*>("headerLabel")->alignment() & Qt::AlignHCenter,
                 Qt::AlignHCenter);
        QCOMPARE(prep.findChildren<QLineEdit*>().size(), lines);
        QCOMPARE(prep.findChildren<QTextEdit*>().size(), areas);
        // Every field is known by its map key, and only the kind's own keys.
        QStringList keys = PrepManuscript::fieldKeys(type);
        keys.sort();
        QCOMPARE(fieldNames(prep), keys);
        for (const QString& group : groups)
            QVERIFY2(groupTitles(prep).contains(group), qPrintable(group));
        for (const QString& caption : captions)
            QVERIFY2(labelTexts(prep).contains(caption), qPrintable(caption));
        // Every kind, the fallback included, has an OUTLINE caption.
        QVERIFY(labelTexts(prep).contains("OUTLINE"));
        QCOMPARE(prep.findChild<QPushButton*>("manuscriptButton")->text(),
                 QString("SEND TO SERMON BUILDER (Manuscript)"));
        QVERIFY(prep.findChild<QScrollArea*>("scrollArea")->widgetResizable());
    }

    void fields_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("area");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<int>("maxHeight");
        // Adds one row per table entry, named by kind and key, for example "expository point1";
        // placeholders are decoded as UTF-8.
        auto add = [](int type, const char* kind, const Field* begin, const Field* end) {
            for (const Field* f = begin; f != end; ++f)
                QTest::addRow("%s %s", kind, f->key)
                    << type << QString(f->key) << f->area << QString::fromUtf8(f->placeholder)
                    << f->maxHeight;
        };
        add(0, "expository", std::begin(kExpository), std::end(kExpository));
        add(1, "topical", std::begin(kTopical), std::end(kTopical));
        add(2, "textual", std::begin(kTextual), std::end(kTextual));
    }

    void fields()
    {
        QFETCH(int, type);
        QFETCH(QString, key);
        QFETCH(bool, area);
        QFETCH(QString, placeholder);
        QFETCH(int, maxHeight);
        SermonPrep prep(static_cast<SermonPrep::PrepType>(type));
        if (area) {
            auto* edit = prep.findChild<QTextEdit*>(key);
            QVERIFY(edit);
            QCOMPARE(edit->placeholderText(), placeholder);
            // Areas refuse rich text, so pasted markup stays as plain characters.
            QVERIFY(!edit->acceptRichText());
            // A maxHeight of 0 means no cap was set, which reads back as QWIDGETSIZE_MAX.
            QCOMPARE(edit->maximumHeight(), maxHeight ? maxHeight : QWIDGETSIZE_MAX);
        } else {
            auto* line = prep.findChild<QLineEdit*>(key);
            QVERIFY(line);
            QCOMPARE(line->placeholderText(), placeholder);
        }
    }

    void fillsOnlyItsOwnKeys_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<Values>("map");
        QTest::addColumn<Values>("expected");   // key -> value afterwards
        // point5 and the capitalised keys match no expository field. Keys are case-sensitive, so
        // "Point1a" leaves point1a empty.
        const Values expository{
            {"scripture", "John 3"}, {"topic", "Birth"}, {"objective", "Believe"},
            {"point1", "First"}, {"point1trans", "Then"}, {"conclapp", "Go"},
            {"point5", "ignored"}, {"Scripture", "capital"}, {"Point1a", "capital"}};
        QTest::newRow("expository") << 0 << expository
                                    << Values{{"scripture", "John 3"},
                                                              {"topic", "Birth"},
                                                              {"objective", "Believe"},
                                                              {"point1", "First"},
                                                              {"point1a", ""},
                                                              {"point1trans", "Then"},
                                                              {"conclapp", "Go"}};
        // The same map on a topical sheet fills only the keys both kinds share. lifeneed is absent
        // from the map and stays empty.
        QTest::newRow("expository map on a topical sheet")
            << 1 << expository
            // The point statements share their keys too.
            << Values{{"topic", "Birth"}, {"objective", "Believe"},
                                      {"point1", "First"}, {"conclapp", "Go"}, {"lifeneed", ""}};
        // The textual sheet has no point4 field, so only point3 is filled.
        QTest::newRow("textual ignores point4")
            << 2 << Values{{"point3", "Third"}, {"point4", "Fourth"}}
            << Values{{"point3", "Third"}};
    }

    void fillsOnlyItsOwnKeys()
    {
        QFETCH(int, type);
        QFETCH(Values, map);
        QFETCH(Values, expected);
        SermonPrep prep(static_cast<SermonPrep::PrepType>(type));
        // Checks each expected key, then scans every value the sheet holds: any key outside the
        // expected set must be empty.
        prep.updateFields(map);
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(valueOf(prep, it.key()), it.value());
        // Nothing but the expected keys holds a value.
        const Values values = prep.values();
        for (auto it = values.begin(); it != values.end(); ++it)
            if (!expected.contains(it.key()))
                QVERIFY2(it.value().isEmpty(), qPrintable(it.key()));
    }

    // updateFields touches only keys present in the map. topic survives later calls, an explicit
    // "" clears ets, an unknown key is ignored, and an empty map changes nothing.
    void fillKeepsAbsentAndEmptiesGiven()
    {
        SermonPrep prep(SermonPrep::Expository);
        prep.updateFields({{"topic", "Grace"}, {"ets", "Old"}});
        prep.updateFields({{"ets", ""}, {"unrelated", "x"}});
        QCOMPARE(valueOf(prep, "topic"), QString("Grace"));
        QCOMPARE(valueOf(prep, "ets"), QString());
        prep.updateFields({});
        QCOMPARE(valueOf(prep, "topic"), QString("Grace"));
    }

    // Values go in as plain text: markup stays literal and the newline splits the area into two
    // blocks.
    void fillTakesPlainText()
    {
        SermonPrep prep(SermonPrep::Topical);
        prep.updateFields({{"scriptures", "Phil 4:6\n<b>Matt 6:34</b>"}, {"topic", "<i>Peace</i>"}});
        auto* area = prep.findChild<QTextEdit*>("scriptures");
        QCOMPARE(area->toPlainText(), QString("Phil 4:6\n<b>Matt 6:34</b>"));
        QCOMPARE(area->document()->blockCount(), 2);
        QCOMPARE(valueOf(prep, "topic"), QString("<i>Peace</i>"));
        // Filling does not show anything.
        QVERIFY(!prep.isVisible());
    }

    void sendEmitsTheManuscriptOfItsKind_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("expository") << 0;
        QTest::newRow("topical") << 1;
        QTest::newRow("textual") << 2;
        // Kind 3 is outside the enum and checks the fallback kind.
        QTest::newRow("other") << 3;
    }

    // One click emits exactly one signal carrying the manuscript for the sheet's kind and current
    // values, the same string generateManuscript returns. The topic comes out upper-cased with its
    // ampersand escaped. passage only fills a field on the textual sheet.
    void sendEmitsTheManuscriptOfItsKind()
    {
        QFETCH(int, type);
        SermonPrep prep(static_cast<SermonPrep::PrepType>(type));
        prep.updateFields({{"topic", "Hope & joy"}, {"point1", "One"}, {"passage", "Rom 5"}});
        QSignalSpy sent(&prep, &SermonPrep::sendToManuscriptRequested);
        prep.findChild<QPushButton*>("manuscriptButton")->click();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().first().toString(), PrepManuscript::manuscript(type, prep.values()));
        QCOMPARE(prep.generateManuscript(), PrepManuscript::manuscript(type, prep.values()));
        QVERIFY(sent.first().first().toString().contains("HOPE &amp; JOY"));
        QCOMPARE(prep.currentText(), PrepManuscript::summary(type, prep.values()));
    }

    // An untouched expository sheet sends the same skeleton PrepManuscript gives for an empty map.
    // Its summary has blank values after every caption.
    void emptySheetSendsTheSkeleton()
    {
        SermonPrep prep(SermonPrep::Expository);
        QSignalSpy sent(&prep, &SermonPrep::sendToManuscriptRequested);
        prep.findChild<QPushButton*>("manuscriptButton")->click();
        QCOMPARE(sent.first().first().toString(), PrepManuscript::manuscript(0, {}));
        QCOMPARE(prep.currentText(), QString("SERMON PREP SHEET (EXPOSITORY)\n\nScripture:  | "
                                             "Topic: \nETS: \nESS: \nObjective: \n"));
    }

    void theme_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("field");
        // Theme codes: 2 is light, 1 is dark, and 0 gets the dark colours.
        QTest::newRow("light") << 2 << "#f3f3f3" << "#007acc" << "#ffffff";
        QTest::newRow("dark") << 1 << "#1e1e1e" << "#569cd6" << "#2d2d2d";
        QTest::newRow("system default is dark") << 0 << "#1e1e1e" << "#569cd6" << "#2d2d2d";
    }

    void theme()
    {
        QFETCH(int, code);
        QFETCH(QString, background);
        QFETCH(QString, heading);
        QFETCH(QString, field);
        SermonPrep prep(SermonPrep::Textual);
        prep.applyTheme(code);
        // Passes the expected scroll-area rule to hasLookAndFocus together with that widget's
        // style sheet.
        QVERIFY(
            hasLookAndFocus(prep.findChild<QScrollArea*>("scrollArea")->styleSheet(),
                            "QScrollArea { border: none; background-color: " + background + "; }"));
        QVERIFY(prep.findChild<QWidget*>("formWidget")->styleSheet().contains(background));
        QVERIFY(prep.findChild<QLabel*>("headerLabel")->styleSheet().contains("color: " + heading));
        // The fields take their colours from the form's sheet, none from its own.
        const QString form = prep.findChild<QWidget*>("formWidget")->styleSheet();
        // Field colours are rules in the form widget's sheet. Each edit's own sheet is empty, so
        // the form's sheet is the only place those colours come from.
        QVERIFY(form.contains("QLineEdit { background-color: " + field));
        QVERIFY(form.contains("QTextEdit { background-color: " + field));
        for (const QLineEdit* line : prep.findChildren<QLineEdit*>())
            QVERIFY(line->styleSheet().isEmpty());
        for (const QTextEdit* area : prep.findChildren<QTextEdit*>())
            QVERIFY(area->styleSheet().isEmpty());
        // The button looks the same in both themes.
        QVERIFY(prep.findChild<QPushButton*>("manuscriptButton")->styleSheet().contains("#007acc"));
    }
};

QTEST_MAIN(TestSermonPrep)
#include "tst_sermonprep.moc"
