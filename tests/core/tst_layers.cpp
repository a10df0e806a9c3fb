#include "testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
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

// The layer folder an include line points into, or an empty string when it
// points at none of ours. Quoted paths that start with "." are read against
// the including file's folder, as the compiler reads them first; any other
// path, quoted or in angle brackets, names its folder first, as the include
// path does.
QString includedFolder(const QString& line, const QString& fileFolder, const QString& sourceRoot)
{
    static const QRegularExpression include(
        QStringLiteral("^\\s*#\\s*include\\s*([\"<])([^\">]+)[\">]"));
    const QRegularExpressionMatch m = include.match(line);
    if (!m.hasMatch())
        return {};
    QString path = m.captured(2).trimmed();
    if (m.captured(1) == QLatin1String("\"") && path.startsWith(QLatin1Char('.'))) {
        path = QDir(sourceRoot)
                   .relativeFilePath(QDir::cleanPath(fileFolder + QLatin1Char('/') + path));
        if (path.startsWith(QLatin1String("..")))
            return {}; // outside the source tree
    }
    const int slash = path.indexOf(QLatin1Char('/'));
    return slash > 0 ? path.left(slash) : QString();
}

// "file:line includes folder/name.h" for every include that points up.
QStringList upwardIncludes(const QString& sourceRoot)
{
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
            const QString fileFolder = QFileInfo(path).absolutePath();
            int lineNumber = 0;
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine());
                ++lineNumber;
                const int target = kLayers.indexOf(includedFolder(line, fileFolder, sourceRoot));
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
        // A tree of our own: includes up in every spelling the compiler
        // accepts, and includes down or sideways that must pass.
        const QString root = TestEnv::workDir() + QStringLiteral("/tree");
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/sync/a.cpp"),
                                   "#include \"core/b.h\"\n"
                                   "#include \"app/mainwindow.h\"\n"
                                   "#include <app/settingstab.h>\n"
                                   "#include \"../ai/aihelper.h\"\n"
                                   "#include <core/palette.h>\n"
                                   "#include \"../core/apppaths.h\"\n"
                                   "#include \"syncengine.h\"\n"
                                   "#include <QString>\n"
                                   "#include <QtCore/QObject>\n"));
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/sync/inner/c.h"),
                                   "#include \"../d.h\"\n"
                                   "# include \"./../../planning/e.h\"\n"
                                   "#include \"../../../outside/f.h\"\n"));
        QStringList found = upwardIncludes(root);
        found.sort();
        QCOMPARE(found,
                 (QStringList{
                     QStringLiteral("sync/a.cpp:2 includes #include \"app/mainwindow.h\""),
                     QStringLiteral("sync/a.cpp:3 includes #include <app/settingstab.h>"),
                     QStringLiteral("sync/a.cpp:4 includes #include \"../ai/aihelper.h\""),
                     QStringLiteral("sync/inner/c.h:2 includes # include \"./../../planning/e.h\""),
                 }));
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
