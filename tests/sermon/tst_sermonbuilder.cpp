/*
 * Exercises SermonBuilder end to end through Qt Test: its fields and how edits are counted, its
 * actions and menus, which pictures and other resources the manuscript will load, how a save
 * reacts to a file changed on disk, and the wait cursor and status words of long work. The helpers
 * below build PNG bytes and packages with ZipArchive and read saved packages back. They also stand
 * in for the user: PromptAnswerer and CursorAtEveryBox answer the prompts, and OtherComputer swaps
 * HOME so the data folder moves. Tests share more than their own builder: the settings file behind
 * the recent list, the data folder under AppPaths::root(), the clipboard and HOME. So initTestCase
 * must run TestEnv::prepare first, and the tests that save and open files come last.
 */
#include "promptanswerer.h"
#include "testenv.h"

#include "core/apppaths.h"
#include "core/busynote.h"
#include "core/pictureplaceholder.h"
#include "core/tabpage.h"
#include "scripture/chapterpage.h"
#include "sermon/manuscriptedit.h"
#include "sermon/sermonbuilder.h"
#include "sermon/sermonfile.h"
#include "sermon/sermonmanager.h"
#include "sermon/slidebuilder.h"
#include "sermon/ziparchive.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QtTest>
#include <QUuid>
#include <QWidgetAction>

namespace {

// Finds the editor's text area by object name. It returns null if no ManuscriptEdit has that name,
// and every caller dereferences the result at once.
ManuscriptEdit* manuscriptOf(SermonBuilder& b)
{
    return b.findChild<ManuscriptEdit*>("manuscriptEdit");
}

// Looks up one of the editor's line fields by object name, such as "titleEdit" or "seriesEdit";
// null when no QLineEdit has that name.
QLineEdit* line(SermonBuilder& b, const char* name)
{
    return b.findChild<QLineEdit*>(name);
}

// Entries as text, "|" for separators.
QStringList texts(const QList<QAction*>& actions)
{
    QStringList result;
    // Keeps the order of the list, so a comparison checks both the entries and where the
    // separators fall.
    for (const QAction* action : actions)
        result << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return result;
}

// Encodes a solid w×h image as PNG bytes in memory. Tests tell files apart by their decoded size:
// png(6, 4) read back through a resource gives QSize(6, 4), and any other size shows that some
// other file, or the placeholder, was loaded.
QByteArray png(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A resource that holds no QImage converts to a null image, whose size matches none of the picture
// sizes the tests expect.
QSize imageSize(const QVariant& resource)
{
    return resource.value<QImage>().size();
}

// The fixed size at which a refused or missing picture is drawn; tests compare against it to tell
// a placeholder from a real picture.
QSize placeholderSize()
{
    return QSize(PicturePlaceholder::kWidth, PicturePlaceholder::kHeight);
}

// What the placeholder standing for a picture says; empty for a picture.
QString placeholderText(const QVariant& resource)
{
    // Asks PicturePlaceholder to read back the text drawn into the image, so a test can see which
    // file name the box shows.
    return PicturePlaceholder::textOf(resource.value<QImage>());
}

// A package as an earlier version or another computer wrote it: the data
// member with `html`, and for each picture a frame named by its address
// whose image is a member of the package.
bool writePackage(const QString& path, const QString& html,
                  const QList<QPair<QString, QByteArray>>& pictures = {})
{
    // Only the title and html are set, so every other field of the data member keeps its default.
    SermonData data;
    data.title = QStringLiteral("Arrived");
    data.html = html;
    QString frames;
    // The mimetype entry goes first in the archive, ahead of every picture member and content.xml.
    QList<ZipArchive::Entry> entries = {{"mimetype", "application/vnd.oasis.opendocument.text", true}};
    // Each picture i becomes member "Pictures/i.png" plus a frame whose draw:name is the picture's
    // address. With two pictures this gives Pictures/0.png and Pictures/1.png, framed under the
    // two given addresses.
    for (int i = 0; i < pictures.size(); ++i) {
        const QString member = QString("Pictures/%1.png").arg(i);
        // The address is HTML-escaped because it lands inside a quoted XML attribute, where a raw
        // quote or ampersand would break the attribute.
        frames += QString("<text:p><draw:frame draw:name=\"%1\"><draw:image xlink:href=\"%2\"/>"
                          "</draw:frame></text:p>")
                      .arg(pictures[i].first.toHtmlEscaped(), member);
        entries.append({member, pictures[i].second, false});
    }
    const QString content =
        "<?xml version=\"1.0\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><office:body><office:text>"
        + frames + "</office:text></office:body></office:document-content>";
    entries.append({"content.xml", content.toUtf8(), false});
    // The data member is added last, and it carries `html` as the manuscript the builder reads
    // back.
    entries.append({SermonFile::dataMemberName(), SermonFile::dataMember(data), false});
    // Returns whatever ZipArchive::write reports; callers wrap the call in QVERIFY.
    return ZipArchive::write(path, entries);
}

// The pictures a saved package carries: the address of each frame with an
// image, and how many picture members there are.
QStringList packedAddresses(const QString& path, int* members = nullptr)
{
    // An archive that cannot be read yields the single word "unreadable", so a comparison with the
    // expected addresses fails and names the cause instead of matching an empty list.
    QList<ZipArchive::Entry> entries;
    if (!ZipArchive::readAll(path, entries))
        return {"unreadable"};
    QByteArray content;
    int count = 0;
    for (const ZipArchive::Entry& entry : entries) {
        // Counts every member under Pictures/, whether or not a frame refers to it. The count and
        // the framed addresses are checked separately, so an unreferenced member still shows up.
        if (entry.name == "content.xml")
            content = entry.data;
        else if (entry.name.startsWith("Pictures/"))
            ++count;
    }
    if (members)
        *members = count;
    // framedPictures gives a map keyed by frame address. Sorting the keys makes the result
    // independent of the order inside the package, so callers sort their expected list too.
    QStringList addresses = SermonFile::framedPictures(content).keys();
    addresses.sort();
    return addresses;
}

// The resource the manuscript shows for the picture at `address`.
QVariant shown(SermonBuilder& b, const QString& address)
{
    // Goes through the document's resource lookup, the same path layout uses, so the manuscript's
    // loading rules decide what comes back.
    return manuscriptOf(b)->document()->resource(QTextDocument::ImageResource, QUrl(address));
}

// Another computer while it lives: its own home and data folder.
struct OtherComputer {
    // The member initializer runs before the constructor body, so the original HOME is captured
    // before it is overwritten.
    QByteArray home = qgetenv("HOME");
    explicit OtherComputer(const QString& name)
    {
        // Points HOME into a sandbox folder named by `name`. Data-folder paths worked out while
        // the object lives resolve there, as a second computer's would.
        qputenv("HOME", (TestEnv::sandbox() + "/" + name).toUtf8());
    }
    // Restores HOME when the scope ends, even if a QCOMPARE returned early from the test.
    ~OtherComputer() { qputenv("HOME", home); }
};

// A sermon as another writer left it: a package holding `text`.
void writeSermonText(const QString& path, const QString& text)
{
    // Writes the package through SermonFile::save with only html set, so the sermon has default
    // title and fields. A failing QVERIFY here returns from this helper only, and the calling test
    // goes on after the failure is recorded.
    QTextDocument document;
    document.setPlainText(text);
    SermonData data;
    data.html = document.toHtml();
    QVERIFY(SermonFile::save(path, document, data));
}

QString textIn(const QString& path)
{
    QTextDocument document;
    // Round-trips the saved html through a QTextDocument, so comparisons see plain text and ignore
    // markup.
    document.setHtml(SermonFile::load(path).data.html);
    return document.toPlainText();
}

QAction* saveAction(SermonBuilder& b)
{
    // Found by text, so it returns null if the entry is renamed; callers trigger the result
    // without checking.
    for (QAction* action : b.fileActions())
        if (action->text() == "Save Sermon")
            return action;
    return nullptr;
}

// Records each status-bar word with whether the wait cursor was on when it
// came.
struct StatusWords {
    // One pair per status message, in arrival order: the text, and whether the top override cursor
    // was the wait cursor at that moment.
    QList<QPair<QString, bool>> seen;
    explicit StatusWords(QStatusBar* bar)
    {
        // The connection is made with `bar` as context, so Qt drops it when the bar is destroyed.
        QObject::connect(bar, &QStatusBar::messageChanged, bar, [this](const QString& text) {
            // overrideCursor reports only the top of the override stack, so a nested wait cursor
            // under another override would read as not waiting.
            const QCursor* cursor = QGuiApplication::overrideCursor();
            seen.append({text, cursor && cursor->shape() == Qt::WaitCursor});
        });
    }
};

// Answers every prompt with its default, noting whether a cursor was
// overridden while the box was up.
class CursorAtEveryBox : public PromptHandler
{
public:
    // Installs itself as the prompt handler and remembers the one it replaced, restoring it in the
    // destructor. Handlers therefore have to be removed in reverse order of installation, as
    // scoped locals are.
    CursorAtEveryBox() { m_previous = Prompts::setHandler(this); }
    ~CursorAtEveryBox() override { Prompts::setHandler(m_previous); }
    // Records the title and whether any override cursor, not only the wait cursor, is active while
    // the box is up. A save-file request is accepted with savePath; every other kind gets a
    // default-built PromptAnswer.
    PromptAnswer answer(const PromptRequest& request) override
    {
        titles << request.title;
        overridden << (QGuiApplication::overrideCursor() != nullptr);
        PromptAnswer answer;
        if (request.kind == PromptRequest::SaveFile) {
            answer.text = savePath;
            answer.accepted = true;
        }
        return answer;
    }
    // Must be set before the export is triggered, so the save dialog of that export is answered
    // with this path.
    QString savePath;
    QStringList titles;
    QList<bool> overridden;

private:
    PromptHandler* m_previous = nullptr;
};

} // namespace

// Qt Test runs the private slots in declaration order, and each slot with a _data twin runs once
// per row of that table.
class TestSermonBuilder : public QObject
{
    Q_OBJECT
private slots:
    // Prepares the shared sandbox once, before any test touches settings, the data folder or HOME.
    void initTestCase() { TestEnv::prepare(); }

