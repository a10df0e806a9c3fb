#include "testenv.h"

#include "core/palette.h"

#include <QColor>
#include <QRegularExpression>
#include <QtTest>

// Roles name their colours from their theme's list; a name the list does not
// have would reach style sheets as it stands.
class TestPalette : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    void everyRoleNamesAColourOfItsTheme()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Unknown colour")));
        // The first lookup resolves every role of both themes.
        for (const int theme : {1, 2}) {
            const QString colour = Palette::color(ColorRole::WindowBackground, theme);
            QVERIFY(QColor::isValidColor(colour));
        }
        QCOMPARE(Palette::color(ColorRole::Accent, 1), QStringLiteral("#007acc"));
        QCOMPARE(Palette::fill(QStringLiteral("a {WindowBackground} b {Accent}"), 2),
                 QStringLiteral("a #f3f3f3 b #007acc"));
    }
};

QTEST_GUILESS_MAIN(TestPalette)
#include "tst_palette.moc"
