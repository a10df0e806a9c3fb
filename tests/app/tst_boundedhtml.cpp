// HTML becomes a document only through BoundedHtml: lengths are held to
// their limits, alone and added up, in every view and in a printed PDF.
#include "htmlviews.h"
#include "testenv.h"

#include "ai/chatbrowser.h"
#include "core/boundedhtml.h"
#include "planning/htmlprinting.h"
#include "scripture/offlinetextbrowser.h"
#include "scripture/offlinetextdocument.h"
#include "sermon/manuscriptedit.h"
#include "sermon/sermonfile.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QtTest>

#include <functional>

namespace {

// ---- The guard

// `text` with comments, string and character literals blanked out; line
// breaks stay, so line numbers hold.
QString codeOnly(const QString& text)
{
    // Works on a copy and blanks one character at a time, so the result keeps the exact length and
    // line breaks of `text`; callers count on this to map offsets and line indexes back to the
    // file.
    QString code = text;
    enum { Code, Line, Block, String, Char } state = Code;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        // Past the last character `next` is a null QChar, so a slash or star at the very end never
        // opens or closes a comment.
        const QChar next = i + 1 < code.size() ? code.at(i + 1) : QChar();
        switch (state) {
        case Code:
            // Only the first slash is blanked here; the second is blanked on the next pass, which
            // is already in the Line state.
            if (c == u'/' && next == u'/') {
                state = Line;
                code[i] = u' ';
            } else if (c == u'/' && next == u'*') {
                state = Block;
                code[i] = u' ';
            } else if (c == u'"') {
                // The opening quote is kept, and so is the closing one, so a literal leaves two
                // quotes around blanks: "fromHtml(" becomes a quote, nine spaces and a quote, and
                // no pattern can match inside it.
                state = String;
            } else if (c == u'\'') {
                state = Char;
            }
            break;
        case Line:
            // A line comment ends at the newline, which is kept and read again as code.
            if (c == u'\n')
                state = Code;
            else
                code[i] = u' ';
            break;
        case Block:
            // The closing star and slash are blanked and skipped together, so that slash cannot
            // open a new comment; newlines inside the block stay.
            if (c == u'*' && next == u'/') {
                code[i] = u' ';
                code[i + 1] = u' ';
                ++i;
                state = Code;
            } else if (c != u'\n') {
                code[i] = u' ';
            }
            break;
        case String:
        case Char:
            // A backslash and the character after it are blanked as one, so an escaped quote such
            // as \" does not end the literal; an escaped newline stays in place to keep the line
            // count.
            if (c == u'\\') {
                code[i] = u' ';
                if (i + 1 < code.size() && next != u'\n')
                    code[++i] = u' ';
            } else if ((state == String && c == u'"') || (state == Char && c == u'\'')) {
                // Only the matching quote ends the literal; a quote of the other kind inside it is
                // blanked like any other character.
                state = Code;
            } else if (c != u'\n') {
                code[i] = u' ';
            }
            break;
        }
    }
    return code;
}

// One project file: its path from the scanned root and its text as codeOnly leaves it.
struct Source {
    QString path; // relative to the root
    QString code;
};

// Collects every .h and .cpp file under the top-level folders of `root`, recursing into each one;
// files that lie directly in `root` are not read. Files that cannot be opened are passed over.
QList<Source> sources(const QString& root)
{
    QList<Source> found;
    const QDir top(root);
    const QStringList folders = top.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : folders) {
        // Tests and benchmarks may build documents as they like; build
        // folders hold generated code.
        if (folder == QLatin1String("tests") || folder == QLatin1String("bench")
            || QFileInfo::exists(top.filePath(folder + QLatin1String("/CMakeCache.txt"))))
            continue;
        // The iterator filters by name and file type only, so each match is read as UTF-8 and
        // stored already blanked.
        QDirIterator it(top.filePath(folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // Paths are kept relative to `root`, such as scripture/plantedview.cpp, which is the
            // form pathsBesideTheGate reports and the tests compare against.
            found.append({top.relativeFilePath(path), codeOnly(QString::fromUtf8(file.readAll()))});
        }
    }
    return found;
}

// The classes that are, or derive from, one of `bases`.
QSet<QString> derivedFrom(const QList<Source>& all, QSet<QString> bases)
{
    // Matches a class definition that has a base list, such as "class PlantedView : public
    // QTextBrowser {"; group 1 is the name, and group 2 is everything between the colon and the
    // brace. A forward declaration has no colon or brace and does not match.
    static const QRegularExpression declaration(
        QStringLiteral("\\bclass\\s+(\\w+)\\s*(?:final\\s*)?:\\s*([^{;]+)\\{"));
    // Repeats whole passes until one adds nothing, so a chain resolves in any file order: with A :
    // B read before B : QTextEdit, the first pass adds B, the second adds A, and the third adds
    // nothing and ends the loop.
    bool grew = true;
    while (grew) {
        grew = false;
        for (const Source& source : all) {
            auto it = declaration.globalMatch(source.code);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                // A class already in the set needs no second look, so `grew` stays false once no
                // new class turns up.
                if (bases.contains(m.captured(1)))
                    continue;
                const QStringList parents = m.captured(2).split(QLatin1Char(','));
                for (QString parent : parents) {
                    // Takes the last word of each base, which drops access and virtual keywords: "
                    // public QTextBrowser" gives QTextBrowser.
                    parent =
                        parent.trimmed().split(QRegularExpression(QStringLiteral("\\s+"))).last();
                    if (bases.contains(parent)) {
                        bases.insert(m.captured(1));
                        grew = true;
                        break;
                    }
                }
            }
        }
    }
    return bases;
}

