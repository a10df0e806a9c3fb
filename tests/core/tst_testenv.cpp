/*
 * Confirms that after TestEnv::prepare the application sees only the fonts the set-up installs,
 * and that common family names and a monospace style hint fall back to those fonts. QTEST_MAIN is
 * used here, not the GUI-less main of the other tests, because the font database needs a GUI
 * application.
 */
#include "testenv.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QtTest>

// The tests lay text out with the fonts the set-up installs and no others,
// whatever else the machine has.
class TestTestEnv : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    void fontsAreTheSetUpsOwn()
    {
        QVERIFY(TestEnv::ownFonts());
        QStringList families = QFontDatabase::families();
        // Qt lists fontconfig's generic names beside the fonts themselves.
        for (const char* generic : {"Monospace", "Sans Serif", "Serif"})
            families.removeAll(QLatin1String(generic));
        // Sorting makes the comparison independent of the order in which Qt lists families.
        families.sort();
        const QStringList expected{"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif",
                                   "Noto Color Emoji"};
        // On failure the message lists the families actually found.
        QVERIFY2(families == expected, qPrintable(families.join(", ")));
    }

    void familiesResolveToTheSetUpsFonts_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("fixedPitch");
        QTest::addColumn<QString>("given");
        QTest::newRow("Arial") << "Arial" << false << "DejaVu Sans";
        QTest::newRow("Segoe UI") << "Segoe UI" << false << "DejaVu Sans";
        QTest::newRow("monospace") << "monospace" << true << "DejaVu Sans Mono";
        QTest::newRow("Consolas") << "Consolas" << true << "DejaVu Sans Mono";
    }

    void familiesResolveToTheSetUpsFonts()
    {
        QFETCH(QString, asked);
        QFETCH(bool, fixedPitch);
        QFETCH(QString, given);
        QFont font(asked);
        // Monospace rows also set the style hint, so the match is asked for a fixed-pitch font,
        // not only by name.
        if (fixedPitch)
            font.setStyleHint(QFont::Monospace);
        // QFontInfo reports the family actually matched, so Arial, Segoe UI and Consolas, which
        // the set-up does not install, have to land on a DejaVu font.
        QCOMPARE(QFontInfo(font).family(), given);
    }
};

QTEST_MAIN(TestTestEnv)
#include "tst_testenv.moc"
