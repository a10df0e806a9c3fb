/*
 * Drives the slide builder widget end to end. Helpers in the anonymous namespace read its child
 * widgets by object name and build decks, pictures and Bible chapters. Each private slot of
 * TestSlideBuilder checks one behaviour through the builder's public methods and child widgets.
 * initTestCase runs first and writes the background folders and two Bible files, so later slots
 * share that state under TestEnv's work directory. Prompts are answered from a PromptAnswerer set
 * up before the call: queued answers are used in order, and each prompt is recorded in its
 * requests list. The slidesChanged signal and SermonBuilder's edit revision show which actions
 * count as edits.
 */
#include "fixtures.h"
#include "promptanswerer.h"
#include "testenv.h"
#include "testslides.h"
#include "unansweredprompts.h"

#include "core/apppaths.h"
#include "core/viewbound.h"
#include "scripture/biblemanager.h"
#include "sermon/sermonbuilder.h"
#include "sermon/slidebuilder.h"
#include "sermon/slidesidefile.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

// Each accessor finds a child by its object name, so renaming a widget inside SlideBuilder breaks
// every slot that reads it through these; findChild gives null when no child has that name.
QListWidget* list(SlideBuilder& b) { return b.findChild<QListWidget*>("thumbnailList"); }
QLineEdit* titleEdit(SlideBuilder& b) { return b.findChild<QLineEdit*>("slideTitleEdit"); }
QTextEdit* linesEdit(SlideBuilder& b) { return b.findChild<QTextEdit*>("slideLinesEdit"); }
QComboBox* layoutCombo(SlideBuilder& b) { return b.findChild<QComboBox*>("layoutCombo"); }
QLabel* linesLabel(SlideBuilder& b) { return b.findChild<QLabel*>("linesLabel"); }

// Reads the row texts the thumbnail list shows, in the form "Slide N: title", so slots can check
// what the user sees rather than the slide data.
QStringList entries(SlideBuilder& b)
{
    QStringList texts;
    for (int i = 0; i < list(b)->count(); ++i)
        texts << list(b)->item(i)->text();
    return texts;
}

// Reads titles from the builder's slide data, not from the list rows; slots compare it with
// entries() to see that both agree after an edit.
QStringList titles(const SlideBuilder& b)
{
    QStringList result;
    for (const Slide& s : b.slides())
        result << s.title;
    return result;
}

// A loaded deck of bullet slides with the given titles, the first selected.
void fill(SlideBuilder& b, const QStringList& names)
{
    // Each slide gets layout 0 and one bullet, the lower-cased title, so fill(b, {"A"}) gives a
    // slide titled "A" whose only bullet is "a". Loading through serialized JSON replaces the
    // whole deck.
    QList<Slide> deck;
    for (const QString& name : names)
        deck << slide(0, name, {name.toLower()});
    b.loadSlidesFromJson(SlideSideFile::serialize(deck));
}

QList<QPushButton*> buttonsIn(QWidget* holder)
{
    // Only direct children count, so widgets nested deeper are skipped; the result follows the
    // children's order, which sameBytesAreCopiedOnce uses to read the custom buttons in the order
    // they were added.
    return holder->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
}

