/*
 * Checks the theme palette in three ways. Role names must resolve to valid colours in both themes,
 * and {Role} placeholders in a style sheet are filled from the chosen theme. A focus rule is
 * appended to sheets that style a control without one. The focus ring rows pair a control's fill
 * and border colours with the ring Palette::focusRing picks, then check its contrast and width.
 * The hint-ink rows check that Palette::hintInk reaches 4.5:1 on a base while moving at most half
 * way from where it started. Every contrast here is measured with ReadableInk::contrast.
 */
#include "testenv.h"

#include "core/palette.h"
#include "core/readableink.h"

#include <QColor>
#include <QRegularExpression>
#include <QtTest>

// Roles name their colours from their theme's list; a name the list does not
// have would reach style sheets as it stands.
class TestPalette : public QObject
{
    Q_OBJECT
private slots:
    // TestEnv::prepare runs once before the first test function, so every palette lookup below
    // sees the environment it sets up.
    void initTestCase() { TestEnv::prepare(); }

    void everyRoleNamesAColourOfItsTheme()
    {
        // From here to the end of this function, any warning matching "Unknown colour" fails the
        // test, so a role naming a colour its theme lacks is caught here.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Unknown colour")));
        // The first lookup resolves every role of both themes.
        for (const int theme : {1, 2}) {
            // Fetching WindowBackground is enough to trigger the full resolution noted above; the
            // role itself is incidental.
            const QString colour = Palette::color(ColorRole::WindowBackground, theme);
            // isValidColor accepts "#rrggbb" and known colour names, so an unresolved role name
            // left as plain text would fail this check.
            QVERIFY(QColor::isValidColor(colour));
        }
        // Accent in theme 1 is pinned to its exact value, not just to some valid colour.
        QCOMPARE(Palette::color(ColorRole::Accent, 1), QStringLiteral("#007acc"));
        // fill swaps each {RoleName} for that role's colour in the given theme and leaves the
        // surrounding text untouched: in theme 2, WindowBackground becomes #f3f3f3 and Accent
        // becomes #007acc.
        QCOMPARE(Palette::fill(QStringLiteral("a {WindowBackground} b {Accent}"), 2),
                 QStringLiteral("a #f3f3f3 b #007acc"));
    }

    // The ring reads against the control's fill and the border it replaces;
    // where no ring does, it reads on the fill and is wider.
    void focusRingReads_data()
    {
        // A list, so that a gradient can give every stop it paints.
        QTest::addColumn<QStringList>("fill");
        // An empty list means the control draws no border, and only the fill is then checked.
        QTest::addColumn<QStringList>("border");
        // True where the ring must also reach 3:1 against every border colour and be 2 wide; false
        // where it only has to read on the fill and is 3 wide.
        QTest::addColumn<bool>("readsOnBorder");
        // A helper that keeps each row on one line; the last argument fills readsOnBorder.
        const auto row = [](const char* name, QStringList fill, QStringList border, bool both) {
            QTest::newRow(name) << fill << border << both;
        };
        row("input #252526", {"#252526"}, {"#3e3e42"}, true);
        row("button #333", {"#333333"}, {"#444444"}, true);
        row("field #555", {"#555555"}, {"#555555"}, true);
        row("light button #e1e1e1", {"#e1e1e1"}, {"#cccccc"}, true);
        row("white field", {"#ffffff"}, {"#cccccc"}, true);
        // Filled controls with no border, so the loop over borders is skipped.
        row("blue button #007acc", {"#007acc"}, {}, true);
        row("stop #e74c3c", {"#e74c3c"}, {}, true);
        row("add event #ff9800", {"#ff9800"}, {}, true);
        // The ring has to read against both gradient stops of the fill and both of the border.
        row("rail gradient", {"#3c3c3c", "#2a2a2a"}, {"#484848", "#141414"}, true);
        // No ring reads against both #333333 and the orange border, so this row and the next
        // expect the wider ring, which reads on the fill alone.
        row("#333 with an orange border", {"#333333"}, {"#ff9800"}, false);
        row("#f3f3f3 with #444", {"#f3f3f3"}, {"#444444"}, false);
    }

