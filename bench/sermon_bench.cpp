// Speed of saving and reopening a sermon file:
//   sermon_bench [runs]   (default 7)
// Builds a formatted manuscript of 60 pages and times, as the median of the
// runs: the save (the editor's HTML export plus the package written once),
// the floor (Qt's own ODF writer on the same document plus one libzip write
// of the same members), and the reopen (reading the package and filling a
// document from its HTML). The target is a save at most 1.5 times the floor.
// The sermon carries a deck of 40 slides: the save writes its side file and
// the reopen reads it back. Last, the time to refuse files over the
// manuscript budget (a zip bomb, 20,000 nested lists, 17 MiB of HTML, and
// three small crafted packages that inflate to 60 MiB of data member, 57 MB
// of content.xml and a 1 MB data member of cells outside tables, nested
// past the limit only at its end): they must be turned away at once, before
// the editor sees them. The slowest crafted package is set against the
// reopen: its refusal should take at most twice as long. Last, the check of
// a paste of 1,000 HTML paragraphs into a manuscript of 100,000, set against
// one toHtml() of that manuscript: at most twice as long. And the budget
// open: a sermon saved at 190,000 paragraphs reopened as the editor opens
// it (the count its save made, then one build) set against opening the same
// text as a .txt: at most 1.5 times as long. A package of 250,000 such
// paragraphs, past the budget, is one of the crafted refusals. Last, both
// opens phase by phase, to show where the time goes: reading and counting
// the package (with the manifest's check for a password and the hash that
// stamps what was read), Qt's HTML import, holding lengths, against
// setPlainText. The save is timed with the stamp the editor keeps of what it
// wrote (the package hashed, the slide file read back). Last, the typing
// guard: 2,000 keys (letters, Enter, Shift+Enter) into a shown manuscript
// of 150,000 paragraphs against the same keys into a shown plain QTextEdit
// holding that text: at most 1.5 times as long.
#include "benchutil.h"

#include "core/boundedhtml.h"
#include "core/htmlmeasure.h"
#include "sermon/diskstamp.h"
#include "sermon/manuscriptedit.h"
#include "sermon/sermondata.h"
#include "sermon/sermonfile.h"
#include "sermon/slidesidefile.h"
#include "sermon/ziparchive.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextDocumentWriter>
#include <QTextEdit>

#include <cstdio>
#include <vector>

namespace {

constexpr int kPages = 60;
constexpr double kTarget = 1.5;
constexpr double kCraftedTarget = 2.0;
constexpr double kPasteTarget = 2.0;
constexpr int kLargeParagraphs = 100000;
constexpr int kPastedParagraphs = 1000;
constexpr double kBudgetOpenTarget = 1.5;
constexpr int kBudgetParagraphs = 190000;
constexpr int kPastBudgetParagraphs = 250000;
constexpr double kTypingTarget = 1.5;
constexpr int kTypingParagraphs = 150000;
constexpr int kTypedKeys = 2000;

// Short lines of a long sermon, as a .txt holds them.
QString budgetLines(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("Line %1.\n").arg(i + 1);
    text.chop(1);
    return text;
}

// Opens `path` as the sermon editor does: the file read, the manuscript
// measured (a package by the count its save made, before anything is built;
// a .txt as Qt splits it) and built once into the editor's document.
bool openAsTheEditor(ManuscriptEdit& edit, const QString& path)
{
    const SermonFile::Loaded loaded = SermonFile::load(path);
    if (!loaded.isLoaded()) {
        std::fprintf(stderr, "sermon_bench: %s not read: %s\n", qPrintable(path),
                     qPrintable(loaded.error));
        return false;
    }
    SermonData fields;
    loaded.applyFieldsTo(fields);
    ManuscriptEdit::Arrival arrival;
    if (loaded.isPlainText()) {
        arrival = edit.prepare(loaded.plainText, false, BoundedHtml::OwnMarkup,
                               QTextCursor(edit.document()), true, &fields);
    } else {
        fields.html = loaded.data.html;
        arrival = edit.prepareWritten(fields);
    }
    if (!arrival.fits()) {
        std::fprintf(stderr, "sermon_bench: %s refused: %s\n", qPrintable(path),
                     qPrintable(arrival.refusal));
        return false;
    }
    edit.replaceAll(arrival);
    return true;
}

// Prose that varies like a real manuscript, so the package compresses as one
// would: words drawn from a small vocabulary by a fixed generator.
class Prose
{
public:
    QString sentence()
    {
        static const char* const words[] = {
            "grace", "truth", "word", "light", "darkness", "witness", "world", "life", "glory",
            "father", "son", "spirit", "faith", "hope", "love", "mercy", "peace", "joy", "law",
            "covenant", "promise", "people", "heart", "mind", "church", "gospel", "kingdom",
            "cross", "resurrection", "sin", "forgiveness", "righteousness", "holiness", "prayer",
            "scripture", "prophet", "apostle", "shepherd", "sheep", "bread", "water", "wine",
            "vine", "branch", "fruit", "seed", "harvest", "river", "mountain", "city", "temple",
            "came", "dwelt", "believed", "received", "gave", "sent", "knew", "saw", "heard",
            "spoke", "called", "followed", "rested", "rejoiced", "remained", "abides", "shines",
            "and", "the", "of", "in", "with", "for", "by", "through", "upon", "among", "before",
            "after", "because", "although", "whoever", "every", "all", "no", "many", "one"};
        constexpr int count = int(sizeof words / sizeof words[0]);
        const int length = 8 + int(next() % 14);
        QString text;
        for (int i = 0; i < length; ++i) {
            QString word = QString::fromLatin1(words[next() % count]);
            if (i == 0)
                word[0] = word[0].toUpper();
            text += (i ? QStringLiteral(" ") : QString()) + word;
        }
        return text + QLatin1Char('.');
    }