QStringList sectionLabels(SlideBuilder& b)
{
    QStringList labels;
    // The panel's direct QLabel children are its section headings. A folder with no pictures, such
    // as the empty "seasonal" folder or "textures" holding only a text file, gets no heading.
    QWidget* panel = b.findChild<QWidget*>("backgroundPanel");
    for (QLabel* label : panel->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        labels << label->text();
    return labels;
}

QByteArray png(const QColor& colour)
{
    // Makes a 32 by 18 image of one colour and encodes it as PNG in memory. sameBytesAreCopiedOnce
    // relies on two calls with the same colour giving equal bytes.
    QImage image(32, 18, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds count chapters of verses each. Each verse text names the book, chapter and verse with a
// space on both sides, so chapters(3, 20, "John") makes verse 16 of chapter 3 " John 3:16 text ".
// verseSlides expects that padding to be trimmed.
QList<QStringList> chapters(int count, int verses, const QString& book)
{
    QList<QStringList> result;
    for (int c = 1; c <= count; ++c) {
        QStringList texts;
        for (int v = 1; v <= verses; ++v)
            texts << QStringLiteral(" %1 %2:%3 text ").arg(book).arg(c).arg(v);
        result << texts;
    }
    return result;
}

} // namespace

// Each private slot is one case that QTest runs in declaration order. A slot whose name ends in
// _data supplies rows for the slot of the same name without that ending, and that slot runs once
// for each row.
class TestSlideBuilder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // prepare is called before anything is written under workDir, since every path below is
        // built from it.
        TestEnv::prepare();
        // Backgrounds beside the working folder: two categories with
        // pictures, one without, one picture that cannot be read.
        const QString root = TestEnv::workDir() + "/slides/backgrounds";
        QVERIFY(TestEnv::writeFile(root + "/nature/a-lake.png", png(Qt::blue)));
        // The broken file sorts between the two good pictures, so backgroundPanel can check that a
        // picture that fails to load still keeps its place in the grid.
        QVERIFY(TestEnv::writeFile(root + "/nature/b-broken.png", "not a picture"));
        QVERIFY(TestEnv::writeFile(root + "/nature/c-hills.png", png(Qt::green)));
        QVERIFY(TestEnv::writeFile(root + "/church/window.png", png(Qt::red)));
        QVERIFY(QDir().mkpath(root + "/seasonal"));
        QVERIFY(TestEnv::writeFile(root + "/textures/readme.txt", "x"));

        // The ESV file holds John in 3 chapters of 20 verses and Romans in 8 chapters of 30; the
        // KJV file holds John alone. verseSlideErrors depends on these limits: John 4:1 and KJV
        // John 3:21 lie past them, and Genesis is in neither.
        QMap<int, QList<QStringList>> esv;
        esv[43] = chapters(3, 20, "John");
        esv[45] = chapters(8, 30, "Romans");
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishESVBible.xml",
                                   Fixtures::bibleXml(esv)));
        QMap<int, QList<QStringList>> kjv;
        kjv[43] = chapters(3, 20, "KJV John");
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishKJBible.xml",
                                   Fixtures::bibleXml(kjv)));
        // The scan runs after both files are written, so both translations are known before any
        // slot opens the verse prompt.
        BibleManager::instance()->scanTranslations("bibles");
    }

    // The editor -----------------------------------------------------------------

    void newBuilder()
    {
        // A new builder starts with one blank slide already selected, so hasContent is false even
        // though the deck has one slide.
        SlideBuilder b;
        QCOMPARE(entries(b), QStringList({"Slide 1: New Slide"}));
        QCOMPARE(list(b)->currentRow(), 0);
        QCOMPARE(b.currentIndex(), 0);
        // The 160 by 90 thumbnail has the same 16:9 shape as the 960 by 540 preview scene checked
        // below.
        QCOMPARE(list(b)->item(0)->icon().availableSizes().value(0), QSize(160, 90));
        QCOMPARE(titleEdit(b)->text(), QString("New Slide"));
        QCOMPARE(linesLabel(b)->text(), QString("Bullet Points (one per line):"));
        QCOMPARE(linesEdit(b)->placeholderText(), QString("Enter bullet points, one per line..."));
        QCOMPARE(titleEdit(b)->placeholderText(), QString("Enter slide title..."));
        QVERIFY(!b.hasContent());
        QStringList actions;
        // Separators are recorded as "|" so the expected list shows where the action groups break;
        // the width slots later rely on these four groups.
        for (QAction* a : b.findChild<QToolBar*>("slideToolBar")->actions())
            actions << (a->isSeparator() ? "|" : a->text());
        QCOMPARE(actions, QStringList({"+ Add Slide", "- Delete", "\u29C9 Duplicate", "|",
                                       "\u25B2 Up", "\u25BC Down", "|", "Insert Verse",
                                       "\u2726 Generate from Sermon", "|", "Export PDF",
                                       "Export ODP"}));
        // "Present" is the tool button right of the toolbar.
        auto* present = b.findChild<QToolButton*>("presentButton");
        QVERIFY(present);
        QCOMPARE(present->defaultAction(), b.presentAction());
        QCOMPARE(b.presentAction()->text(), QString("\u25B6 Present"));
        QVERIFY(b.presentAction()->isCheckable());
        QVERIFY(!b.presentAction()->isChecked());
        // itemData carries the layout code stored on a slide, here 2 for Scripture / Quote; the
        // same code is the first argument of the slide helper.
        QComboBox* layouts = layoutCombo(b);
        QCOMPARE(layouts->count(), 3);
        QCOMPARE(layouts->itemText(2), QString("Scripture / Quote"));
        QCOMPARE(layouts->itemData(2).toInt(), 2);
        auto* view = b.findChild<QGraphicsView*>("slidePreview");
        QCOMPARE(view->scene()->sceneRect(), QRectF(0, 0, 960, 540));
        // A scene with items shows that the preview draws the current slide at once, before any
        // edit.
        QVERIFY(!view->scene()->items().isEmpty());
    }

    void listOperations()
    {
        // Ok is queued for the information box shown when the last slide cannot be deleted.
        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        SlideBuilder b;
        QSignalSpy changed(&b, &SlideBuilder::slidesChanged);

        // The last slide stays.
        b.deleteSlide();
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].kind, PromptRequest::Information);
        QCOMPARE(answers.requests[0].title, QString("Cannot Delete"));
        QCOMPARE(answers.requests[0].text, QString("You must have at least one slide."));
        QCOMPARE(b.slides().size(), 1);
        QCOMPARE(changed.size(), 0);

        // Each add appends a New Slide at the end and selects it, so after two adds row 2 is
        // current and slidesChanged has fired twice.
        b.addSlide();
        b.addSlide();
        QCOMPARE(entries(b), QStringList({"Slide 1: New Slide", "Slide 2: New Slide",
                                          "Slide 3: New Slide"}));
        QCOMPARE(list(b)->currentRow(), 2);
        QCOMPARE(changed.size(), 2);

        fill(b, {"A", "B", "C"});
        QCOMPARE(list(b)->currentRow(), 0);
        // Deleting the last row selects the row before it: from C at row 2, the current row
        // becomes 1 and the title field shows B.
        list(b)->setCurrentRow(2);
        changed.clear();
        b.deleteSlide();
        QCOMPARE(titles(b), QStringList({"A", "B"}));
        QCOMPARE(list(b)->currentRow(), 1);
        QCOMPARE(titleEdit(b)->text(), QString("B"));
        QCOMPARE(changed.size(), 1);

        fill(b, {"A", "B", "C"});
        list(b)->setCurrentRow(1);
        // The copy is inserted right after its source, equal field for field, and becomes the
        // current row.
        b.duplicateSlide();
        QCOMPARE(titles(b), QStringList({"A", "B", "B", "C"}));
        // Slide equality compares every field, so this also covers the bullets, the layout and the
        // background.
        QCOMPARE(b.slides()[2], b.slides()[1]);
        QCOMPARE(list(b)->currentRow(), 2);

        // Up on the first and down on the last do nothing.
        changed.clear();
        list(b)->setCurrentRow(0);
        b.moveSlideUp();
        list(b)->setCurrentRow(3);
        b.moveSlideDown();
        QCOMPARE(titles(b), QStringList({"A", "B", "B", "C"}));
        QCOMPARE(changed.size(), 0);
        // Row 3 is still current, so Up swaps it with row 2: A, B, B, C becomes A, B, C, B, and
        // the selection follows C to row 2.
        b.moveSlideUp();
        QCOMPARE(titles(b), QStringList({"A", "B", "C", "B"}));
        QCOMPARE(list(b)->currentRow(), 2);
        QCOMPARE(titleEdit(b)->text(), QString("C"));
        list(b)->setCurrentRow(0);
        // Down from row 0 swaps A and B, and the row texts are rebuilt, so the first row now reads
        // "Slide 1: B"; only these two real moves count in the spy.
        b.moveSlideDown();
        QCOMPARE(titles(b), QStringList({"B", "A", "C", "B"}));
        QCOMPARE(list(b)->currentRow(), 1);
        QCOMPARE(entries(b).first(), QString("Slide 1: B"));
        QCOMPARE(changed.size(), 2);
    }

    void selectingChangesNothing()
    {
        SlideBuilder b;
        // The three slides cover each layout code, a bullet made only of spaces and a background,
        // so selecting them reloads every kind of field.
        b.loadSlidesFromJson(SlideSideFile::serialize(
            {slide(2, "John 3:16", {"For God"}), slide(1, "Title", {"sub"}),
             slide(0, "Points", {"a", "  ", "b"}, "/p.png")}));
        const QList<Slide> before = b.slides();
        QSignalSpy changed(&b, &SlideBuilder::slidesChanged);
        // Selecting rows back and forth refills the title, lines and layout fields; the spy shows
        // that refilling them is not taken as an edit.
        for (int row : {1, 2, 0, 2, 1})
            list(b)->setCurrentRow(row);
        QCOMPARE(b.slides(), before);
        QCOMPARE(changed.size(), 0);
        list(b)->setCurrentRow(2);
        // The bullet made of spaces comes back in the lines field as it was stored; it is not
        // dropped.
        QCOMPARE(linesEdit(b)->toPlainText(), QString("a\n  \nb"));
        QCOMPARE(layoutCombo(b)->currentIndex(), 0);
        list(b)->setCurrentRow(0);
        QCOMPARE(layoutCombo(b)->currentIndex(), 2);
        QCOMPARE(titleEdit(b)->text(), QString("John 3:16"));
    }

    void editingTheSelectedSlide()
    {
        // Shown: thumbnails are drawn for rows in sight.
        SlideBuilder b;
        b.resize(1280, 800);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        fill(b, {"A", "B"});
        list(b)->setCurrentRow(1);
        QSignalSpy changed(&b, &SlideBuilder::slidesChanged);
        // The icon's cache key identifies the picture drawn now, so comparing it later tells
        // whether the thumbnail was drawn again.
        const qint64 iconBefore = list(b)->item(1)->icon().cacheKey();

        // Typing a title updates the slide and its row text at once and emits one slidesChanged.
        titleEdit(b)->setText("Grace");
        QCOMPARE(b.slides()[1].title, QString("Grace"));
        QCOMPARE(list(b)->item(1)->text(), QString("Slide 2: Grace"));
        // The picture waits for the next rebuild.
        QCOMPARE(list(b)->item(1)->icon().cacheKey(), iconBefore);
        QCOMPARE(changed.size(), 1);

        // Empty lines are dropped from the bullets, a trailing one too, but a line of spaces is
        // kept: "a\n\nb\n" gives a and b, while "a\n   \nb" keeps its middle line.
        linesEdit(b)->setPlainText("a\n\nb\n");
        QCOMPARE(b.slides()[1].bullets, QStringList({"a", "b"}));
        linesEdit(b)->setPlainText("a\n   \nb");
        QCOMPARE(b.slides()[1].bullets, QStringList({"a", "   ", "b"}));
        QCOMPARE(changed.size(), 3);
        // A blank line that changes no line is no change.
        linesEdit(b)->setPlainText("a\n   \nb\n\n");
        QCOMPARE(changed.size(), 3);

        // Switching to layout 1 keeps the bullets, relabels the lines field as a subtitle and
        // redraws the thumbnail at once, unlike a title edit; the selection stays on row 1.
        layoutCombo(b)->setCurrentIndex(1);
        QCOMPARE(b.slides()[1].layout, 1);
        QCOMPARE(b.slides()[1].bullets, QStringList({"a", "   ", "b"}));
        QCOMPARE(linesLabel(b)->text(), QString("Subtitle (optional):"));
        QCOMPARE(linesEdit(b)->placeholderText(), QString("Optional subtitle line..."));
        QCOMPARE(titleEdit(b)->placeholderText(), QString("Enter slide title..."));
        QVERIFY(list(b)->item(1)->icon().cacheKey() != iconBefore);
        QCOMPARE(list(b)->currentRow(), 1);
        QCOMPARE(changed.size(), 4);

        // Two more layout switches bring the count to 6. Layout 2 alone changes the title
        // placeholder, which then asks for a verse reference.
        layoutCombo(b)->setCurrentIndex(2);
        QCOMPARE(linesLabel(b)->text(), QString("Verse Text:"));
        QCOMPARE(linesEdit(b)->placeholderText(), QString("Enter the verse text..."));
        QCOMPARE(titleEdit(b)->placeholderText(), QString("Reference (e.g. John 3:16)..."));
        layoutCombo(b)->setCurrentIndex(0);
        QCOMPARE(linesLabel(b)->text(), QString("Bullet Points (one per line):"));
        QCOMPARE(changed.size(), 6);
    }

    // Backgrounds ------------------------------------------------------------------

    void backgroundPanel()
    {
        SlideBuilder b;
        // The headings come from the backgrounds folder written in initTestCase, with Custom
        // first.
        QCOMPARE(sectionLabels(b), QStringList({"Custom", "Nature", "Church"}));
        auto* none = b.findChild<QPushButton*>("noBackgroundButton");
        QVERIFY(none);
        QCOMPARE(none->text(), QString("No Background"));
        QCOMPARE(none->size(), QSize(120, 30));
        QVERIFY(b.findChild<QWidget*>("customGrid"));

        QWidget* nature = b.findChild<QWidget*>("natureGrid");
        QVERIFY(nature);
        // Nature has three buttons, the unreadable picture among them, laid out two to a row.
        const QList<QPushButton*> pictures = buttonsIn(nature);
        QCOMPARE(pictures.size(), 3);
        auto* grid = qobject_cast<QGridLayout*>(nature->layout());
        const QString root = TestEnv::workDir() + "/slides/backgrounds/nature/";
        QStringList paths;
        for (int i = 0; i < 3; ++i) {
            // Cell (i / 2, i % 2) walks the grid row by row, two columns wide; for example i = 2
            // gives row 1, column 0, where c-hills.png lands.
            auto* button = qobject_cast<QPushButton*>(grid->itemAtPosition(i / 2, i % 2)->widget());
            QVERIFY(button);
            QCOMPARE(button->size(), QSize(120, 68));
            paths << button->property("bgPath").toString();
        }
        // Built-ins are kept by name, found beside the program wherever it
        // is installed.
        QCOMPARE(paths, QStringList({"builtin:nature/a-lake.png", "builtin:nature/b-broken.png",
                                     "builtin:nature/c-hills.png"}));
        auto* lake = qobject_cast<QPushButton*>(grid->itemAtPosition(0, 0)->widget());
        QVERIFY(!lake->icon().isNull());
        QVERIFY(lake->text().isEmpty());
        // The 116 by 64 icon leaves 2 pixels on each side inside the 120 by 68 button.
        QCOMPARE(lake->iconSize(), QSize(116, 64));
        QCOMPARE(lake->toolTip(), ViewBound::toolTip("a-lake.png"));
        // A picture that cannot be read is offered by its name.
        auto* broken = qobject_cast<QPushButton*>(grid->itemAtPosition(0, 1)->widget());
        QVERIFY(broken->icon().isNull());
        QCOMPARE(broken->text(), QString("b-broken.png"));

        // Choosing applies to the current slide only; "No Background" removes.
        b.addSlide();
        QSignalSpy changed(&b, &SlideBuilder::slidesChanged);
        lake->click();
        QCOMPARE(b.slides()[1].background, QString("builtin:nature/a-lake.png"));
        QVERIFY(b.slides()[0].background.isEmpty());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(list(b)->currentRow(), 1);
        // Clicking the background the slide already has emits nothing.
        lake->click();
        QCOMPARE(changed.size(), 1);
        none->click();
        QVERIFY(b.slides()[1].background.isEmpty());
        QCOMPARE(changed.size(), 2);
    }

    void backgroundsFolderMissing()
    {
        const QString root = TestEnv::workDir() + "/slides";
        // The whole slides folder is moved aside before the builder is made, so the builder finds
        // no built-in categories.
        QVERIFY(QDir().rename(root, root + "-away"));
        {
            // Removing a background and adding one's own still work.
            PromptAnswerer answers;
            // The reply names the church window under the moved folder, which is still a readable
            // picture.
            answers.text(TestEnv::workDir() + "/slides-away/backgrounds/church/window.png");
            SlideBuilder b;
            QCOMPARE(sectionLabels(b), QStringList({"Custom"}));
            QVERIFY(b.findChild<QPushButton*>("noBackgroundButton"));
            b.onAddCustomBackground();
            QCOMPARE(buttonsIn(b.findChild<QWidget*>("customGrid")).size(), 1);
        }
        // The folder is renamed back only after the inner block, once the builder is destroyed, so
        // the slots that follow find it again.
        QVERIFY(QDir().rename(root + "-away", root));
    }

    void customPictures()
    {
        // Three replies name the same picture and the fourth cancels, so four calls add three
        // buttons: the panel does not merge repeats, and a cancel adds none.
        const QString picture = TestEnv::workDir() + "/slides/backgrounds/church/window.png";
        PromptAnswerer answers;
        answers.text(picture);
        answers.text(picture);
        answers.text(picture);
        answers.cancel();
        SlideBuilder b;
        QSignalSpy changed(&b, &SlideBuilder::slidesChanged);
        for (int i = 0; i < 4; ++i)
            b.onAddCustomBackground();
        QCOMPARE(answers.requests[0].kind, PromptRequest::OpenFile);
        QCOMPARE(answers.requests[0].text, QString("Add Background Image"));
        QCOMPARE(answers.requests[0].filter, QString("Images (*.png *.jpg *.jpeg)"));
        // The file prompt opens in the user's pictures folder.
        QCOMPARE(answers.requests[0].initial,
                 QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
        QWidget* custom = b.findChild<QWidget*>("customGrid");
        QCOMPARE(buttonsIn(custom).size(), 3);
        auto* grid = qobject_cast<QGridLayout*>(custom->layout());
        // In these cells x is the row and y the column; three buttons fill (0,0), (0,1) and then
        // (1,0).
        for (const QPoint cell : {QPoint(0, 0), QPoint(0, 1), QPoint(1, 0)}) {
            auto* button = qobject_cast<QPushButton*>(grid->itemAtPosition(cell.x(), cell.y())->widget());
            QVERIFY(button);
            // A built-in picked as one's own is still the built-in.
            QCOMPARE(button->property("bgPath").toString(), QString("builtin:church/window.png"));
            QCOMPARE(button->toolTip(), ViewBound::toolTip("window.png"));
        }
        // Adding a custom background changes only the panel, not any slide, so no slidesChanged
        // fires and the deck stays blank.
        QCOMPARE(changed.size(), 0);
        QVERIFY(!b.hasContent());
    }

    // Pictures travel ----------------------------------------------------------------

    // Where a picked picture lies decides how a slide keeps it: copied into
    // "Sermons/Pictures" unless sync carries it where it is.
    void pickedPicturesAreKeptWhereTheyTravel_data()
    {
        QTest::addColumn<QString>("picked"); // "%root" is the data folder, "%work" outside it
        QTest::addColumn<QString>("stored");
        // The rows also show how names are made safe: the "!" in "Easter Morning!" becomes "_",
        // and the leading dot of ".dawn.png" becomes "_" as well.
        QTest::newRow("outside the data folder")
            << "%work/photos/Easter Morning!.png" << "QLY:Sermons/Pictures/Easter Morning_.png";
        QTest::newRow("in Cache") << "%root/Cache/shot.png" << "QLY:Sermons/Pictures/shot.png";
        QTest::newRow("in a hidden folder")
            << "%root/.private/glow.png" << "QLY:Sermons/Pictures/glow.png";
        QTest::newRow("a hidden file") << "%root/Slides/.dawn.png" << "QLY:Sermons/Pictures/_dawn.png";
        QTest::newRow("synced where it is") << "%root/Slides/Lake.png" << "QLY:Slides/Lake.png";
        QTest::newRow("already copied")
            << "%root/Sermons/Pictures/Kept.png" << "QLY:Sermons/Pictures/Kept.png";
        // The marks «, », #, & and ; each become "_" while é is kept. The 120 x's are cut to 82
        // and the .PNG extension keeps its case, so the stored name is 104 characters long.
        QTest::newRow("marks and a long name")
            << "%work/photos/Café «été» #1 & 2;" + QString(120, 'x') + ".PNG"
            << "QLY:Sermons/Pictures/Café _été_ _1 _ 2_" + QString(82, 'x') + ".PNG";
        // con is a reserved device name, so an underscore is added to the stem and the file is
        // stored as con_.png.
        QTest::newRow("a device name") << "%work/photos/con.png" << "QLY:Sermons/Pictures/con_.png";
    }

    void pickedPicturesAreKeptWhereTheyTravel()
    {
        QFETCH(QString, picked);
        QFETCH(QString, stored);
        // Replacing the markers turns each row into real paths; for example "%root/Cache/shot.png"
        // becomes the Cache folder under AppPaths::root().
        picked.replace("%root", AppPaths::root()).replace("%work", TestEnv::workDir());
        QVERIFY(TestEnv::writeFile(picked, png(QColor(200, 40, 40))));
        PromptAnswerer answers;
        answers.text(picked);
        SlideBuilder b;
        b.onAddCustomBackground();
        QCOMPARE(answers.requests.size(), 1);
        const QList<QPushButton*> buttons = buttonsIn(b.findChild<QWidget*>("customGrid"));
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons[0]->property("bgPath").toString(), stored);
        QCOMPARE(buttons[0]->toolTip(), ViewBound::toolTip(QFileInfo(picked).fileName()));
        // fromStored turns the QLY: address back into a file path; the copy must hold exactly the
        // picked file's bytes.
        const QString copy = AppPaths::fromStored(stored);
        QCOMPARE(TestEnv::readFile(copy), TestEnv::readFile(picked));
        buttons[0]->click();
        QCOMPARE(b.slides()[0].background, stored);
        QVERIFY(b.serializeSlides().contains(stored));
        // Both files are removed so later rows start without a copy in place. For the synced row
        // the copy is the picked file itself, so it is removed only once.
        QVERIFY(QFile::remove(copy));
        if (copy != picked)
            QVERIFY(QFile::remove(picked));
    }

    // The same bytes are copied once; other bytes under a taken name get
    // " 2", " 3".
    void sameBytesAreCopiedOnce()
    {
        const QString folder = AppPaths::root() + "/Sermons/Pictures";
        // The pictures folder is emptied first, so naming starts again from Cross.png.
        QDir(folder).removeRecursively();
        const QString first = TestEnv::workDir() + "/one/Cross.png";
        const QString second = TestEnv::workDir() + "/two/Cross.png";
        const QString third = TestEnv::workDir() + "/three/Cross.png";
        QVERIFY(TestEnv::writeFile(first, png(Qt::red)));
        QVERIFY(TestEnv::writeFile(second, png(Qt::green)));
        QVERIFY(TestEnv::writeFile(third, png(Qt::red)));
        PromptAnswerer answers;
        // Five picks: red, green, red again, a second red file with equal bytes, and green again.
        // Equal bytes reuse the existing copy, while the green file, whose name Cross.png is
        // taken, becomes Cross 2.png, so only two files result.
        for (const QString& path : {first, second, first, third, second})
            answers.text(path);
        SlideBuilder b;
        for (int i = 0; i < 5; ++i)
            b.onAddCustomBackground();
        QStringList stored;
        for (QPushButton* button : buttonsIn(b.findChild<QWidget*>("customGrid")))
            stored << button->property("bgPath").toString();
        QCOMPARE(stored, QStringList({"QLY:Sermons/Pictures/Cross.png",
                                      "QLY:Sermons/Pictures/Cross 2.png",
                                      "QLY:Sermons/Pictures/Cross.png",
                                      "QLY:Sermons/Pictures/Cross.png",
                                      "QLY:Sermons/Pictures/Cross 2.png"}));
        // entryList sorts by name, and "Cross 2.png" comes before "Cross.png" because a space
        // sorts before a dot.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({"Cross 2.png", "Cross.png"}));
        QCOMPARE(TestEnv::readFile(folder + "/Cross 2.png"), png(Qt::green));
    }

    // A picture that is no picture, or a copy that cannot be written, changes
    // nothing and says why.
    void failedCopiesChangeNothing()
    {
        const QString text = TestEnv::workDir() + "/notes/sunrise.png";
        // sunrise.png holds text, so its extension alone does not make it a picture.
        QVERIFY(TestEnv::writeFile(text, "not a picture"));
        const QString photo = TestEnv::workDir() + "/notes/Dawn.png";
        QVERIFY(TestEnv::writeFile(photo, png(Qt::blue)));
        const QString folder = AppPaths::root() + "/Sermons/Pictures";
        QDir(folder).removeRecursively();
        // A file where the folder belongs.
        QVERIFY(TestEnv::writeFile(folder, "in the way"));
        // Answers alternate a file reply and Ok because each failed copy shows a warning; requests
        // 0 and 2 are the file prompts, and 1 and 3 are the warnings.
        PromptAnswerer answers;
        answers.text(text);
        answers.button(QMessageBox::Ok);
        answers.text(photo);
        answers.button(QMessageBox::Ok);
        SlideBuilder b;
        b.onAddCustomBackground();
        b.onAddCustomBackground();
        QCOMPARE(answers.requests.size(), 4);
        for (int i : {1, 3}) {
            QCOMPARE(answers.requests[i].kind, PromptRequest::Warning);
            QCOMPARE(answers.requests[i].title, QString("Picture Not Copied"));
        }
        QVERIFY2(answers.requests[1].text.startsWith(
                     "\"sunrise.png\" could not be copied into your data folder: "),
                 qPrintable(answers.requests[1].text));
        QVERIFY(answers.requests[1].text.endsWith("is not a PNG or JPEG picture."));
        QVERIFY(answers.requests[3].text.startsWith(
            "\"Dawn.png\" could not be copied into your data folder: "));
        QVERIFY(buttonsIn(b.findChild<QWidget*>("customGrid")).isEmpty());
        // The blocking file is left untouched, then removed so later slots can create the folder.
        QCOMPARE(TestEnv::readFile(folder), QByteArray("in the way"));
        QVERIFY(QFile::remove(folder));
    }

    // A copied picture is drawn on another computer, whose data folder lies
    // elsewhere, once sync has brought it there.
    void copiedPicturesAreDrawnUnderAnotherDataRoot()
    {
        const QString photo = TestEnv::workDir() + "/travel/Harbour.png";
        // The colour is mostly blue, so a sampled pixel can be told apart from the black of a
        // slide with no picture.
        QVERIFY(TestEnv::writeFile(photo, png(QColor(20, 60, 220))));
        PromptAnswerer answers;
        answers.text(photo);
        QString deck;
        QString copied;
        {
            // The builder lives in its own block; the deck text and the copy's path are taken
            // before it is destroyed.
            SlideBuilder b;
            b.onAddCustomBackground();
            buttonsIn(b.findChild<QWidget*>("customGrid")).value(0)->click();
            deck = b.serializeSlides();
            copied = AppPaths::fromStored(b.slides()[0].background);
        }
        QVERIFY(deck.contains("QLY:Sermons/Pictures/Harbour.png"));

        // The other computer: another home, the synced folder under it; the
        // picture picked here is gone.
        struct HomeBack {
            // The guard puts HOME back whenever the slot ends, including when a failed check
            // returns early, so later slots see the first data folder.
            QByteArray home = qgetenv("HOME");
            ~HomeBack() { qputenv("HOME", home); }
        } homeBack;
        const QString otherHome = TestEnv::sandbox() + "/laptop";
        qputenv("HOME", otherHome.toUtf8());
        // AppPaths::root is read again after HOME changes, and the check shows it now lies under
        // the new home.
        const QString otherRoot = AppPaths::root();
        QVERIFY(otherRoot.startsWith(otherHome));
        QVERIFY(TestEnv::writeFile(otherRoot + "/Sermons/Pictures/Harbour.png",
                                   TestEnv::readFile(copied)));
        // Removing the picked original shows that the drawing comes from the synced copy.
        QVERIFY(QFile::remove(photo));
        SlideBuilder laptop;
        laptop.loadSlidesFromJson(deck);
        const QColor drawn =
            SlideBuilder::renderSlideThumbnail(laptop.slides()[0], 160, 90).toImage().pixelColor(150, 85);
        // Lower-case, as a manuscript's picture address comes back.
        Slide lower = laptop.slides()[0];
        lower.background.replace("QLY:", "qly:");
        const QColor drawnLower =
            SlideBuilder::renderSlideThumbnail(lower, 160, 90).toImage().pixelColor(150, 85);
        QVERIFY2(drawn.blue() > 100 && drawn.red() < 60, qPrintable(drawn.name()));
        QCOMPARE(drawnLower, drawn);
    }

    // Built-ins are found beside the program wherever it lives; old absolute
    // paths draw in the data folder and the backgrounds folder, and a
    // missing one naming a built-in finds it. Any other file is not read.
    void builtinsFollowTheProgram()
    {
        const QString outside = TestEnv::workDir() + "/old/Field.png";
        // Both files are green: outside lies in the work folder, inside under the data folder.
        QVERIFY(TestEnv::writeFile(outside, png(QColor(30, 200, 30))));
        const QString inside = AppPaths::root() + "/Old pictures/Field.png";
        QVERIFY(TestEnv::writeFile(inside, png(QColor(30, 200, 30))));
        // The seven slides in order: a builtin: address; an old absolute path naming an existing
        // built-in; a file outside the data folder; an old path naming a built-in that does not
        // exist; a builtin: address that climbs out with ".."; a file inside the data folder; and
        // the built-in by its absolute path under the current folder.
        const QList<Slide> deck = {
            slide(0, "", {}, "builtin:church/window.png"),
            slide(0, "", {}, "/opt/old-place/slides/backgrounds/church/window.png"),
            slide(0, "", {}, outside),
            slide(0, "", {}, "/opt/old-place/slides/backgrounds/church/gone.png"),
            slide(0, "", {}, "builtin:../../etc/window.png"),
            slide(0, "", {}, inside),
            slide(0, "", {}, QDir::currentPath() + "/slides/backgrounds/church/window.png"),
        };
        // Each thumbnail's corner pixel is named after the first channel above 80, checked in the
        // order red, green, blue, or black when none is.
        const auto colours = [&deck] {
            QStringList names;
            for (const Slide& s : deck) {
                const QColor c =
                    SlideBuilder::renderSlideThumbnail(s, 160, 90).toImage().pixelColor(150, 85);
                names << (c.red() > 80 ? "red" : c.green() > 80 ? "green" : c.blue() > 80 ? "blue" : "black");
            }
            return names;
        };
        // Only the red church window, reached three ways, and the green data-folder file are
        // drawn; the outside file, the missing name and the climbing address give black.
        QCOMPARE(colours(),
                 QStringList({"red", "red", "black", "black", "black", "green", "red"}));

        // The program moved: its backgrounds now lie in another folder, where
        // the church window is blue.
        const QString moved = TestEnv::sandbox() + "/moved";
        QVERIFY(TestEnv::writeFile(moved + "/slides/backgrounds/church/window.png", png(Qt::blue)));
        struct Back {
            // The guard puts the working directory back when the slot ends, since later slots find
            // built-ins through it.
            QString here = QDir::currentPath();
            ~Back() { QDir::setCurrent(here); }
        } back;
        // Built-ins are looked up under the current directory, so after this change the builtin:
        // address reaches the blue window.
        QVERIFY(QDir::setCurrent(moved));
        const QStringList after = colours();
        // The old program folder's picture is still there, and is no
        // picture of the data folder: it names the built-in of the program
        // where it lives now only once it is gone.
        QCOMPARE(after, QStringList({"blue", "blue", "black", "black", "black", "green", "black"}));
    }

    void themes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("border");
        QTest::newRow("system default is light") << 0 << "#f5f5f5" << "#333333" << "#ffffff" << "#cccccc";
        QTest::newRow("dark") << 1 << "#1e1e2e" << "#cdd6f4" << "#2a2a3c" << "#444466";
        QTest::newRow("light") << 2 << "#f5f5f5" << "#333333" << "#ffffff" << "#cccccc";
        QTest::newRow("unknown is light") << 7 << "#f5f5f5" << "#333333" << "#ffffff" << "#cccccc";
    }

    void themes()
    {
        QFETCH(int, code);
        QFETCH(QString, background);
        QFETCH(QString, text);
        QFETCH(QString, field);
        QFETCH(QString, border);
        SlideBuilder b;
        b.applyTheme(code);
        // themeCode returns the code as given, even the unknown 7, although the colours fall back
        // to light.
        QCOMPARE(b.themeCode(), code);
        // The builder's surface under all its parts; its commands, lists and
        // views show their focus.
        QVERIFY(b.styleSheet().startsWith(
            QString("QWidget { background-color: %1; color: %2; }").arg(background, text)));
        QVERIFY(b.styleSheet().contains("QToolButton:focus {"));
        QVERIFY(titleEdit(b)->styleSheet().startsWith(
            QString("QLineEdit { background-color: %1; color: %2; border: 1px solid %3; "
                    "padding: 6px; font-size: 14px; }")
                .arg(field, text, border)));
        QVERIFY(linesEdit(b)->styleSheet().startsWith(
            QString("QTextEdit { background-color: %1; color: %2; border: 1px solid %3; "
                    "padding: 6px; font-size: 13px; }")
                .arg(field, text, border)));
        // The preview background stays black under every theme; only its border follows the theme.
        QVERIFY(
            b.findChild<QGraphicsView*>("slidePreview")
                ->styleSheet()
                .startsWith(
                    QString("QGraphicsView { background-color: #000000; border: 1px solid %1; }")
                        .arg(border)));
        QVERIFY(titleEdit(b)->styleSheet().contains("QLineEdit:focus {"));
    }

    // The deck the sermon keeps --------------------------------------------------------

    void loadingAndBlankDecks()
    {
        SlideBuilder b;
        // The spy stays on through every load and reset below; none of them counts as an edit, so
        // the count stays 0.
        QSignalSpy changed(&b, &SlideBuilder::slidesChanged);
        // A slide without bullets or background gets empty ones, and one without a layout reads as
        // bullets; the serialized form writes every key, sorted by name.
        b.loadSlidesFromJson(
            R"({"slides":[{"title":"A","layout":"title"},{"title":"B","bullets":["x"]}]})");
        QCOMPARE(entries(b), QStringList({"Slide 1: A", "Slide 2: B"}));
        QCOMPARE(list(b)->currentRow(), 0);
        QCOMPARE(linesLabel(b)->text(), QString("Subtitle (optional):"));
        QVERIFY(b.hasContent());
        QCOMPARE(b.serializeSlides(),
                 QString(R"({"slides":[{"background":"","bullets":[],"layout":"title","title":"A"},)"
                         R"({"background":"","bullets":["x"],"layout":"bullets","title":"B"}]})"));
        // An empty string, text that is not JSON and an empty slides array each leave one blank
        // New Slide in place of the two slides loaded just before.
        for (const QString& text : {QString(), QString("not json"), QString(R"({"slides":[]})")}) {
            fill(b, {"A", "B"});
            b.loadSlidesFromJson(text);
            QCOMPARE(entries(b), QStringList({"Slide 1: New Slide"}));
            QCOMPARE(list(b)->currentRow(), 0);
            QVERIFY(!b.hasContent());
        }
        fill(b, {"A", "B"});
        list(b)->setCurrentRow(1);
        // resetToBlank also leaves one blank slide, selected whichever row was current before.
        b.resetToBlank();
        QCOMPARE(entries(b), QStringList({"Slide 1: New Slide"}));
        QCOMPARE(list(b)->currentRow(), 0);
        QCOMPARE(changed.size(), 0);
    }

    // A deck naming pictures of this computer outside the data folder:
    // none is read or drawn unless the user says Yes to copying them in;
    // built-ins named by their path draw unasked; a sync reload never asks.
    void outsideBackgroundsAreAskedFor_data()
    {
        QTest::addColumn<QString>("how"); // "No", "Yes" or "sync"
        QTest::newRow("No") << "No";
        QTest::newRow("Yes") << "Yes";
        QTest::newRow("sync reload") << "sync";
    }

    void outsideBackgroundsAreAskedFor()
    {
        QFETCH(QString, how);
        // Each row gets its own folder, so the copy made in the Yes row does not affect the
        // others.
        const QString dir = TestEnv::workDir() + "/asked-" + how;
        const QString photo = dir + "/Private/Sunset.png";
        QVERIFY(TestEnv::writeFile(photo, png(Qt::blue)));
        // The built-in is named by its absolute path under the current directory, and it is drawn
        // without asking.
        const QString builtin = QDir::currentPath() + "/slides/backgrounds/church/window.png";
        const QString sermon = dir + "/Grace.odt";
        {
            // The writer saves a side file beside the sermon that names the photo twice and the
            // built-in once.
            SlideBuilder writer;
            writer.loadSlidesFromJson(
                QString(R"({"slides":[{"title":"A","background":"%1"},)"
                        R"({"title":"B","background":"%2"},{"title":"C","background":"%1"}]})")
                    .arg(photo, builtin));
            QVERIFY(writer.saveSideFile(sermon));
        }
        const QString copy = AppPaths::root() + "/Sermons/Pictures/Sunset.png";
        // Any copy left by an earlier row is removed; the result is not checked because there may
        // be none.
        QFile::remove(copy);
        // middle samples the centre of a 160 by 90 thumbnail and corner its bottom-right pixel.
        const auto middle = [](const Slide& s) {
            return SlideBuilder::renderSlideThumbnail(s, 160, 90).toImage().pixelColor(80, 45);
        };
        const auto corner = [](const Slide& s) {
            return SlideBuilder::renderSlideThumbnail(s, 160, 90).toImage().pixelColor(150, 85);
        };
        // Not read: a black slide with the placeholder in its middle.
        Slide named = slide(0, "", {}, photo);
        QCOMPARE(corner(named), QColor(Qt::black));
        QVERIFY(middle(named).blue() < 100);

        PromptAnswerer answers;
        // The sync row queues no answer, so any prompt it raised would show up in requests.
        if (how != "sync")
            answers.button(how == "Yes" ? QMessageBox::Yes : QMessageBox::No);
        SlideBuilder b;
        QSignalSpy changed(&b, &SlideBuilder::slidesChanged);
        // The second argument is true for the No and Yes rows and false for the sync reload, and
        // it decides whether the user may be asked.
        b.openSideFile(sermon, how != "sync");
        if (how == "sync") {
            QVERIFY(answers.requests.isEmpty());
        } else {
            QCOMPARE(answers.requests.size(), 1);
            QCOMPARE(answers.requests[0].title, QString("Copy Pictures?"));
            // Named once, the built-in not at all.
            QCOMPARE(answers.requests[0].text,
                     QString("These slides use pictures from this computer:\n%1\n\nCopy them "
                             "into your data folder, where they travel with the sermon?")
                         .arg(QDir::toNativeSeparators(photo)));
            // No is the default button, so pressing Enter leaves the pictures unread.
            QCOMPARE(answers.requests[0].defaultButton, QMessageBox::No);
        }
        const QList<Slide> slides = b.slides();
        QCOMPARE(slides.size(), 3);
        QCOMPARE(slides[1].background, builtin);
        QVERIFY(corner(slides[1]).red() > 80 && corner(slides[1]).blue() < 60);
        // Yes rewrites both slides naming the photo to one copied address and emits slidesChanged
        // once; No and sync leave the paths as they were, copy nothing and draw black.
        if (how == "Yes") {
            QCOMPARE(slides[0].background, QString("QLY:Sermons/Pictures/Sunset.png"));
            QCOMPARE(slides[2].background, QString("QLY:Sermons/Pictures/Sunset.png"));
            QCOMPARE(TestEnv::readFile(copy), TestEnv::readFile(photo));
            QVERIFY(corner(slides[0]).blue() > 80 && corner(slides[0]).red() < 60);
            QCOMPARE(changed.size(), 1);
        } else {
            QCOMPARE(slides[0].background, photo);
            QCOMPARE(slides[2].background, photo);
            QVERIFY(!QFileInfo::exists(copy));
            QCOMPARE(corner(slides[0]), QColor(Qt::black));
            QCOMPARE(changed.size(), 0);
        }
        QCOMPARE(answers.unexpected, 0);
    }

    void sideFileBesideTheSermon()
    {
        const QString dir = TestEnv::workDir() + "/sermons";
        QVERIFY(QDir().mkpath(dir));
        // Only the last suffix is replaced: Easter.Sunday.odt pairs with Easter.Sunday.slides.
        const QString sermon = dir + "/Easter.Sunday.odt";
        const QString side = dir + "/Easter.Sunday.slides";
        SlideBuilder b;
        QSignalSpy changed(&b, &SlideBuilder::slidesChanged);

        // No content: nothing written, an old file deleted.
        QVERIFY(b.saveSideFile(sermon));
        QVERIFY(!QFile::exists(side));
        QVERIFY(TestEnv::writeFile(side, R"({"slides":[{"title":"Old"}]})"));
        QVERIFY(b.saveSideFile(sermon));
        QVERIFY(!QFile::exists(side));

        fill(b, {"A", "B"});
        QVERIFY(b.saveSideFile(sermon));
        // The file holds exactly the serialized deck.
        QCOMPARE(QString::fromUtf8(TestEnv::readFile(side)), b.serializeSlides());

        SlideBuilder other;
        other.openSideFile(sermon);
        QCOMPARE(other.slides(), b.slides());
        // Opening a sermon that has no side file resets to one blank slide and remembers no
        // unreadable file.
        other.openSideFile(dir + "/Missing.odt");
        QCOMPARE(entries(other), QStringList({"Slide 1: New Slide"}));
        QVERIFY(other.unreadableSideFile().isEmpty());

        // A failed write says why; a folder in the file's place is no file.
        QString error;
        // The folder "gone" does not exist, so the write fails and the error text is filled in.
        QVERIFY(!b.saveSideFile(dir + "/gone/Grace.odt", &error));
        QVERIFY(!error.isEmpty());
        SlideBuilder blank;
        // A folder in the file's place is no deck: kept without slides, and
        // a deck cannot replace it.
        QVERIFY(QDir().mkpath(dir + "/Folder.slides"));
        // A blank deck saves without error beside Folder.odt and leaves the folder as it is.
        QVERIFY(blank.saveSideFile(dir + "/Folder.odt"));
        QVERIFY(QFileInfo(dir + "/Folder.slides").isDir());
        error.clear();
        QVERIFY(!b.saveSideFile(dir + "/Folder.odt", &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo(dir + "/Folder.slides").isDir());
        // Neither the fill nor any of these saves emit slidesChanged on b.
        QCOMPARE(changed.size(), 0);
    }

    void unreadableSideFileIsKept()
    {
        const QString dir = TestEnv::workDir() + "/unreadable";
        const QString sermon = dir + "/Grace.odt";
        const QString side = dir + "/Grace.slides";
        // The JSON stops in the middle of a string, so the side file exists but cannot be parsed.
        const QByteArray broken = "{\"slides\": [ {\"title\": \"Half";
        QVERIFY(TestEnv::writeFile(side, broken));

        SlideBuilder b;
        PromptAnswerer answers;
        b.openSideFile(sermon);
        QCOMPARE(entries(b), QStringList({"Slide 1: New Slide"}));
        // The unreadable file's absolute path is remembered so that a later save can keep it.
        QCOMPARE(b.unreadableSideFile(), QFileInfo(side).absoluteFilePath());
        // Said at once, naming the file and why.
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].kind, PromptRequest::Warning);
        QCOMPARE(answers.requests[0].title, QString("Slides Not Loaded"));
        QCOMPARE(answers.requests[0].text,
                 QString("The slides of this sermon (%1) could not be read; the file is kept as "
                         "it is.\n\nIt holds no list of slides.")
                     .arg(side));
        // Saved without slides: kept as it was, and the save goes on.
        QVERIFY(b.saveSideFile(sermon));
        // Saving a blank deck leaves the unreadable file unchanged, byte for byte.
        QCOMPARE(TestEnv::readFile(side), broken);
        // Another sermon's readable side file goes as usual; an unreadable
        // one found at the save is kept too (a restored snapshot opened
        // nothing to remember).
        QVERIFY(TestEnv::writeFile(dir + "/Other.slides", R"({"slides":[]})"));
        // An empty slides array is readable, so a blank save deletes that file; "{}" holds no
        // slides list, so the next blank save keeps it.
        QVERIFY(b.saveSideFile(dir + "/Other.odt"));
        QVERIFY(!QFile::exists(dir + "/Other.slides"));
        QVERIFY(TestEnv::writeFile(dir + "/Other.slides", "{}"));
        QVERIFY(b.saveSideFile(dir + "/Other.odt"));
        QCOMPARE(TestEnv::readFile(dir + "/Other.slides"), QByteArray("{}"));

        // Saved with slides: the new deck replaces it, a copy stays aside,
        // and the user is told where.
        QCOMPARE(answers.requests.size(), 1);
        // After the add there are two slides, the blank one and the new one, so the save replaces
        // the broken file after copying it into Cache/corrupt.
        b.addSlide();
        QVERIFY(b.saveSideFile(sermon));
        QCOMPARE(SlideSideFile::read(side).slides.size(), 2);
        // The copy's name starts with "Grace.slides." and has a suffix after it; exactly one such
        // copy is expected.
        const QStringList copies =
            QDir(AppPaths::root() + "/Cache/corrupt").entryList({"Grace.slides.*"}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(TestEnv::readFile(AppPaths::root() + "/Cache/corrupt/" + copies.first()), broken);
        QVERIFY(b.unreadableSideFile().isEmpty());
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(answers.requests[1].kind, PromptRequest::Information);
        QCOMPARE(answers.requests[1].title, QString("Old Slides Kept"));
        QCOMPARE(answers.requests[1].text,
                 QString("The slide file %1 could not be read. A copy of it was kept at %2 "
                         "before the new slides were saved.")
                     .arg(side, "Cache/corrupt/" + copies.first()));

        // A readable side file opened later forgets the unreadable one.
        QVERIFY(TestEnv::writeFile(side, "[1, 2]"));
        b.openSideFile(sermon);
        QVERIFY(!b.unreadableSideFile().isEmpty());
        b.openSideFile(dir + "/None.odt");
        QVERIFY(b.unreadableSideFile().isEmpty());
    }

    // A deck of thousands of slides opens at once: pictures are drawn for
    // the rows in sight, then for those scrolled to, and kept until their
    // slide changes.
    void thumbnailsAreDrawnAsRowsShow()
    {
        // The window is shown at a fixed size, since thumbnails are drawn for the rows the list
        // can show.
        SlideBuilder b;
        b.resize(1280, 800);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        QList<Slide> deck;
        for (int i = 0; i < 5000; ++i)
            deck << slide(i % 3, QString("Point %1").arg(i + 1), {"a line"});
        b.loadSlidesFromJson(SlideSideFile::serialize(deck));
        QCOMPARE(list(b)->count(), 5000);
        const auto drawnRows = [&b] {
            QList<int> rows;
            for (int i = 0; i < list(b)->count(); ++i)
                if (list(b)->item(i)->data(SlideBuilder::kThumbnailDrawnRole).toBool())
                    rows << i;
            return rows;
        };
        QList<int> drawn = drawnRows();
        QVERIFY(drawn.contains(0));
        // At most 12 of 5,000 rows drawn shows that drawing stays with the rows near the view.
        QVERIFY2(drawn.size() <= 12, qPrintable(QString::number(drawn.size())));
        const qint64 first = list(b)->item(0)->icon().cacheKey();

        // QTRY_VERIFY waits because rows scrolled to are drawn later from the event loop, not
        // during scrollToBottom.
        list(b)->scrollToBottom();
        QTRY_VERIFY(list(b)->item(4999)->data(SlideBuilder::kThumbnailDrawnRole).toBool());
        drawn = drawnRows();
        // Row 0 keeps its picture after the list scrolls away from it, so the total may grow to
        // 24.
        QVERIFY2(drawn.size() <= 24, qPrintable(QString::number(drawn.size())));
        QVERIFY(drawn.contains(0));

        // A rebuild keeps the pictures of unchanged slides.
        b.updateThumbnailList();
        QCOMPARE(list(b)->item(0)->icon().cacheKey(), first);
        QVERIFY(list(b)->item(0)->data(SlideBuilder::kThumbnailDrawnRole).toBool());
    }

    // However wide the builder is, every action shows in full inside it:
    // what the first tool row cannot hold moves, whole groups in order, to
    // a second row, never behind an overflow button. "Present" stays at the
    // end of the first row; the duplicate sign has a glyph; the backgrounds
    // show two pictures a row without a horizontal scroll bar.
    void everyActionShowsAtAnyWidth_data()
    {
        // The width from which one row holds everything, give or take.
        QTest::addColumn<int>("beyondOneRow");
        QTest::addColumn<bool>("twoRows");
        QTest::newRow("one row, just") << 0 << false;
        QTest::newRow("a pixel short of one row") << -1 << true;
        QTest::newRow("a group short of one row") << -150 << true;
        QTest::newRow("half of one row") << -10000 << true;
    }

    void everyActionShowsAtAnyWidth()
    {
        QFETCH(int, beyondOneRow);
        QFETCH(bool, twoRows);
        SlideBuilder b;
        // oneRow is the width the toolbar and Present ask for, plus 4 pixels; the "one row, just"
        // case resizes to exactly that.
        const int oneRow = b.findChild<QToolBar*>("slideToolBar")->sizeHint().width()
            + b.findChild<QToolButton*>("presentButton")->sizeHint().width() + 4;
        // Offsets above -1000 are added to oneRow; the half-row case uses oneRow / 2 + 60 instead,
        // so a oneRow of 1000 gives 560.
        const int width = beyondOneRow < -1000 ? oneRow / 2 + 60 : oneRow + beyondOneRow;
        b.resize(width, 800);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        // processEvents lets the layout react to the new size before the rows are measured.
        QApplication::processEvents();

        auto* row1 = b.findChild<QToolBar*>("slideToolBar");
        auto* row2 = b.findChild<QToolBar*>("slideToolBarRow2");
        QCOMPARE(row2->isVisible(), twoRows);
        QStringList shown;
        // check records each action's text, with "|" for separators, and requires each button to
        // be visible, inside the builder and no narrower than its size hint; Qt's overflow button,
        // qt_toolbar_ext_button, must stay hidden.
        const auto check = [&](QToolBar* bar) {
            for (QAction* a : bar->actions()) {
                shown << (a->isSeparator() ? "|" : a->text());
                QWidget* item = bar->widgetForAction(a);
                if (a->isSeparator())
                    continue;
                QVERIFY2(item && item->isVisible(), qPrintable(a->text()));
                const QRect placed(item->mapTo(&b, QPoint(0, 0)), item->size());
                QVERIFY2(b.rect().contains(placed), qPrintable(a->text()));
                QVERIFY2(item->width() >= item->sizeHint().width(), qPrintable(a->text()));
            }
            for (QWidget* child : bar->findChildren<QWidget*>("qt_toolbar_ext_button"))
                QVERIFY(!child->isVisible());
        };
        check(row1);
        if (twoRows) {
            // "/" marks the row break in the joined list.
            shown << "/";
            check(row2);
            // The second row lies under the first.
            QVERIFY(row2->mapTo(&b, QPoint(0, 0)).y()
                    >= row1->mapTo(&b, QPoint(0, 0)).y() + row1->height());
        }
        // The same actions in the same order, a row break only between
        // groups.
        const QString all = "+ Add Slide,- Delete,\u29C9 Duplicate,|,\u25B2 Up,\u25BC Down,|,"
                            "Insert Verse,\u2726 Generate from Sermon,|,Export PDF,Export ODP";
        // A break next to a separator would join as "|,/" or "/,|". Replacing ",/," with ",|,"
        // must then give the full one-row order, so the break takes exactly the place of one
        // separator.
        QString joined = shown.join(',');
        QVERIFY2(!joined.contains("|,/") && !joined.contains("/,|"), qPrintable(joined));
        QCOMPARE(joined.replace(",/,", ",|,"), all);

        auto* present = b.findChild<QToolButton*>("presentButton");
        QVERIFY(present->isVisible());
        const QRect placed(present->mapTo(&b, QPoint(0, 0)), present->size());
        QVERIFY(b.rect().contains(placed));
        // Present's bottom must not pass the first row's bottom edge, so it stays on the first
        // row.
        QVERIFY(placed.bottom() < row1->mapTo(&b, QPoint(0, 0)).y() + row1->height() + 1);

        QToolButton* duplicate = nullptr;
        for (QToolBar* bar : {row1, row2})
            for (QAction* a : bar->actions())
                if (a->text() == "\u29C9 Duplicate")
                    duplicate = qobject_cast<QToolButton*>(bar->widgetForAction(a));
        QVERIFY(duplicate);
        // The sign shows: from a font that has it, or drawn beside the word.
        if (!QFontMetrics(duplicate->font()).inFontUcs4(0x29C9)) {
            QCOMPARE(duplicate->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
            QVERIFY(!duplicate->icon().isNull());
            QCOMPARE(duplicate->text(), QString("Duplicate"));
        }

        // Wider again: everything back in one row.
        b.resize(oneRow, 800);
        QApplication::processEvents();
        QVERIFY(!row2->isVisible());
        QCOMPARE(row1->actions().size(), 12);

        auto* scroll = b.findChild<QScrollArea*>("backgroundScroll");
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        QWidget* nature = b.findChild<QWidget*>("natureGrid");
        auto* grid = qobject_cast<QGridLayout*>(nature->layout());
        // The right-hand picture in the first nature row must lie wholly inside the viewport, so
        // two fit to a row without scrolling sideways.
        QWidget* right = grid->itemAtPosition(0, 1)->widget();
        const QRect rightInView(right->mapTo(scroll->viewport(), QPoint(0, 0)), right->size());
        QVERIFY2(scroll->viewport()->rect().contains(rightInView),
                 qPrintable(QString("%1 in %2").arg(rightInView.right()).arg(scroll->viewport()->width())));
    }

    // The keyboard reaches every tool button, in reading order, in one row
    // or two; Space on "+ Add Slide" adds a slide.
    void toolButtonsTakeTabFocus_data()
    {
        QTest::addColumn<bool>("twoRows");
        QTest::newRow("one row") << false;
        QTest::newRow("two rows") << true;
    }

    void toolButtonsTakeTabFocus()
    {
        QFETCH(bool, twoRows);
        SlideBuilder b;
        const int oneRow = b.findChild<QToolBar*>("slideToolBar")->sizeHint().width()
            + b.findChild<QToolButton*>("presentButton")->sizeHint().width() + 4;
        // The two-row case uses the same half width as the narrowest row of
        // everyActionShowsAtAnyWidth.
        b.resize(twoRows ? oneRow / 2 + 60 : oneRow, 800);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        QApplication::processEvents();
        auto* row1 = b.findChild<QToolBar*>("slideToolBar");
        auto* row2 = b.findChild<QToolBar*>("slideToolBarRow2");
        QCOMPARE(row2->isVisible(), twoRows);

        // The expected order is row 1's buttons, then Present, then row 2's. With one row, row 2
        // adds nothing, and either way the total is the nine actions plus Present.
        QList<QWidget*> expected;
        for (QAction* a : row1->actions())
            if (!a->isSeparator())
                expected << row1->widgetForAction(a);
        expected << b.findChild<QToolButton*>("presentButton");
        for (QAction* a : row2->actions())
            if (!a->isSeparator())
                expected << row2->widgetForAction(a);
        QCOMPARE(expected.size(), 10);
        expected.first()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), expected.first());
        // Each Tab must land on the next expected button, so the focus order follows reading order
        // across both rows.
        QStringList order;
        for (int i = 0; i < expected.size(); ++i) {
            auto* button = qobject_cast<QToolButton*>(QApplication::focusWidget());
            QVERIFY2(button, qPrintable(order.join(',')));
            order << button->text();
            QCOMPARE(QApplication::focusWidget(), expected[i]);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }

        auto* add = qobject_cast<QToolButton*>(expected.first());
        QCOMPARE(add->text(), QString("+ Add Slide"));
        const int before = list(b)->count();
        add->setFocus(Qt::TabFocusReason);
        // Space activates the focused tool button, which adds one slide.
        QTest::keyClick(add, Qt::Key_Space);
        QCOMPARE(list(b)->count(), before + 1);
    }

    // Whatever makes slides stays within what a side file may hold.
    void decksStayWithinTheBudget()
    {
        SlideBuilder b;
        // The title field takes at most 1000 characters, so of the 1500 set only 1000 reach the
        // slide.
        QCOMPARE(titleEdit(b)->maxLength(), 1000);
        titleEdit(b)->setText(QString(1500, 't'));
        QCOMPARE(b.slides()[0].title.size(), 1000);

        // 5000 copies of one slide fill the deck to the slide-count limit.
        b.loadSlidesFromJson(SlideSideFile::serialize(QList<Slide>(5000, slide(0, "Full"))));
        QCOMPARE(b.slides().size(), 5000);
        // Each maker is tried with its own PromptAnswerer. At the limit each shows one Too Many
        // Slides box and adds nothing; for insertVerseSlide that is the only request, so no verse
        // prompt comes first.
        const std::function<void()> makers[] = {[&b] { b.addSlide(); },
                                                [&b] { b.duplicateSlide(); },
                                                [&b] { b.insertVerseSlide(); }};
        for (const auto& make : makers) {
            PromptAnswerer answers;
            make();
            QCOMPARE(answers.requests.size(), 1);
            QCOMPARE(answers.requests[0].kind, PromptRequest::Information);
            QCOMPARE(answers.requests[0].title, QString("Too Many Slides"));
            QCOMPARE(answers.requests[0].text, QString("A sermon holds at most 5,000 slides."));
            QCOMPARE(b.slides().size(), 5000);
        }

        // The AI's list: titles and lines cut, the first 5,000 slides taken.
        QList<std::pair<QString, QStringList>> list;
        // The first entry has a 3000-character title and a 150000-character line, which come back
        // as 1000 and 100000. Entries 1 to 5002 follow, 5003 in all, so the first 5000 are kept
        // and the last one kept is "AI 4999".
        list << std::pair{QString(3000, 'T'), QStringList{QString(150000, 'l')}};
        for (int i = 1; i < 5003; ++i)
            list << std::pair{QString("AI %1").arg(i), QStringList{}};
        b.resetToBlank();
        PromptAnswerer answers;
        b.populateSlides(list);
        QCOMPARE(b.slides().size(), 5000);
        QCOMPARE(b.slides()[0].title, QString(1000, 'T'));
        QCOMPARE(b.slides()[0].bullets, QStringList{QString(100000, 'l')});
        QCOMPARE(b.slides()[4999].title, QString("AI 4999"));
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Too Many Slides"));
        // overBudget gives an empty result when the deck fits in one side file.
        QVERIFY(SlideSideFile::overBudget(b.slides()).isEmpty());
    }

    // Every way a deck grows stops at what one side file holds: at the
    // budget the change is made, one byte past it the change is refused
    // (said so, the deck and its fields as they were), and the deck the
    // builder holds always saves and opens again whole.
    void slidesStayWithinTheFileSize_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("fits");
        for (const char* change :
             {"add", "duplicate", "verse", "pasted line", "title", "layout", "background"}) {
            QTest::addRow("%s at the budget", change) << QString(change) << true;
            QTest::addRow("%s one byte over", change) << QString(change) << false;
        }
    }

    void slidesStayWithinTheFileSize()
    {
        QFETCH(QString, change);
        QFETCH(bool, fits);
        // make applies one kind of change and returns the prompts it raised. For "verse" the verse
        // prompt is answered first, and "background" clicks the first church picture.
        const auto make = [&change](SlideBuilder& b) {
            PromptAnswerer answers;
            if (change == "add")
                b.addSlide();
            else if (change == "duplicate")
                b.duplicateSlide();
            else if (change == "verse") {
                answers.verse("English Standard Version", "Romans 8:28-30");
                b.insertVerseSlide();
            } else if (change == "pasted line") {
                QTextCursor cursor = linesEdit(b)->textCursor();
                cursor.movePosition(QTextCursor::End);
                cursor.insertText("\n" + QString(20000, 'p'));
            } else if (change == "title") {
                // The 900 é characters take more bytes in UTF-8 than they count as characters, and
                // deckBytes counts bytes.
                titleEdit(b)->setText(titleEdit(b)->text() + QString(900, QChar(0x00e9)));
            } else if (change == "layout") {
                layoutCombo(b)->setCurrentIndex(2);
            } else {
                buttonsIn(b.findChild<QWidget*>("churchGrid")).first()->click();
            }
            return answers.requests;
        };
        const Slide first = slide(1, "First", {"a"});
        // What the change adds, measured on a small deck.
        qint64 grows = 0;
        {
            // The probe measures how many bytes the change adds to a one-slide deck; each change
            // acts on the selected first slide or adds a fixed slide, so the large deck grows by
            // the same amount.
            SlideBuilder probe;
            probe.loadSlidesFromJson(SlideSideFile::serialize({first}));
            const qint64 before = probe.deckBytes();
            make(probe);
            grows = probe.deckBytes() - before;
            QVERIFY(grows > 0);
        }

        const qint64 budget = SlideSideFile::kMaxFileBytes;
        // With fits the change ends exactly at kMaxFileBytes, otherwise one byte past it; a growth
        // of 500 starts the deck at budget - 500 or at budget - 499.
        const QList<Slide> deck = deckOfBytes(budget - grows + (fits ? 0 : 1), {first});
        SlideBuilder b;
        b.loadSlidesFromJson(SlideSideFile::serialize(deck));
        QCOMPARE(b.slides(), deck);
        QCOMPARE(b.deckBytes(), budget - grows + (fits ? 0 : 1));
        QSignalSpy changed(&b, &SlideBuilder::slidesChanged);
        const QList<PromptRequest> asked = make(b);

        // deckBytes must equal the UTF-8 size of the serialized deck after the change, whether it
        // was made or refused.
        const QString text = SlideSideFile::serialize(b.slides());
        QCOMPARE(b.deckBytes(), text.toUtf8().size());
        QList<PromptRequest> refusals;
        // The verse prompt asks for input and is no refusal, so it is left out before counting.
        for (const PromptRequest& r : asked)
            if (r.kind != PromptRequest::BibleVerse)
                refusals << r;
        if (fits) {
            QCOMPARE(refusals.size(), 0);
            QCOMPARE(changed.size(), 1);
            QCOMPARE(b.deckBytes(), budget);
        } else {
            QCOMPARE(refusals.size(), 1);
            QCOMPARE(refusals[0].kind, PromptRequest::Warning);
            QCOMPARE(refusals[0].title, QString("Slides Too Large"));
            QCOMPARE(refusals[0].text,
                     QString("The slides would pass 16 MiB, the most one slide file holds. Remove "
                             "slides or shorten their text."));
            QCOMPARE(changed.size(), 0);
            QCOMPARE(b.slides(), deck);
            QCOMPARE(b.currentIndex(), 0);
            // The fields show the slide as it still is.
            QCOMPARE(titleEdit(b)->text(), first.title);
            QCOMPARE(linesEdit(b)->toPlainText(), first.bullets.join('\n'));
            QCOMPARE(layoutCombo(b)->currentData().toInt(), first.layout);
        }
        // Either way, the resulting deck must save to a real file and read back unchanged.
        QVERIFY(QDir().mkpath(TestEnv::workDir() + "/budget"));
        const QString path = TestEnv::workDir() + "/budget/Deck.slides";
        const SlideSideFile::SaveResult saved = SlideSideFile::save(path, b.slides(), false);
        QVERIFY2(saved.ok, qPrintable(saved.error));
        QCOMPARE(SlideSideFile::read(path).slides, b.slides());
    }

    // The AI's list is cut at the last slide that fits; a list whose first
    // slide is already too large changes nothing.
    void aiListIsCutAtTheFileSize()
    {
        // Each slide carries one line of kMaxLineChars characters, so 200 of them pass the budget
        // and only a part, more than 100, fits.
        const qint64 budget = SlideSideFile::kMaxFileBytes;
        const QString line(SlideSideFile::kMaxLineChars, 'a');
        QList<std::pair<QString, QStringList>> list;
        for (int i = 0; i < 200; ++i)
            list << std::pair{QString("AI %1").arg(i + 1), QStringList{line}};
        SlideBuilder b;
        {
            PromptAnswerer answers;
            b.populateSlides(list);
            QCOMPARE(answers.requests.size(), 1);
            QCOMPARE(answers.requests[0].title, QString("Slides Too Large"));
            const int kept = b.slides().size();
            QVERIFY(kept > 100 && kept < 200);
            QCOMPARE(answers.requests[0].text,
                     QString("The AI assistant sent 200 slides; only the first %1 were added. "
                             "The slides would pass 16 MiB, the most one slide file holds. "
                             "Remove slides or shorten their text.")
                         .arg(kept));
            QCOMPARE(b.slides().last().title, QString("AI %1").arg(kept));
            QVERIFY(b.deckBytes() <= budget);
            // The next slide would not have fitted.
            QList<Slide> more = b.slides();
            more << slide(0, QString("AI %1").arg(kept + 1), {line});
            // Adding the next entry's slide would pass the budget, which shows that the cut came
            // at the last slide that fits.
            QVERIFY(SlideSideFile::deckBytes(more) > budget);
            QCOMPARE(b.deckBytes(), SlideSideFile::serialize(b.slides()).toUtf8().size());
        }

        // One slide of 200 full lines passes the budget alone.
        b.resetToBlank();
        b.addSlide();
        const QList<Slide> before = b.slides();
        PromptAnswerer answers;
        // Yes is queued for a possible replace question; the single slide of 200 full lines is
        // refused anyway, and the two slides stay as they were.
        answers.button(QMessageBox::Yes);
        b.populateSlides({{"Everything", QStringList(200, line)}});
        QCOMPARE(b.slides(), before);
        QCOMPARE(answers.requests.last().title, QString("Slides Too Large"));
        QVERIFY(
            answers.requests.last().text.startsWith("The AI assistant's slides were not added."));
    }

    void slideEditsAreSermonEdits()
    {
        SermonBuilder sermon;
        SlideBuilder* b = sermon.slideBuilder();
        // The revision starts at 0 and must rise by exactly one for each edit made through the
        // builder the sermon owns.
        QCOMPARE(sermon.editRevision(), 0);

        // Loading is no edit.
        b->loadSlidesFromJson(SlideSideFile::serialize({slide(0, "A"), slide(0, "B")}));
        b->resetToBlank();
        b->openSideFile(TestEnv::workDir() + "/none/Nothing.odt");
        QCOMPARE(sermon.editRevision(), 0);
        QVERIFY(!sermon.isModified());

        int revision = 0;
        // step runs one edit and requires the revision to have risen by exactly one, naming the
        // edit in the failure message if not.
        const auto step = [&](const char* what, const std::function<void()>& edit) {
            edit();
            ++revision;
            QVERIFY2(sermon.editRevision() == revision, what);
            QVERIFY(sermon.isModified());
        };
        step("add", [&] { b->addSlide(); });
        step("title", [&] { titleEdit(*b)->setText("Grace"); });
        step("lines", [&] { linesEdit(*b)->setPlainText("one\ntwo"); });
        step("layout", [&] { layoutCombo(*b)->setCurrentIndex(1); });
        // From here duplicate, up, down and delete each act on the current row, which has a
        // neighbour each time, so none of them does nothing.
        step("duplicate", [&] { b->duplicateSlide(); });
        step("up", [&] { b->moveSlideUp(); });
        step("down", [&] { b->moveSlideDown(); });
        step("delete", [&] { b->deleteSlide(); });
        step("background", [&] { buttonsIn(b->findChild<QWidget*>("churchGrid")).first()->click(); });
        step("no background", [&] { b->findChild<QPushButton*>("noBackgroundButton")->click(); });
        // Choosing what the slide has already is no change.
        b->findChild<QPushButton*>("noBackgroundButton")->click();
        QCOMPARE(sermon.editRevision(), revision);
        step("populate", [&] {
            // By now the deck has content, so populateSlides asks before replacing, and Yes lets
            // it go ahead.
            PromptAnswerer answers;
            answers.button(QMessageBox::Yes);
            b->populateSlides({{"AI", {"line"}}});
        });
        step("verse", [&] {
            PromptAnswerer answers;
            answers.verse("English Standard Version", "John 3:16");
            b->insertVerseSlide();
        });
        // Selecting is none.
        list(*b)->setCurrentRow(0);
        QCOMPARE(sermon.editRevision(), revision);
    }

    // Slides from the AI and the manuscript -----------------------------------------------

    void aiSlides()
    {
        SlideBuilder b;
        QSignalSpy changed(&b, &SlideBuilder::slidesChanged);
        // Three entries, one with no lines, become bullet slides with layout 0.
        const QList<std::pair<QString, QStringList>> three = {
            {"One", {"a", "b"}}, {"Two", {}}, {"Three", {"c"}}};
        {
            // Nothing to lose: replaced at once.
            PromptAnswerer answers;
            b.populateSlides(three);
            QCOMPARE(answers.requests.size(), 0);
        }
        QCOMPARE(titles(b), QStringList({"One", "Two", "Three"}));
        QCOMPARE(b.slides()[0], slide(0, "One", {"a", "b"}));
        QCOMPARE(list(b)->currentRow(), 0);
        QCOMPARE(changed.size(), 1);

        // Five slides with content: asked first; No keeps them.
        fill(b, {"A", "B", "C", "D", "E"});
        {
            PromptAnswerer answers;
            answers.button(QMessageBox::No);
            b.populateSlides(three);
            QCOMPARE(answers.requests.size(), 1);
            const PromptRequest& asked = answers.requests[0];
            QCOMPARE(asked.kind, PromptRequest::Question);
            QCOMPARE(asked.title, QString("Replace Slides"));
            // The question gives the current deck size, 5, and the number of slides from the AI,
            // 3.
            QCOMPARE(asked.text,
                     QString("Replace the 5 existing slide(s) with the 3 slides from the AI "
                             "assistant?"));
            QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(asked.defaultButton, QMessageBox::No);
        }
        QCOMPARE(titles(b), QStringList({"A", "B", "C", "D", "E"}));
        QCOMPARE(changed.size(), 1);
        {
            PromptAnswerer answers;
            // A cancel counts as No: the five slides remain.
            answers.cancel();
            b.populateSlides(three);
        }
        QCOMPARE(titles(b).size(), 5);
        {
            PromptAnswerer answers;
            answers.button(QMessageBox::Yes);
            b.populateSlides(three);
        }
        QCOMPARE(titles(b), QStringList({"One", "Two", "Three"}));
        QCOMPARE(changed.size(), 2);

        // An empty list changes nothing and asks nothing.
        {
            PromptAnswerer answers;
            b.populateSlides({});
            QCOMPARE(answers.requests.size(), 0);
        }
        QCOMPARE(titles(b).size(), 3);
        QCOMPARE(changed.size(), 2);
    }

    void generateFromSermon()
    {
        SlideBuilder b;
        QSignalSpy asked(&b, &SlideBuilder::requestAiSlideGeneration);
        // An empty string and one made only of spaces, a newline and a tab both count as no text;
        // each shows the box and emits nothing.
        for (const QString& text : {QString(), QString("  \n\t \n")}) {
            PromptAnswerer answers;
            answers.button(QMessageBox::Ok);
            b.setSermonText(text);
            b.generateFromSermon();
            QCOMPARE(answers.requests.size(), 1);
            QCOMPARE(answers.requests[0].title, QString("No Sermon Text"));
            QCOMPARE(answers.requests[0].text,
                     QString("Please write or load a sermon in the Manuscript tab first, then use "
                             "this button to generate slides from it."));
        }
        QCOMPARE(asked.size(), 0);

        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        b.setSermonText("  Grace abounds\n");
        b.generateFromSermon();
        QCOMPARE(asked.size(), 1);
        // The text is passed on as given, its surrounding spaces and newline included, and the
        // builder's slides stay blank.
        QCOMPARE(asked[0][0].toString(), QString("  Grace abounds\n"));
        QCOMPARE(answers.requests[0].kind, PromptRequest::Information);
        QCOMPARE(answers.requests[0].title, QString("Generating Slides"));
        QVERIFY(answers.requests[0].text.endsWith("You can switch to the AI tab to monitor progress."));
        QVERIFY(!b.hasContent());
    }

    // Verse slides ---------------------------------------------------------------------------

    void verseSlides()
    {
        SlideBuilder b;
        fill(b, {"A", "B", "C", "D"});
        // Row 1 is current, so the verse slide is inserted after it at index 2 and becomes
        // current.
        list(b)->setCurrentRow(1);
        {
            PromptAnswerer answers;
            answers.verse("English Standard Version", "  John 3:16 ");
            b.insertVerseSlide();
            const PromptRequest& asked = answers.requests[0];
            QCOMPARE(asked.kind, PromptRequest::BibleVerse);
            QCOMPARE(asked.title, QString("Insert Bible Verse"));
            // The prompt lists the two translations written in initTestCase, with the first
            // preselected.
            QCOMPARE(asked.items, QStringList({"English Standard Version", "King James Version"}));
            QCOMPARE(asked.current, 0);
        }
        QCOMPARE(titles(b), QStringList({"A", "B", "John 3:16", "C", "D"}));
        // The reference is trimmed and becomes the title, the text is the verse without its
        // padding, and the layout is 2.
        QCOMPARE(b.slides()[2], slide(2, "John 3:16", {"John 3:16 text"}));
        QCOMPARE(list(b)->currentRow(), 2);
        QCOMPARE(linesLabel(b)->text(), QString("Verse Text:"));

        {
            PromptAnswerer answers;
            answers.verse("English Standard Version", "Romans 8:28-30");
            b.insertVerseSlide();
        }
        // A range joins its verses with single spaces into one bullet.
        QCOMPARE(b.slides()[3],
                 slide(2, "Romans 8:28-30",
                       {"Romans 8:28 text Romans 8:29 text Romans 8:30 text"}));
        QCOMPARE(list(b)->currentRow(), 3);

        {
            // Another translation, a short book name.
            PromptAnswerer answers;
            answers.verse("King James Version", "joh 1:2");
            b.insertVerseSlide();
        }
        // "joh" is read as John, and the title is rewritten with the full book name.
        QCOMPARE(b.slides()[4], slide(2, "John 1:2", {"KJV John 1:2 text"}));
    }

    void verseSlideErrors_data()
    {
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString invalid =
            "Please enter a specific verse reference, e.g. \"John 3:16\" or \"Romans 8:28-30\".";
        // The first three rows fail as invalid references; the rest parse but name text outside
        // the loaded Bibles or an unknown translation.
        QTest::newRow("no verse") << "English Standard Version" << "John 3" << "Invalid Reference"
                                  << invalid;
        QTest::newRow("not a reference") << "English Standard Version" << "grace"
                                         << "Invalid Reference" << invalid;
        QTest::newRow("verse 0") << "English Standard Version" << "John 3:0" << "Invalid Reference"
                                 << invalid;
        const QString notFound =
            "Could not find that verse in English Standard Version. Please check the reference.";
        QTest::newRow("reversed range") << "English Standard Version" << "John 3:16-10"
                                        << "Verse Not Found" << notFound;
        QTest::newRow("chapter past the end") << "English Standard Version" << "John 4:1"
                                              << "Verse Not Found" << notFound;
        QTest::newRow("book not in it") << "English Standard Version" << "Genesis 1:1"
                                        << "Verse Not Found" << notFound;
        QTest::newRow("verse past the end") << "King James Version" << "John 3:21-22"
                                            << "Verse Not Found"
                                            << "Could not find that verse in King James Version. "
                                               "Please check the reference.";
        QTest::newRow("unknown translation") << "Nope Version" << "John 3:16" << "Verse Not Found"
                                             << "Could not find that verse in Nope Version. "
                                                "Please check the reference.";
    }

    void verseSlideErrors()
    {
        QFETCH(QString, translation);
        QFETCH(QString, reference);
        QFETCH(QString, title);
        QFETCH(QString, text);
        SlideBuilder b;
        QSignalSpy changed(&b, &SlideBuilder::slidesChanged);
        PromptAnswerer answers;
        answers.verse(translation, reference);
        // Ok is queued for the warning that follows the verse prompt, so two requests are
        // expected.
        answers.button(QMessageBox::Ok);
        b.insertVerseSlide();
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(answers.requests[1].kind, PromptRequest::Warning);
        QCOMPARE(answers.requests[1].title, title);
        QCOMPARE(answers.requests[1].text, text);
        QCOMPARE(b.slides().size(), 1);
        QCOMPARE(changed.size(), 0);
    }

    void verseDialogCancelledOrEmpty()
    {
        SlideBuilder b;
        PromptAnswerer answers;
        // The first call is cancelled and the second gets a blank reference; each stops without a
        // warning, and one slide remains.
        answers.cancel();
        answers.verse("English Standard Version", "   ");
        b.insertVerseSlide();
        b.insertVerseSlide();
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(b.slides().size(), 1);
    }

    void realVerseDialog()
    {
        const RealDialogs realDialogs;
        SlideBuilder b;
        // The timer fires once insertVerseSlide has opened the modal dialog and its event loop is
        // running; the QTRY wait covers the time until the dialog becomes active, and the lambda
        // then fills it and clicks Ok.
        QTimer::singleShot(0, [] {
            QWidget* modal = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((modal = QApplication::activeModalWidget()) != nullptr, 5000);
            auto* dialog = qobject_cast<QDialog*>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QString("Insert Bible Verse"));
            QStringList labels;
            for (QLabel* label : dialog->findChildren<QLabel*>())
                labels << label->text();
            QCOMPARE(labels, QStringList({"Translation:", "Reference:"}));
            auto* combo = dialog->findChild<QComboBox*>("translationCombo");
            QCOMPARE(combo->currentText(), QString("English Standard Version"));
            QCOMPARE(combo->count(), 2);
            // Index 1 picks King James Version, whose John text starts with KJV.
            combo->setCurrentIndex(1);
            auto* reference = dialog->findChild<QLineEdit*>("referenceEdit");
            QCOMPARE(reference->placeholderText(), QString("e.g. John 3:16 or Romans 8:28-30"));
            QTest::keyClicks(reference, "John 2:3-4");
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        b.insertVerseSlide();
        QCOMPARE(b.slides().size(), 2);
        QCOMPARE(b.slides()[1], slide(2, "John 2:3-4", {"KJV John 2:3 text KJV John 2:4 text"}));
    }
};

// QTEST_MAIN creates the application and runs every slot in turn; the moc include supplies the
// meta-object code that a Q_OBJECT class declared in a .cpp file needs.
QTEST_MAIN(TestSlideBuilder)
#include "tst_slidebuilder.moc"
