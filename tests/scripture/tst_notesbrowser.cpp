/*
 * Tests the note-listing rules, then the notes browser tab built from the note store singleton.
 * The rules cover sorting, reference labels, previews, filtering and count text, checked as pure
 * functions on UserNote lists. Tab tests save through NoteManager, build a NotesBrowserTab and
 * find its child widgets by object name. They check row texts, item data roles, tooltips, the
 * filter, the row bound, following the store, activation and themes. Before each test, pending
 * writes are awaited, the data folder is deleted and the store is reloaded empty.
 */
#include "countingdelegate.h"
#include "testenv.h"

#include "core/logger.h"
#include "core/storefile.h"
#include "core/viewbound.h"
#include "scripture/notelisting.h"
#include "scripture/notemanager.h"
#include "scripture/notesbrowsertab.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextDocument>
#include <QtTest>

namespace {

// The color is left at its default. The default text "n" is non-blank, so a note built without
// text still counts as a note.
UserNote note(const QString& book, int chapter, int verse, const QString& text = "n")
{
    UserNote n;
    n.book = book;
    n.chapter = chapter;
    n.verse = verse;
    n.text = text;
    return n;
}

// Lets order and filter checks compare readable references rather than whole records.
QStringList labels(const QList<UserNote>& notes)
{
    QStringList out;
    for (const UserNote& n : notes)
        out << NoteListing::referenceLabel(n);
    return out;
}

// Rows read "label\npreview", so the first line is the reference. A row without a newline, such as
// the "more" row, gives its whole text.
QStringList firstLines(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text().section('\n', 0, 0);
    return out;
}

// Tooltips are rich text. Rendering through QTextDocument yields what a user would read, so
// escaped markup compares as its literal characters.
QString plainToolTip(QListWidgetItem* item)
{
    QTextDocument doc;
    doc.setHtml(item->toolTip());
    return doc.toPlainText();
}

// A notes file of `count` verse notes, Genesis 1:1 on, ten verses a
// chapter; the note at index `marked` alone holds "needle".
bool writeNotes(int count, int marked)
{
    // Writing the XML directly seeds thousands of notes far faster than that many saveNote calls.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<notes>\n";
    // For example, index 1700 gives chapter 1700/10+1 = 171 and verse 0+1 = 1, which is the
    // "Genesis 171:1" the tests look for; index 499 gives 50:10.
    for (int i = 0; i < count; ++i)
        xml += "<note book=\"Genesis\" chapter=\"" + QByteArray::number(i / 10 + 1)
            + "\" verse=\"" + QByteArray::number(i % 10 + 1) + "\" color=\"\">"
            + (i == marked ? "the needle" : "a plain note") + "</note>\n";
    xml += "</notes>\n";
    if (!TestEnv::writeFile(NoteManager::instance()->filePath(), xml))
        return false;
    NoteManager::instance()->loadNotes();
    // Returning whether every note loaded lets a caller's QVERIFY catch a file that did not read
    // back whole.
    return NoteManager::instance()->allNotes().size() == count;
}

} // namespace