    QString paragraph(int sentences)
    {
        QString text;
        for (int i = 0; i < sentences; ++i)
            text += (i ? QStringLiteral(" ") : QString()) + sentence();
        return text;
    }

private:
    quint32 next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    quint32 m_state = 20250302u;
};

// One section of a sermon: a heading, paragraphs with character formatting,
// colours and alignment, a quotation and two lists.
QString section(Prose& prose, int n)
{
    QString html = QStringLiteral("<h2>%1. %2</h2>").arg(n).arg(prose.sentence());
    html += QStringLiteral("<p>%1 <b>%2</b> %3 <i>%4</i></p>")
                .arg(prose.paragraph(2), prose.sentence(), prose.paragraph(2), prose.sentence());
    html += QStringLiteral("<p align=\"justify\">%1 <span style=\"color:#c00000;\">%2</span> "
                           "<u>%3</u> %4</p>")
                .arg(prose.paragraph(2), prose.sentence(), prose.sentence(), prose.paragraph(2));
    html += QStringLiteral("<blockquote style=\"font-style: italic;\">\"%1\" (John 1:%2)"
                           "</blockquote>")
                .arg(prose.sentence())
                .arg(n % 51 + 1);
    html += QStringLiteral("<ul><li>%1</li><li>%2</li><li><span "
                           "style=\"background-color:#ffff00;\">%3</span></li></ul>")
                .arg(prose.sentence(), prose.sentence(), prose.sentence());
    html += QStringLiteral("<ol><li>%1</li><li>%2</li></ol>")
                .arg(prose.sentence(), prose.sentence());
    html += QStringLiteral("<p align=\"center\"><s>%1</s> <b><i>%2</i></b></p>")
                .arg(prose.sentence(), prose.sentence());
    return html;
}

void buildManuscript(QTextDocument& document)
{
    document.setPageSize(QSizeF(595, 842));     // A4 in points
    QFont font = document.defaultFont();
    font.setPointSize(12);
    document.setDefaultFont(font);
    Prose prose;
    QString html;
    int sections = 0;
    // Grow in steps until the laid-out document fills the pages.
    while (document.pageCount() < kPages) {
        for (int i = 0; i < 2; ++i)
            html += section(prose, ++sections);
        document.setHtml(html);
    }
}

// The sermon's slides: 40 of them, every layout, over background paths.
QList<Slide> slideDeck(Prose& prose)
{
    QList<Slide> slides;
    for (int i = 0; i < 40; ++i) {
        Slide slide;
        slide.layout = i % 3;
        slide.title = prose.sentence();
        for (int line = 0; line < 4; ++line)
            slide.bullets << prose.sentence();
        slide.background =
            QStringLiteral("/usr/share/quillory/slides/backgrounds/nature/%1.jpg").arg(i % 4);
        slides << slide;
    }
    return slides;
}

// The budget open of `odt` and `txt` phase by phase, as the editor goes
// through them, each timed on its own (medians of `runs`): where the time
// goes, and what bounds the ratio.
int budgetOpenPhases(const QString& odt, const QString& txt, int runs)
{
    const char* const odtNames[] = {"read the file",
                                    "manifest check (a password?)",
                                    "the stamp's SHA-256 of the file",
                                    "inflate and count the data member",
                                    "parse its JSON",
                                    "fields from the JSON",
                                    "shown()",
                                    "the save's count (measureWrittenSermon)",
                                    "markup pass (fitsView)",
                                    "Qt's setHtml (no layout)",
                                    "holding lengths",
                                    "layout starts (the page back)"};
    const char* const txtNames[] = {"load (read, decode, count)", "measurePlainArrival",
                                    "setPlainText"};
    constexpr int odtCount = int(sizeof odtNames / sizeof odtNames[0]);
    constexpr int txtCount = int(sizeof txtNames / sizeof txtNames[0]);
    std::vector<std::vector<double>> odtPhases(odtCount), txtPhases(txtCount);
    for (int run = 0; run < runs; ++run) {
        {
            std::vector<double> times;
            QElapsedTimer t;
            const auto lap = [&] {
                times.push_back(t.nsecsElapsed() / 1e6);
                t.restart();
            };
            t.start();
            QFile file(odt);
            if (!file.open(QIODevice::ReadOnly))
                return 1;
            const QByteArray package = file.readAll();
            lap();
            if (SermonFile::manifestMarksEncryption(package))
                return 1;
            lap();
            const QByteArray hash = QCryptographicHash::hash(package, QCryptographicHash::Sha256);
            lap();
            if (hash.isEmpty())
                return 1;
            const SermonFile::MemberRead member = SermonFile::measureDataMember(package);
            lap();
            const QJsonDocument json = QJsonDocument::fromJson(member.bytes);
            lap();
            SermonData sermon = SermonData::fromJson(json.object());
            lap();
            sermon.html = HtmlMeasure::shown(sermon.html);
            lap();
            const QString refusal = SermonFile::measureWrittenSermon(sermon).refusal();
            lap();
            const bool fits = HtmlMeasure::fitsView(HtmlMeasure::shown(sermon.html));
            lap();
            if (!member.found || !refusal.isEmpty() || !fits)
                return 1;
            ManuscriptEdit edit;
            QTextDocument* doc = edit.document();
            doc->setUndoRedoEnabled(false);
            t.restart();
            const QSizeF page = doc->pageSize();
            doc->setPageSize(QSizeF(0, 0));
            doc->setHtml(sermon.html);
            lap();
            BoundedHtml::holdLengths(doc);
            lap();
            doc->setPageSize(page);
            lap();
            for (int i = 0; i < odtCount; ++i)
                odtPhases[size_t(i)].push_back(times[size_t(i)]);
        }
        {
            std::vector<double> times;
            QElapsedTimer t;
            const auto lap = [&] {
                times.push_back(t.nsecsElapsed() / 1e6);
                t.restart();
            };
            t.start();
            const SermonFile::Loaded loaded = SermonFile::load(txt);
            lap();
            const QString refusal =
                SermonFile::measurePlainArrival(loaded.plainText, false, true).refusal();
            lap();
            ManuscriptEdit edit;
            t.restart();
            edit.setPlainText(loaded.plainText);
            lap();
            if (!refusal.isEmpty())
                return 1;
            for (int i = 0; i < txtCount; ++i)
                txtPhases[size_t(i)].push_back(times[size_t(i)]);
        }
    }
    for (int i = 0; i < odtCount; ++i)
        std::printf("  reopen phase: %-42s %8.1f ms\n", odtNames[i], median(odtPhases[size_t(i)]));
    for (int i = 0; i < txtCount; ++i)
        std::printf("  .txt phase:   %-42s %8.1f ms\n", txtNames[i], median(txtPhases[size_t(i)]));
    return 0;
}

// The budget open: a sermon saved at 190,000 paragraphs, reopened as the
// editor reopens it, against the same text opened as a .txt; then the same
// phase by phase.
int budgetOpen(const QTemporaryDir& dir, int runs)
{
    const QString budgetText = budgetLines(kBudgetParagraphs);
    const QString budgetTxt = dir.filePath(QStringLiteral("Budget.txt"));
    const QString budgetOdt = dir.filePath(QStringLiteral("Budget.odt"));
    {
        QFile file(budgetTxt);
        const QByteArray bytes = budgetText.toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "sermon_bench: cannot write the .txt\n");
            return 1;
        }
        file.close();
        // Saved as the editor saves what it opened from that .txt.
        ManuscriptEdit edit;
        if (!openAsTheEditor(edit, budgetTxt)) {
            std::fprintf(stderr, "sermon_bench: the .txt at the budget did not open\n");
            return 1;
        }
        SermonData sermon;
        sermon.title = QStringLiteral("Budget");
        sermon.html = edit.toHtml();
        QString error;
        if (!SermonFile::save(budgetOdt, *edit.document(), sermon, &error)) {
            std::fprintf(stderr, "sermon_bench: the sermon at the budget was not saved: %s\n",
                         qPrintable(error));
            return 1;
        }
    }
    std::vector<double> txtOpens, odtOpens;
    for (int run = 0; run < runs; ++run) {
        for (const bool package : {false, true}) {
            ManuscriptEdit edit;
            QElapsedTimer t;
            t.start();
            const bool opened = openAsTheEditor(edit, package ? budgetOdt : budgetTxt);
            (package ? odtOpens : txtOpens).push_back(t.nsecsElapsed() / 1e6);
            if (!opened || edit.document()->blockCount() != kBudgetParagraphs) {
                std::fprintf(stderr, "sermon_bench: the sermon at the budget did not %s\n",
                             package ? "reopen" : "open as .txt");
                return 1;
            }
        }
    }
    const double budgetOpen = median(odtOpens) / median(txtOpens);
    std::printf("budget open: %d paragraphs reopened in %.1f ms, as .txt %.1f ms\n",
                kBudgetParagraphs, median(odtOpens), median(txtOpens));
    std::printf("budget open ratio %.2f (target <= %.1f): %s\n", budgetOpen, kBudgetOpenTarget,
                budgetOpen <= kBudgetOpenTarget ? "met" : "NOT met");
    return budgetOpenPhases(budgetOdt, budgetTxt, runs);
}