// Names `code` gives to objects of `types`: variables, members and
// functions returning one.
QSet<QString> namesOf(const QString& code, const QSet<QString>& types)
{
    QSet<QString> names;
    // With no types the alternation below would be empty, and every pattern would then match any
    // declaration at all, so an empty set returns no names.
    if (types.isEmpty())
        return names;
    // Type names are plain identifiers, so they go into the alternation without escaping.
    const QString alternatives = QStringList(types.values()).join(QLatin1Char('|'));
    // Pointer or reference declarations, such as "PlantedView* m_view" or "QTextEdit& const edit",
    // give the name that follows the sign.
    const QRegularExpression pointer(
        QStringLiteral("\\b(?:%1)\\s*[*&]\\s*(?:const\\s+)?(\\w+)").arg(alternatives));
    // A value declared with one of the types, or a function returning one, followed by ; ( { or =.
    const QRegularExpression value(
        QStringLiteral("\\b(?:%1)\\s+(\\w+)\\s*[;({=]").arg(alternatives));
    // A plain name assigned a new object of one of the types, such as "view = new QTextBrowser".
    const QRegularExpression made(
        QStringLiteral("\\b(\\w+)\\s*=\\s*new\\s+(?:%1)\\b").arg(alternatives));
    // Names from all three patterns go into one set, and a name matched more than once counts
    // once.
    for (const QRegularExpression* expression : {&pointer, &value, &made}) {
        auto it = expression->globalMatch(code);
        while (it.hasNext())
            names.insert(it.next().captured(1));
    }
    return names;
}

// The code of `source` and of the project headers it includes by their
// path from the root or beside it.
QString withHeaders(const Source& source, const QHash<QString, QString>& byPath)
{
    // Only quoted includes are followed; angle-bracket includes name library headers, which are
    // not among the sources.
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    QString code = source.code;
    const QString folder = QFileInfo(source.path).path();
    // The include lines are blanked out of `code` (their names are strings),
    // so they are read from the raw text.
    const QString raw = byPath.value(QStringLiteral("\x01") + source.path);
    auto it = include.globalMatch(raw);
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        // An include is looked up first as a path from the root, then beside the including file;
        // the first hit is appended and the other is skipped. Headers are added one level deep,
        // and their own includes are not followed.
        for (const QString& path : {name, folder + QLatin1Char('/') + name})
            if (byPath.contains(path)) {
                code += QLatin1Char('\n') + byPath.value(path);
                break;
            }
    }
    return code;
}

qsizetype lineStart(const QString& code, int line)
{
    qsizetype at = 0;
    for (int i = 0; i < line && at >= 0; ++i)
        at = code.indexOf(QLatin1Char('\n'), at) + 1;
    return at;
}

// Whether `name` is one of `types`: by its last declaration in the code
// before the call when there is one there (a name may stand for a line edit
// in one function and a text edit in the next), else by the names the file
// and its headers give those types.
bool isOfType(const QString& name, const QString& before, const QSet<QString>& types,
              const QSet<QString>& names)
{
    // Captures the word just before a declaration of `name`, past an optional * or & and const,
    // where the name is followed by ; , ) ( { or =: "QTextEdit* edit =" gives QTextEdit. `name`
    // comes from a \w+ capture, so it needs no escaping.
    const QRegularExpression declared(
        QStringLiteral("\\b(\\w+)\\s*[*&]?\\s*(?:const\\s+)?\\b%1\\s*[;,)({=]").arg(name));
    QString type;
    auto it = declared.globalMatch(before);
    // The last match wins, since it is the declaration nearest the call; "return x;" and "new x("
    // look like declarations as well, so they are passed over.
    while (it.hasNext()) {
        const QString candidate = it.next().captured(1);
        if (candidate != QLatin1String("return") && candidate != QLatin1String("new"))
            type = candidate;
    }
    // Only a capitalised type other than auto is taken as a class name; a lowercase word or auto
    // says nothing about the type, so the answer then comes from `names`.
    if (!type.isEmpty() && type != QLatin1String("auto")
        && QRegularExpression(QStringLiteral("^[A-Z]")).match(type).hasMatch())
        return types.contains(type);
    // A declaration on the call's own line is not in `before`, so "QTextEdit* edit = make();
    // edit->setText(x);" is decided here, by the names namesOf found in the file and its headers.
    return names.contains(name);
}

// "path:line: what" for every way past the gate in the sources under `root`.
QStringList pathsBesideTheGate(const QString& root)
{
    // Each source is kept twice in `byPath`: its blanked code, which the patterns are matched
    // against, and its raw text read again from disk, which withHeaders needs for the include
    // names.
    const QList<Source> all = sources(root);
    QHash<QString, QString> byPath;
    for (const Source& source : all) {
        byPath.insert(source.path, source.code);
        QFile raw(QDir(root).filePath(source.path));
        if (raw.open(QIODevice::ReadOnly))
            byPath.insert(QStringLiteral("\x01") + source.path, QString::fromUtf8(raw.readAll()));
    }
    // setText matters on text edits and browsers, and setSource only on browsers, so the receivers
    // of the two calls are checked against separate sets of classes, each grown through the
    // project's own subclasses.
    const QSet<QString> edits =
        derivedFrom(all, {QStringLiteral("QTextEdit"), QStringLiteral("QTextBrowser")});
    const QSet<QString> browsers = derivedFrom(all, {QStringLiteral("QTextBrowser")});

    // These four calls read HTML or Markdown whatever object they are made on, so each is reported
    // without looking at the receiver.
    static const QRegularExpression always(
        QStringLiteral("\\b(setHtml|insertHtml|fromHtml|setMarkdown)\\s*\\("));
    // setText and setSource also exist on line edits and media players, so only the receiver's
    // name is captured. An optional "()" lets a getter such as view()->setText( match as well.
    static const QRegularExpression setText(
        QStringLiteral("\\b(\\w+)\\s*(?:\\(\\s*\\))?\\s*(?:->|\\.)\\s*setText\\s*\\("));
    static const QRegularExpression setSource(
        QStringLiteral("\\b(\\w+)\\s*(?:\\(\\s*\\))?\\s*(?:->|\\.)\\s*setSource\\s*\\("));

    QStringList found;
    for (const Source& source : all) {
        // The gate itself is the one file allowed to make these calls.
        if (source.path == QLatin1String("core/boundedhtml.cpp"))
            continue;
        const QString context = withHeaders(source, byPath);
        // Names are gathered over the file together with its headers, because members such as
        // m_view are declared in the header.
        const QSet<QString> editNames = namesOf(context, edits);
        const QSet<QString> browserNames = namesOf(context, browsers);
        // Lines are split from the blanked code, whose line breaks match the file's, so calls
        // inside comments or strings never match.
        const QStringList lines = source.code.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            const QString& line = lines.at(i);
            QStringList what;
            auto hit = always.globalMatch(line);
            while (hit.hasNext())
                what << hit.next().captured(1);
            // Only code before the current line is searched for declarations; anything declared on
            // the call's own line is left to the names.
            const qsizetype at = lineStart(source.code, i);
            hit = setText.globalMatch(line);
            while (hit.hasNext())
                if (isOfType(hit.next().captured(1), source.code.left(at), edits, editNames))
                    what << QStringLiteral("setText");
            hit = setSource.globalMatch(line);
            while (hit.hasNext())
                if (isOfType(hit.next().captured(1), source.code.left(at), browsers, browserNames))
                    what << QStringLiteral("setSource");
            // A line with several calls gives one entry for each, in the order the patterns are
            // tried.
            for (const QString& form : std::as_const(what))
                found << QStringLiteral("%1:%2: %3").arg(source.path).arg(i + 1).arg(form);
        }
    }
    // Sorting makes the list independent of the order in which the directory iterator returns
    // files, so a test can compare it with a fixed list.
    found.sort();
    return found;
}