    // A new editor -----------------------------------------------------------

    void newEditor()
    {
        // A fresh builder is unmodified, at revision zero, blank and bound to no file.
        SermonBuilder b;
        QVERIFY(!b.isModified());
        QCOMPARE(b.editRevision(), 0);
        QVERIFY(b.isBlank());
        QVERIFY(b.currentFile().isEmpty());
        // currentText puts the manuscript section first, then the expository preparation sheet
        // with its empty fields.
        QCOMPARE(b.currentText(),
                 "MANUSCRIPT:\n\n\nPREP SHEET:\nSERMON PREP SHEET (EXPOSITORY)\n\nScripture:  | "
                 "Topic: \nETS: \nESS: \nObjective: \n");
        QCOMPARE(b.findChild<QDateEdit*>("dateEdit")->date(), QDate::currentDate());
        auto* part = b.findChild<QSpinBox*>("partSpin");
        QCOMPARE(part->value(), 0);
        QCOMPARE(part->minimum(), 0);
        QCOMPARE(part->maximum(), 999);
        // At its minimum of 0 the part spin box shows an em dash instead of a number.
        QCOMPARE(part->text(), QString("\u2014"));
        QCOMPARE(line(b, "titleEdit")->placeholderText(), QString("Sermon Title..."));
        QCOMPARE(line(b, "seriesEdit")->placeholderText(), QString("e.g. Romans: Grace Upon Grace"));
        QCOMPARE(manuscriptOf(b)->placeholderText(),
                 QString("Start writing your sermon here...\n\nTIP: Type a Bible reference like "
                         "[John 3:16] to auto-detect."));
        QCOMPARE(b.findChild<QDoubleSpinBox*>("fontSizeSpin")->value(), 14.0);
        // The starting theme code is 1; applying theme 2 below must leave both the modified flag
        // and the revision count untouched.
        QCOMPARE(b.themeCode(), 1);
        QVERIFY(b.sermonPrep());
        QCOMPARE(b.sermonPrep()->prepType(), SermonPrep::Expository);
        // The preparation sheet exists but is hidden at first.
        QVERIFY(!b.sermonPrep()->isVisibleTo(&b));
        QVERIFY(b.slideBuilder());
        QVERIFY(!b.slideBuilder()->hasContent());
        // Applying a theme is no edit.
        b.applyTheme(2);
        QVERIFY(!b.isModified());
        QCOMPARE(b.editRevision(), 0);
    }

    void recoveryId()
    {
        // Two builders are made so the test can check that ids differ between instances and stay
        // stable within one.
        SermonBuilder a;
        SermonBuilder b;
        // 36 is the length of a UUID written without braces: 32 hex digits in groups of 8-4-4-4-12
        // plus four hyphens.
        QCOMPARE(a.recoveryId().size(), 36);
        QVERIFY(!QUuid::fromString(a.recoveryId()).isNull());
        QCOMPARE(a.recoveryId(), a.recoveryId());
        QVERIFY(a.recoveryId() != b.recoveryId());
    }

    // Edit tracking ----------------------------------------------------------

    void eachFieldIsOneEdit_data()
    {
        // One row per editable field, each named by its object name. blankAfter is false in every
        // row, so any single edit ends blankness.
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("blankAfter");
        QTest::newRow("title") << "titleEdit" << false;
        QTest::newRow("subject") << "subjectEdit" << false;
        QTest::newRow("passage") << "passageEdit" << false;
        QTest::newRow("series") << "seriesEdit" << false;
        QTest::newRow("date") << "dateEdit" << false;
        QTest::newRow("part") << "partSpin" << false;
        QTest::newRow("manuscript") << "manuscriptEdit" << false;
    }

    void eachFieldIsOneEdit()
    {
        QFETCH(QString, field);
        QFETCH(bool, blankAfter);
        SermonBuilder b;
        // Shown so that the simulated key press below reaches a visible widget with focus
        // handling.
        b.show();
        QWidget* widget = b.findChild<QWidget*>(field);
        QVERIFY(widget);
        // Date and spin boxes are changed by value; the other fields get a single G key press.
        // Each case must raise the revision to exactly 1, so one change may not be counted twice.
        if (auto* date = qobject_cast<QDateEdit*>(widget))
            date->setDate(date->date().addDays(1));
        else if (auto* spin = qobject_cast<QSpinBox*>(widget))
            spin->setValue(3);
        else
            QTest::keyClick(widget, Qt::Key_G);
        QVERIFY(b.isModified());
        QCOMPARE(b.editRevision(), 1);
        QCOMPARE(b.isBlank(), blankAfter);
    }

    void titleIsOneLine_data()
    {
        // Each row pairs pasted text with the single-line title it should become.
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("title");
        QTest::newRow("two lines") << "Grace\nUpon Grace" << "Grace Upon Grace";
        // Runs of spaces, tabs and line breaks collapse to one space and the ends are trimmed: "
        // Grace\r\n\t\tUpon\tGrace\n" becomes "Grace Upon Grace".
        QTest::newRow("crlf and tabs") << "  Grace\r\n\t\tUpon\tGrace\n" << "Grace Upon Grace";
        QTest::newRow("plain") << "Grace" << "Grace";
    }

