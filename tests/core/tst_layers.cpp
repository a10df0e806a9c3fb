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

// The folders of the program's own code (tests excluded).
const QStringList kCodeFolders =
    kLayers + QStringList{QStringLiteral("bench"), QStringLiteral("tools")};

// "file:line: text" for every line of a source file under `folders` of
// `sourceRoot`, but the files `allowed` (relative paths), that a pattern
// matches. Line comments are left out; a gate speaks of what it replaces.
QStringList linesMatching(const QString& sourceRoot, const QStringList& folders,
                          const QStringList& allowed, const QList<QRegularExpression>& patterns)
{
    static const QRegularExpression lineComment(QStringLiteral("//.*$"));
    QStringList found;
    const QDir root(sourceRoot);
    for (const QString& folder : folders) {
        QDirIterator it(sourceRoot + QLatin1Char('/') + folder,
                        {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = root.relativeFilePath(path);
            if (allowed.contains(relative))
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            int lineNumber = 0;
            while (!file.atEnd()) {
                const QString line =
                    QString::fromUtf8(file.readLine()).remove(lineComment).trimmed();
                ++lineNumber;
                for (const QRegularExpression& pattern : patterns) {
                    if (pattern.match(line).hasMatch()) {
                        found
                            << QStringLiteral("%1:%2: %3").arg(relative).arg(lineNumber).arg(line);
                        break;
                    }
                }
            }
        }
    }
    return found;
}

// A planning page is laid out for print or PDF only by HtmlPrinting, which
// holds the print budget.
QStringList printsBesideTheGate(const QString& sourceRoot)
{
    static const QList<QRegularExpression> patterns = {
        QRegularExpression(QStringLiteral("\\bQPdfWriter\\b")),
        QRegularExpression(QStringLiteral("\\bQTextDocument\\s*::\\s*print\\b")),
        QRegularExpression(QStringLiteral("(\\.|->)\\s*print\\s*\\(")),
    };
    return linesMatching(sourceRoot, {QStringLiteral("planning")},
                         {QStringLiteral("planning/htmlprinting.cpp")}, patterns);
}

// A settings object is built only by SettingsStore: as a variable, a
// temporary, with new or by make_unique. References and pointers to one,
// and its enums, may be named anywhere.
QStringList settingsBesideTheStore(const QString& sourceRoot)
{
    static const QList<QRegularExpression> patterns = {
        QRegularExpression(QStringLiteral("\\bQSettings\\s*[({]")),
        QRegularExpression(QStringLiteral("\\bQSettings\\s+[A-Za-z_]\\w*\\s*[({;=,)]")),
        QRegularExpression(QStringLiteral("\\bnew\\s+QSettings\\b")),
        QRegularExpression(QStringLiteral("make_(unique|shared)\\s*<\\s*QSettings\\s*>")),
    };
    return linesMatching(
        sourceRoot, kCodeFolders,
        {QStringLiteral("core/settingsstore.h"), QStringLiteral("core/settingsstore.cpp")},
        patterns);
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

    void planningPrintsHaveOneGate()
    {
        const QStringList found = printsBesideTheGate(QStringLiteral(QLY_SOURCE_DIR));
        QVERIFY2(found.isEmpty(),
                 qPrintable(QStringLiteral("Prints beside HtmlPrinting:\n")
                            + found.join(QLatin1Char('\n'))));

        // Planted: each way past the gate is found; the gate itself, a call
        // of it and a QPrinter set up for it are not.
        const QString root = TestEnv::workDir() + QStringLiteral("/prints");
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/planning/htmlprinting.cpp"),
                                   "QPdfWriter writer(&out);\ndocument.print(&writer);\n"));
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/planning/fine.cpp"),
                                   "QPrinter printer(QPrinter::HighResolution);\n"
                                   "HtmlPrinting::print(html, font, &printer, &error);\n"
                                   "// a comment may name document.print(&printer)\n"
                                   "const QString printed = fields.printable();\n"));
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/planning/inner/planted.cpp"),
                                   "    QPdfWriter pdf(path);\n"
                                   "    doc.print(&printer);\n"
                                   "    doc->print(printer);\n"
                                   "    void (QTextDocument::*p)(QPagedPaintDevice*) const = "
                                   "&QTextDocument::print;\n"));
        QStringList planted = printsBesideTheGate(root);
        planted.sort();
        QCOMPARE(planted,
                 (QStringList{
                     QStringLiteral("planning/inner/planted.cpp:1: QPdfWriter pdf(path);"),
                     QStringLiteral("planning/inner/planted.cpp:2: doc.print(&printer);"),
                     QStringLiteral("planning/inner/planted.cpp:3: doc->print(printer);"),
                     QStringLiteral("planning/inner/planted.cpp:4: void (QTextDocument::*p)"
                                    "(QPagedPaintDevice*) const = &QTextDocument::print;"),
                 }));
    }

    void settingsHaveOneWriter()
    {
        const QStringList found = settingsBesideTheStore(QStringLiteral(QLY_SOURCE_DIR));
        QVERIFY2(found.isEmpty(),
                 qPrintable(QStringLiteral("Settings built beside SettingsStore:\n")
                            + found.join(QLatin1Char('\n'))));

        // Planted: every way of building one is found, in any code folder;
        // parameters, pointers, enums and the store itself are not.
        const QString root = TestEnv::workDir() + QStringLiteral("/settings");
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/core/settingsstore.cpp"),
                                   "m_settings = std::make_unique<QSettings>(path, "
                                   "QSettings::IniFormat);\n"));
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/core/fine.cpp"),
                                   "#include <QSettings>\n"
                                   "class QSettings;\n"
                                   "void write(QSettings& synced, QSettings& local) const;\n"
                                   "for (QSettings* written : {&a, &b}) {\n"
                                   "if (s.status() != QSettings::NoError)\n"
                                   "// QSettings writes on release\n"
                                   "SettingsStore local = SettingsStore::local();\n"));
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/app/a.cpp"),
                                   "QSettings local(AppPaths::localSettingsFile(), "
                                   "QSettings::IniFormat);\n"
                                   "return QSettings(path, QSettings::IniFormat).value(key);\n"
                                   "auto* s = new QSettings(path, QSettings::IniFormat);\n"));
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/bench/b.cpp"),
                                   "QSettings plain;\n"
                                   "auto s = std::make_unique<QSettings>(QString(), "
                                   "QSettings::IniFormat);\n"
                                   "QSettings braced{path, QSettings::IniFormat};\n"));
        QStringList planted = settingsBesideTheStore(root);
        planted.sort();
        QCOMPARE(
            planted,
            (QStringList{
                QStringLiteral("app/a.cpp:1: QSettings local(AppPaths::localSettingsFile(), "
                               "QSettings::IniFormat);"),
                QStringLiteral("app/a.cpp:2: return QSettings(path, "
                               "QSettings::IniFormat).value(key);"),
                QStringLiteral("app/a.cpp:3: auto* s = new QSettings(path, "
                               "QSettings::IniFormat);"),
                QStringLiteral("bench/b.cpp:1: QSettings plain;"),
                QStringLiteral("bench/b.cpp:2: auto s = std::make_unique<QSettings>(QString(), "
                               "QSettings::IniFormat);"),
                QStringLiteral("bench/b.cpp:3: QSettings braced{path, QSettings::IniFormat};"),
            }));
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
