/*
 * Runs the background painter program on a work folder, then reads the result back through
 * SlideBackgrounds::scan. It checks that each category holds at least three readable 1920x1080
 * pictures and that the category names match SlideBackgrounds::categories() in order. A second run
 * must leave existing files and a user's own file untouched. A target folder that cannot be
 * created must make the painter exit with a non-zero code.
 */
#include "testenv.h"

#include "sermon/slidebackgrounds.h"

#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QtTest>

// The set-up's background painter: real pictures in every category the
// slide builder offers.
class TestSlideBackgrounds : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    void paintsEveryCategory()
    {
        const QString root = TestEnv::workDir() + "/slides/backgrounds";
        QProcess painter;
        painter.start(QLYBACKGROUNDS, {root});
        // waitForFinished returns false if the painter has not finished within 60000 ms (one
        // minute), so a hung or unstartable painter fails here rather than at the exit code.
        QVERIFY(painter.waitForFinished(60000));
        QCOMPARE(painter.exitCode(), 0);

        const QList<SlideBackgrounds::Category> categories = SlideBackgrounds::scan(root);
        QStringList names;
        for (const auto& category : categories) {
            names << category.name;
            QVERIFY2(category.paths.size() >= 3, qPrintable(category.name));
            for (const QString& path : category.paths) {
                QImageReader reader(path);
                QCOMPARE(reader.size(), QSize(1920, 1080));
                QVERIFY2(!reader.read().isNull(), qPrintable(path));
            }
        }
        // Comparing the lists checks both which categories exist and the order they come back in.
        QCOMPARE(names, SlideBackgrounds::categories());

        // A second run keeps what is there.
        const QString first = categories.first().paths.first();
        const QDateTime written = QFileInfo(first).lastModified();
        // This file is not a picture; the second run must neither replace nor delete it.
        QVERIFY(TestEnv::writeFile(root + "/nature/mine.jpg", "the user's own"));
        painter.start(QLYBACKGROUNDS, {root});
        QVERIFY(painter.waitForFinished(60000));
        QCOMPARE(painter.exitCode(), 0);
        QCOMPARE(QFileInfo(first).lastModified(), written);
        QCOMPARE(TestEnv::readFile(root + "/nature/mine.jpg"), QByteArray("the user's own"));

        // A folder that cannot be made is reported.
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/blocked", "a file"));
        painter.start(QLYBACKGROUNDS, {TestEnv::workDir() + "/blocked/backgrounds"});
        QVERIFY(painter.waitForFinished(60000));
        QVERIFY(painter.exitCode() != 0);
    }
};

QTEST_GUILESS_MAIN(TestSlideBackgrounds)
#include "tst_slidebackgrounds.moc"