// The notes browser: the order and texts of its entries, then the tab.
class TestNotesBrowser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        // Logging is initialized once, before any tab or store logs.
        Logger::init("test");
    }

    void init()
    {
        // Pending background writes are awaited first, so none can recreate files after the folder
        // is removed.
        StoreFile::waitForWrites();
        QDir(TestEnv::dataRoot()).removeRecursively();
        NoteManager::instance()->loadNotes();
        StoreFile::waitForWrites();
    }

    // --- rules ---

    void canonicalOrder()
    {
        // Known books follow a canonical book order and unknown books come first. Chapters and
        // verses compare as numbers, so 2 comes before 10, and a chapter note (verse 0) precedes
        // that chapter's verses.
        const QList<UserNote> notes = {note("John", 3, 16), note("Genesis", 2, 0),
                                       note("Genesis", 1, 1), note("Genesis", 10, 2),
                                       note("Genesis", 2, 5), note("Unknown Book", 9, 9)};
        QCOMPARE(labels(NoteListing::sorted(notes)),
                 QStringList({"Unknown Book 9:9", "Genesis 1:1", "Genesis 2", "Genesis 2:5",
                              "Genesis 10:2", "John 3:16"}));
    }

    void referenceLabels_data()
    {
        QTest::addColumn<int>("verse");
        QTest::addColumn<QString>("label");
        QTest::newRow("verse") << 16 << "John 3:16";
        QTest::newRow("chapter note") << 0 << "John 3";
        // Any verse of 0 or below labels the whole chapter.
        QTest::newRow("negative verse") << -1 << "John 3";
    }

    void referenceLabels()
    {
        QFETCH(int, verse);
        QFETCH(QString, label);
        QCOMPARE(NoteListing::referenceLabel(note("John", 3, verse)), label);
    }

    void previews_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("preview");
        // Lines are joined with single spaces and the ends are trimmed before measuring.
        QTest::newRow("trimmed, lines joined") << "  first\nsecond  \n" << "first second";
        QTest::newRow("140 whole") << QString(140, 'x') << QString(140, 'x');
        // At 141 characters the cut keeps 140 and adds three dots.
        QTest::newRow("141 cut") << QString(141, 'x') << QString(140, 'x') + "...";
        // Trimming comes before the length check: 144 characters with padding trim to 140, so
        // nothing is cut.
        QTest::newRow("cut after trimming") << "  " + QString(140, 'y') + "  "
                                            << QString(140, 'y');
    }

    void previews()
    {
        QFETCH(QString, text);
        QFETCH(QString, preview);
        QCOMPARE(NoteListing::preview(text), preview);
    }

    void filters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        // The result keeps canonical order, not the order the notes were given in.
        QTest::newRow("empty") << "" << QStringList({"Genesis 1:1", "Genesis 2", "John 3:16"});
        // "gen" finds Genesis by its label and "GENerous" in a note's text.
        QTest::newRow("label or text") << "gen"
                                       << QStringList({"Genesis 1:1", "Genesis 2", "John 3:16"});
        // "3:16" appears only in John's label, so the reference form of a label is searched as
        // well.
        QTest::newRow("verse reference") << "3:16" << QStringList({"John 3:16"});
        // Text matching ignores case: "LIGHT" finds "Light first".
        QTest::newRow("text any case") << "LIGHT" << QStringList({"Genesis 1:1"});
        QTest::newRow("nothing") << "zzz" << QStringList();
    }

    void filters()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        const QList<UserNote> notes = {note("John", 3, 16, "A GENerous love"),
                                       note("Genesis", 1, 1, "Light first"),
                                       note("Genesis", 2, 0, "Rest")};
        QCOMPARE(labels(NoteListing::shown(notes, filter)), shown);
    }

    void counts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        // The singular form is used only for exactly one.
        QTest::newRow("none") << 0 << "0 notes";
        QTest::newRow("one") << 1 << "1 note";
        QTest::newRow("two") << 2 << "2 notes";
    }

    void counts()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(NoteListing::countText(count), text);
    }

    // --- the tab ---

    void listsEveryWrittenNote()
    {
        NoteManager* notes = NoteManager::instance();
        notes->saveNote("John", 3, 16, "For God so loved\nthe world", "");
        notes->saveNote("Genesis", 1, 1, "In the beginning", "#ffd700");
        notes->saveNote("Genesis", 2, 0, "Chapter two note", "");
        // A highlight alone, and a note of blanks, are not notes.
        notes->saveNote("Exodus", 1, 1, "", "#ffd700");
        notes->saveNote("Exodus", 2, 1, "   \n ", "");

        NotesBrowserTab tab;
        auto* list = tab.findChild<QListWidget*>("noteList");
        auto* count = tab.findChild<QLabel*>("countLabel");
        QCOMPARE(firstLines(list), QStringList({"Genesis 1:1", "Genesis 2", "John 3:16"}));
        QCOMPARE(count->text(), QString("3 notes"));
        QListWidgetItem* john = list->item(2);
        QCOMPARE(john->text(), QString("John 3:16\nFor God so loved the world"));
        QCOMPARE(john->data(NotesBrowserTab::BookRole).toString(), QString("John"));
        QCOMPARE(john->data(NotesBrowserTab::ChapterRole).toInt(), 3);
        QCOMPARE(john->data(NotesBrowserTab::VerseRole).toInt(), 16);
        QCOMPARE(plainToolTip(john), QString("For God so loved\nthe world"));
        QCOMPARE(list->item(1)->data(NotesBrowserTab::VerseRole).toInt(), 0);
        // A freshly built tab reports no workspace entry.
        QCOMPARE(tab.workspaceEntry(), QString());

        // The filter narrows the list and the count; it survives a refresh.
        tab.findChild<QLineEdit*>("filterEdit")->setText(" 3:16 ");
        QCOMPARE(firstLines(list), QStringList({"John 3:16"}));
        QCOMPARE(count->text(), QString("1 note"));
        // A refresh rebuilds from the store but reapplies the current filter.
        tab.refresh();
        QCOMPARE(firstLines(list), QStringList({"John 3:16"}));
        tab.findChild<QLineEdit*>("filterEdit")->setText("nothing like it");
        QCOMPARE(list->count(), 0);
        QCOMPARE(count->text(), QString("0 notes"));
    }

    void longNotesAndMarkup()
    {
        const QString longText = QString(141, 'w');
        NoteManager::instance()->saveNote("Romans", 8, 28, longText, "");
        NoteManager::instance()->saveNote("Romans", 8, 29, "<img src='/etc/x.png'> & <b>", "");
        NotesBrowserTab tab;
        auto* list = tab.findChild<QListWidget*>("noteList");
        // The row shows the cut preview, while the tooltip below keeps all 141 characters.
        QCOMPARE(list->item(0)->text(), "Romans 8:28\n" + QString(140, 'w') + "...");
        QCOMPARE(plainToolTip(list->item(0)), longText);
        // The user's text is shown as written, never as markup.
        QCOMPARE(plainToolTip(list->item(1)), QString("<img src='/etc/x.png'> & <b>"));
        // The raw tooltip holds no literal "<img", so the text was escaped rather than left for
        // the tooltip to render.
        QVERIFY(!list->item(1)->toolTip().contains("<img"));
    }

    // Notes arrive by sync and may be huge: the tooltip is the note's start,
    // the reference one bounded line, and the note itself stays whole.
    void toolTipIsBounded_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QString manyLines;
        // 24,000 lines is far more than kToolTipLines, so the tooltip must stop at that many
        // lines.
        for (int i = 0; i < 24000; ++i)
            manyLines += QStringLiteral("line %1 of a long note\n").arg(i);
        QTest::newRow("2 MB") << "Romans" << QString(2 * 1024 * 1024, 'w') << 1;
        QTest::newRow("24,000 lines") << "Romans" << manyLines << ViewBound::kToolTipLines;
        // A huge book name bounds the row label rather than the tooltip, whose short text stays
        // one line.
        QTest::newRow("a 1 MB book name") << QString(1024 * 1024, 'B') << "A short note" << 1;
    }

    void toolTipIsBounded()
    {
        QFETCH(QString, book);
        QFETCH(QString, text);
        QFETCH(int, lines);
        NoteManager::instance()->saveNote(book, 8, 28, text, "");
        NotesBrowserTab tab;
        auto* list = tab.findChild<QListWidget*>("noteList");
        QCOMPARE(list->count(), 1);
        QListWidgetItem* item = list->item(0);

        const QString tip = plainToolTip(item);
        // The bound leaves one percent over kToolTipChars for characters added when the tooltip is
        // built.
        QVERIFY(tip.size() <= ViewBound::kToolTipChars + ViewBound::kToolTipChars / 100);
        QCOMPARE(tip.count('\n') + 1, lines);
        // Any U+200B characters in the tooltip are stripped before checking that it starts with
        // the note's own text.
        QVERIFY(QString(tip).remove(QChar(0x200B)).startsWith(text.left(20)));
        // The tooltip ends in an ellipsis exactly when the text was longer than kToolTipChars.
        QCOMPARE(tip.endsWith(QChar(0x2026)), text.size() > ViewBound::kToolTipChars);

        const QString label = item->text().section('\n', 0, 0);
        // The extra one allows for the appended ellipsis.
        QVERIFY(label.size() <= ViewBound::kItemChars + 1);
        QVERIFY(label.startsWith(book.left(20)));
        QCOMPARE(label.endsWith(QChar(0x2026)), book.size() > ViewBound::kItemChars);
        // The activated entry still names the whole book.
        QCOMPARE(item->data(NotesBrowserTab::BookRole).toString(), book);
        QCOMPARE(NoteManager::instance()->getNote(book, 8, 28), text);
    }

    // With no notes, the tab still shows its title, a zero count and the filter placeholder.
    void emptyStore()
    {
        NotesBrowserTab tab;
        QCOMPARE(tab.findChild<QListWidget*>("noteList")->count(), 0);
        QCOMPARE(tab.findChild<QLabel*>("countLabel")->text(), QString("0 notes"));
        QCOMPARE(tab.findChild<QLabel*>("titleLabel")->text(), QString("My Notes"));
        QCOMPARE(tab.findChild<QLineEdit*>("filterEdit")->placeholderText(),
                 QString("Search your notes..."));
    }

    // The tab follows the store on its own. The rebuild is deferred, hence QTRY_COMPARE, so two
    // quick saves give one list that already shows the second text.
    void followsTheStore()
    {
        NoteManager::instance()->saveNote("Genesis", 1, 1, "First", "");
        NoteManager::instance()->saveNote("Psalms", 23, 1, "Shepherd", "");
        NotesBrowserTab tab;
        auto* list = tab.findChild<QListWidget*>("noteList");
        list->setCurrentRow(1);
        // A note written elsewhere shows, the entry the user was on stays
        // chosen, and a burst of saves rebuilds the list once.
        NoteManager::instance()->saveNote("Exodus", 3, 14, "I AM", "");
        NoteManager::instance()->saveNote("Exodus", 3, 14, "I AM THAT I AM", "");
        QTRY_COMPARE(firstLines(list), QStringList({"Genesis 1:1", "Exodus 3:14", "Psalms 23:1"}));
        // The chosen entry is kept by identity, not row index: Psalms moved from row 1 to row 2
        // and is still current.
        QCOMPARE(list->currentItem()->text().section('\n', 0, 0), QString("Psalms 23:1"));
        QCOMPARE(list->item(1)->text(), QString("Exodus 3:14\nI AM THAT I AM"));

        // A reload of the file (as after a sync) shows what the file holds.
        StoreFile::waitForWrites();
        // Removing the file and reloading empties the store, and the tab follows.
        QFile::remove(NoteManager::instance()->filePath());
        NoteManager::instance()->loadNotes();
        QTRY_COMPARE(list->count(), 0);
        QCOMPARE(tab.findChild<QLabel*>("countLabel")->text(), QString("0 notes"));
    }

    // However many notes there are, the list holds at most 500 entries and
    // a last row saying how many more match; the count counts them all.
    void rowsAreBounded()
    {
        // 2000 notes with only index 1700 holding "needle".
        QVERIFY(writeNotes(2000, 1700));
        NotesBrowserTab tab;
        QSignalSpy jump(&tab, &NotesBrowserTab::jumpToReferenceRequested);
        auto* list = tab.findChild<QListWidget*>("noteList");
        auto* filter = tab.findChild<QLineEdit*>("filterEdit");
        auto* count = tab.findChild<QLabel*>("countLabel");
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        // 500 note rows plus one summary row.
        QCOMPARE(list->count(), 501);
        QCOMPARE(list->item(0)->text().section('\n', 0, 0), QString("Genesis 1:1"));
        // Row 499 is index 499, which is chapter 50, verse 10.
        QCOMPARE(list->item(499)->text().section('\n', 0, 0), QString("Genesis 50:10"));
        QListWidgetItem* more = list->item(500);
        // 2000 − 500 = 1500 are left out, written with a group separator after an ellipsis.
        QCOMPARE(more->text(), QString("\u2026 and 1,500 more"));
        QCOMPARE(count->text(), QString("2000 notes"));

        // The last row is inert: not selectable, and it opens nothing.
        QCOMPARE(more->flags(), Qt::NoItemFlags);
        list->scrollToItem(more);
        const QPoint onMore = list->visualItemRect(more).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onMore);
        QVERIFY(!more->isSelected());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onMore);
        // The signal is emitted directly as well, so even a programmatic activation of this row
        // must not ask for a jump.
        emit list->itemActivated(more);
        QCOMPARE(jump.size(), 0);

        // A filter reaches a note past the first 500; narrowing keeps to the
        // earlier matches, and widening again finds them all.
        filter->setText("needle");
        // Filtering covers every note, not just the 500 shown; index 1700 is Genesis 171:1.
        QCOMPARE(firstLines(list), QStringList({"Genesis 171:1"}));
        QCOMPARE(count->text(), QString("1 note"));
        filter->setText("needles");
        QCOMPARE(list->count(), 0);
        // 1999 notes hold "plain", and 1999 − 500 = 1499 go to the summary row.
        filter->setText("plain");
        QCOMPARE(count->text(), QString("1999 notes"));
        QCOMPARE(list->item(500)->text(), QString("\u2026 and 1,499 more"));
        filter->setText("plain note");
        QCOMPARE(count->text(), QString("1999 notes"));
        filter->setText("Genesis 17");
        // 17:1-10 and 170:1 to 179:10.
        QCOMPARE(count->text(), QString("110 notes"));
        filter->clear();
        QCOMPARE(list->count(), 501);

        // The entry the user is on stays chosen, and the list where it was,
        // across a refresh after a save elsewhere.
        list->setCurrentRow(300);
        list->scrollToItem(list->item(300));
        const int scroll = list->verticalScrollBar()->value();
        QVERIFY(scroll > 0);
        NoteManager::instance()->saveNote("Exodus", 1, 1, "a new needle", "");
        QTRY_COMPARE(count->text(), QString("2001 notes"));
        QCOMPARE(list->currentRow(), 300);
        QCOMPARE(list->verticalScrollBar()->value(), scroll);
        // The summary row now counts the added note: 2001 − 500 = 1501.
        QCOMPARE(list->item(500)->text(), QString("\u2026 and 1,501 more"));
        // The store changed: the new note is found.
        filter->setText("needle");
        // The rebuild re-read the store, so the new note is searchable, and it sorts after
        // Genesis.
        QCOMPARE(firstLines(list), QStringList({"Genesis 171:1", "Exodus 1:1"}));
    }

    // Past the row bound no row is measured on its own: the view asks its
    // delegate a few times a fill, and every row, the last one too, is as
    // high as a two-line row.
    void rowsShareOneSize()
    {
        QVERIFY(writeNotes(2000, 1700));
        NotesBrowserTab tab;
        auto* list = tab.findChild<QListWidget*>("noteList");
        auto* filter = tab.findChild<QLineEdit*>("filterEdit");
        // The delegate counts sizeHint calls, so per-row measuring would show up as a large count
        // after a fill and a scroll to the end.
        auto* counting = new CountingDelegate(list);
        list->setItemDelegate(counting);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        // Each of these filters yields more than 500 matches, so every pass fills the list to its
        // bound; the empty string clears the filter.
        for (const QString& text : {"plain", "a plain note", ""}) {
            counting->sizeHints = 0;
            filter->setText(text);
            QCOMPARE(list->count(), 501);
            list->scrollToBottom();
            QCoreApplication::processEvents();
            QVERIFY2(counting->sizeHints < 20, qPrintable(QString::number(counting->sizeHints)));
        }
        const int height = list->visualItemRect(list->item(0)).height();
        // A row is taller than two lines of text, the reference and the preview.
        QVERIFY(height > 2 * list->fontMetrics().height());
        QCOMPARE(list->visualItemRect(list->item(499)).height(), height);
        // The summary row has a single line but is as tall as the rest.
        QCOMPARE(list->visualItemRect(list->item(500)).height(), height);
    }

    // Activating a row, by double-click or Return, emits jumpToReferenceRequested with book,
    // chapter and verse. A chapter note sends verse 0.
    void activatingAnEntryAsksForItsChapter()
    {
        NoteManager::instance()->saveNote("John", 3, 16, "Loved", "");
        NoteManager::instance()->saveNote("John", 4, 0, "Samaria", "");
        NotesBrowserTab tab;
        QSignalSpy jump(&tab, &NotesBrowserTab::jumpToReferenceRequested);
        auto* list = tab.findChild<QListWidget*>("noteList");
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        // A widget double-click comes after the first click of the pair.
        const QPoint first = list->visualItemRect(list->item(0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first);
        // A single click only selects; it never asks for a jump.
        QCOMPARE(jump.size(), 0);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, first);
        QCOMPARE(jump.size(), 1);
        QCOMPARE(jump.takeFirst(), QVariantList({QString("John"), 3, 16}));
        list->setCurrentRow(1);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(jump.size(), 1);
        QCOMPARE(jump.takeFirst(), QVariantList({QString("John"), 4, 0}));
    }

    // The tab starts on theme 1. Theme 0 has the same dark background and theme 2 is light; the
    // title and count styles stay the same under every theme.
    void themes()
    {
        NotesBrowserTab tab;
        auto* field = tab.findChild<QLineEdit*>("filterEdit");
        auto* list = tab.findChild<QListWidget*>("noteList");
        QCOMPARE(tab.theme(), 1);
        QCOMPARE(tab.styleSheet(), QString("background-color: #1e1e1e;"));
        QVERIFY(list->styleSheet().contains(
            "QListWidget::item:selected { background-color: #094771; color: #d4d4d4; }"));
        tab.applyTheme(2);
        QCOMPARE(tab.styleSheet(), QString("background-color: #f5f5f5;"));
        QVERIFY(field->styleSheet().contains("background-color: #ffffff; color: #333333; "
                                             "border: 1px solid #cccccc;"));
        QVERIFY(list->styleSheet().contains(
            "QListWidget::item:selected { background-color: #cce8ff; color: #333333; }"));
        tab.applyTheme(0);
        QCOMPARE(tab.theme(), 0);
        QCOMPARE(tab.styleSheet(), QString("background-color: #1e1e1e;"));
        // The title and the count keep their look.
        QCOMPARE(tab.findChild<QLabel*>("titleLabel")->styleSheet(),
                 QString("font-size: 22px; font-weight: bold; color: #007acc;"));
        QCOMPARE(tab.findChild<QLabel*>("countLabel")->styleSheet(),
                 QString("color: #888888; font-size: 11px;"));
    }
};

QTEST_MAIN(TestNotesBrowser)
#include "tst_notesbrowser.moc"