// ---- Lengths

QTextDocument* built(const QString& html, QTextDocument* document)
{
    // Returns null when BoundedHtml refuses the markup, so QVERIFY(built(...)) fails on a refusal.
    if (!BoundedHtml::setContent(document, html, BoundedHtml::OwnMarkup))
        return nullptr;
    return document;
}

// Only tables that are direct children of the root frame are found; a table nested inside another
// frame is not.
QTextTable* firstTable(QTextDocument* document)
{
    for (QTextFrame* frame : document->rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame))
            return table;
    return nullptr;
}

QTextFrame* firstFrame(QTextDocument* document)
{
    const QList<QTextFrame*> frames = document->rootFrame()->childFrames();
    return frames.isEmpty() ? nullptr : frames.first();
}

// The first block with text.
QTextBlock textBlock(QTextDocument* document)
{
    // Skips empty blocks, such as the one a table leaves before it, and falls back to the first
    // block when no block has text.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        if (!block.text().isEmpty())
            return block;
    return document->begin();
}

QTextCharFormat textFormat(QTextDocument* document)
{
    const QTextBlock block = textBlock(document);
    // The first fragment carries the span's font; an empty block has no fragment, so the block's
    // own character format is used instead.
    return block.begin().atEnd() ? block.charFormat() : block.begin().fragment().charFormat();
}

using Reading = std::function<qreal(QTextDocument*)>;

// A number property, whether Qt keeps it as an integer or not.
qreal number(const QTextFormat& format, int property) { return format.property(property).toReal(); }

// Gives NaN when the markup built no table, a value that equals none of the expected lengths in
// the rows.
qreal tableProperty(QTextDocument* d, int property)
{
    QTextTable* table = firstTable(d);
    return table ? number(table->format(), property) : qQNaN();
}

qreal cellProperty(QTextDocument* d, int property)
{
    QTextTable* table = firstTable(d);
    // The cell in the first row and column, the only cell kTableText makes.
    return table ? number(table->cellAt(0, 0).format(), property) : qQNaN();
}

// %1 takes the table's attributes and %2 the cell's; either may be left empty.
const QString kTableText = QStringLiteral("<table %1><tr><td %2>x</td></tr></table>");
const QString kParagraphText = QStringLiteral("<p style=\"%1\">A paragraph of text.</p>");

// Lays `document` out at `width` and gives its height.
qreal laidOutHeight(QTextDocument* document, qreal width = 600)
{
    // The height depends on the width lines wrap at, so the width is set before the size is read.
    document->setTextWidth(width);
    return document->documentLayout()->documentSize().height();
}

using HtmlViews::everyView;

QString repeated(const QString& piece, int times) { return piece.repeated(times); }

// Runs pdftotext with "-" as its output, so the text comes back on standard output. A tool that
// fails to start or runs past the 600,000 ms wait gives an empty string, which then fails every
// contains check.
QString pdfText(const QString& pdf)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!tool.waitForFinished(600000))
        return QString();
    return QString::fromUtf8(tool.readAllStandardOutput());
}

} // namespace

