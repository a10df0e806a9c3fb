#include "testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

// The folders stand in layers: each may include itself and the folders
// before it in this list, never one after it. A lower part that needs a
// higher one is handed what it needs by the owner above.
namespace {

const QStringList kLayers = {QStringLiteral("platform"),  QStringLiteral("core"),
                             QStringLiteral("sync"),      QStringLiteral("scripture"),
                             QStringLiteral("sermon"),    QStringLiteral("planning"),
                             QStringLiteral("ai"),        QStringLiteral("app")};

// "file:line includes folder/name.h" for every include that points up.
QStringList upwardIncludes(const QString& sourceRoot)
{
    static const QRegularExpression include(
        QStringLiteral("^\\s*#\\s*include\\s+\"([A-Za-z_]+)/[^\"]+\""));
    QStringList found;
    for (int layer = 0; layer < kLayers.size(); ++layer) {
        const QString folder = sourceRoot + QLatin1Char('/') + kLayers[layer];
        QDirIterator it(folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            int lineNumber = 0;
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine());
                ++lineNumber;
                const QRegularExpressionMatch m = include.match(line);
                if (!m.hasMatch())
                    continue;
                const int target = kLayers.indexOf(m.captured(1));
                if (target > layer)
                    found << QStringLiteral("%1:%2 includes %3")
                                 .arg(QDir(sourceRoot).relativeFilePath(path))
                                 .arg(lineNumber)
                                 .arg(line.trimmed());
            }
        }
    }
    return found;
}

} // namespace

class TestLayers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    void everyFolderIsThere()
    {
        for (const QString& layer : kLayers)
            QVERIFY2(QDir(QStringLiteral(QLY_SOURCE_DIR "/") + layer).exists(), qPrintable(layer));
    }

    void includesPointDown()
    {
        const QStringList up = upwardIncludes(QStringLiteral(QLY_SOURCE_DIR));
        QVERIFY2(up.isEmpty(), qPrintable(QStringLiteral("Includes that point up:\n")
                                          + up.join(QLatin1Char('\n'))));
    }

    void theCheckFindsAnUpwardInclude()
    {
        // A tree of our own with one include up and one down.
        const QString root = TestEnv::workDir() + QStringLiteral("/tree");
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/sync/a.cpp"),
                                   "#include \"core/b.h\"\n#include \"app/mainwindow.h\"\n"));
        QCOMPARE(upwardIncludes(root),
                 QStringList{QStringLiteral("sync/a.cpp:2 includes #include \"app/mainwindow.h\"")});
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