// Keys typed as a user types them: letters, and now and then Enter or
// Shift+Enter.
void typeKeys(QWidget* target)
{
    for (int i = 0; i < kTypedKeys; ++i) {
        int key = Qt::Key_A + i % 26;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        QString text(QChar(u'a' + i % 26));
        if (i % 50 == 49) {
            key = Qt::Key_Return;
            text = QStringLiteral("\r");
        } else if (i % 97 == 96) {
            key = Qt::Key_Return;
            modifiers = Qt::ShiftModifier;
            text = QStringLiteral("\r");
        }
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(target, &release);
    }
}

// The typing guard: keys into the sermon's manuscript (counted against its
// budget) against the same keys into a plain QTextEdit, both shown, both
// holding 150,000 paragraphs.
int typingGuard(int runs)
{
    const QString text = budgetLines(kTypingParagraphs);
    std::vector<double> guarded, plain;
    for (int run = 0; run < runs; ++run) {
        {
            ManuscriptEdit edit;
            const ManuscriptEdit::Arrival arrival = edit.prepare(
                text, false, BoundedHtml::OwnMarkup, QTextCursor(edit.document()), true);
            if (!arrival.fits()) {
                std::fprintf(stderr, "sermon_bench: the typing text was refused\n");
                return 1;
            }
            edit.replaceAll(arrival);
            edit.resize(900, 700);
            edit.show();
            QCoreApplication::processEvents();
            edit.moveCursor(QTextCursor::End);
            QElapsedTimer t;
            t.start();
            typeKeys(&edit);
            guarded.push_back(t.nsecsElapsed() / 1e6);
        }
        {
            QTextEdit edit;
            edit.setPlainText(text);
            edit.resize(900, 700);
            edit.show();
            QCoreApplication::processEvents();
            edit.moveCursor(QTextCursor::End);
            QElapsedTimer t;
            t.start();
            typeKeys(&edit);
            plain.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    const double ratio = median(guarded) / median(plain);
    std::printf("typing: %d keys into %d paragraphs in %.1f ms, plain QTextEdit %.1f ms\n",
                kTypedKeys, kTypingParagraphs, median(guarded), median(plain));
    std::printf("typing guard ratio %.2f (target <= %.1f): %s\n", ratio, kTypingTarget,
                ratio <= kTypingTarget ? "met" : "NOT met");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty()
                                   ? QByteArray("offscreen")
                                   : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "sermon_bench: no temporary folder\n");
        return 1;
    }
    useHome(dir.filePath(QStringLiteral("home")));
    QApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 7;
    QTextDocument manuscript;
    buildManuscript(manuscript);
    SermonData data;
    data.title = QStringLiteral("Grace Upon Grace");
    data.subject = QStringLiteral("Grace");
    data.passage = QStringLiteral("John 1:1-18");
    data.date = QDate(2025, 3, 2);
    data.series = QStringLiteral("John");
    data.part = 1;

    Prose slideProse;
    const QList<Slide> slides = slideDeck(slideProse);

    const QString savePath = dir.filePath(QStringLiteral("Sermon.odt"));
    const QString floorPath = dir.filePath(QStringLiteral("Floor.odt"));
    std::vector<double> saveHtml, savePackage, saveSlides, saveStamp, saveTotal, floorQt, floorZip,
        floorTotal, reopen;
    qint64 packageSize = 0;
    qint64 sideFileSize = 0;

    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;

        // The save as the editor does it.
        t.start();
        data.html = manuscript.toHtml();
        const double html = t.nsecsElapsed() / 1e6;
        t.restart();
        QString error;
        QByteArray written;
        if (!SermonFile::save(savePath, manuscript, data, &error, &written)) {
            std::fprintf(stderr, "sermon_bench: save failed: %s\n", qPrintable(error));
            return 1;
        }
        const double package = t.nsecsElapsed() / 1e6;
        t.restart();
        const QString sidePath = SlideSideFile::pathBeside(savePath);
        if (!SlideSideFile::write(sidePath, SlideSideFile::serialize(slides), &error)) {
            std::fprintf(stderr, "sermon_bench: slide file failed: %s\n", qPrintable(error));
            return 1;
        }
        const double slideFile = t.nsecsElapsed() / 1e6;
        // The stamp the editor keeps of what it wrote.
        t.restart();
        const DiskStamp stamp =
            DiskStamp::ofBytes(savePath, written, QFileInfo(savePath).lastModified());
        const DiskStamp sideStamp = DiskStamp::ofFile(sidePath);
        const double stamped = t.nsecsElapsed() / 1e6;
        if (!stamp.exists || !sideStamp.exists) {
            std::fprintf(stderr, "sermon_bench: the save was not stamped\n");
            return 1;
        }
        saveStamp.push_back(stamped);
        saveHtml.push_back(html);
        savePackage.push_back(package);
        saveSlides.push_back(slideFile);
        saveTotal.push_back(html + package + slideFile + stamped);
        packageSize = QFileInfo(savePath).size();
        sideFileSize = QFileInfo(sidePath).size();

        // The floor: Qt's writer on the same document, then one libzip write
        // of the members the saved package holds.
        QList<ZipArchive::Entry> members;
        ZipArchive::readAll(savePath, members);
        t.restart();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QTextDocumentWriter writer(&buffer, QByteArrayLiteral("odf"));
        writer.write(&manuscript);
        const double qt = t.nsecsElapsed() / 1e6;
        t.restart();
        if (!ZipArchive::write(floorPath, members, &error)) {
            std::fprintf(stderr, "sermon_bench: floor write failed: %s\n", qPrintable(error));
            return 1;
        }
        const double zip = t.nsecsElapsed() / 1e6;
        floorQt.push_back(qt);
        floorZip.push_back(zip);
        floorTotal.push_back(qt + zip);

        // The reopen: the package read and the manuscript filled from it.
        t.restart();
        const SermonFile::Loaded loaded = SermonFile::load(savePath);
        QTextDocument reopened;
        reopened.setHtml(loaded.data.html);
        const SlideSideFile::ReadResult reread =
            SlideSideFile::read(SlideSideFile::pathBeside(savePath));
        reopen.push_back(t.nsecsElapsed() / 1e6);
        if (!loaded.hasMetadata() || reopened.toPlainText() != manuscript.toPlainText()
            || reread.slides != slides) {
            std::fprintf(stderr, "sermon_bench: the reopened sermon differs\n");
            return 1;
        }
    }

    // Refusals over the budget.
    struct Hostile {
        const char* label;
        QString path;
        QByteArray bytes;
    };
    QByteArray bomb;
    ZipArchive::writeToBytes(
        {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text", true},
         {SermonFile::dataMemberName(),
          "{\"html\": \"" + QByteArray("<p>x</p>").repeated(600000) + "\"}", false}},
        bomb);
    // Small files that inflate to tens of MiB: a data member of 60 MiB of
    // html, and content.xml of 57 MB of paragraphs.
    const ZipArchive::Entry mimetype{QStringLiteral("mimetype"),
                                     "application/vnd.oasis.opendocument.text", true};
    QByteArray craftedHtml;
    ZipArchive::writeToBytes(
        {mimetype,
         {SermonFile::dataMemberName(),
          "{\"html\": \"" + QByteArray("<p>x</p>").repeated(60 * 1024 * 1024 / 8) + "\"}", false}},
        craftedHtml);
    QByteArray craftedContent;
    ZipArchive::writeToBytes(
        {mimetype,
         {QStringLiteral("content.xml"),
          "<?xml version=\"1.0\"?><office:document-content "
          "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
          "<office:text>"
              + QByteArray("<text:p>x</text:p>").repeated(57000000 / 18)
              + "</office:text></office:body></office:document-content>",
          false}},
        craftedContent);
    // Cells outside any table: Qt opens a table for each run of them. The
    // whole megabyte is read before the tables nested at its end are.
    QByteArray craftedCells;
    ZipArchive::writeToBytes(
        {mimetype,
         {SermonFile::dataMemberName(),
          "{\"html\": \"" + QByteArray("<td>x</td><tr><td>y").repeated(1024 * 1024 / 20)
              + QByteArray("<caption><td>x").repeated(9) + "\"}",
          false}},
        craftedCells);
    // A sermon of 250,000 paragraphs as the editor's HTML holds them: past
    // the budget, refused while its data member inflates.
    QByteArray pastBudget;
    {
        QTextDocument document;
        document.setPlainText(budgetLines(kPastBudgetParagraphs));
        SermonData sermon;
        sermon.title = QStringLiteral("Long");
        sermon.html = document.toHtml();
        ZipArchive::writeToBytes({mimetype, {SermonFile::dataMemberName(),
                                             SermonFile::dataMember(sermon), false}},
                                 pastBudget);
    }
    const std::vector<Hostile> hostile = {
        {"crafted 60 MiB html member", dir.filePath(QStringLiteral("CraftedHtml.odt")),
         craftedHtml},
        {"crafted 57 MB content.xml", dir.filePath(QStringLiteral("CraftedContent.odt")),
         craftedContent},
        {"crafted 1 MB implied-table member", dir.filePath(QStringLiteral("CraftedCells.odt")),
         craftedCells},
        {"250,000-paragraph package", dir.filePath(QStringLiteral("PastBudget.odt")),
         pastBudget},
        {"data member bomb", dir.filePath(QStringLiteral("Bomb.odt")), bomb},
        {"20,000 nested lists", dir.filePath(QStringLiteral("Nested.html")),
         QByteArray("<ul>").repeated(20000) + "x" + QByteArray("</ul>").repeated(20000)},
        {"17 MiB of HTML", dir.filePath(QStringLiteral("Big.html")),
         QByteArray(17 * 1024 * 1024, 'a')},
    };
    std::vector<std::vector<double>> refusals(hostile.size());
    for (size_t i = 0; i < hostile.size(); ++i) {
        QFile file(hostile[i].path);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(hostile[i].bytes) != hostile[i].bytes.size()) {
            std::fprintf(stderr, "sermon_bench: cannot write %s\n", hostile[i].label);
            return 1;
        }
        file.close();
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer t;
            t.start();
            const SermonFile::Loaded loaded = SermonFile::load(hostile[i].path);
            refusals[i].push_back(t.nsecsElapsed() / 1e6);
            if (loaded.status != SermonFile::Loaded::Status::Refused) {
                std::fprintf(stderr, "sermon_bench: %s was not refused\n", hostile[i].label);
                return 1;
            }
        }
    }

    const double ratio = median(saveTotal) / median(floorTotal);
    std::printf("sermon_bench: %d pages, %d characters, package %lld KiB, %d runs (medians)\n",
                manuscript.pageCount(), manuscript.characterCount(), packageSize / 1024, runs);
    std::printf("save:   %.1f ms (HTML export %.1f ms + package %.1f ms + slide file %.1f ms, "
                "%lld slides in %lld KiB, + stamp %.1f ms)\n",
                median(saveTotal), median(saveHtml), median(savePackage), median(saveSlides),
                qint64(slides.size()), sideFileSize / 1024, median(saveStamp));
    std::printf("floor:  %.1f ms (Qt ODF writer %.1f ms + one libzip write %.1f ms)\n",
                median(floorTotal), median(floorQt), median(floorZip));
    std::printf("reopen: %.1f ms\n", median(reopen));
    std::printf("save/floor ratio %.2f (target <= %.1f): %s\n", ratio, kTarget,
                ratio <= kTarget ? "met" : "NOT met");
    for (size_t i = 0; i < hostile.size(); ++i) {
        std::printf("refused: %s (%lld KiB) in %.1f ms\n", hostile[i].label,
                    qint64(hostile[i].bytes.size()) / 1024, median(refusals[i]));
    }
    // The first four are the crafted packages.
    const double crafted = qMax(qMax(median(refusals[0]), median(refusals[1])),
                                qMax(median(refusals[2]), median(refusals[3])))
        / median(reopen);
    std::printf("crafted refusal/reopen ratio %.2f (target <= %.1f): %s\n", crafted, kCraftedTarget,
                crafted <= kCraftedTarget ? "met" : "NOT met");

    // A paste checked as the editor checks it: 1,000 paragraphs of HTML
    // built once and measured with a manuscript of 100,000 paragraphs, set
    // against one toHtml() of that manuscript.
    // Short paragraphs, so that the manuscript stays within its 4 MiB.
    QTextDocument large;
    {
        QString text;
        for (int i = 0; i < kLargeParagraphs; ++i)
            text += QStringLiteral("Paragraph %1 of the sermon.\n").arg(i + 1);
        text.chop(1);
        large.setPlainText(text);
    }
    QString pasted;
    {
        Prose paste;
        for (int i = 0; i < kPastedParagraphs; ++i)
            pasted += QStringLiteral("<p>%1 <b>%2</b></p>").arg(paste.sentence(), paste.sentence());
    }
    std::vector<double> exportTimes, checkTimes;
    QTextCursor end(&large);
    end.movePosition(QTextCursor::End);
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        const QString exported = large.toHtml();
        exportTimes.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        QString refusal;
        if (SermonFile::checkManuscript(pasted, true, &refusal)) {
            const QTextDocumentFragment fragment = QTextDocumentFragment::fromHtml(pasted, &large);
            refusal = SermonFile::measureInsert(large, data, end,
                                                SermonFile::measureHtmlArrival(fragment.toHtml()))
                          .refusal();
        }
        checkTimes.push_back(t.nsecsElapsed() / 1e6);
        if (!refusal.isEmpty() || exported.isEmpty()) {
            std::fprintf(stderr, "sermon_bench: the paste was refused: %s\n", qPrintable(refusal));
            return 1;
        }
    }
    const double paste = median(checkTimes) / median(exportTimes);
    std::printf("paste check: %.1f ms for %d paragraphs into %d; toHtml() %.1f ms\n",
                median(checkTimes), kPastedParagraphs, large.blockCount(), median(exportTimes));
    std::printf("paste check ratio %.2f (target <= %.1f): %s\n", paste, kPasteTarget,
                paste <= kPasteTarget ? "met" : "NOT met");

    if (const int failed = budgetOpen(dir, runs))
        return failed;
    return typingGuard(runs);
}