// Each private slot is one test; a slot ending in _data fills the rows for the slot of the same
// name, whose QFETCH lines read those rows column by column.
class TestBoundedHtml : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    void everyHtmlGoesThroughTheGate()
    {
        // QLY_SOURCE_DIR names the tree that is scanned; on failure the message lists each
        // path:line: call found, one per line.
        const QStringList found = pathsBesideTheGate(QStringLiteral(QLY_SOURCE_DIR));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    void theGuardFindsEachWayPast()
    {
        // Builds a small tree with known calls, so each rule of the guard is checked against lines
        // whose outcome is fixed.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const auto plant = [&](const QString& path, const QByteArray& text) {
            QVERIFY(TestEnv::writeFile(root.filePath(path), text));
        };
        // PlantedView derives from QTextBrowser in the header, which puts it in both the edit and
        // browser sets, and that makes PlantedPanel's m_view a browser name for the setSource call
        // in the source.
        plant(QStringLiteral("scripture/plantedview.h"),
              "#include <QTextBrowser>\n"
              "class PlantedView : public QTextBrowser\n{\n};\n"
              "class PlantedPanel\n{\n    PlantedView* m_view = nullptr;\n};\n");
        // The last four lines must not be reported: QMediaPlayer and QLineEdit are neither edits
        // nor browsers, and the calls inside the comment and the string are blanked away.
        plant(QStringLiteral("scripture/plantedview.cpp"),
              "#include \"plantedview.h\"\n"                               // 1
              "void a(QTextDocument* d) { d->setHtml(x); }\n"              // 2
              "void b(QTextCursor& c) { c.insertHtml(x); }\n"              // 3
              "auto f = QTextDocumentFragment::fromHtml(x);\n"             // 4
              "void c(QTextDocument* d) { d->setMarkdown(x); }\n"          // 5
              "void e() { QTextEdit* edit = make(); edit->setText(x); }\n" // 6
              "void PlantedPanel::g() { m_view->setSource(u); }\n"         // 7
              "void h() { QMediaPlayer* player = p(); player->setSource(u); }\n"
              "void i() { QLineEdit* line = l(); line->setText(x); }\n"
              "// setHtml( in a comment, and /* insertHtml( */ too\n"
              "const char* s = \"fromHtml(\";\n");
        // Files under tests and bench, and the gate's own file, are skipped by path; the build
        // folder is skipped because it holds a CMakeCache.txt.
        plant(QStringLiteral("tests/tst_planted.cpp"),
              "void t(QTextDocument* d) { d->setHtml(x); }\n");
        plant(QStringLiteral("bench/planted_bench.cpp"),
              "void t(QTextDocument* d) { d->setHtml(x); }\n");
        plant(QStringLiteral("core/boundedhtml.cpp"),
              "void t(QTextDocument* d) { d->setHtml(x); }\n");
        plant(QStringLiteral("build/CMakeCache.txt"), "\n");
        plant(QStringLiteral("build/moc_planted.cpp"),
              "void t(QTextDocument* d) { d->setHtml(x); }\n");

        // Only the source under scripture is reported, with one entry for each of its six calls,
        // in sorted order.
        const QStringList expected = {
            QStringLiteral("scripture/plantedview.cpp:2: setHtml"),
            QStringLiteral("scripture/plantedview.cpp:3: insertHtml"),
            QStringLiteral("scripture/plantedview.cpp:4: fromHtml"),
            QStringLiteral("scripture/plantedview.cpp:5: setMarkdown"),
            QStringLiteral("scripture/plantedview.cpp:6: setText"),
            QStringLiteral("scripture/plantedview.cpp:7: setSource"),
        };
        QCOMPARE(pathsBesideTheGate(root.path()), expected);
    }

    // Each row gives markup, a Reading that pulls one value out of the built document, and the
    // value expected once lengths are bounded.
    void lengthsAreBoundedInTheBuiltDocument_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<Reading>("reading");
        QTest::addColumn<qreal>("expected");

        // These helpers turn a property id into a Reading of the first table, its first cell, the
        // first text block, or that block's character format.
        const auto table = [](int property) {
            return Reading([property](QTextDocument* d) { return tableProperty(d, property); });
        };
        const auto cell = [](int property) {
            return Reading([property](QTextDocument* d) { return cellProperty(d, property); });
        };
        const auto block = [](int property) {
            return Reading([property](QTextDocument* d) {
                return number(textBlock(d).blockFormat(), property);
            });
        };
        const auto character = [](int property) {
            return Reading(
                [property](QTextDocument* d) { return number(textFormat(d), property); });
        };

        // Cell padding and spacing, table, frame and cell borders: 512 px.
        QTest::newRow("cellpadding attribute")
            << kTableText.arg(QStringLiteral("cellpadding=\"99999999\""), QString())
            << table(QTextFormat::TableCellPadding) << 512.0;
        QTest::newRow("cellspacing attribute")
            << kTableText.arg(QStringLiteral("cellspacing=\"99999999\""), QString())
            << table(QTextFormat::TableCellSpacing) << 512.0;
        QTest::newRow("table border attribute")
            << kTableText.arg(QStringLiteral("border=\"99999999\""), QString())
            << table(QTextFormat::FrameBorder) << 512.0;
        QTest::newRow("cell padding in style")
            << kTableText.arg(QString(), QStringLiteral("style=\"padding:99999999px\""))
            << cell(QTextFormat::TableCellTopPadding) << 512.0;
        // 99,999 em is far past 512 px at any font size, so the bound applies after em has been
        // turned into pixels.
        QTest::newRow("cell padding in em")
            << kTableText.arg(QString(), QStringLiteral("style=\"padding-left:99999em\""))
            << cell(QTextFormat::TableCellLeftPadding) << 512.0;
        QTest::newRow("cell border in style")
            << kTableText.arg(QStringLiteral("style=\"border-collapse:collapse\""),
                              QStringLiteral("style=\"border-top:99999999px solid red\""))
            << cell(QTextFormat::TableCellTopBorder) << 512.0;

        // Table and frame margins and padding, block margins, text indent:
        // 2,048 px.
        QTest::newRow("table margin in style")
            << kTableText.arg(QStringLiteral("style=\"margin-top:99999999px\""), QString())
            << table(QTextFormat::FrameTopMargin) << 2048.0;
        QTest::newRow("block margin in style")
            << kParagraphText.arg(QStringLiteral("margin-top:99999999px"))
            << block(QTextFormat::BlockTopMargin) << 2048.0;
        // Qt reads no margin in pt or cm: what it builds is within the limit.
        QTest::newRow("block margin in pt")
            << kParagraphText.arg(QStringLiteral("margin-top:99999999pt"))
            << block(QTextFormat::BlockTopMargin) << 0.0;
        QTest::newRow("block margin in cm")
            << kParagraphText.arg(QStringLiteral("margin-top:99999cm"))
            << block(QTextFormat::BlockTopMargin) << 0.0;
        // A negative length is held to the limit's negative, -2,048, not to zero.
        QTest::newRow("block margin negative")
            << kParagraphText.arg(QStringLiteral("margin-left:-99999999px"))
            << block(QTextFormat::BlockLeftMargin) << -2048.0;
        QTest::newRow("block margin in em")
            << kParagraphText.arg(QStringLiteral("margin-right:9999999em"))
            << block(QTextFormat::BlockRightMargin) << 2048.0;
        QTest::newRow("text indent in style")
            << kParagraphText.arg(QStringLiteral("text-indent:99999999px"))
            << block(QTextFormat::TextIndent) << 2048.0;
        QTest::newRow("text indent negative")
            << kParagraphText.arg(QStringLiteral("text-indent:-99999999px"))
            << block(QTextFormat::TextIndent) << -2048.0;

        // Block and list indent: 50 levels.
        QTest::newRow("block indent")
            << kParagraphText.arg(QStringLiteral("-qt-block-indent:99999999"))
            << block(QTextFormat::BlockIndent) << 50.0;
        // The list indent is read from the list that the first text block belongs to, and is NaN
        // when no list was built.
        QTest::newRow("list indent")
            << QStringLiteral("<ul style=\"-qt-list-indent:99999999\"><li>item</li></ul>")
            << Reading([](QTextDocument* d) {
                   QTextList* list = textBlock(d).textList();
                   return list ? qreal(list->format().indent()) : qQNaN();
               })
            << 50.0;

        // Fixed widths and heights: 16,384 px; percentages 100 %.
        QTest::newRow("table width attribute")
            << kTableText.arg(QStringLiteral("width=\"99999999\""), QString())
            << Reading([](QTextDocument* d) {
                   QTextTable* t = firstTable(d);
                   return t ? t->format().width().rawValue() : qQNaN();
               })
            << 16384.0;
        // A percentage width is held to 100 rather than to the pixel limit, since the raw value of
        // a percentage length is the percent itself.
        QTest::newRow("table width percentage")
            << kTableText.arg(QStringLiteral("width=\"99999%\""), QString())
            << Reading([](QTextDocument* d) {
                   QTextTable* t = firstTable(d);
                   return t ? t->format().width().rawValue() : qQNaN();
               })
            << 100.0;
        QTest::newRow("column width attribute")
            << kTableText.arg(QString(), QStringLiteral("width=\"99999999\""))
            << Reading([](QTextDocument* d) {
                   QTextTable* t = firstTable(d);
                   return t && !t->format().columnWidthConstraints().isEmpty()
                       ? t->format().columnWidthConstraints().first().rawValue()
                       : qQNaN();
               })
            << 16384.0;
        QTest::newRow("table height attribute")
            << kTableText.arg(QStringLiteral("height=\"99999999\""), QString())
            << Reading([](QTextDocument* d) {
                   QTextTable* t = firstTable(d);
                   return t ? t->format().height().rawValue() : qQNaN();
               })
            << 16384.0;

        // Font size, fixed or minimum line height, letter and word spacing:
        // 1,000 px; proportions 1,000 %.
        QTest::newRow("font size in px")
            << QStringLiteral("<p><span style=\"font-size:99999999px\">x</span></p>")
            << character(QTextFormat::FontPixelSize) << 1000.0;
        // The pixel limit holds in points too: 1,000 px at 96 px and 72 pt per inch is 1,000 * 72
        // / 96 = 750 pt.
        QTest::newRow("font size in pt")
            << QStringLiteral("<p><span style=\"font-size:99999999pt\">x</span></p>")
            << character(QTextFormat::FontPointSize) << 750.0;
        // Whichever size property Qt sets is read in pixels, with points turned by 96 / 72; with
        // neither one set the property reads as 0, which is what this row expects.
        QTest::newRow("font size in cm")
            << QStringLiteral("<p><span style=\"font-size:99999cm\">x</span></p>")
            << Reading([](QTextDocument* d) {
                   const QTextCharFormat f = textFormat(d);
                   return f.hasProperty(QTextFormat::FontPixelSize)
                       ? number(f, QTextFormat::FontPixelSize)
                       : number(f, QTextFormat::FontPointSize) * 96 / 72;
               })
            << 0.0;
        // A style on a font element is bounded the same way as one on a span.
        QTest::newRow("font size attribute")
            << QStringLiteral("<p><font style=\"font-size:99999999px\">x</font></p>")
            << character(QTextFormat::FontPixelSize) << 1000.0;
        QTest::newRow("fixed line height")
            << kParagraphText.arg(QStringLiteral("line-height:99999999px"))
            << block(QTextFormat::LineHeight) << 1000.0;
        // A proportional line height of 99,999,999 % is held to 1,000, the proportion limit.
        QTest::newRow("proportional line height")
            << kParagraphText.arg(QStringLiteral("line-height:99999999%"))
            << block(QTextFormat::LineHeight) << 1000.0;
        QTest::newRow("letter spacing")
            << QStringLiteral("<p><span style=\"letter-spacing:99999px\">x</span></p>")
            << character(QTextFormat::FontLetterSpacing) << 1000.0;
        QTest::newRow("letter spacing negative")
            << QStringLiteral("<p><span style=\"letter-spacing:-99999px\">x</span></p>")
            << character(QTextFormat::FontLetterSpacing) << -1000.0;
        QTest::newRow("letter spacing in em")
            << QStringLiteral("<p><span style=\"letter-spacing:99999em\">x</span></p>")
            << character(QTextFormat::FontLetterSpacing) << 1000.0;
        QTest::newRow("word spacing")
            << QStringLiteral("<p><span style=\"word-spacing:99999px\">x</span></p>")
            << character(QTextFormat::FontWordSpacing) << 1000.0;
        // Lengths at their limit stay as they are.
        QTest::newRow("cellpadding at the limit")
            << kTableText.arg(QStringLiteral("cellpadding=\"512\""), QString())
            << table(QTextFormat::TableCellPadding) << 512.0;
        // 300 px is under the 2,048 px margin limit, so it stays unchanged.
        QTest::newRow("margin within the limit")
            << kParagraphText.arg(QStringLiteral("margin-top:300px"))
            << block(QTextFormat::BlockTopMargin) << 300.0;
    }

    void lengthsAreBoundedInTheBuiltDocument()
    {
        QFETCH(QString, html);
        QFETCH(Reading, reading);
        QFETCH(qreal, expected);
        QTextDocument document;
        // The document is built through the gate first, then the row's reading is applied to it.
        QVERIFY(built(html, &document));
        QCOMPARE(reading(&document), expected);
    }

    // The markup pass still refuses pictures past 16,384 px: nothing is
    // built and the document stays as it was.
    void picturesPastTheLimitAreRefused()
    {
        QTextDocument document;
        // The plain text is a marker: after the refusal it must still be all that the document
        // holds.
        document.setPlainText(QStringLiteral("before"));
        QVERIFY(!BoundedHtml::setContent(
            &document, QStringLiteral("<img src=\"x.png\" width=\"99999999\" height=\"1\">"),
            BoundedHtml::OwnMarkup));
        QCOMPARE(document.toPlainText(), QStringLiteral("before"));
    }

    // 13 KB of spanning cells would make Qt build millions of cells: every
    // view refuses it before anything is built; ordinary merged cells, 400
    // rows of them, are shown.
    void spanningCellsAreRefusedInEveryView()
    {
        // 400 rows each spanning 30,000 columns, against the same 400 rows each spanning only 2.
        const QString wide =
            "<table>" + QString("<tr><td colspan=30000>x</td></tr>").repeated(400) + "</table>";
        const QString merged =
            "<table>" + QString("<tr><td colspan=2>x</td></tr>").repeated(400) + "</table>";
        // As used here, showIn returns a negative value when a view refuses the text and a
        // positive height when it shows it.
        for (const auto& [name, showIn] : everyView()) {
            QVERIFY2(showIn(wide) < 0, qPrintable(name));
            QVERIFY2(showIn(merged) > 0, qPrintable(name));
        }
    }

    // The view's document takes the text as setHtml would: its own settings
    // stay, undo holds nothing, it is not modified, the cursor is at the
    // start.
    void theViewTakesTheTextAsSetHtmlWould()
    {
        QTextBrowser view;
        // The default style sheet is the view's own setting; the p it styles must still have its
        // 30 px top margin after the new text goes in.
        view.document()->setDefaultStyleSheet(QStringLiteral("p { margin-top: 30px; }"));
        // Text that the new content has to replace entirely.
        view.setPlainText(QStringLiteral("earlier text"));
        QVERIFY(BoundedHtml::show(&view,
                                  QStringLiteral("<html><head><title>T</title></head>"
                                                 "<body bgcolor=\"#123456\"><h1>Head</h1>"
                                                 "<p>Body</p></body></html>"),
                                  BoundedHtml::OwnMarkup));
        // The title goes to the document's meta information and not into the text, and the body's
        // bgcolor goes to the root frame's background.
        QCOMPARE(view.toPlainText(), QStringLiteral("Head\nBody"));
        QCOMPARE(view.document()->metaInformation(QTextDocument::DocumentTitle),
                 QStringLiteral("T"));
        QCOMPARE(view.document()->rootFrame()->frameFormat().background().color(),
                 QColor(0x12, 0x34, 0x56));
        QCOMPARE(view.document()->lastBlock().blockFormat().topMargin(), 30.0);
        // The h1 makes the first block bold.
        QCOMPARE(view.document()->begin().charFormat().fontWeight(), int(QFont::Bold));
        // Replacing the text leaves no undo step and no modified flag, and the cursor goes back to
        // position 0.
        QVERIFY(!view.document()->isUndoAvailable());
        QVERIFY(!view.document()->isModified());
        QCOMPARE(view.textCursor().position(), 0);
    }

    // Style sheets the markup names are asked of the view's own rules,
    // never read by Qt's default loader.
    void resourcesFollowTheViewsRules()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The sheet sets a 77 px margin, which no default rule gives, so the margin shows whether
        // the sheet was applied.
        const QString sheet = folder.filePath(QStringLiteral("red.css"));
        QVERIFY(TestEnv::writeFile(sheet, "p { margin-top: 77px; }"));
        const QString html =
            QStringLiteral(
                "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"%1\"></head>"
                "<body><p>x</p></body></html>")
                .arg(sheet);
        // A document laid out already, with Qt's own rules, reads the sheet
        // from the disk: it applies.
        QTextDocument plain;
        // Asking for the layout creates it before any content goes in, which is the case the
        // comment above describes.
        plain.documentLayout();
        QVERIFY(BoundedHtml::setContent(&plain, html, BoundedHtml::OwnMarkup));
        QCOMPARE(plain.begin().blockFormat().topMargin(), 77.0);
        // The chat's view loads nothing from the disk, and is asked.
        ChatBrowser chat;
        QVERIFY(BoundedHtml::show(&chat, html, BoundedHtml::OwnMarkup));
        // A margin other than 77 shows the file's rule was not applied; the sheet's path must be
        // among the URLs the chat was asked for.
        QVERIFY(chat.document()->begin().blockFormat().topMargin() != 77.0);
        const QList<QUrl> asked = chat.requestedResources();
        QVERIFY(std::any_of(asked.begin(), asked.end(),
                            [&](const QUrl& url) { return url.path() == sheet; }));
    }

    void everyViewLaysOutLengthsPastTheirLimit_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("cellpadding")
            << QStringLiteral("<table cellpadding=\"99999999\"><tr><td>x</td></tr></table>");
        QTest::newRow("font size")
            << QStringLiteral("<p><span style=\"font-size:99999999px\">x</span></p>");
    }

    void everyViewLaysOutLengthsPastTheirLimit()
    {
        QFETCH(QString, html);
        for (const auto& [name, showIn] : everyView()) {
            // Each view must give a positive height well under 100,000 px, even though the markup
            // asks for 99,999,999.
            const qreal height = showIn(html);
            QVERIFY2(height > 0 && height < 100000,
                     qPrintable(QStringLiteral("%1: %2").arg(name).arg(height)));
        }
        // The planner's print, at 1200 dpi.
        const QString pdf = QDir(TestEnv::workDir()).filePath(QStringLiteral("planner.pdf"));
        // A4 portrait with margins of 20 on each side; a marker paragraph is added after the text
        // being printed.
        QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                           QMarginsF(20, 20, 20, 20));
        QString error;
        QVERIFY2(HtmlPrinting::writePdf(html + QStringLiteral("<p>planner end</p>"), QFont(),
                                        layout, pdf, &error),
                 qPrintable(error));
        // Finding the marker in the PDF's text shows the print got all the way past the oversized
        // length.
        QVERIFY(pdfText(pdf).contains(QStringLiteral("planner end")));
    }

    void lengthSumsAreBounded_data()
    {
        QTest::addColumn<QString>("html");
        // Each length sits at its own limit, but the sums do not: 4,100 * 2,048 = 8,396,800 px,
        // 9,000 * 1,000 = 9,000,000 px, and 66,000 rows with 512 px padding above and below give
        // 66,000 * 1,024 = 67,584,000 px.
        QTest::newRow("4,100 paragraphs with 2,048 px margins")
            << repeated(QStringLiteral("<p style=\"margin-top:2048px\">x</p>"), 4100);
        QTest::newRow("9,000 paragraphs at 1,000 px")
            << repeated(QStringLiteral("<p style=\"font-size:1000px\">x</p>"), 9000);
        QTest::newRow("66,000 rows with 512 px padding")
            << QStringLiteral("<table cellpadding=\"512\">")
                + repeated(QStringLiteral("<tr><td>x</td></tr>"), 66000)
                + QStringLiteral("</table>");
    }

    // Added up, lengths stay far below where Qt's layout overflows (33.5 M
    // device pixels); ordinary text keeps every length.
    void lengthSumsAreBounded()
    {
        QFETCH(QString, html);
        for (const auto& [name, showIn] : everyView()) {
            const qreal height = showIn(html);
            // 10e6 is 10,000,000 px; the row of 66,000 padded rows alone sums past it, so that row
            // passes only if the total is bounded as well.
            QVERIFY2(height > 0 && height < 10e6,
                     qPrintable(QStringLiteral("%1: %2").arg(name).arg(height)));
        }
    }

    void rowsPastTheTotalKeepOrdinaryCells_data()
    {
        QTest::addColumn<QString>("html");
        // Both cells of a row take %1: either nothing, so that they inherit the table's padding
        // and border, or their own 512 px padding and border.
        const QString row = QStringLiteral("<tr><td %1>x</td><td %1>y</td></tr>");
        QTest::newRow("the table's padding and border")
            << QStringLiteral("<table cellpadding=\"512\" border=\"512\">")
                + repeated(row.arg(QString()), 3000) + QStringLiteral("</table>");
        QTest::newRow("the cells' own") << QStringLiteral("<table>")
                + repeated(row.arg(
                               QStringLiteral("style=\"padding:512px; border:512px solid black\"")),
                           3000)
                + QStringLiteral("</table>");
    }

    // Past the total, a row's cells keep ordinary padding and borders,
    // whether the cell carries them or takes the table's; the rows before
    // keep theirs.
    void rowsPastTheTotalKeepOrdinaryCells()
    {
        QFETCH(QString, html);
        QTextDocument document;
        QVERIFY(built(html, &document));
        QTextTable* table = firstTable(&document);
        QVERIFY(table);
        const QTextTableFormat tableFormat = table->format();
        // A cell's own property when it has one, else the table's value that it inherits.
        const auto own = [&](const QTextTableCell& cell, int property, qreal fallback) {
            const QTextFormat format = cell.format();
            return format.hasProperty(property) ? number(format, property) : fallback;
        };
        const QTextTableCell first = table->cellAt(0, 0);
        // The first row keeps its full 512 px padding.
        QCOMPARE(own(first, QTextFormat::TableCellTopPadding, tableFormat.cellPadding()), 512.0);
        for (int column = 0; column < 2; ++column) {
            // In the last of the 3,000 rows, padding on every side must be at most 6 and borders
            // at most 1.
            const QTextTableCell last = table->cellAt(table->rows() - 1, column);
            for (int property :
                 {QTextFormat::TableCellTopPadding, QTextFormat::TableCellBottomPadding,
                  QTextFormat::TableCellLeftPadding, QTextFormat::TableCellRightPadding})
                QVERIFY(own(last, property, tableFormat.cellPadding()) <= 6);
            for (int property :
                 {QTextFormat::TableCellTopBorder, QTextFormat::TableCellBottomBorder,
                  QTextFormat::TableCellLeftBorder, QTextFormat::TableCellRightBorder})
                QVERIFY(own(last, property, tableFormat.border()) <= 1);
        }
        const qreal height = laidOutHeight(&document);
        // The laid-out height must stay under 2,200,000 px.
        QVERIFY2(height > 0 && height < 2.2e6, qPrintable(QString::number(height)));
    }

    void aViewKeepsItsScrollBarRule_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("tall");
        // 2,000 paragraphs overflow a view 300 px tall; a single one does not.
        QTest::newRow("a long text")
            << repeated(QStringLiteral("<p>A paragraph of text.</p>"), 2000) << true;
        QTest::newRow("a short text") << QStringLiteral("<p>A paragraph of text.</p>") << false;
    }

    // While a text goes in, the view's scroll bar is held shown so that it
    // lays the text out once; after, the view's own rule holds again.
    void aViewKeepsItsScrollBarRule()
    {
        QFETCH(QString, html);
        QFETCH(bool, tall);
        QTextBrowser browser;
        browser.resize(400, 300);
        browser.show();
        // The browser takes the text through show and the chat through insert at a cursor, so both
        // ways in are checked.
        QVERIFY(BoundedHtml::show(&browser, html, BoundedHtml::OwnMarkup));
        ChatBrowser chat;
        chat.resize(400, 300);
        chat.show();
        QTextCursor cursor(chat.document());
        QVERIFY(BoundedHtml::insert(cursor, html, BoundedHtml::OwnMarkup));
        for (QTextEdit* view :
             {static_cast<QTextEdit*>(&browser), static_cast<QTextEdit*>(&chat)}) {
            // After the text goes in, each view is back to its as-needed policy, and the bar is
            // visible exactly when the text is taller than the view.
            QCOMPARE(view->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
            QCOMPARE(view->verticalScrollBar()->isVisible(), tall);
        }
        // A view that never shows the bar is left as it is.
        QTextBrowser bare;
        bare.resize(400, 300);
        bare.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        bare.show();
        QVERIFY(BoundedHtml::show(&bare, html, BoundedHtml::OwnMarkup));
        // An always-off policy set beforehand must remain, and the bar stays hidden even for the
        // long text.
        QCOMPARE(bare.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(!bare.verticalScrollBar()->isVisible());
    }

    // The total is one per document: text arriving in pieces (pastes into
    // the manuscript, replies into the chat) counts on from what the
    // document already spends, so ten pastes hold no more than one.
    void piecesShareTheDocumentsTotal()
    {
        // 700 paragraphs, each asking for a 2,048 px top margin, the block margin limit.
        const QString piece = repeated(QStringLiteral("<p style=\"margin-top:2048px\">x</p>"), 700);
        // Each piece alone spends 700 * 2000 px, under the total.
        auto spentBy = [](QTextDocument* document) {
            // Counts only the margin above kOrdinaryBlockMargin, the part the total charges for.
            qreal spent = 0;
            for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
                spent += std::max<qreal>(0, block.blockFormat().topMargin()
                                                - BoundedHtml::kOrdinaryBlockMargin);
            return spent;
        };
        ManuscriptEdit manuscript;
        ChatBrowser chat;
        QTextCursor chatCursor(chat.document());
        // Four pieces go onto the end of each document: the manuscript through prepare and insert,
        // the chat through BoundedHtml::insert.
        for (int i = 0; i < 4; ++i) {
            QTextCursor at(manuscript.document());
            at.movePosition(QTextCursor::End);
            const ManuscriptEdit::Arrival arrival =
                manuscript.prepare(piece, true, BoundedHtml::OwnMarkup, at);
            // Every piece must be accepted; on failure its refusal text becomes the message.
            QVERIFY2(arrival.fits(), qPrintable(arrival.refusal));
            ManuscriptEdit::insert(at, arrival);
            chatCursor.movePosition(QTextCursor::End);
            QVERIFY(BoundedHtml::insert(chatCursor, piece, BoundedHtml::OwnMarkup));
        }
        for (QTextDocument* document : {manuscript.document(), chat.document()}) {
            // Across all four pieces the spending never passes kMaxTotal, yet it comes within two
            // full margins of it, so the total was spent nearly to its end and not cut short.
            QVERIFY(spentBy(document) <= BoundedHtml::kMaxTotal);
            QVERIFY2(spentBy(document) > BoundedHtml::kMaxTotal - 2 * 2048,
                     qPrintable(QString::number(spentBy(document))));
            // spentTotal, the gate's own figure for the document, must agree with the sum counted
            // from the blocks.
            QCOMPARE(BoundedHtml::spentTotal(document), spentBy(document));
        }
        // Text that replaces the whole manuscript starts a total of its own.
        const ManuscriptEdit::Arrival whole = manuscript.prepare(
            piece, true, BoundedHtml::OwnMarkup, QTextCursor(manuscript.document()), true);
        // The last argument asks for a replacement of the whole text, which is accepted even
        // though the document's total is already spent.
        QVERIFY(whole.fits());
        manuscript.replaceAll(whole);
        // After replaceAll only the new piece's spending is left: 700 * (2,048 -
        // kOrdinaryBlockMargin), its full margins with none held back.
        QCOMPARE(spentBy(manuscript.document()), 700 * (2048 - BoundedHtml::kOrdinaryBlockMargin));
    }

    void anOrdinaryManuscriptKeepsEveryLength()
    {
        // 200,000 paragraphs with a heading every 1,000, at about 40 characters each, reserved in
        // one go.
        QString html;
        html.reserve(200000 * 40);
        for (int i = 0; i < 200000; ++i)
            html += i % 1000 == 0 ? QStringLiteral("<h2>Part %1</h2>").arg(i)
                                  : QStringLiteral("<p>Line %1 of the sermon.</p>").arg(i);
        QTextDocument plain;
        // Qt's own setHtml builds the reference document that the bounded one is compared to.
        plain.setHtml(html);
        QTextDocument bounded;
        QVERIFY(built(html, &bounded));
        // The same block count, then equal block and character formats for every block, show that
        // no length was changed.
        QCOMPARE(bounded.blockCount(), plain.blockCount());
        QTextBlock kept = bounded.begin();
        for (QTextBlock block = plain.begin(); block.isValid();
             block = block.next(), kept = kept.next()) {
            if (kept.blockFormat() != block.blockFormat()
                || kept.charFormat() != block.charFormat()) {
                QFAIL(qPrintable(QStringLiteral("block %1 changed").arg(block.blockNumber())));
            }
        }
        // A further holdLengths pass over the built document must return 0.
        QCOMPARE(BoundedHtml::holdLengths(&bounded), 0);
    }

    void printResolutionFollowsHeight_data()
    {
        QTest::addColumn<qreal>("height");
        QTest::addColumn<int>("dpi");
        // A CSS pixel is 12.5 device pixels at 1200 dpi.
        const qreal limit = SermonFile::kMaxPdfDevicePixels;
        QTest::newRow("a page") << 1000.0 << 1200;
        QTest::newRow("at 1200 dpi's edge") << limit / 12.5 << 1200;
        QTest::newRow("past it") << limit / 12.5 + 1 << 600;
        QTest::newRow("at 600 dpi's edge") << limit / 6.25 << 600;
        QTest::newRow("300 dpi") << limit / 6.25 + 1 << 300;
        QTest::newRow("at 300 dpi's edge") << limit / 3.125 << 300;
        QTest::newRow("150 dpi") << limit / 3.125 + 1 << 150;
        // 150 dpi is the lowest resolution expected, and it is given even for a height of 1e9,
        // past every edge.
        QTest::newRow("past every resolution") << 1e9 << 150;
    }

    void printResolutionFollowsHeight()
    {
        QFETCH(qreal, height);
        QFETCH(int, dpi);
        QCOMPARE(SermonFile::pdfResolution(height), dpi);
    }

    void lengthsHoldAtPrintResolution_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("lastLine");
        // 100 rows of 100 cells, each cell with 512 px padding and border, inside a table at its
        // own spacing, border, margin and padding limits.
        QString cells;
        for (int row = 0; row < 100; ++row) {
            cells += QStringLiteral("<tr>");
            for (int column = 0; column < 100; ++column)
                cells += QStringLiteral("<td style=\"padding:512px; border:512px solid black\">"
                                        "c</td>");
            cells += QStringLiteral("</tr>");
        }
        QTest::newRow("100 x 100 table at the limits")
            << QStringLiteral("<table cellpadding=\"512\" cellspacing=\"512\" border=\"512\" "
                              "style=\"margin:2048px; padding:2048px\">")
                + cells + QStringLiteral("</table><p>after the table</p>")
            << QStringLiteral("after the table");
        // 100 pictures, each 16,384 px square, between 2,048 px margins.
        QTest::newRow("100 pictures at the limits")
            << repeated(QStringLiteral("<p style=\"margin-top:2048px; margin-bottom:2048px\">"
                                       "<img src=\"QLY:gone.png\" width=\"16384\" "
                                       "height=\"16384\"></p>"),
                        100)
                + QStringLiteral("<p>after the pictures</p>")
            << QStringLiteral("after the pictures");
        QString lines;
        // 150,000 lines, the last of which must reach the PDF.
        for (int i = 1; i <= 150000; ++i)
            lines += QStringLiteral("<p>Line %1</p>").arg(i);
        QTest::newRow("150,000 lines") << lines << QStringLiteral("Line 150000");
    }

    void lengthsHoldAtPrintResolution()
    {
        QFETCH(QString, html);
        QFETCH(QString, lastLine);
        ManuscriptEdit manuscript;
        // The whole text goes in as a replacement, so it starts a total of its own.
        const ManuscriptEdit::Arrival arrival = manuscript.prepare(
            html, true, BoundedHtml::OwnMarkup, QTextCursor(manuscript.document()), true);
        QVERIFY2(arrival.fits(), qPrintable(arrival.refusal));
        manuscript.replaceAll(arrival);
        const QString pdf = QDir(TestEnv::workDir()).filePath(QStringLiteral("export.pdf"));
        QString error;
        QVERIFY2(
            SermonFile::exportPdf(*manuscript.document(), pdf, QStringLiteral("Export"), &error),
            qPrintable(error));
        const QStringList words =
            pdfText(pdf).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        QVERIFY(words.join(QLatin1Char(' ')).contains(lastLine));
    }
};

// QTEST_MAIN supplies main, which runs each private slot as a test; the .moc include carries the
// meta-object code that Q_OBJECT needs.
QTEST_MAIN(TestBoundedHtml)
#include "tst_boundedhtml.moc"
