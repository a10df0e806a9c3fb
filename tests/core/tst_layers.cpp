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

// "file:line: text" for every message box built outside the prompts' own
// file: a variable, a temporary, a `new`, or Qt's static boxes. The box's
// button, role and icon enums may be named anywhere.
QStringList messageBoxesBuilt(const QString& sourceRoot)
{
    static const QRegularExpression built(QStringLiteral(
        "\\bnew\\s+QMessageBox\\b"
        "|\\bQMessageBox\\s*[({]"
        "|\\bQMessageBox\\s*[*&]?\\s*[A-Za-z_]\\w*\\s*[({;=]"
        "|\\bQMessageBox\\s*::\\s*(information|warning|critical|question|about|aboutQt)\\s*\\("));
    const QString door = QStringLiteral("core/prompts.cpp");
    QStringList found;
    for (const QString& layer : kLayers) {
        QDirIterator it(sourceRoot + QLatin1Char('/') + layer,
                        {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(sourceRoot).relativeFilePath(path);
            if (relative == door)
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            int lineNumber = 0;
            while (!file.atEnd()) {
                QString line = QString::fromUtf8(file.readLine());
                ++lineNumber;
                const qsizetype comment = line.indexOf(QLatin1String("//"));
                if (comment >= 0)
                    line.truncate(comment);
                if (built.match(line).hasMatch())
                    found << QStringLiteral("%1:%2: %3").arg(relative).arg(lineNumber).arg(
                        line.trimmed());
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

    // Every message box is built by Prompts, which shows its text as plain
    // text unless the caller asks otherwise.
    void messageBoxesHaveOneDoor()
    {
        const QStringList found = messageBoxesBuilt(QStringLiteral(QLY_SOURCE_DIR));
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("Message boxes built outside "
                                                            "core/prompts.cpp:\n")
                                             + found.join(QLatin1Char('\n'))));

        // A planted tree: each way of building a box is found; the enums,
        // a comment, an include and the door itself are not.
        const QString root = TestEnv::workDir() + QStringLiteral("/boxes");
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/app/a.cpp"),
                                   "QMessageBox box(QMessageBox::Warning, t, x);\n"
                                   "auto* b = new QMessageBox(this);\n"
                                   "QMessageBox::warning(this, t, x);\n"
                                   "QMessageBox::about (this, t, x);\n"
                                   "QMessageBox{}.exec();\n"
                                   "QMessageBox* held = nullptr;\n"
                                   "request.buttons = QMessageBox::Yes | QMessageBox::No;\n"
                                   "request.icon = QMessageBox::Information;\n"
                                   "// QMessageBox box(this) in a comment\n"
                                   "#include <QMessageBox>\n"));
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/core/prompts.cpp"),
                                   "QMessageBox box(r.icon, r.title, r.text);\n"));
        QCOMPARE(messageBoxesBuilt(root),
                 (QStringList{
                     QStringLiteral("app/a.cpp:1: QMessageBox box(QMessageBox::Warning, t, x);"),
                     QStringLiteral("app/a.cpp:2: auto* b = new QMessageBox(this);"),
                     QStringLiteral("app/a.cpp:3: QMessageBox::warning(this, t, x);"),
                     QStringLiteral("app/a.cpp:4: QMessageBox::about (this, t, x);"),
                     QStringLiteral("app/a.cpp:5: QMessageBox{}.exec();"),
                     QStringLiteral("app/a.cpp:6: QMessageBox* held = nullptr;"),
                 }));
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
