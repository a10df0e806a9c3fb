/*
 * Tests the commentary support. CommentaryManager turns ids into display names and book numbers
 * into codes. It picks the first existing candidate folder, lists its JSON files once, and loads
 * each file on demand into per-chapter maps of verse notes. CommentaryPage builds the fixed HTML
 * pages, and CommentaryPanel joins a chooser combo box and a text browser, driven by showReference
 * and applyTheme. Each test writes its files into its own folder, so cases and data rows never see
 * each other's files.
 */
#include "sheetlook.h"
#include "testenv.h"

#include "core/pictureplaceholder.h"
#include "scripture/commentarymanager.h"
#include "scripture/commentarypage.h"
#include "scripture/commentarypanel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QTextBrowser>
#include <QtTest>

namespace {

// Folder for the running test, named after the test function plus "-tag" for data rows, e.g.
// ".../cases/chapterNotes".
QString base()
{
    return TestEnv::workDir() + "/cases/" + QTest::currentTestFunction()
        + (QTest::currentDataTag() ? QString("-") + QTest::currentDataTag() : QString());
}

// Wraps a books object in a commentary document; the title never reaches any page, since display
// names come from the id.
QByteArray commentary(const QByteArray& books)
{
    return "{\"title\": \"ignored\", \"books\": " + books + "}";
}

// John 3 with verses 1, 2, 10, a range and a note that is no string.
const QByteArray kJohn3 = R"({"JHN": {"chapters": {"3": {
    "10": "Art thou a master of Israel?",
    "2": "<b>Nicodemus</b> came by night.\nHe feared the Jews.",
    "1": "There was a man.",
    "4-6": "A range.",
    "7": 7,
    "x": "Not a verse."
}}}, "GEN": {"chapters": {"1": {"1": "In the beginning."}}}})";

// One "text=data" entry per chooser item, in combo order, so one comparison checks the label, the
// id and the order together.
QStringList chooserItems(const QComboBox* chooser)
{
    QStringList items;
    for (int i = 0; i < chooser->count(); ++i)
        items.append(chooser->itemText(i) + "=" + chooser->itemData(i).toString());
    return items;
}

} // namespace

