#include "testenv.h"

#include "core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

// The one shared write function replaces a file all or nothing and never
// writes through a symbolic link standing at the target.
class TestWholeFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    void writesOrRefuses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("written");
        QTest::newRow("plain file") << "plain" << true;
        QTest::newRow("no file yet") << "new" << true;
        QTest::newRow("link to a file") << "link" << false;
        QTest::newRow("dangling link") << "dangling" << false;
        QTest::newRow("link to a folder") << "folderLink" << false;
        QTest::newRow("missing folder") << "missingFolder" << false;
        QTest::newRow("a folder in the way") << "folder" << false;
        QTest::newRow("linked parent folder") << "linkedParent" << true;
    }

    void writesOrRefuses()
    {
        QFETCH(QString, kind);
        QFETCH(bool, written);

        const QString root = TestEnv::workDir() + QStringLiteral("/case-") + QTest::currentDataTag();
        QDir(root).removeRecursively();
        QVERIFY(QDir().mkpath(root + QStringLiteral("/elsewhere")));
        const QString outside = root + QStringLiteral("/elsewhere/target.txt");
        QVERIFY(TestEnv::writeFile(outside, "the target's own text"));

        QString path = root + QStringLiteral("/file.txt");
        if (kind == QLatin1String("plain")) {
            QVERIFY(TestEnv::writeFile(path, "old"));
        } else if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(outside, path));
        } else if (kind == QLatin1String("dangling")) {
            QVERIFY(QFile::link(root + QStringLiteral("/elsewhere/gone.txt"), path));
        } else if (kind == QLatin1String("folderLink")) {
            QVERIFY(QFile::link(root + QStringLiteral("/elsewhere"), path));
        } else if (kind == QLatin1String("missingFolder")) {
            path = root + QStringLiteral("/no-such-folder/file.txt");
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("linkedParent")) {
            QVERIFY(QFile::link(root + QStringLiteral("/elsewhere"), root + QStringLiteral("/data")));
            path = root + QStringLiteral("/data/notes.txt");
        }
        const bool wasLink = QFileInfo(path).isSymLink();
        const QString linkTarget = QFileInfo(path).symLinkTarget();

        QString error;
        QCOMPARE(WholeFile::write(path, "new text", &error), written);
        QCOMPARE(TestEnv::readFile(outside), QByteArray("the target's own text"));
        if (written) {
            QVERIFY(error.isEmpty());
            QCOMPARE(TestEnv::readFile(path), QByteArray("new text"));
            return;
        }
        QVERIFY(!error.isEmpty());
        if (wasLink) {
            QCOMPARE(error, QDir::toNativeSeparators(path)
                                + QStringLiteral(" is a symbolic link; Quillory does not "
                                                 "write through links."));
            QVERIFY(QFileInfo(path).isSymLink());
            QCOMPARE(QFileInfo(path).symLinkTarget(), linkTarget);
            QVERIFY(!QFileInfo::exists(root + QStringLiteral("/elsewhere/gone.txt")));
        }
        // Nothing is left beside the target.
        QStringList expected{QStringLiteral("elsewhere")};
        if (kind != QLatin1String("missingFolder"))
            expected << QStringLiteral("file.txt");
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                          | QDir::NoDotAndDotDot,
                                      QDir::Name),
                 expected);
    }

    void streamedContentThatFailsLeavesTheOldFile()
    {
        const QString path = TestEnv::workDir() + QStringLiteral("/streamed.txt");
        QVERIFY(TestEnv::writeFile(path, "old"));
        QString error;
        QVERIFY(!WholeFile::write(
            path,
            [](QIODevice& out, QString* why) {
                out.write("half");
                *why = QStringLiteral("the source could not be read");
                return false;
            },
            &error));
        QCOMPARE(error, QStringLiteral("the source could not be read"));
        QCOMPARE(TestEnv::readFile(path), QByteArray("old"));
    }
};

QTEST_GUILESS_MAIN(TestWholeFile)
#include "tst_wholefile.moc"