    void focusRingReads()
    {
        QFETCH(QStringList, fill);
        QFETCH(QStringList, border);
        QFETCH(bool, readsOnBorder);
        // Turns the row's strings into QColor lists, the form focusRing takes.
        QList<QColor> fills;
        for (const QString& c : fill)
            fills << QColor(c);
        QList<QColor> borders;
        for (const QString& c : border)
            borders << QColor(c);
        // focusRing picks both the colour and the width from the fills and borders given.
        const Palette::FocusRing ring = Palette::focusRing(fills, borders);
        // The four ring roles, looked up in theme 1; the ring must always be one of them.
        const QStringList ringRoles = {Palette::color(ColorRole::FocusRingOnDark, 1),
                                       Palette::color(ColorRole::FocusRingOnLight, 1),
                                       Palette::color(ColorRole::FocusRingOnAccent, 1),
                                       Palette::color(ColorRole::FocusRingOnBright, 1)};
        // The failure message names the colour that was picked.
        QVERIFY2(ringRoles.contains(ring.color.name()), qPrintable(ring.color.name()));
        // One value in every theme.
        for (ColorRole role : {ColorRole::FocusRingOnDark, ColorRole::FocusRingOnLight,
                               ColorRole::FocusRingOnAccent, ColorRole::FocusRingOnBright})
            QCOMPARE(Palette::color(role, 1), Palette::color(role, 2));
        // Holds for every row: at least 3:1 against each fill stop.
        for (const QColor& c : fills)
            QVERIFY2(ReadableInk::contrast(ring.color, c) >= 3.0,
                     qPrintable(ring.color.name() + " on " + c.name()));
        // Only when a ring reads on the border too may it keep the narrower width.
        if (readsOnBorder) {
            for (const QColor& c : borders)
                QVERIFY2(ReadableInk::contrast(ring.color, c) >= 3.0,
                         qPrintable(ring.color.name() + " against " + c.name()));
            QCOMPARE(ring.width, 2);
        } else {
            QCOMPARE(ring.width, 3);
        }
    }

    // With only a fill given, the ring on #ff9800 must be exactly #1a1a1a.
    void focusRingOnOrange() // the worked example: dark ink on the orange
    {
        const Palette::FocusRing ring = Palette::focusRing({QColor("#ff9800")});
        QCOMPARE(ring.color.name(), QStringLiteral("#1a1a1a"));
    }

    // A sheet that styles a control without a focus rule gets one; the
    // padding gives the ring's width back; bare declarations and HTML stay
    // as they are, and so does a sheet with a focus rule of its own.
    void fillAppendsTheFocusRule_data()
    {
        // The control's sheet as written by a view.
        QTest::addColumn<QString>("sheet");
        // Only what fill appends after the sheet, with the surrounding space trimmed.
        QTest::addColumn<QString>("expected");
        // On focus the border grows from 1px to 2px, so each padding side gives up 1px: 5px 15px
        // becomes 4px 14px 4px 14px, and the content stays where it was.
        QTest::newRow("button") << "QPushButton { background-color: #333333; border: 1px solid "
                                   "#444444; padding: 5px 15px; }"
                                << "QPushButton:focus { border: 2px solid #4aa3ff; padding: 4px "
                                   "14px 4px 14px; }";
        // With no border and no padding there is nothing to take from. fill therefore adds 2px of
        // padding to the unfocused rule and sets it to 0 on focus, where the 2px white ring takes
        // that room.
        QTest::newRow("no room: unfocused padding carries the ring")
            << "QPushButton#save { background-color: #007acc; border: none; }"
            << "QPushButton#save { padding-top: 2px; padding-right: 2px; padding-bottom: 2px; "
               "padding-left: 2px; }QPushButton#save:focus { border: 2px solid #ffffff; padding: "
               "0px 0px 0px 0px; }";
        // The rule goes on the selected tab. Top, right and left lose 1px of the 10px 20px
        // padding. The bottom keeps 10px, since the selected tab's bottom border was already 2px.
        QTest::newRow("tab bar: on the current tab")
            << "QTabBar::tab { background-color: #2d2d2d; padding: 10px 20px; border: 1px solid "
               "#3d3d3d; border-bottom: none; } QTabBar::tab:selected { background-color: "
               "#1e1e1e; border-bottom: 2px solid #007acc; }"
            << "QTabBar::tab:selected:focus { border: 2px solid #ffffff; padding: 9px 19px 10px "
               "19px; }";
        // The line edit has no fill of its own, so the ring is measured against QWidget's #ffffff
        // and comes out #0062a3; padding of 5px becomes 4px on each side.
        QTest::newRow("no fill: the sheet's surface")
            << "QWidget { background-color: #ffffff; } QLineEdit { border: 1px solid #cccccc; "
               "padding: 5px; }"
            << "QLineEdit:focus { border: 2px solid #0062a3; padding: 4px 4px 4px 4px; }";
    }