class TestCommentary : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, before any test function.
    void initTestCase()
    {
        TestEnv::prepare();
    }

    // Known ids map to fixed names. Any other id is split on '-' and only the first letter of each
    // part is raised, so "a--b" keeps an empty part and gives "A  B", and "mHCC" becomes "MHCC".
    // "Matthew-Henry" reaches "Matthew Henry" through that general rule, not the table.
    void displayNames_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("matthew henry") << "matthew-henry" << "Matthew Henry";
        QTest::newRow("jfb") << "jamieson-fausset-brown" << "Jamieson-Fausset-Brown";
        QTest::newRow("gill") << "john-gill" << "John Gill";
        QTest::newRow("clarke") << "adam-clarke" << "Adam Clarke";
        QTest::newRow("calvin") << "john-calvin" << "John Calvin";
        QTest::newRow("keil") << "keil-delitzsch" << "Keil & Delitzsch (OT)";
        QTest::newRow("tyndale") << "tyndale" << "Tyndale Open Study Notes";
        QTest::newRow("exact id only") << "Matthew-Henry" << "Matthew Henry";
        QTest::newRow("other id") << "bible-study-notes" << "Bible Study Notes";
        QTest::newRow("concise") << "matthew-henry-concise" << "Matthew Henry Concise";
        QTest::newRow("empty parts kept") << "a--b" << "A  B";
        QTest::newRow("rest unchanged") << "mHCC-notes" << "MHCC Notes";
        QTest::newRow("single") << "x" << "X";
    }

    void displayNames()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        // An empty folder list is enough, since naming reads no files.
        QCOMPARE(CommentaryManager({}).displayNameFor(id), name);
    }

    // Books are numbered 1 to 66 in canonical order, and the codes match the book keys of the JSON
    // files (43 gives "JHN"). Both 0 and 67 are out of range and give an empty code.
    void bookCodes_data()
    {
        QTest::addColumn<int>("book");
        QTest::addColumn<QString>("code");
        QTest::newRow("genesis") << 1 << "GEN";
        QTest::newRow("ruth") << 8 << "RUT";
        QTest::newRow("song") << 22 << "SNG";
        QTest::newRow("ezekiel") << 26 << "EZK";
        QTest::newRow("joel") << 29 << "JOL";
        QTest::newRow("nahum") << 34 << "NAM";
        QTest::newRow("mark") << 41 << "MRK";
        QTest::newRow("john") << 43 << "JHN";
        QTest::newRow("philippians") << 50 << "PHP";
        QTest::newRow("1 john") << 62 << "1JN";
        QTest::newRow("revelation") << 66 << "REV";
        QTest::newRow("zero") << 0 << "";
        QTest::newRow("67") << 67 << "";
    }

    void bookCodes()
    {
        QFETCH(int, book);
        QFETCH(QString, code);
        QCOMPARE(CommentaryManager({}).abbrevForBook(book), code);
    }

    void processWideCatalogueFolders()
    {
        // Candidates are the application folder, its parent, and the current directory, in that
        // order.
        const QString app = QCoreApplication::applicationDirPath();
        QCOMPARE(CommentaryManager::defaultCandidateFolders(),
                 (QStringList{app + "/dict/commentaries", app + "/../dict/commentaries",
                              QDir::currentPath() + "/dict/commentaries"}));
    }

    void onlyTheFirstExistingFolderCounts()
    {
        // "first" does not exist and "second" exists but is empty, so "second" is the folder used
        // and the file in "third" is never looked at.
        QVERIFY(QDir().mkpath(base() + "/second"));
        QVERIFY(TestEnv::writeFile(base() + "/third/matthew-henry.json", commentary("{}")));
        CommentaryManager manager({base() + "/first", base() + "/second", base() + "/third"});
        QVERIFY(manager.availableCommentaries().isEmpty());
        QVERIFY(!manager.ensureLoaded("matthew-henry"));

        // Without the empty folder, "third" is the first one that exists.
        CommentaryManager later({base() + "/first", base() + "/third"});
        QCOMPARE(later.availableCommentaries().size(), 1);
    }

    // The hidden ".hidden.json", the text file and the directory named folder.json are all left
    // out. "notes.v2.json" keeps its inner dot in both the id and the name.
    void listedByDisplayName()
    {
        const QString folder = base();
        for (const char* name : {"matthew-henry.json", "bible-study-notes.json", "zeta.json",
                                 "keil-delitzsch.json", "notes.v2.json", ".hidden.json"})
            QVERIFY(TestEnv::writeFile(folder + "/" + name, commentary("{}")));
        QVERIFY(TestEnv::writeFile(folder + "/readme.txt", "text"));
        QVERIFY(QDir().mkpath(folder + "/folder.json"));
        CommentaryManager manager({folder});
        QStringList listed;
        for (const CommentaryInfo& info : manager.availableCommentaries())
            listed.append(info.displayName + "=" + info.id);
        // Capitals before small letters; the id is the name without its last suffix.
        QCOMPARE(listed, (QStringList{"Bible Study Notes=bible-study-notes",
                                      "Keil & Delitzsch (OT)=keil-delitzsch",
                                      "Matthew Henry=matthew-henry", "Notes.v2=notes.v2",
                                      "Zeta=zeta"}));
    }

    // The folder is listed on the first call only, so a file added afterwards is neither listed
    // nor loadable.
    void scannedOncePerCatalogue()
    {
        QVERIFY(TestEnv::writeFile(base() + "/a.json", commentary("{}")));
        CommentaryManager manager({base()});
        QCOMPARE(manager.availableCommentaries().size(), 1);
        QVERIFY(TestEnv::writeFile(base() + "/b.json", commentary("{}")));
        QCOMPARE(manager.availableCommentaries().size(), 1);
        QVERIFY(!manager.ensureLoaded("b"));
    }

    // Verse keys are read as integers and sorted numerically, so 10 comes after 7. The "4-6" range
    // and "x" are dropped, while the non-string note for verse 7 stays as an empty text.
    void chapterNotes()
    {
        QVERIFY(TestEnv::writeFile(base() + "/mh.json", commentary(kJohn3)));
        CommentaryManager manager({base()});
        const QMap<int, QString> notes = manager.chapterVerses("mh", 43, 3);
        QCOMPARE(notes.keys(), (QList<int>{1, 2, 7, 10}));
        QCOMPARE(notes.value(1), QString("There was a man."));
        QCOMPARE(notes.value(7), QString());
        QCOMPARE(notes.value(10), QString("Art thou a master of Israel?"));
        // Book 1 is looked up under "GEN", the second book in the same file.
        QCOMPARE(manager.chapterVerses("mh", 1, 1).keys(), QList<int>{1});
        QVERIFY(manager.chapterVerses("mh", 43, 4).isEmpty());  // chapter missing
        QVERIFY(manager.chapterVerses("mh", 2, 1).isEmpty());   // book missing
        QVERIFY(manager.chapterVerses("mh", 0, 1).isEmpty());   // unknown book
        QVERIFY(manager.chapterVerses("nope", 43, 3).isEmpty());
    }

    // A valid document without "books" counts as loaded, with no notes at all.
    void fileWithoutBooksLoadsEmptyOnce()
    {
        QVERIFY(TestEnv::writeFile(base() + "/mh.json", "{\"title\": \"no books\"}"));
        CommentaryManager manager({base()});
        QVERIFY(manager.ensureLoaded("mh"));
        QVERIFY(manager.chapterVerses("mh", 43, 3).isEmpty());
        // Kept: the file is not read again.
        QVERIFY(TestEnv::writeFile(base() + "/mh.json", commentary(kJohn3)));
        QVERIFY(manager.chapterVerses("mh", 43, 3).isEmpty());
    }

    // Broken JSON, a top-level array and an empty file all fail to load.
    void unreadableFilesAreTriedAgain_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("broken json") << QByteArray("{\"books\": {");
        QTest::newRow("array") << QByteArray("[1, 2]");
        QTest::newRow("empty") << QByteArray();
    }

    void unreadableFilesAreTriedAgain()
    {
        QFETCH(QByteArray, content);
        QVERIFY(TestEnv::writeFile(base() + "/mh.json", content));
        CommentaryManager manager({base()});
        // A failed load is not cached, unlike the empty-but-valid case above.
        QVERIFY(!manager.ensureLoaded("mh"));
        QVERIFY(manager.chapterVerses("mh", 43, 3).isEmpty());
        QVERIFY(TestEnv::writeFile(base() + "/mh.json", commentary(kJohn3)));
        // Four notes, for verses 1, 2, 7 and 10, once the file is rewritten with good content.
        QCOMPARE(manager.chapterVerses("mh", 43, 3).size(), 4);
    }

    // Notes keep the commentary file's markup: notes too complex to lay out are
    // not shown.
    void deepNotesAreNotShown()
    {
        // Seventy nested divs are too deep, and the whole page becomes the message. The commentary
        // name is escaped ("&" becomes "&amp;"), and the last argument, 1, is the dark theme.
        const QString deep = QString("<div>").repeated(70) + "deep note";
        const QString html = CommentaryPage::chapterHtml("A & B", "John", 3, {{1, deep}}, 1);
        QVERIFY(!html.contains("deep note"));
        QCOMPARE(html,
                 QString("<p style='color:#888888; padding:10px;'>The A &amp; B commentary on "
                         "John 3 cannot be shown: its notes are too complex.</p>"));
        // Two levels of nesting are still rendered.
        QVERIFY(
            CommentaryPage::chapterHtml("A & B", "John", 3, {{1, "<div><div>fine</div></div>"}}, 1)
                .contains("fine"));
    }

    void pages()
    {
        QCOMPARE(CommentaryPage::notInstalledHtml(),
                 QString("<p style='color:#888888; padding:10px;'>No commentaries installed. Add"
                         " commentary JSON files to dict/commentaries/ to enable this panel.</p>"));
        QCOMPARE(CommentaryPage::selectChapterHtml(),
                 QString("<p style='color:#888888; padding:10px;'>Select a chapter to see"
                         " commentary.</p>"));
        // Verses come out in ascending order, each with a bold number. A newline in a note becomes
        // <br>, while the note's own markup is kept. Theme 1 gives the dark colours.
        QCOMPARE(CommentaryPage::chapterHtml("A & B", "John", 3, {{2, "x\ny <i>z</i>"}, {1, "w"}}, 1),
                 QString("<html><head><style>body { background-color:#1e1e1e; color:#ffffff;"
                         " font-family:sans-serif; font-size:14px; padding:8px; } b { color:#569cd6;"
                         " }</style></head><body><p><b>1.</b> w</p><p><b>2.</b> x<br>y <i>z</i></p>"
                         "</body></html>"));
        // With no notes the page says nothing was found, here in the light colours of theme 2.
        QCOMPARE(CommentaryPage::chapterHtml("A & B", "John", 3, {}, 2),
                 QString("<html><head><style>body { background-color:#ffffff; color:#333333;"
                         " font-family:sans-serif; font-size:14px; padding:8px; } b { color:#007acc;"
                         " }</style></head><body><p style='color:#888888;'>No A &amp; B commentary found"
                         " for John 3.</p></body></html>"));
    }

    // The panel ---------------------------------------------------------------

    void panelWithoutCommentaries()
    {
        // A folder that does not exist leaves the catalogue empty.
        CommentaryManager manager({base() + "/missing"});
        CommentaryPanel panel(nullptr, &manager);
        auto* view = panel.findChild<QTextBrowser*>("view");
        const QString text = "No commentaries installed. Add commentary JSON files to"
                             " dict/commentaries/ to enable this panel.";
        QCOMPARE(view->toPlainText(), text);
        // A reference does not replace the not-installed message.
        panel.showReference(43, 3);
        QCOMPARE(view->toPlainText(), text);
    }

    void panelShowsTheChosenCommentary()
    {
        QVERIFY(TestEnv::writeFile(base() + "/matthew-henry.json", commentary(kJohn3)));
        QVERIFY(TestEnv::writeFile(base() + "/bible-study-notes.json",
                                   commentary(R"({"JHN": {"chapters": {"3": {"16": "Love."}}}})")));
        // A broken file is still listed, because listing reads no file.
        QVERIFY(TestEnv::writeFile(base() + "/zz-broken.json", "not json"));
        CommentaryManager manager({base()});
        CommentaryPanel panel(nullptr, &manager);
        auto* chooser = panel.findChild<QComboBox*>("chooser");
        auto* view = panel.findChild<QTextBrowser*>("view");
        QCOMPARE(chooserItems(chooser),
                 (QStringList{"Bible Study Notes=bible-study-notes", "Matthew Henry=matthew-henry",
                              "Zz Broken=zz-broken"}));
        // The first commentary by display name is chosen at the start.
        QCOMPARE(chooser->currentIndex(), 0);
        QCOMPARE(view->toPlainText(), QString("Select a chapter to see commentary."));
        // Chapter 0 counts as no chapter chosen.
        panel.showReference(43, 0);
        QCOMPARE(view->toPlainText(), QString("Select a chapter to see commentary."));

        panel.showReference(43, 3);
        QCOMPARE(view->toPlainText(), QString("16. Love."));

        // Changing the chooser renders the shown reference again with the new commentary. In the
        // plain text the <b> markup is gone, the newline is a line break, and verse 7 has an empty
        // note.
        chooser->setCurrentIndex(1);
        QCOMPARE(view->toPlainText(),
                 QString("1. There was a man.\n2. Nicodemus came by night.\nHe feared the Jews.\n"
                         "7. \n10. Art thou a master of Israel?"));

        panel.showReference(43, 4);
        QCOMPARE(view->toPlainText(), QString("No Matthew Henry commentary found for John 4."));
        // Book 67 has no name and is shown as "Unknown".
        panel.showReference(67, 1);
        QCOMPARE(view->toPlainText(), QString("No Matthew Henry commentary found for Unknown 1."));

        // The broken file loads nothing, so it reports not found instead of an error.
        chooser->setCurrentIndex(2);
        panel.showReference(43, 3);
        QCOMPARE(view->toPlainText(), QString("No Zz Broken commentary found for John 3."));
    }

    void themes()
    {
        // The panel starts in the dark theme.
        QVERIFY(TestEnv::writeFile(base() + "/mh.json", commentary(kJohn3)));
        CommentaryManager manager({base()});
        CommentaryPanel panel(nullptr, &manager);
        auto* chooser = panel.findChild<QComboBox*>("chooser");
        auto* view = panel.findChild<QTextBrowser*>("view");
        // The box, then its drop-down list in the same colours.
        QVERIFY(chooser->styleSheet().startsWith(
            "QComboBox { background-color:#2d2d2d; color:#ffffff; border:1px solid #555555; padding:4px; }"));
        QVERIFY(chooser->styleSheet().contains(
            "QComboBox QAbstractItemView { background-color: #2d2d2d; color: #ffffff;"));
        QVERIFY(hasLookAndFocus(
            view->styleSheet(),
            "QTextBrowser { background-color:#1e1e1e; color:#ffffff; border:none; }"));
        // A chapter is shown first, so the theme change has a page to render again.
        panel.showReference(43, 3);
        panel.applyTheme(2);
        // The box, then its drop-down list in the same colours.
        QVERIFY(chooser->styleSheet().startsWith(
            "QComboBox { background-color:#f0f0f0; color:#333333; border:1px solid #555555; padding:4px; }"));
        QVERIFY(chooser->styleSheet().contains(
            "QComboBox QAbstractItemView { background-color: #f0f0f0; color: #333333;"));
        QVERIFY(hasLookAndFocus(
            view->styleSheet(),
            "QTextBrowser { background-color:#ffffff; color:#333333; border:none; }"));
        // Rendered again, in the light colours.
        QVERIFY(view->toHtml().contains("#007acc"));
        QVERIFY(view->toPlainText().startsWith("1. There was a man."));
    }

    // Writes a real 4x4 red picture, then a note whose image points at that file.
    void notesLoadNothingFromOutside()
    {
        const QString picture = TestEnv::workDir() + "/picture.png";
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture));
        QVERIFY(TestEnv::writeFile(base() + "/mh.json",
                                   commentary(R"({"JHN": {"chapters": {"3": {"1": "<img src='file://)"
                                              + picture.toUtf8() + R"('> Note."}}}})")));
        CommentaryManager manager({base()});
        CommentaryPanel panel(nullptr, &manager);
        auto* view = panel.findChild<QTextBrowser*>("view");
        panel.showReference(43, 3);
        // The view answers the file URL with a PicturePlaceholder image instead of the red
        // picture.
        const QVariant loaded = view->loadResource(QTextDocument::ImageResource,
                                                   QUrl::fromLocalFile(picture));
        QCOMPARE(loaded.value<QImage>().size(),
                 QSize(PicturePlaceholder::kWidth, PicturePlaceholder::kHeight));
    }
};

// Generates main(), which runs the private slots of TestCommentary in declaration order.
QTEST_MAIN(TestCommentary)
#include "tst_commentary.moc"