    void titleIsOneLine()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, title);
        SermonBuilder b;
        QSignalSpy spy(&b, &SermonBuilder::titleChanged);
        line(b, "titleEdit")->setText(pasted);
        QCOMPARE(line(b, "titleEdit")->text(), title);
        // titleChanged fires once and carries the cleaned text, and the cleanup adds no second
        // edit to the revision count.
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toString(), title);
        QCOMPARE(b.editRevision(), 1);
    }

    void insertTextAppendsAParagraph()
    {
        SermonBuilder b;
        // Each insertText call adds its own paragraph at the end of the manuscript.
        b.insertText("first");
        // A string that is HTML markup is inserted as rich text, so "quoted" comes out bold.
        b.insertText("<p><b>quoted</b></p>");
        // Text that is not markup stays literal: "<3" survives as characters instead of being
        // parsed as a tag.
        b.insertText("\n--- AI Response ---\nplain <3\n");
        QTextDocument* doc = manuscriptOf(b)->document();
        QCOMPARE(doc->firstBlock().text(), QString("first"));
        QVERIFY(doc->toPlainText().contains("quoted"));
        QVERIFY(doc->toPlainText().contains("plain <3"));
        const QTextCursor bold = doc->find("quoted");
        QCOMPARE(bold.charFormat().fontWeight(), int(QFont::Bold));
        QVERIFY(b.isModified());
        // The first call lands in the first block, so the manuscript section reads "first", then
        // "quoted", each on its own line.
        QVERIFY(b.currentText().startsWith("MANUSCRIPT:\nfirst\nquoted"));
    }

    // Menus and actions -------------------------------------------------------

    void fileActions()
    {
        SermonBuilder b;
        const QList<QAction*> actions = b.fileActions();
        // The indexes used below follow this list: 0 New, 1 Open, 2 Browse, 3 the Recent submenu,
        // 5 Save, 6 Save As, 7 Export, 9 Calendar, with 4 and 8 as separators.
        QCOMPARE(texts(actions),
                 QStringList({"New Sermon", "Open Sermon...", "Browse Sermon Library...",
                              "Recent Sermons", "|", "Save Sermon", "Save Sermon As...",
                              "Export to PDF...", "|", "Preaching Calendar"}));
        QCOMPARE(actions[0]->shortcut(), QKeySequence(QKeySequence::New));
        QCOMPARE(actions[1]->shortcut(), QKeySequence(QKeySequence::Open));
        QVERIFY(actions[2]->shortcut().isEmpty());
        QVERIFY(actions[3]->menu());
        QCOMPARE(actions[5]->shortcut(), QKeySequence(QKeySequence::Save));
        QCOMPARE(actions[6]->shortcut(), QKeySequence(QKeySequence::SaveAs));
        QVERIFY(actions[7]->shortcut().isEmpty());
        QVERIFY(actions[9]->shortcut().isEmpty());
        // Owned by the editor, the same objects on every call, and in no
        // widget of the editor.
        QCOMPARE(b.fileActions(), actions);
        for (QAction* action : actions) {
            // The Recent Sermons entry is left out of the ownership check; only the other actions
            // must be parented to the editor and added to none of its widgets.
            if (action != actions[3]) {
                QCOMPARE(action->parent(), &b);
                QVERIFY(action->associatedObjects().isEmpty());
            }
        }
    }

    void fileSignals()
    {
        SermonBuilder b;
        QSignalSpy newSermon(&b, &SermonBuilder::newSermonRequested);
        QSignalSpy calendar(&b, &SermonBuilder::openPreachingCalendarRequested);
        // Index 0 is New Sermon and index 9 is Preaching Calendar. Both only emit requests for the
        // host to carry out.
        b.fileActions()[0]->trigger();
        b.fileActions()[9]->trigger();
        QCOMPARE(newSermon.size(), 1);
        QCOMPARE(calendar.size(), 1);
    }

    void viewActionsAndMenus()
    {
        SermonBuilder b;
        // One view action, checkable and checked at first, and the same object on every call.
        const QList<QAction*> view = b.viewActions();
        QCOMPARE(view.size(), 1);
        QCOMPARE(view[0]->text(), QString("Show Bible Pane"));
        QVERIFY(view[0]->isCheckable());
        QVERIFY(view[0]->isChecked());
        QCOMPARE(b.viewActions(), view);

        // Exactly two menus, Format then Templates, stable across calls.
        const QList<QMenu*> menus = b.menus();
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus, b.menus());
        QCOMPARE(menus[0]->title(), QString("Format"));
        QCOMPARE(texts(menus[0]->actions()),
                 QStringList({"Bold", "Italic", "Underline", "Strikethrough", "|", "Text Color...",
                              "Highlight Color...", "|", "Align Left", "Align Center",
                              "Align Right", "Justify", "|", "Bullet List", "Numbered List"}));
        QCOMPARE(menus[1]->title(), QString("Templates"));
        QCOMPARE(texts(menus[1]->actions()),
                 QStringList({"Deductive / Expository Prep", "Topical Prep", "Textual Prep"}));
    }

    void toolbar()
    {
        SermonBuilder b;
        // The toolbar is found by object name inside the editor.
        auto* bar = b.findChild<QToolBar*>("formatToolBar");
        QCOMPARE(bar->iconSize(), QSize(20, 20));
        QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QStringList tips;
        QList<QAction*> actions;
        // Separators and widget actions are recorded by kind only; every other action is gathered
        // in order. That gives indexes 0 Bold through 3 Strikethrough, 4 Text Color, 5 Highlight,
        // 6 to 9 alignment, 10 and 11 the lists, and 12 View Bible.
        for (QAction* action : bar->actions()) {
            if (action->isSeparator())
                tips << "|";
            else if (qobject_cast<QWidgetAction*>(action))
                tips << "widget";
            else {
                tips << action->toolTip();
                actions << action;
            }
        }
        // The toolbar opens with two embedded widgets, and its tooltips are shorter than the menu
        // texts ("Highlight" against "Highlight Color...").
        QCOMPARE(tips, QStringList({"widget", "widget", "|", "Bold", "Italic", "Underline",
                                    "Strikethrough", "|", "Text Color", "Highlight", "|",
                                    "Align Left", "Align Center", "Align Right", "Justify", "|",
                                    "Bullet List", "Numbered List", "|", "View Bible"}));
        // The toolbar and the Format menu share their actions.
        const QList<QAction*> format = b.menus()[0]->actions();
        QCOMPARE(actions[0], format[0]);
        // The View Bible button is the very action that viewActions returns.
        QCOMPARE(actions[12], b.viewActions()[0]);
        // Thirteen entries, one per gathered action: the four character styles and four alignments
        // toggle, the two colour pickers and two list buttons do not, and View Bible toggles.
        const QList<bool> checkable = {true, true, true, true, false, false, true, true,
                                       true, true, false, false, true};
        for (int i = 0; i < actions.size(); ++i)
            QCOMPARE(actions[i]->isCheckable(), checkable[i]);
        QCOMPARE(actions[0]->shortcut(), QKeySequence(QKeySequence::Bold));
        QCOMPARE(actions[1]->shortcut(), QKeySequence(QKeySequence::Italic));
        QCOMPARE(actions[2]->shortcut(), QKeySequence(QKeySequence::Underline));
        QVERIFY(actions[3]->shortcut().isEmpty());
        for (QAction* action : actions)
            QVERIFY(!action->icon().isNull());
    }

    // Leaving the tab ----------------------------------------------------------

    void closeQuestion_data()
    {
        // Each row is the button answered to "Unsaved Changes" and whether leaving is allowed.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("leaves");
        // For a sermon never saved, Save opens a save dialog first; cancelling it keeps the tab.
        QTest::newRow("save dialog cancelled, so stay") << int(QMessageBox::Save) << false;
        QTest::newRow("discard") << int(QMessageBox::Discard) << true;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
    }

    void closeQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, leaves);
        PromptAnswerer answers;
        SermonBuilder b;
        // Unmodified, leaving is allowed without asking.
        QVERIFY(b.confirmLeave(TabPage::Leave::Close, 1));   // unmodified: no question
        QVERIFY(answers.requests.isEmpty());
        line(b, "subjectEdit")->setText("x");
        // Switching tabs with unsaved changes is allowed without a question: the first recorded
        // request below comes from the Quit call.
        QVERIFY(b.confirmLeave(TabPage::Leave::Switch, 1));
        // The queued answers serve the Quit question and, for the Save row, the save dialog that
        // follows it.
        answers.button(static_cast<QMessageBox::StandardButton>(answer));
        if (answer == QMessageBox::Save)
            answers.cancel();   // the save dialog of a sermon never saved
        // The tab number given by the caller, 3 here, appears in the question, and the Quit
        // wording says "quitting".
        QCOMPARE(b.confirmLeave(TabPage::Leave::Quit, 3), leaves);
        QCOMPARE(answers.requests.first().title, QString("Unsaved Changes"));
        QCOMPARE(answers.requests.first().text,
                 QString("Sermon in tab 3 has unsaved changes. Save before quitting?"));
        // Whatever the answer, the workspace entry is "S" and the editor still reports unsaved
        // changes: Discard allows leaving but does not clear the edit state.
        QCOMPARE(b.workspaceEntry(), QString("S"));
        QVERIFY(b.hasUnsavedChanges());
    }

    void recentMenu()
    {
        PromptAnswerer answers;
        {
            // With no recent files stored, the submenu holds one disabled placeholder entry.
            SermonBuilder b;
            QMenu* recent = b.fileActions()[3]->menu();
            QCOMPARE(texts(recent->actions()), QStringList({"No Recent Sermons"}));
            QVERIFY(!recent->actions()[0]->isEnabled());
        }
        const QString existing = TestEnv::workDir() + "/Grace.odt";
        QVERIFY(TestEnv::writeFile(existing, "x"));
        const QString gone = TestEnv::workDir() + "/gone/Old.odt";
        {
            // Written before the next builder is made, so its Recent menu is built from these
            // settings.
            QSettings s(AppPaths::localSettingsFile(), QSettings::IniFormat);
            s.setValue("recentFiles", QStringList{existing, gone});
        }
        SermonBuilder b;
        QMenu* recent = b.fileActions()[3]->menu();
        // Entries show file names and keep the full path in their data, including the entry whose
        // folder does not exist.
        QCOMPARE(texts(recent->actions()), QStringList({"Grace.odt", "Old.odt"}));
        QCOMPARE(recent->actions()[1]->data().toString(), gone);
        // Triggering the missing entry reports File Not Found instead of opening anything.
        recent->actions()[1]->trigger();
        QCOMPARE(answers.requests.last().title, QString("File Not Found"));
        QCOMPARE(answers.requests.last().text, QString("The recent file no longer exists."));
        // The missing entry stays.
        QCOMPARE(texts(recent->actions()), QStringList({"Grace.odt", "Old.odt"}));
        // The missing entry is neither dropped from the menu nor from the stored list.
        QCOMPARE(QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat)
                     .value("recentFiles")
                     .toStringList(),
                 QStringList({existing, gone}));
    }

    void slideGenerationIsRelayed()
    {
        SermonBuilder b;
        QSignalSpy spy(&b, &SermonBuilder::requestAiSlideGeneration);
        // The slide builder's request is re-emitted by the editor with the text unchanged, leading
        // and trailing spaces included.
        emit b.slideBuilder()->requestAiSlideGeneration("  the text ");
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toString(), QString("  the text "));
    }

    // Outside content in the manuscript ---------------------------------------

    void resourcesTheManuscriptLoads()
    {
        // Pictures are read from the data folder only.
        const QString small = AppPaths::root() + "/Sermons/Pictures/small.png";
        // The same small picture is written inside the data folder and outside it, so only
        // location differs between the two.
        QVERIFY(TestEnv::writeFile(small, png(6, 4)));
        const QString outside = TestEnv::workDir() + "/small.png";
        QVERIFY(TestEnv::writeFile(outside, png(6, 4)));
        const QString big = TestEnv::workDir() + "/big.png";
        {
            QVERIFY(TestEnv::writeFile(big, png(6, 4)));
            QFile f(big);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // The valid PNG is padded to one byte over kMaxImageBytes, so only its size causes the
            // refusal.
            QVERIFY(f.resize(ManuscriptEdit::kMaxImageBytes + 1));
        }
        const QString notImage = TestEnv::workDir() + "/notes.txt";
        // A file that exists but is not an image.
        QVERIFY(TestEnv::writeFile(notImage, "secret"));

        // Asked through the document, as its layout and import do.
        ManuscriptEdit edit;
        QTextDocument* doc = edit.document();
        const int image = QTextDocument::ImageResource;
        // Inside the data folder a picture loads whether it is addressed as a file URL or as a
        // bare path.
        QCOMPARE(imageSize(doc->resource(image, QUrl::fromLocalFile(small))), QSize(6, 4));
        QCOMPARE(imageSize(doc->resource(image, QUrl(small))), QSize(6, 4));
        // Refused: the oversized file, a non-image, a directory, a device file, a network address,
        // a relative name, and the outside copy in both address forms. Each one resolves to the
        // placeholder.
        const QList<QUrl> refused = {
            QUrl::fromLocalFile(big),           QUrl::fromLocalFile(notImage),
            QUrl::fromLocalFile(TestEnv::workDir()), QUrl::fromLocalFile("/dev/zero"),
            QUrl("http://127.0.0.1:9/x.png"),   QUrl("small.png"),
            QUrl::fromLocalFile(outside),       QUrl(outside),
        };
        for (const QUrl& url : refused)
            QCOMPARE(imageSize(doc->resource(image, url)), placeholderSize());
        // Style sheets and pages never load from files. (The document caches
        // by name, so each kind asks for a name of its own.)
        const QString sheet = TestEnv::workDir() + "/sheet.css";
        const QString page = TestEnv::workDir() + "/page.html";
        QVERIFY(TestEnv::writeFile(sheet, "p { color: red; }"));
        QVERIFY(TestEnv::writeFile(page, "<p>secret</p>"));
        // A style sheet or page asked for by file URL comes back as empty bytes, not the file's
        // contents.
        QCOMPARE(doc->resource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(sheet)),
                 QVariant(QByteArray()));
        QCOMPARE(doc->resource(QTextDocument::HtmlResource, QUrl::fromLocalFile(page)),
                 QVariant(QByteArray()));
    }

    void pastedRichTextKeepsFormatting()
    {
        // The pasted picture lies inside the data folder, so pasting it raises no copy question.
        const QString small = AppPaths::root() + "/Sermons/Pictures/pasted.png";
        QVERIFY(TestEnv::writeFile(small, png(5, 3)));
        const QString css = TestEnv::workDir() + "/red.css";
        QVERIFY(TestEnv::writeFile(css, "p { color: red; }"));
        SermonBuilder b;
        // Sized and shown so the paste works on a laid-out, visible editor.
        b.resize(900, 600);
        b.show();
        ManuscriptEdit* edit = manuscriptOf(b);
        // The clipboard takes ownership of the QMimeData given to setMimeData, so it is not
        // deleted here.
        auto* mime = new QMimeData;
        mime->setHtml("<html><head><link rel='stylesheet' href='" + QUrl::fromLocalFile(css).toString()
                      + "'></head><body><p><b>Bold</b> and <i>italic</i><img src='"
                      + QUrl::fromLocalFile(small).toString()
                      + "'><img src='http://127.0.0.1:9/remote.png'></p></body></html>");
        mime->setText("Bold and italic");
        QGuiApplication::clipboard()->setMimeData(mime);
        edit->setFocus();
        edit->paste();
        QTextDocument* doc = edit->document();
        QCOMPARE(doc->find("Bold").charFormat().fontWeight(), int(QFont::Bold));
        QVERIFY(doc->find("italic").charFormat().fontItalic());
        // The linked style sheet was not read.
        QVERIFY(doc->find("Bold").charFormat().foreground().color() != QColor(Qt::red));
        // The data-folder picture loads at 5×3 while the network one becomes the placeholder.
        QCOMPARE(imageSize(doc->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(small))),
                 QSize(5, 3));
        QCOMPARE(imageSize(doc->resource(QTextDocument::ImageResource,
                                         QUrl("http://127.0.0.1:9/remote.png"))),
                 placeholderSize());
        // A paste counts as an edit.
        QVERIFY(b.isModified());
    }

    // A picture pasted from outside the data folder is copied where it
    // travels with the sermon, in the paste's own undo step, and shows on a
    // computer whose data folder lies elsewhere.
    void pastedPicturesTravel()
    {
        PromptAnswerer answers;
        const QString photo = TestEnv::workDir() + "/camera/Choir #2.png";
        QVERIFY(TestEnv::writeFile(photo, png(7, 5)));
        SermonBuilder b;
        ManuscriptEdit* edit = manuscriptOf(b);
        edit->setPlainText("Intro");
        edit->moveCursor(QTextCursor::End);
        auto* mime = new QMimeData;
        mime->setHtml("<p>Choir <img src='" + QUrl::fromLocalFile(photo).toString() + "'></p>");
        QGuiApplication::clipboard()->setMimeData(mime);
        // Yes is queued for the copy question, whose default button is No.
        answers.button(QMessageBox::Yes); // "Copy Pictures?"
        edit->paste();
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Copy Pictures?"));
        QCOMPARE(answers.requests[0].defaultButton, QMessageBox::No);
        // The copy is named inside the data folder with "#" turned into "_", and its reference is
        // rewritten to that QLY: address relative to the data folder.
        const QString stored = "QLY:Sermons/Pictures/Choir _2.png";
        QVERIFY2(edit->toHtml().contains("src=\"" + stored + "\""), qPrintable(edit->toHtml()));
        // The copy is byte for byte the original photo.
        QCOMPARE(TestEnv::readFile(AppPaths::root() + "/Sermons/Pictures/Choir _2.png"),
                 TestEnv::readFile(photo));
        // One undo takes the whole paste back.
        edit->undo();
        QCOMPARE(edit->toPlainText(), QString("Intro"));
        edit->redo();
        QVERIFY(edit->toHtml().contains(stored));
        const QString path = TestEnv::workDir() + "/Choir.odt";
        QVERIFY(b.saveToFile(path));

        // Another computer: its own data folder, the copy synced into it.
        struct HomeBack {
            QByteArray home = qgetenv("HOME");
            ~HomeBack() { qputenv("HOME", home); }
        } homeBack;
        qputenv("HOME", (TestEnv::sandbox() + "/other-computer").toUtf8());
        // The other computer's data folder receives the same picture, as a sync would deliver it.
        QVERIFY(TestEnv::writeFile(AppPaths::root() + "/Sermons/Pictures/Choir _2.png", png(7, 5)));
        // The original is removed so the picture can only come from the other computer's data
        // folder.
        QVERIFY(QFile::remove(photo));
        SermonBuilder reopened;
        reopened.loadSermon(path);
        QTextDocument* doc = manuscriptOf(reopened)->document();
        QCOMPARE(imageSize(doc->resource(QTextDocument::ImageResource, QUrl(stored))), QSize(7, 5));
        // The address comes back lower-cased from some readers.
        QCOMPARE(imageSize(doc->resource(QTextDocument::ImageResource,
                                         QUrl("qly:Sermons/Pictures/Choir _2.png"))),
                 QSize(7, 5));
        // An address that climbs out of the data folder loads nothing.
        QCOMPARE(imageSize(doc->resource(QTextDocument::ImageResource,
                                         QUrl("QLY:../../camera/x.png"))),
                 placeholderSize());
        QCOMPARE(answers.unexpected, 0);
    }

    // A pasted picture that cannot be copied stays as it was, and the user
    // is told.
    void pastedPictureNotCopied()
    {
        PromptAnswerer answers;
        // Answers queued in order: Yes to the copy question, then Ok to the failure notice.
        answers.button(QMessageBox::Yes); // "Copy Pictures?"
        answers.button(QMessageBox::Ok);
        const QString photo = TestEnv::workDir() + "/camera/Organ.png";
        QVERIFY(TestEnv::writeFile(photo, png(3, 3)));
        const QString folder = AppPaths::root() + "/Sermons/Pictures";
        // Old pictures are cleared and a plain file is put where the Pictures folder belongs, so
        // creating the copy fails.
        QDir(folder).removeRecursively();
        QVERIFY(TestEnv::writeFile(folder, "in the way"));
        SermonBuilder b;
        ManuscriptEdit* edit = manuscriptOf(b);
        auto* mime = new QMimeData;
        const QString src = QUrl::fromLocalFile(photo).toString();
        mime->setHtml("<p><img src='" + src + "'></p>");
        QGuiApplication::clipboard()->setMimeData(mime);
        edit->paste();
        // The blocking file is removed again so later tests can create the folder.
        QVERIFY(QFile::remove(folder));
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(answers.requests[0].title, QString("Copy Pictures?"));
        QCOMPARE(answers.requests[1].title, QString("Picture Not Copied"));
        // Only the start of the notice is compared, since the rest carries the error text from the
        // file system.
        QVERIFY2(answers.requests[1].text.startsWith(
                     "\"Organ.png\" could not be copied into your data folder: "),
                 qPrintable(answers.requests[1].text));
        // Since nothing was copied, the reference keeps its original file URL.
        QVERIFY(edit->toHtml().contains(src));
    }


    // Text from elsewhere (a file, a package's data member, a snapshot)
    // takes pictures only from the data folder: one anywhere else on this
    // computer is neither read, shown nor packed; its reference stays.
    void arrivingPicturesStayInside_data()
    {
        QTest::addColumn<QString>("route");
        // Six rows: each of the three routes with the outside picture written as a file URL and as
        // a bare path.
        QTest::addColumn<bool>("asUrl"); // file:// address, else a bare path
        for (const char* route : {"html file", "data member", "snapshot"}) {
            QTest::newRow(qPrintable(QString(route) + ", file URL")) << QString(route) << true;
            QTest::newRow(qPrintable(QString(route) + ", bare path")) << QString(route) << false;
        }
    }

    void arrivingPicturesStayInside()
    {
        QFETCH(QString, route);
        QFETCH(bool, asUrl);
        PromptAnswerer answers;
        // Three pictures: one outside the data folder, one under its Sermons/Pictures, and one
        // elsewhere in the data folder, under Notes.
        const QString secret = TestEnv::workDir() + "/private/passport-scan.png";
        QVERIFY(TestEnv::writeFile(secret, png(9, 9)));
        const QString kept = AppPaths::root() + "/Sermons/Pictures/kept.png";
        QVERIFY(TestEnv::writeFile(kept, png(6, 4)));
        const QString inside = AppPaths::root() + "/Notes/inside.png";
        QVERIFY(TestEnv::writeFile(inside, png(5, 3)));
        const QString outsideAddress = asUrl ? QUrl::fromLocalFile(secret).toString() : secret;
        const QString insideAddress = asUrl ? QUrl::fromLocalFile(inside).toString() : inside;
        // The outside picture is given width and height 1, so a tiny hidden image is still caught.
        const QString html = "<html><body><p>Grace<img src=\"" + outsideAddress
            + "\" width=\"1\" height=\"1\"/><img src=\"QLY:Sermons/Pictures/kept.png\"/><img "
              "src=\""
            + insideAddress + "\"/></p></body></html>";

        SermonBuilder b;
        if (route == "html file") {
            const QString path = TestEnv::workDir() + "/From a colleague.html";
            QVERIFY(TestEnv::writeFile(path, html.toUtf8()));
            b.loadSermon(path);
        } else if (route == "data member") {
            const QString path = TestEnv::workDir() + "/From a colleague.odt";
            QVERIFY(writePackage(path, html));
            b.loadSermon(path);
        } else {
            SermonBuilder source;
            QVERIFY(source.insertText(html));
            QVERIFY(b.restoreFromSnapshot(source.recoverySnapshot()));
        }
        QCOMPARE(answers.unexpected, 0);
        QVERIFY2(manuscriptOf(b)->toPlainText().contains("Grace"), qPrintable(route));
        // The outside picture shows as the placeholder naming its file, while both data-folder
        // pictures load at their real sizes, so the rule covers the whole data folder, not only
        // Sermons/Pictures.
        QCOMPARE(placeholderText(shown(b, outsideAddress)),
                 QString("Picture not shown: passport-scan.png"));
        QCOMPARE(imageSize(shown(b, "QLY:Sermons/Pictures/kept.png")), QSize(6, 4));
        QCOMPARE(imageSize(shown(b, insideAddress)), QSize(5, 3));
        // The reference stays, and nothing of the picture is packed.
        QVERIFY(manuscriptOf(b)->toHtml().contains(outsideAddress));
        const QString saved = TestEnv::workDir() + "/Saved " + route + ".odt";
        QVERIFY(b.saveToFile(saved));
        int members = 0;
        const QStringList packed = packedAddresses(saved, &members);
        // The save packs exactly the two data-folder pictures: two frames and two members, with
        // nothing for the outside one.
        QStringList expected = {"QLY:Sermons/Pictures/kept.png", insideAddress};
        expected.sort();
        QCOMPARE(packed, expected);
        QCOMPARE(members, 2);
        QCOMPARE(answers.unexpected, 0);
    }

    // A pasted web page may hide a picture of this computer: it is copied
    // in only when the user says Yes to a question naming it.
    void pastedOutsidePicturesAreAskedFor_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("copied");
        QTest::newRow("No") << int(QMessageBox::No) << false;
        QTest::newRow("Yes") << int(QMessageBox::Yes) << true;
    }

    void pastedOutsidePicturesAreAskedFor()
    {
        QFETCH(int, answer);
        QFETCH(bool, copied);
        PromptAnswerer answers;
        answers.button(QMessageBox::StandardButton(answer));
        // The folder name carries the row's answer, so each row's picture sits at its own path.
        const QString secret = TestEnv::workDir() + "/Private " + QString::number(answer)
            + "/bank-letter.png";
        QVERIFY(TestEnv::writeFile(secret, png(8, 2)));
        const QString kept = AppPaths::root() + "/Sermons/Pictures/web-kept.png";
        QVERIFY(TestEnv::writeFile(kept, png(6, 4)));
        SermonBuilder b;
        ManuscriptEdit* edit = manuscriptOf(b);
        auto* mime = new QMimeData;
        const QString src = QUrl::fromLocalFile(secret).toString();
        mime->setHtml("<p>News of the day<img src='" + src
                      + "' width='1' height='1'><img src='QLY:Sermons/Pictures/web-kept.png'></p>");
        QGuiApplication::clipboard()->setMimeData(mime);
        edit->paste();
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Copy Pictures?"));
        // The question lists the outside picture by its native path; the data-folder picture in
        // the same paste is not listed.
        QCOMPARE(answers.requests[0].text,
                 QString("The pasted text shows pictures from this computer:\n%1\n\nCopy them "
                         "into your data folder, where they travel with the sermon?")
                     .arg(QDir::toNativeSeparators(secret)));
        QCOMPARE(answers.requests[0].defaultButton, QMessageBox::No);
        const QString copy = AppPaths::root() + "/Sermons/Pictures/bank-letter.png";
        // A copy appears in the data folder exactly when the answer was Yes.
        QCOMPARE(QFileInfo::exists(copy), copied);
        const QString html = edit->toHtml();
        QVERIFY(html.contains("web-kept.png"));
        if (copied) {
            QVERIFY(html.contains("QLY:Sermons/Pictures/bank-letter.png"));
            QCOMPARE(TestEnv::readFile(copy), TestEnv::readFile(secret));
        } else {
            // On No the file URL stays and shows as the placeholder naming the picture.
            QVERIFY(html.contains(src));
            QCOMPARE(placeholderText(shown(b, src)), QString("Picture not shown: bank-letter.png"));
        }
        QCOMPARE(answers.unexpected, 0);
        // Removes the copy so the next row starts without it.
        QFile::remove(copy);
    }

    // A picture not drawn is a box naming it; a sermon's package carries
    // its pictures to a computer whose data folder lacks them, and packs
    // nothing for one it did not show.
    void missingPictureShowsItsName()
    {
        PromptAnswerer answers;
        // Gone from the data folder, never packed: the box and its name.
        {
            SermonBuilder b;
            // A QLY: address whose file is absent from the data folder and from any package.
            QVERIFY(b.insertText("<p><img src=\"QLY:Sermons/Pictures/gone away.png\"/></p>"));
            QCOMPARE(imageSize(shown(b, "QLY:Sermons/Pictures/gone away.png")), placeholderSize());
            QCOMPARE(placeholderText(shown(b, "QLY:Sermons/Pictures/gone away.png")),
                     QString("Picture not shown: gone away.png"));
        }

        // Saved with the first of two pictures missing.
        const QString present = AppPaths::root() + "/Sermons/Pictures/present.png";
        // Only the second picture exists when the sermon is saved.
        QVERIFY(TestEnv::writeFile(present, png(4, 3)));
        const QString path = TestEnv::workDir() + "/Two pictures.odt";
        {
            SermonBuilder b;
            QVERIFY(b.insertText("<p>One<img src=\"QLY:Sermons/Pictures/missing.png\"/>"
                                 "two<img src=\"QLY:Sermons/Pictures/present.png\"/></p>"));
            QVERIFY(b.saveToFile(path));
        }
        int members = 0;
        // The package carries a frame and a member for the present picture only.
        QCOMPARE(packedAddresses(path, &members),
                 QStringList({"QLY:Sermons/Pictures/present.png"}));
        QCOMPARE(members, 1);

        // Elsewhere: the packed picture shows; the missing one is the box.
        {
            // HOME now points at a second folder whose data folder lacks present.png.
            OtherComputer elsewhere("second-computer");
            SermonBuilder reopened;
            reopened.loadSermon(path);
            // The picture still shows at 4×3 because it comes from the package, and its
            // placeholder text is empty because it is a real picture.
            QCOMPARE(imageSize(shown(reopened, "QLY:Sermons/Pictures/present.png")), QSize(4, 3));
            QCOMPARE(placeholderText(shown(reopened, "QLY:Sermons/Pictures/present.png")),
                     QString());
            QCOMPARE(placeholderText(shown(reopened, "QLY:Sermons/Pictures/missing.png")),
                     QString("Picture not shown: missing.png"));
            // Saved there, the package carries the same picture again.
            const QString again = TestEnv::workDir() + "/Two pictures again.odt";
            // The save on that computer packs the picture again, although its data folder never
            // held the file.
            QVERIFY(reopened.saveToFile(again));
            QCOMPARE(packedAddresses(again), QStringList({"QLY:Sermons/Pictures/present.png"}));
        }

        // An older sermon with a picture outside shows it from its package,
        // and a save packs those bytes again.
        const QString old = TestEnv::workDir() + "/Older.odt";
        const QString outside = "/home/someone/Pictures/choir.png";
        // Written the way writePackage lays out an older package: the reference is an absolute
        // path outside the data folder, and the frame under that address holds the bytes.
        QVERIFY(writePackage(old, "<p>Choir<img src=\"" + outside + "\"/></p>",
                             {{outside, png(7, 5)}}));
        {
            SermonBuilder b;
            b.loadSermon(old);
            // The picture shows at 7×5 from the package, since no file exists at that path.
            QCOMPARE(imageSize(shown(b, outside)), QSize(7, 5));
            const QString again = TestEnv::workDir() + "/Older again.odt";
            QVERIFY(b.saveToFile(again));
            QCOMPARE(packedAddresses(again), QStringList({outside}));
        }

        // Another program's package: the picture is the member it names.
        const QString other = QFINDTESTDATA("picture-other.odt");
        QVERIFY(!other.isEmpty());
        // A package without this program's data member opens as text only, and that notice is
        // answered with Ok.
        answers.button(QMessageBox::Ok); // "Opened as Text Only"
        {
            SermonBuilder b;
            b.loadSermon(other);
            QTextDocument* doc = manuscriptOf(b)->document();
            QStringList names;
            // Walks every fragment of every block and collects the names of image formats.
            for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
                for (auto it = block.begin(); !it.atEnd(); ++it)
                    if (it.fragment().charFormat().isImageFormat())
                        names << it.fragment().charFormat().toImageFormat().name();
            QCOMPARE(names.size(), 1);
            // The one picture is named after its package member and loads from it at 8×6; the text
            // after it also survives.
            QVERIFY2(names[0].startsWith("Pictures/"), qPrintable(names[0]));
            QCOMPARE(imageSize(shown(b, names[0])), QSize(8, 6));
            QVERIFY(doc->toPlainText().contains("After the picture."));
        }
        QCOMPARE(answers.unexpected, 0);
    }

    // Opening a sermon asks about its slides' pictures from this computer;
    // a sync reload of it never does.
    void openedSlidesAskASyncReloadDoesNot()
    {
        PromptAnswerer answers;
        const QString photo = TestEnv::workDir() + "/Private/Lake.png";
        QVERIFY(TestEnv::writeFile(photo, png(8, 4)));
        const QString sermon = TestEnv::workDir() + "/Slides asked.odt";
        {
            SermonBuilder b;
            // The slide background is a picture outside the data folder.
            b.slideBuilder()->loadSlidesFromJson(
                QString(R"({"slides":[{"title":"A","background":"%1"}]})").arg(photo));
            QVERIFY(b.saveToFile(sermon));
        }
        SermonBuilder b;
        // No is queued for the copy question that opening raises.
        answers.button(QMessageBox::No);
        b.loadSermon(sermon);
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Copy Pictures?"));
        QVERIFY(answers.requests[0].text.startsWith("These slides use pictures from this computer:"));
        // After No, the background keeps its outside path, and opening leaves the sermon
        // unmodified.
        QCOMPARE(b.slideBuilder()->slides().value(0).background, photo);
        QVERIFY(!b.isModified());
        // Reloading the same file for a sync asks nothing more, and the background stays.
        b.onFilesSynced({sermon});
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(b.slideBuilder()->slides().value(0).background, photo);
        QCOMPARE(answers.unexpected, 0);
    }

    // Two writers of one sermon file: a save over what another builder,
    // another program or a sync (into a tab other than the main one) wrote
    // since the file was read asks first. Either answer leaves both texts on
    // disk and names the copy, whichever route the save came by.
    void saveNoticesAChangeOnDisk_data()
    {
        QTest::addColumn<QString>("change");
        // 0 is the first choice of the disk-change box and 1 the second; -1 marks rows where no
        // such box is expected.
        QTest::addColumn<int>("answer"); // 0 keep mine, 1 load the disk's; -1 no question
        QTest::addColumn<QString>("route");
        // Four changes × two answers × three routes make 24 rows; the three rows added below bring
        // the table to 27.
        for (const char* change : {"another builder", "another program", "sync", "only the slides"})
            for (const int answer : {0, 1})
                for (const char* route : {"Ctrl+S", "closing the tab", "Unsaved Changes"})
                    QTest::newRow(qPrintable(
                        QString("%1, %2, %3")
                            .arg(change, answer == 0 ? "keep mine" : "load theirs", route)))
                        << QString(change) << answer << QString(route);
        // Rewriting identical bytes asks nothing, so the check compares content, not only the
        // modification time.
        QTest::newRow("touched with the same bytes") << "touched" << -1 << "Ctrl+S";
        QTest::newRow("deleted") << "deleted" << -1 << "Ctrl+S";
        // A deleted sermon file or deleted slides file asks nothing either, and the save writes as
        // usual.
        QTest::newRow("its slides deleted") << "slides deleted" << -1 << "Ctrl+S";
    }

    void saveNoticesAChangeOnDisk()
    {
        QFETCH(QString, change);
        QFETCH(int, answer);
        QFETCH(QString, route);
        const QString folder = TestEnv::workDir() + "/Disk";
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/Easter.odt";
        // The slides are stored beside the sermon in a file sharing its stem.
        const QString side = folder + "/Easter.slides";
        {
            SermonBuilder first;
            first.slideBuilder()->populateSlides({{"Risen", {"He is not here"}}});
            manuscriptOf(first)->setPlainText("first text");
            QVERIFY(first.saveToFile(path));
        }
        PromptAnswerer answers;
        SermonBuilder b;
        // A fixed clock makes the name of the copy predictable; the copy name below shows 09.15
        // from a reading of 9:15:30, so seconds are dropped.
        b.setClock([] { return QDateTime(QDate(2025, 4, 20), QTime(9, 15, 30)); });
        b.loadSermon(path);
        QCOMPARE(b.currentFile(), path);
        QSignalSpy notices(&b, &SermonBuilder::syncNotice);
        manuscriptOf(b)->setPlainText("my text");
        QVERIFY(b.isModified());

        QTest::qWait(20); // a change within the same tick of the clock still counts
        QByteArray theirs;
        if (change == "another builder") {
            // A second builder opens the same file and saves its own text over it.
            SermonBuilder other;
            other.loadSermon(path);
            manuscriptOf(other)->setPlainText("their text");
            QVERIFY(other.saveSermon());
        } else if (change == "another program") {
            writeSermonText(path, "their text");
        } else if (change == "sync") {
            // Sync writes beside the file and renames over it.
            writeSermonText(path + ".part", "their text");
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::rename(path + ".part", path));
        } else if (change == "only the slides") {
            SlideBuilder deck;
            deck.populateSlides({{"Their slide", {}}});
            QVERIFY(TestEnv::writeFile(side, deck.serializeSlides().toUtf8()));
        } else if (change == "touched") {
            const QByteArray bytes = TestEnv::readFile(path);
            QVERIFY(TestEnv::writeFile(path, bytes));
        } else if (change == "deleted") {
            QVERIFY(QFile::remove(path));
        } else if (change == "slides deleted") {
            QVERIFY(QFile::remove(side));
        }
        // Both files are read after the change, so the checks below can show that neither was
        // overwritten.
        theirs = TestEnv::readFile(path);
        const QByteArray theirSlides = TestEnv::readFile(side);

        const QString copy = folder + "/Easter (my edits 2025-04-20 09.15).odt";
        const QString next = folder + "/Next.odt";
        // A second sermon for the Unsaved Changes route, which leaves by opening it.
        writeSermonText(next, "next sermon");
        // Except with Ctrl+S, the Unsaved Changes question comes first and is answered Save, so
        // the disk-change box is the second request.
        if (route != "Ctrl+S")
            answers.button(QMessageBox::Save); // "Unsaved Changes"
        if (answer >= 0)
            answers.choose(answer);
        bool savedHere = false;
        if (route == "Ctrl+S") {
            saveAction(b)->trigger();
            savedHere = true;
        } else if (route == "closing the tab") {
            // Closing the tab saves through the leave question and reports whether leaving may go
            // on.
            savedHere = b.confirmLeave(TabPage::Leave::Close, 1);
        } else {
            // Opening another sermon over unsaved edits leads through the same question; reaching
            // `next` shows that the save succeeded.
            b.loadSermon(next);
            savedHere = b.currentFile() == next;
        }
        QVERIFY(savedHere);
        QCOMPARE(answers.unexpected, 0);

        if (answer < 0) {
            // Nothing to ask: the file is written as before.
            for (const PromptRequest& request : answers.requests)
                QVERIFY(request.title != "Sermon Changed on Disk");
            // With nothing to ask, my text is written to the file itself, no copy exists and no
            // notice is sent.
            QCOMPARE(textIn(path), QString("my text"));
            QVERIFY(!QFileInfo::exists(copy));
            QCOMPARE(notices.size(), 0);
            return;
        }

        const PromptRequest& box = answers.requests[route == "Ctrl+S" ? 0 : 1];
        QCOMPARE(box.kind, PromptRequest::Choice);
        QCOMPARE(box.icon, QMessageBox::Question);
        QCOMPARE(box.title, QString("Sermon Changed on Disk"));
        QCOMPARE(box.text,
                 QString("\"Easter\" was changed on disk after it was opened here (in "
                         "another tab, by another program or by sync)."));
        QCOMPARE(box.informativeText,
                 QString("Keep what you have here as a separate copy, or load the version on "
                         "disk. Either way, nothing is lost: what you have here is saved as a "
                         "copy."));
        // The box has no standard buttons, only the two choices, and its default is the first,
        // which keeps my text.
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::NoButton));
        QCOMPARE(box.choices.size(), 2);
        QCOMPARE(box.choices[0].text, QString("Keep Mine as a Copy"));
        QCOMPARE(box.choices[0].role, QMessageBox::RejectRole);
        QCOMPARE(box.choices[1].text, QString("Load the Version on Disk"));
        QCOMPARE(box.choices[1].role, QMessageBox::AcceptRole);
        QCOMPARE(box.defaultChoice, 0);

        // Both texts on disk, the copy named.
        QCOMPARE(TestEnv::readFile(path), theirs);
        QCOMPARE(TestEnv::readFile(side), theirSlides);
        QCOMPARE(textIn(copy), QString("my text"));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(),
                 QString("Your edits were saved as \"Easter (my edits 2025-04-20 09.15)\"."));
        if (route == "Unsaved Changes") {
            // On this route the editor has already moved on to the next sermon.
            QCOMPARE(b.currentFile(), next);
            return;
        }
        QVERIFY(!b.isModified());
        // Load the Version on Disk reloads the file, so the editor shows its text and is
        // unmodified.
        if (answer == 1) {
            QCOMPARE(b.currentFile(), path);
            QCOMPARE(manuscriptOf(b)->toPlainText(), textIn(path));
            return;
        }
        // The editor goes on with the copy: typing and Ctrl+S write the
        // copy, never the file on disk.
        QCOMPARE(b.currentFile(), copy);
        manuscriptOf(b)->setPlainText("my text, more");
        saveAction(b)->trigger();
        QCOMPARE(textIn(copy), QString("my text, more"));
        QCOMPARE(TestEnv::readFile(path), theirs);
        // The later Ctrl+S asks nothing new: closing the tab had raised two boxes, every other
        // route one.
        QCOMPARE(answers.requests.size(), route == "closing the tab" ? 2 : 1);
        QCOMPARE(answers.unexpected, 0);
    }

    // A password-protected document, opened or brought in by a sync, is
    // refused with the reason: the editor keeps its sermon, and no save
    // touches the protected file.
    void aProtectedSermonIsNeverOpenedOrSavedOver()
    {
        const QString folder = TestEnv::workDir() + "/Protected";
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        // The fixture path comes from the QLY_PROTECTED_ODT macro, set when the test is built.
        QFile fixture(QStringLiteral(QLY_PROTECTED_ODT));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        const QByteArray locked = fixture.readAll();
        const QString protectedPath = folder + "/Locked.odt";
        QVERIFY(TestEnv::writeFile(protectedPath, locked));
        const QString grace = folder + "/Grace.odt";
        writeSermonText(grace, "grace text");

        // Open.
        PromptAnswerer answers;
        SermonBuilder b;
        b.loadSermon(grace);
        manuscriptOf(b)->setPlainText("grace text, edited");
        // Answers queued in order: Discard to the Unsaved Changes question for the edited sermon,
        // then Ok to the refusal.
        answers.button(QMessageBox::Discard); // "Unsaved Changes"
        answers.button(QMessageBox::Ok);
        b.loadSermon(protectedPath);
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(answers.requests[1].title, QString("Open Sermon"));
        QVERIFY2(answers.requests[1].text.contains(
                     "\"Locked.odt\" is protected with a password. Open it in the program that "
                     "protected it, save it without the password, then open it here."),
                 qPrintable(answers.requests[1].text));
        // The refused open leaves the earlier file, its edited text and the recent list unchanged.
        QCOMPARE(b.currentFile(), grace);
        QCOMPARE(manuscriptOf(b)->toPlainText(), QString("grace text, edited"));
        QVERIFY(!SermonManager::instance()->recentFiles().contains(protectedPath));
        // Save still writes to the earlier sermon and never to the protected file.
        saveAction(b)->trigger();
        QCOMPARE(TestEnv::readFile(protectedPath), locked);
        QCOMPARE(textIn(grace), QString("grace text, edited"));

        // A sync replaces the open sermon with a protected one.
        const QString synced = folder + "/Synced.odt";
        writeSermonText(synced, "synced text");
        SermonBuilder main;
        main.setClock([] { return QDateTime(QDate(2025, 4, 20), QTime(9, 15)); });
        main.loadSermon(synced);
        // The open file is replaced on disk by the protected bytes, as a sync might bring it.
        QVERIFY(TestEnv::writeFile(synced, locked));
        answers.button(QMessageBox::Ok);
        main.onFilesSynced({synced});
        QCOMPARE(answers.requests.last().title, QString("Open Sermon"));
        QVERIFY(answers.requests.last().text.contains("is protected with a password"));
        // The sync reload is refused with the same reason, and the editor keeps the text it read.
        QCOMPARE(manuscriptOf(main)->toPlainText(), QString("synced text"));
        QCOMPARE(main.currentFile(), synced);
        // Ctrl+S: the file on disk is not the one read, so it stays.
        answers.choose(0);
        saveAction(main)->trigger();
        QCOMPARE(TestEnv::readFile(synced), locked);
        QCOMPARE(textIn(folder + "/Synced (my edits 2025-04-20 09.15).odt"),
                 QString("synced text"));
        QCOMPARE(answers.unexpected, 0);
    }

    // A content.xml damaged after some text: the text opens, the notice
    // says the file is damaged, and Save asks for a new name until the
    // sermon is saved under another one.
    void aDamagedPackageIsSavedUnderANewName()
    {
        const QString folder = TestEnv::workDir() + "/Damaged";
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        // The markup stops in the middle after a control byte, so only the first paragraph can be
        // read.
        const QByteArray content =
            "<?xml version=\"1.0\"?><office:document-content "
            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
            "<office:text><text:p>Kept paragraph.</text:p><text:p>\x01<<";
        QByteArray package;
        // The package has no data member of this program, so it opens as another program's file.
        QVERIFY(
            ZipArchive::writeToBytes({{"mimetype", "application/vnd.oasis.opendocument.text", true},
                                      {"content.xml", content, false}},
                                     package));
        const QString path = folder + "/Damaged.odt";
        QVERIFY(TestEnv::writeFile(path, package));

        PromptAnswerer answers;
        SermonBuilder b;
        answers.button(QMessageBox::Ok);
        b.loadSermon(path);
        QCOMPARE(b.currentFile(), path);
        QCOMPARE(manuscriptOf(b)->toPlainText().trimmed(), QString("Kept paragraph."));
        // One notice covers both facts: the file is opened as text only, and its text is damaged
        // after the part shown.
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Opened as Text Only"));
        QCOMPARE(answers.requests[0].text,
                 QString("\"Damaged.odt\" was last saved by another program, so only its text "
                         "was opened: its title, fields, preparation sheets and formatting were "
                         "not found. Its text is damaged after the part shown, so saving asks "
                         "for a new name and that file stays as it is."));

        // Save is Save As: cancelled, nothing is written.
        manuscriptOf(b)->append("Typed here.");
        // Because the file is damaged, Save opens a save dialog; cancelling it returns false and
        // leaves the file's bytes untouched.
        answers.cancel();
        QVERIFY(!b.saveSermon());
        QCOMPARE(answers.requests.last().kind, PromptRequest::SaveFile);
        QCOMPARE(TestEnv::readFile(path), package);
        // Under another name it is saved, and from then on Save saves there.
        const QString renamed = folder + "/Repaired.odt";
        // The save dialog is answered with a new path; the sermon is saved there and becomes the
        // current file.
        answers.text(renamed);
        QVERIFY(b.saveSermon());
        QCOMPARE(b.currentFile(), renamed);
        QCOMPARE(TestEnv::readFile(path), package);
        const int asked = answers.requests.size();
        manuscriptOf(b)->append("More.");
        QVERIFY(b.saveSermon());
        // Once saved under the new name, Save writes there without asking.
        QCOMPARE(answers.requests.size(), asked);
        QCOMPARE(answers.unexpected, 0);
    }

    // Long work says so: the wait cursor and a word in the window's status
    // bar while it runs, neither afterwards; a box shown meanwhile has the
    // normal cursor.
    void longWorkShowsItIsBusy_data()
    {
        QTest::addColumn<QString>("work");
        // The status word expected while the work runs; each ends with an ellipsis character.
        QTest::addColumn<QString>("word");
        QTest::newRow("open") << "open"
                              << "Opening \"Easter Sunday\"\u2026";
        QTest::newRow("recent") << "recent"
                                << "Opening \"Easter Sunday\"\u2026";
        QTest::newRow("sync reload") << "sync reload"
                                     << "Opening \"Easter Sunday\"\u2026";
        QTest::newRow("load their version") << "load theirs"
                                            << "Opening \"Easter Sunday\"\u2026";
        QTest::newRow("snapshot restore") << "restore"
                                          << "Recovering \"Easter Sunday\"\u2026";
        // A title of 70 L's is cut to 59 followed by an ellipsis inside the quotes, then the usual
        // trailing ellipsis.
        QTest::newRow("restore of a long title")
            << "restore long"
            << "Recovering \"" + QString(59, 'L') + "\u2026\"\u2026";
        QTest::newRow("save") << "save"
                              << "Saving \"Easter Sunday\"\u2026";
        QTest::newRow("keep mine as a copy")
            << "keep mine"
            << "Saving \"Easter Sunday (my edits 2025-04-20 09.15)\"\u2026";
        QTest::newRow("PDF") << "pdf"
                             << "Exporting \"Printed\"\u2026";
        QTest::newRow("slides as PDF") << "slides pdf"
                                       << "Exporting \"Printed\"\u2026";
        QTest::newRow("slides as ODP") << "slides odp"
                                       << "Exporting \"Printed\"\u2026";
    }

    void longWorkShowsItIsBusy()
    {
        QFETCH(QString, work);
        QFETCH(QString, word);
        const QString folder = TestEnv::workDir() + "/Busy";
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/Easter Sunday.odt";
        writeSermonText(path, "He is risen.");

        // Added to the recent list so the "recent" row finds an entry with this path.
        SermonManager::instance()->addRecentFile(path);
        CursorAtEveryBox boxes;
        QMainWindow window;
        // The main window takes ownership of the builder as its central widget and supplies the
        // status bar.
        auto* b = new SermonBuilder;
        window.setCentralWidget(b);
        QStatusBar* bar = window.statusBar();
        b->setClock([] { return QDateTime(QDate(2025, 4, 20), QTime(9, 15)); });
        if (work.startsWith("slides"))
            b->slideBuilder()->populateSlides({{"Risen", {}}});
        // Every row except open, recent and the restores loads the sermon beforehand, so only the
        // work under test is recorded.
        if (work != "open" && work != "recent" && work != "restore" && work != "restore long")
            b->loadSermon(path);
        // An edit here plus a different file on disk, so the sync below finds a conflict to ask
        // about.
        if (work == "load theirs" || work == "keep mine") {
            manuscriptOf(*b)->setPlainText("mine");
            writeSermonText(path, "theirs");
        }
        // Connected only now, so status words from the setup loads are not recorded.
        StatusWords words(bar);
        // The path given to whichever export dialog opens; the ODP export gets an .odp name.
        boxes.savePath = folder + (work == "slides odp" ? "/Printed.odp" : "/Printed.pdf");

        if (work == "open") {
            b->loadSermon(path);
        } else if (work == "recent") {
            QMenu* recent = nullptr;
            for (QAction* action : b->fileActions())
                if (action->menu())
                    recent = action->menu();
            QVERIFY(recent);
            for (QAction* entry : recent->actions())
                if (entry->data().toString() == path) {
                    entry->trigger();
                    break;
                }
        } else if (work == "sync reload") {
            writeSermonText(path, "synced");
            b->onFilesSynced({path});
        } else if (work == "load theirs") {
            // "Load Their Version" is the box's first button; the default
            // answers pick no button, so the sync box keeps mine: answer it.
            PromptAnswerer answers;
            answers.choose(0);
            b->onFilesSynced({path});
        } else if (work == "restore" || work == "restore long") {
            SermonBuilder source;
            // The restored snapshot carries the source builder's title, which the status word
            // quotes.
            line(source, "titleEdit")
                ->setText(work == "restore" ? "Easter Sunday" : QString(70, 'L'));
            QVERIFY(b->restoreFromSnapshot(source.recoverySnapshot()));
        } else if (work == "save") {
            manuscriptOf(*b)->setPlainText("edited");
            saveAction(*b)->trigger();
        } else if (work == "keep mine") {
            // In the sync box the second choice keeps mine, the reverse of the save-time box, and
            // saving the copy produces the Saving word.
            PromptAnswerer answers;
            answers.choose(1);
            b->onFilesSynced({path});
        } else if (work == "pdf") {
            for (QAction* action : b->fileActions())
                if (action->text() == "Export to PDF...")
                    action->trigger();
        } else if (work == "slides pdf") {
            b->slideBuilder()->exportPdf();
        } else if (work == "slides odp") {
            b->slideBuilder()->exportOdp();
        }

        // Lists every word seen, with its cursor state, for the failure message.
        QString seenText;
        for (const auto& seen : std::as_const(words.seen))
            seenText += seen.first + (seen.second ? " (wait) | " : " | ");
        // The expected word appeared while the wait cursor was on.
        QVERIFY2(words.seen.contains(qMakePair(word, true)), qPrintable(seenText));
        // Every non-empty word came with the wait cursor, and every clearing came without it.
        for (const auto& seen : std::as_const(words.seen))
            QCOMPARE(seen.second, !seen.first.isEmpty());
        QVERIFY(!words.seen.isEmpty());
        // The bar is cleared at the end and no override cursor remains.
        QCOMPARE(words.seen.last().first, QString());
        QVERIFY(!QGuiApplication::overrideCursor());
        // No box was shown while any cursor was overridden.
        for (const bool overridden : std::as_const(boxes.overridden))
            QVERIFY(!overridden);
    }

    // A refusal mid-open: its box has the normal cursor, and the work's
    // wait cursor is gone once the open gave up.
    void aBoxDuringBusyWorkHasTheNormalCursor()
    {
        const QString path = TestEnv::workDir() + "/Busy/Locked.odt";
        QFile fixture(QStringLiteral(QLY_PROTECTED_ODT));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QVERIFY(TestEnv::writeFile(path, fixture.readAll()));
        CursorAtEveryBox boxes;
        QMainWindow window;
        auto* b = new SermonBuilder;
        window.setCentralWidget(b);
        StatusWords words(window.statusBar());
        // Opening the protected fixture is refused with one box.
        b->loadSermon(path);
        QCOMPARE(boxes.titles, QStringList({"Open Sermon"}));
        // That box came while no cursor was overridden, even though the open had already shown its
        // wait cursor and status word.
        QCOMPARE(boxes.overridden, QList<bool>({false}));
        QCOMPARE(words.seen.value(0), qMakePair(QString("Opening \"Locked\"\u2026"), true));
        QCOMPARE(words.seen.last(), qMakePair(QString(), false));
        QVERIFY(!QGuiApplication::overrideCursor());
    }
    // Last: these save and open files, which fills the recent list.

    void textAppendedAfterAHeadingIsBodyText()
    {
        PromptAnswerer answers;
        SermonBuilder b;
        // The manuscript starts with a level-1 heading, so the inserts that follow come right
        // after a heading.
        manuscriptOf(b)->setHtml("<h1>Heading</h1>");
        b.insertText("<p>A verse</p>");
        b.insertText("plain reply");
        const QString path = TestEnv::workDir() + "/Appended.odt";
        QVERIFY(b.saveToFile(path));
        SermonBuilder reopened;
        reopened.loadSermon(path);
        QTextDocument* doc = manuscriptOf(reopened)->document();
        // After a save and reopen the manuscript holds three blocks: the heading and one per
        // insert.
        QCOMPARE(doc->blockCount(), 3);
        QCOMPARE(doc->firstBlock().blockFormat().headingLevel(), 1);
        for (const QString& text : {QString("A verse"), QString("plain reply")}) {
            const QTextCursor found = doc->find(text);
            QVERIFY2(!found.isNull(), qPrintable(text));
            // Neither appended paragraph takes on the heading level or its bold weight.
            QCOMPARE(found.block().blockFormat().headingLevel(), 0);
            QCOMPARE(found.charFormat().fontWeight(), int(QFont::Normal));
        }
        QCOMPARE(answers.unexpected, 0);
    }

    // Each quotation sent to the end of the text keeps its own indent,
    // whatever stands before it: the first into an empty text is the
    // measure.
    void quotationsInARowKeepTheirIndent_data()
    {
        QTest::addColumn<QString>("before"); // HTML, "reply:" + a reply, or empty
        QTest::addColumn<int>("quotations");
        QTest::newRow("two in a row") << QString() << 2;
        QTest::newRow("three in a row") << QString() << 3;
        QTest::newRow("after a heading") << "<h2>The Word</h2>" << 2;
        QTest::newRow("after a list") << "<ul><li>Grace</li><li>Truth</li></ul>" << 2;
        QTest::newRow("after a numbered list") << "<ol><li>Grace</li></ol>" << 1;
        QTest::newRow("after a reply") << "reply:Here is a thought on grace." << 2;
    }

    void quotationsInARowKeepTheirIndent()
    {
        QFETCH(QString, before);
        QFETCH(int, quotations);
        // Builds the quotation HTML for verse n; each quotation's text is "Verse number n", so its
        // block can be found.
        const auto quotation = [](int n) {
            return ChapterPages::quotationHtml(QString("Verse number %1").arg(n), "John", n,
                                               "ESV");
        };
        PromptAnswerer answers;
        SermonBuilder first;
        // A quotation sent into an empty manuscript sets the expected block format, and its left
        // margin must be positive.
        QVERIFY(first.insertText(quotation(0)));
        const QTextBlockFormat measure =
            manuscriptOf(first)->document()->find("Verse number 0").block().blockFormat();
        QVERIFY(measure.leftMargin() > 0);

        SermonBuilder b;
        // "reply:" is six characters, so mid(6) passes the rest to insertReply.
        if (before.startsWith("reply:"))
            QVERIFY(b.insertReply(before.mid(6)));
        else if (!before.isEmpty())
            manuscriptOf(b)->setHtml(before);
        for (int n = 1; n <= quotations; ++n)
            QVERIFY(b.insertText(quotation(n)));
        QTextDocument* doc = manuscriptOf(b)->document();
        for (int n = 1; n <= quotations; ++n) {
            const QTextBlock block = doc->find(QString("Verse number %1").arg(n)).block();
            QVERIFY(block.isValid());
            QCOMPARE(block.text(), QString("Verse number %1").arg(n));
            // Each quotation stands in a plain block: not a list item, not a heading, with the
            // same margins and indent as the measure.
            QVERIFY(!block.textList());
            QCOMPARE(block.blockFormat().headingLevel(), 0);
            QCOMPARE(block.blockFormat().leftMargin(), measure.leftMargin());
            QCOMPARE(block.blockFormat().rightMargin(), measure.rightMargin());
            QCOMPARE(block.blockFormat().indent(), measure.indent());
            // Its reference follows, set right as the quotation has it.
            QVERIFY(block.next().blockFormat().alignment() & Qt::AlignRight);
        }
        // What stood before keeps its own format.
        if (before.contains("<li>"))
            QVERIFY(doc->find("Grace").block().textList());
        if (before.contains("<h2>"))
            QCOMPARE(doc->find("The Word").block().blockFormat().headingLevel(), 2);
        QCOMPARE(answers.unexpected, 0);
    }

    void pastedLineBreakOfAWordProcessorSurvives_data()
    {
        QTest::addColumn<bool>("rich");
        QTest::newRow("plain text") << false;
        QTest::newRow("rich text") << true;
    }

    void pastedLineBreakOfAWordProcessorSurvives()
    {
        QFETCH(bool, rich);
        PromptAnswerer answers;
        SermonBuilder b;
        ManuscriptEdit* edit = manuscriptOf(b);
        auto* mime = new QMimeData;
        if (rich)
            mime->setHtml("<p>a\vb</p>");
        // \v is the line break a word processor puts on the clipboard; the rich row sends it
        // inside HTML as well, and the plain text is set in both rows.
        mime->setText("a\vb");
        QGuiApplication::clipboard()->setMimeData(mime);
        edit->paste();
        const QString path = TestEnv::workDir() + "/LineBreak.odt";
        QVERIFY(b.saveToFile(path));
        SermonBuilder reopened;
        reopened.loadSermon(path);
        // After a save and reopen, the break reads as a newline between a and b in either case.
        QCOMPARE(manuscriptOf(reopened)->toPlainText(), QString("a\nb"));
        QCOMPARE(answers.unexpected, 0);
    }
};

// QTEST_MAIN makes the application object and runs the slots; including the .moc file is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestSermonBuilder)
#include "tst_sermonbuilder.moc"