    void fillAppendsTheFocusRule()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, expected);
        const QString filled = Palette::fill(sheet, 1);
        // The original sheet must come back unchanged as a prefix, because fill only appends; the
        // message shows the whole result.
        QVERIFY2(filled.startsWith(sheet), qPrintable(filled));
        // Everything past the original sheet must be the expected rule; trimmed() ignores the
        // space fill puts in between.
        QCOMPARE(filled.mid(sheet.size()).trimmed(), expected);
    }

    void fillLeavesOthersAlone()
    {
        // The four sheets are bare declarations with no selector, HTML with a style element, a
        // sheet with a :focus rule of its own, and a sheet whose only selectors are QLabel and
        // QWidget.
        for (const QString& sheet :
             {QStringLiteral("background-color: #333333; color: white;"),
              QStringLiteral("<style>QLineEdit { border: 1px solid #444444; }</style><p>Grace</p>"),
              QStringLiteral("QLineEdit { border: 1px solid #444444; } QLineEdit:focus { border: "
                             "1px solid #007acc; }"),
              QStringLiteral("QLabel { color: #ffffff; } QWidget { background: #000000; }")})
            QCOMPARE(Palette::fill(sheet, 1), sheet);
    }

    void hintInkReads_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("base");
        QTest::newRow("dark field #ccc on #3d3d3d") << "#cccccc"
                                                    << "#3d3d3d";
        QTest::newRow("#333 on white") << "#333333"
                                       << "#ffffff";
        QTest::newRow("black on white") << "#000000"
                                        << "#ffffff";
        QTest::newRow("the title's blue on white") << "#007acc"
                                                   << "#ffffff";
        // #999999 on white is already below 4.5:1, so the ink has to move away from the text, not
        // toward the base.
        QTest::newRow("a text below 4.5:1 itself") << "#999999"
                                                   << "#ffffff";
        QTest::newRow("white on the dark window") << "#ffffff"
                                                  << "#1e1e1e";
        // #777777 has a lightness of about 0.47, above the 0.45 cut below, so the neutral ink here
        // is black.
        QTest::newRow("dim text on a mid grey") << "#888888"
                                                << "#777777";
    }

    void hintInkReads()
    {
        QFETCH(QString, text);
        QFETCH(QString, base);
        const QColor t(text);
        const QColor b(base);
        const QColor ink = Palette::hintInk(t, b);
        // Every row must reach 4.5:1 against the base; the message adds the measured ratio.
        QVERIFY2(ReadableInk::contrast(ink, b) >= 4.5,
                 qPrintable(ink.name() + " on " + base + ": "
                            + QString::number(ReadableInk::contrast(ink, b))));
        // The ink differs from the text even where the text already reads, as with black on white.
        QVERIFY(ink != t);
        // Never past half way to the base: moved from the text (or the
        // neutral ink) at most half way, channel by channel.
        const auto withinHalf = [&ink, &b](const QColor& from) {
            for (auto channel : {&QColor::red, &QColor::green, &QColor::blue}) {
                const int whole = (b.*channel)() - (from.*channel)();
                const int moved = (ink.*channel)() - (from.*channel)();
                if (std::abs(moved) > std::abs(whole) / 2 + 1
                    || (moved != 0 && (moved > 0) != (whole > 0)))
                    return false;
            }
            return true;
        };
        // Black when the base's lightness is above 0.45, white otherwise; the ink may have started
        // from this neutral rather than from the text.
        const QColor neutral = b.lightnessF() > 0.45 ? QColor(Qt::black) : QColor(Qt::white);
        QVERIFY2(withinHalf(t) || withinHalf(neutral), qPrintable(ink.name()));
    }

    void hintInkOfTheBlueTitleIsGrey()
    {
        // A coloured title and black text on white both come out as the same grey, #737373.
        QCOMPARE(Palette::hintInk(QColor("#007acc"), Qt::white).name(), QStringLiteral("#737373"));
        // Moved toward the base as far as reads.
        QCOMPARE(Palette::hintInk(Qt::black, Qt::white).name(), QStringLiteral("#737373"));
    }
};

// No test here paints, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestPalette)
#include "tst_palette.moc"
