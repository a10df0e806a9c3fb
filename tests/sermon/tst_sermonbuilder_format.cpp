/*
 * Tests the formatting side of the sermon editor. It covers character and paragraph actions on the
 * manuscript, the budget checks that refuse a format change or keystroke taking the manuscript
 * past what SermonFile can save, the themed toolbar icons, how the theme reaches each part, and
 * the wrapping format toolbar. Actions and widgets are found by object name and driven as a user
 * would drive them. Prompts go to a PromptAnswerer: its answers are queued before the triggering
 * call, and its requests and unexpected count are checked afterwards. fillToTheBudget measures
 * with SermonFile::measureDocument and hands the exact size to the editor, so its running estimate
 * starts from a known count.
 */
#include "promptanswerer.h"
#include "testenv.h"
#include "unansweredprompts.h"

#include "core/palette.h"
#include "sermon/manuscriptedit.h"
#include "sermon/sermonbuilder.h"
#include "sermon/sermonfile.h"
#include "sermon/slidebuilder.h"
#include "sermon/toolbaricons.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <memory>

namespace {

ManuscriptEdit* manuscriptOf(SermonBuilder& b)
{
    return b.findChild<ManuscriptEdit*>("manuscriptEdit");
}

// Returns the action whose object name SermonBuilder set to `name`.
QAction* action(SermonBuilder& b, const char* name)
{
    return b.findChild<QAction*>(name);
}

// QTextDocument::find returns a cursor that selects the first occurrence, so installing it makes
// that word the target of the next action.
void selectText(ManuscriptEdit* edit, const QString& text)
{
    edit->setTextCursor(edit->document()->find(text));
}

// Puts the cursor inside the text (after its first character).
void cursorInto(ManuscriptEdit* edit, const QString& text)
{
    QTextCursor cursor = edit->document()->find(text);
    // Collapsing the cursor to one past the start puts it inside the word, so the cursor's format
    // and the toolbar state reflect that word, not the text before it.
    cursor.setPosition(cursor.selectionStart() + 1);
    edit->setTextCursor(cursor);
}

// Collects the names of the checked alignment actions in a fixed order, so a single-entry result
// shows the actions are exclusive.
QStringList checkedAlignments(SermonBuilder& b)
{
    QStringList checked;
    for (const char* name : {"alignLeftAction", "alignCenterAction", "alignRightAction", "justifyAction"})
        if (action(b, name)->isChecked())
            checked << QString::fromLatin1(name);
    return checked;
}

QImage iconImage(SermonBuilder& b, const char* name)
{
    // Renders the icon at 20×20 in ARGB32 so pixel colour and alpha can be read directly.
    return action(b, name)->icon().pixmap(20, 20).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The colours of the fully opaque pixels.
QSet<QRgb> opaqueColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                colours.insert(image.pixel(x, y) | 0xff000000);
    return colours;
}

// Compares the whole ARGB value, so a partly transparent edge pixel does not match.
bool opaqueAt(const QImage& image, int x, int y, const QColor& colour)
{
    return image.pixel(x, y) == colour.rgba();
}

bool clearAt(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) == 0;
}

// Fills the manuscript with plain paragraphs until a save counts exactly
// the element budget (or, `byChars`, the character budget) less `below`,
// as an open would leave it counted.
void fillToTheBudget(ManuscriptEdit* edit, bool byChars, qint64 below)
{
    // measureDocument sizes the whole sermon; only its manuscript html part is compared with the
    // budgets.
    const auto measured = [edit] {
        return SermonFile::measureDocument(*edit->document(), SermonData()).html;
    };
    QStringList lines;
    // A first guess below the target: by characters, 4000-character lines, counted as 4001 with
    // the newline, stopping 8000 short; by elements, 20 fewer one-letter paragraphs than the
    // budget.
    if (byChars) {
        const QString line(4000, 'x');
        for (qint64 chars = 0; chars < SermonFile::kMaxManuscriptChars - 8000; chars += 4001)
            lines << line;
    } else {
        for (qint64 i = 0; i < SermonFile::kMaxManuscriptElements - 20; ++i)
            lines << QStringLiteral("x");
    }
    // Up to four rounds correct the guess by the measured shortfall, because the measure includes
    // overhead that a plain line count does not.
    for (int round = 0; round < 4; ++round) {
        edit->setPlainText(lines.join('\n'));
        const SermonFile::ManuscriptSize size = measured();
        // How far the measure falls short of the target; it is negative when the guess overshoots.
        const qint64 missing = byChars ? SermonFile::kMaxManuscriptChars - below - size.chars
                                       : SermonFile::kMaxManuscriptElements - below - size.elements;
        if (missing == 0)
            break;
        // By characters, only the last line grows or shrinks by `missing`. By elements, one-letter
        // lines are appended, or when `missing` is negative that many are erased from the end.
        if (byChars)
            lines.last() = QString(int(lines.last().size() + missing), 'x');
        else if (missing > 0)
            for (qint64 i = 0; i < missing; ++i)
                lines << QStringLiteral("x");
        else
            lines.erase(lines.end() + missing, lines.end());
    }
    const SermonFile::DocumentSize size =
        SermonFile::measureDocument(*edit->document(), SermonData());
    // Asserts the exact target, since the loop stops after four rounds whether or not it reached
    // it; the size is then given to the editor as its exact count.
    QCOMPARE(byChars ? size.html.chars : size.html.elements,
             (byChars ? SermonFile::kMaxManuscriptChars : SermonFile::kMaxManuscriptElements)
                 - below);
    // Counted exactly, as an open leaves it.
    edit->setExactCount(size);
}

} // namespace

class TestManuscriptFormatting : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    void boldThenTyping()
    {
        SermonBuilder b;
        b.show();
        ManuscriptEdit* edit = manuscriptOf(b);
        edit->setFocus();
        // With no selection, bold becomes the format for what is typed next, so "strong" is typed
        // bold.
        action(b, "boldAction")->trigger();
        QTest::keyClicks(edit, "strong");
        QCOMPARE(edit->document()->find("strong").charFormat().fontWeight(), int(QFont::Bold));
        cursorInto(edit, "strong");
        QVERIFY(action(b, "boldAction")->isChecked());
        edit->moveCursor(QTextCursor::End);
        // At the end of the text the cursor takes the format of the character before it, which is
        // still bold.
        QVERIFY(action(b, "boldAction")->isChecked());
        action(b, "boldAction")->trigger();   // off again for what follows
        QTest::keyClicks(edit, " weak");
        QCOMPARE(edit->document()->find("weak").charFormat().fontWeight(), int(QFont::Normal));
        cursorInto(edit, "weak");
        // Inside "weak" the action shows unchecked again.
        QVERIFY(!action(b, "boldAction")->isChecked());
    }

    void boldShowsOnlyAt700_data()
    {
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("checked");
        // Only a weight of exactly 700 checks the bold action; 600 and 800 leave it unchecked.
        QTest::newRow("600") << 600 << false;
        QTest::newRow("700") << 700 << true;
        QTest::newRow("800") << 800 << false;
    }

    void boldShowsOnlyAt700()
    {
        QFETCH(int, weight);
        QFETCH(bool, checked);
        SermonBuilder b;
        ManuscriptEdit* edit = manuscriptOf(b);
        edit->setHtml(QStringLiteral("<p>a <span style='font-weight:%1'>heavy</span> b</p>").arg(weight));
        cursorInto(edit, "heavy");
        QCOMPARE(action(b, "boldAction")->isChecked(), checked);
    }

    void characterActionsOnASelection()
    {
        SermonBuilder b;
        ManuscriptEdit* edit = manuscriptOf(b);
        edit->setPlainText("one two three four");
        selectText(edit, "one");
        action(b, "italicAction")->trigger();
        selectText(edit, "two");
        action(b, "underlineAction")->trigger();
        selectText(edit, "three");
        action(b, "strikeAction")->trigger();
        selectText(edit, "four");
        // The size box applies to the current selection, so only "four" gets 30 points.
        b.findChild<QDoubleSpinBox*>("fontSizeSpin")->setValue(30);
        QTextDocument* doc = edit->document();
        QVERIFY(doc->find("one").charFormat().fontItalic());
        QVERIFY(!doc->find("one").charFormat().fontUnderline());
        QVERIFY(doc->find("two").charFormat().fontUnderline());
        QVERIFY(doc->find("three").charFormat().fontStrikeOut());
        QCOMPARE(doc->find("four").charFormat().fontPointSize(), 30.0);
        // "one" never had a size set, so its format reports an unset point size of 0.
        QCOMPARE(doc->find("one").charFormat().fontPointSize(), 0.0);
        cursorInto(edit, "three");
        QVERIFY(action(b, "strikeAction")->isChecked());
        QVERIFY(!action(b, "italicAction")->isChecked());
    }

    void fontChooser()
    {
        SermonBuilder b;
        ManuscriptEdit* edit = manuscriptOf(b);
        edit->setPlainText("family");
        selectText(edit, "family");
        auto* combo = b.findChild<QFontComboBox*>("fontCombo");
        QVERIFY(combo->count() > 1);
        // Picks an entry other than the current one (the second if the first is current, else the
        // first), so the change takes effect; this needs the two fonts checked above.
        const QFont other = QFont(combo->itemText(combo->currentIndex() == 0 ? 1 : 0));
        combo->setCurrentFont(other);
        // The selection ends with exactly the one chosen family.
        QCOMPARE(edit->document()->find("family").charFormat().fontFamilies().toStringList(),
                 QStringList{combo->currentFont().family()});
    }

    void sizeBoxFollowsTheCursor()
    {
        SermonBuilder b;
        ManuscriptEdit* edit = manuscriptOf(b);
        edit->setHtml("<p>small <span style='font-size:18pt'>large</span> rest</p>");
        const QString before = edit->document()->toHtml();
        const int revision = b.editRevision();
        cursorInto(edit, "large");
        // Moving the cursor into 18pt text updates the size box. The unchanged HTML and edit
        // revision show that this update writes nothing back into the document.
        QCOMPARE(b.findChild<QDoubleSpinBox*>("fontSizeSpin")->value(), 18.0);
        QCOMPARE(edit->document()->toHtml(), before);
        QCOMPARE(b.editRevision(), revision);
    }

    void alignmentButtonsAreExclusive()
    {
        SermonBuilder b;
        ManuscriptEdit* edit = manuscriptOf(b);
        edit->setHtml("<p align='center'>centred</p><p align='justify'>justified</p>");
        cursorInto(edit, "centred");
        QCOMPARE(checkedAlignments(b), QStringList{"alignCenterAction"});
        cursorInto(edit, "justified");
        QCOMPARE(checkedAlignments(b), QStringList{"justifyAction"});
        cursorInto(edit, "centred");
        action(b, "alignLeftAction")->trigger();
        QCOMPARE(checkedAlignments(b), QStringList{"alignLeftAction"});
        // Alignment is set together with AlignAbsolute, so left stays left even in right-to-left
        // text.
        QCOMPARE(edit->alignment(), Qt::AlignLeft | Qt::AlignAbsolute);
        action(b, "alignRightAction")->trigger();
        QCOMPARE(checkedAlignments(b), QStringList{"alignRightAction"});
        // Pressing the checked one again keeps it checked.
        action(b, "alignRightAction")->trigger();
        QCOMPARE(checkedAlignments(b), QStringList{"alignRightAction"});
        QCOMPARE(edit->alignment(), Qt::AlignRight | Qt::AlignAbsolute);
        action(b, "alignCenterAction")->trigger();
        QCOMPARE(checkedAlignments(b), QStringList{"alignCenterAction"});
    }

    void lists()
    {
        SermonBuilder b;
        ManuscriptEdit* edit = manuscriptOf(b);
        edit->setPlainText("first\nsecond");
        cursorInto(edit, "first");
        action(b, "bulletListAction")->trigger();
        // The list is read from the block that holds "first", so the check covers the paragraph
        // the cursor was in.
        QTextList* bullets = edit->document()->find("first").block().textList();
        QVERIFY(bullets);
        QCOMPARE(bullets->format().style(), QTextListFormat::ListDisc);
        cursorInto(edit, "second");
        action(b, "numberedListAction")->trigger();
        QTextList* numbers = edit->document()->find("second").block().textList();
        // The second paragraph gets a list of its own rather than joining the bullet list, and
        // that list is decimal.
        QVERIFY(numbers && numbers != bullets);
        QCOMPARE(numbers->format().style(), QTextListFormat::ListDecimal);
    }

    // A format action that would take the manuscript past what a save
    // writes is undone whole and says why; one within it stays as one undo
    // step, and the sermon saves and reopens with it.
    void formatActionsAreMeasured_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("act");
        QTest::addColumn<bool>("refused");
        // Each formatted paragraph is written with a run of its own.
        for (const char* act : {"bold", "italic", "font size", "font", "text colour"})
            QTest::newRow(qPrintable(QString("110,000 lines, %1").arg(act)))
                << 110000 << QString(act) << true;
        // A paragraph's alignment or list adds no element. (Qt's list
        // grows with the square of the paragraphs it takes in.)
        QTest::newRow("2,000 lines, centred") << 2000 << "centre" << false;
        QTest::newRow("2,000 lines, bullets") << 2000 << "bullets" << false;
        // Bold over 90,000 lines stays within the budget, setting a lower bound against the
        // refused 110,000-line rows.
        QTest::newRow("90,000 lines, bold") << 90000 << "bold" << false;
    }

    void formatActionsAreMeasured()
    {
        QFETCH(int, lines);
        QFETCH(QString, act);
        QFETCH(bool, refused);
        QStringList text;
        // Reserving avoids regrowing the list across up to 110,000 lines.
        text.reserve(lines);
        for (int i = 0; i < lines; ++i)
            text << QString("Pasted line %1").arg(i + 1);

        PromptAnswerer answers;
        SermonBuilder b;
        ManuscriptEdit* edit = manuscriptOf(b);
        edit->setPlainText(text.join('\n'));
        edit->selectAll();
        // This HTML is the reference both for a refused change and for the single undo.
        const QString before = edit->toHtml();
        // The colour answer is queued only for the colour action; every row queues Ok in case a
        // warning comes.
        if (act == "text colour")
            answers.color(QColor("#123456"));
        answers.button(QMessageBox::Ok);
        if (act == "bold")
            action(b, "boldAction")->trigger();
        else if (act == "italic")
            action(b, "italicAction")->trigger();
        else if (act == "font size")
            b.findChild<QDoubleSpinBox*>("fontSizeSpin")->setValue(31);
        else if (act == "font")
            b.findChild<QFontComboBox*>("fontCombo")->setCurrentFont(QFont("DejaVu Serif"));
        else if (act == "text colour")
            action(b, "textColorAction")->trigger();
        else if (act == "centre")
            action(b, "alignCenterAction")->trigger();
        else if (act == "bullets")
            action(b, "bulletListAction")->trigger();
        // Only warnings are kept, so the colour prompt of the text-colour row does not count as a
        // refusal.
        QList<PromptRequest> warnings;
        for (const PromptRequest& request : answers.requests)
            if (request.kind == PromptRequest::Warning)
                warnings << request;

        if (refused) {
            QCOMPARE(warnings.size(), 1);
            QCOMPARE(warnings[0].title, QString("Text Too Large"));
            QCOMPARE(warnings[0].text,
                     "The change would take the manuscript past what one sermon holds.\n\n"
                         + SermonFile::tooManyElementsReason());
            // A refused change leaves the HTML exactly as it was before the action.
            QCOMPARE(edit->toHtml(), before);
            // The refused step is not on the redo stack: no way of redoing
            // brings it back unmeasured.
            QCOMPARE(edit->document()->availableRedoSteps(), 0);
            // Ctrl+Y and Ctrl+Shift+Z are both tried as redo keys; neither may bring the change
            // back.
            QTest::keyClick(edit, Qt::Key_Y, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            // The caller owns the menu that createStandardContextMenu returns, hence the
            // unique_ptr.
            std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
            bool menuHasRedo = false;
            for (QAction* item : menu->actions()) {
                // Mnemonic ampersands are stripped before matching "Redo".
                if (item->text().remove('&').startsWith("Redo")) {
                    menuHasRedo = true;
                    QVERIFY(!item->isEnabled());
                    // The disabled item is triggered anyway to show it does nothing.
                    item->trigger();
                }
            }
            // Requiring the item to have been found keeps the loop from passing with nothing
            // checked.
            QVERIFY(menuHasRedo);
            QCOMPARE(edit->toHtml(), before);
            // It saves, and opens again as it was.
            QDir().mkpath(TestEnv::workDir());
            const QString path = TestEnv::workDir() + "/Refused.odt";
            // Even after a refusal the sermon saves, and the reopened plain text matches the
            // editor.
            QVERIFY(b.saveToFile(path));
            SermonBuilder reopened;
            reopened.loadSermon(path);
            // currentFile equal to the path shows the reopened builder loaded this file.
            QCOMPARE(reopened.currentFile(), path);
            QCOMPARE(manuscriptOf(reopened)->toPlainText(), edit->toPlainText());
            QCOMPARE(answers.unexpected, 0);
            return;
        }
        QCOMPARE(warnings.size(), 0);
        const QString after = edit->toHtml();
        // The change must alter the HTML, or the undo check below would prove nothing.
        QVERIFY(after != before);
        // One edit block: one undo takes all of it back.
        edit->undo();
        QCOMPARE(edit->toHtml(), before);
        edit->redo();
        QCOMPARE(edit->toHtml(), after);

        QDir().mkpath(TestEnv::workDir());
        const QString path = TestEnv::workDir() + "/Formatted.odt";
        QVERIFY(b.saveToFile(path));
        SermonBuilder reopened;
        reopened.loadSermon(path);
        QCOMPARE(reopened.currentFile(), path);
        // The accepted formatting survives saving and reopening with identical HTML.
        QCOMPARE(manuscriptOf(reopened)->toHtml(), after);
        QCOMPARE(answers.unexpected, 0);
    }

    // Typed text is measured near the budget as a paste is: a key that
    // would take the manuscript past it is refused before it stays, with
    // the paste's "Text Too Large"; one below, it goes in.
    void keysPastTheBudgetAreRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("atBudget");
        for (const char* key :
             {"Enter", "Shift+Enter", "new-format text", "input method", "letter"}) {
            // Each key gets one row at the budget, expected to be refused, and one row below it by
            // exactly what the key adds, expected to go in.
            QTest::newRow(qPrintable(QString("%1 at the budget").arg(key))) << QString(key) << true;
            QTest::newRow(qPrintable(QString("%1 below by what it adds").arg(key)))
                << QString(key) << false;
        }
    }

    void keysPastTheBudgetAreRefused()
    {
        QFETCH(QString, key);
        QFETCH(bool, atBudget);
        PromptAnswerer answers;
        SermonBuilder b;
        ManuscriptEdit* edit = manuscriptOf(b);
        // A plain letter is filled against the character budget; every other key against the
        // element budget.
        const bool byChars = key == "letter";
        // An empty paragraph is written with a line break in it: Enter at
        // the end adds two elements, every other key one.
        const qint64 adds = key == "Enter" ? 2 : 1;
        fillToTheBudget(edit, byChars, atBudget ? 0 : adds);

        const QString before = edit->toPlainText();
        QTextCursor end = edit->textCursor();
        end.movePosition(QTextCursor::End);
        edit->setTextCursor(end);
        // Bold at the end makes the inserted character differ in format from the text before it.
        if (key == "new-format text" || key == "input method")
            edit->setFontWeight(QFont::Bold);
        // Ok is queued only where a warning is expected; below the budget any prompt would show up
        // in requests.
        if (atBudget)
            answers.button(QMessageBox::Ok);
        if (key == "Enter") {
            QTest::keyClick(edit, Qt::Key_Return);
        } else if (key == "Shift+Enter") {
            QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
        } else if (key == "new-format text" || key == "letter") {
            QTest::keyClick(edit, Qt::Key_A);
        } else {
            // An input-method commit inserts text without a key press, so it is tested as its own
            // path.
            QInputMethodEvent commit;
            commit.setCommitString("a");
            QCoreApplication::sendEvent(edit, &commit);
        }

        if (!atBudget) {
            QCOMPARE(answers.requests.size(), 0);
            QVERIFY(edit->toPlainText() != before);
            // Below the budget, the grown document must still measure with no refusal.
            QCOMPARE(SermonFile::measureDocument(*edit->document(), SermonData()).refusal(),
                     QString());
            return;
        }
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Text Too Large"));
        // The wording matches a paste refusal, with the reason chosen by the budget that was
        // filled.
        QCOMPARE(answers.requests[0].text,
                 "The text is too large for one sermon manuscript.\n\n"
                     + (byChars ? SermonFile::tooMuchTextReason()
                                : SermonFile::tooManyElementsReason()));
        QCOMPARE(edit->toPlainText(), before);
        // The refused key leaves nothing on the redo stack.
        QCOMPARE(edit->document()->availableRedoSteps(), 0);
        QCOMPARE(answers.unexpected, 0);
    }

    // Undo raises the estimate by what it brings back: at the budget, a
    // deletion saved and undone leaves no room for another paragraph.
    void undoCountsTowardsTheBudget()
    {
        PromptAnswerer answers;
        SermonBuilder b;
        ManuscriptEdit* edit = manuscriptOf(b);
        // Fills to exactly the element budget, with no room to spare.
        fillToTheBudget(edit, false, 0);
        const QString full = edit->toPlainText();

        QTextCursor cut = edit->textCursor();
        cut.movePosition(QTextCursor::End);
        // Anchored at the end, the cursor moves back 5000 blocks and then to the end of that
        // block, selecting the last paragraphs and the breaks between them.
        cut.movePosition(QTextCursor::PreviousBlock, QTextCursor::KeepAnchor, 5000);
        cut.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        edit->setTextCursor(cut);
        QTest::keyClick(edit, Qt::Key_Delete);
        QVERIFY(edit->toPlainText() != full);
        QDir().mkpath(TestEnv::workDir());
        // The save falls between the deletion and the undo, so the estimate checked next depends
        // on what the undo brings back.
        QVERIFY(b.saveToFile(TestEnv::workDir() + "/Shortened.odt"));
        edit->undo();
        QCOMPARE(edit->toPlainText(), full);

        QTextCursor end = edit->textCursor();
        end.movePosition(QTextCursor::End);
        edit->setTextCursor(end);
        answers.button(QMessageBox::Ok);
        // With the full text back, Enter at the end must be refused and leave the text as it was.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Text Too Large"));
        QCOMPARE(edit->toPlainText(), full);
        QCOMPARE(answers.unexpected, 0);
    }

    void colours()
    {
        PromptAnswerer answers;
        SermonBuilder b;
        ManuscriptEdit* edit = manuscriptOf(b);
        edit->setPlainText("tinted highlighted");
        selectText(edit, "tinted");
        const QString before = edit->document()->toHtml();
        const QColor current = edit->textColor();

        // Cancelling the colour prompt applies nothing; the prompt is asked with the selection's
        // current colour.
        answers.cancel();
        action(b, "textColorAction")->trigger();
        QCOMPARE(answers.requests.last().kind, PromptRequest::Color);
        QCOMPARE(answers.requests.last().title, QString("Text Color"));
        QCOMPARE(answers.requests.last().color, current);
        QCOMPARE(edit->document()->toHtml(), before);

        // A chosen colour becomes the foreground of the selection.
        answers.color(QColor("#123456"));
        action(b, "textColorAction")->trigger();
        QCOMPARE(edit->document()->find("tinted").charFormat().foreground().color(), QColor("#123456"));

        selectText(edit, "highlighted");
        answers.color(QColor("#abcdef"));
        // Highlight has its own prompt title and sets the background instead.
        action(b, "highlightAction")->trigger();
        QCOMPARE(answers.requests.last().title, QString("Highlight Color"));
        QCOMPARE(edit->document()->find("highlighted").charFormat().background().color(),
                 QColor("#abcdef"));
        QCOMPARE(answers.unexpected, 0);
    }

    void realColourDialogCancelled()
    {
        // While realDialogs exists, the action is expected to open a real QColorDialog.
        const RealDialogs realDialogs;
        SermonBuilder b;
        ManuscriptEdit* edit = manuscriptOf(b);
        edit->setPlainText("text");
        selectText(edit, "text");
        const QString before = edit->document()->toHtml();
        bool seen = false;
        // trigger blocks in the dialog's own event loop, so the check runs from a zero-delay timer
        // that fires inside that loop, waits up to five seconds for the modal widget, checks its
        // title and rejects it.
        QTimer::singleShot(0, [&seen] {
            QWidget* modal = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((modal = QApplication::activeModalWidget()) != nullptr, 5000);
            auto* dialog = qobject_cast<QColorDialog*>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QString("Text Color"));
            seen = true;
            dialog->reject();
        });
        action(b, "textColorAction")->trigger();
        // seen proves the timer actually reached the dialog before trigger returned.
        QVERIFY(seen);
        QCOMPARE(edit->document()->toHtml(), before);
    }

    // Icons -------------------------------------------------------------------

    void iconInkFollowsTheTheme_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QColor>("ink");
        // Codes 2, 1 and 0 are the light, dark and system-default themes; system default uses the
        // dark theme's ink.
        QTest::newRow("light") << 2 << QColor("#3d3d3d");
        QTest::newRow("dark") << 1 << QColor("#e6e6e6");
        QTest::newRow("system default") << 0 << QColor("#e6e6e6");
    }

    void iconInkFollowsTheTheme()
    {
        QFETCH(int, theme);
        QFETCH(QColor, ink);
        SermonBuilder b;
        b.applyTheme(theme);
        // Every fully opaque pixel must be exactly the ink colour; antialiased edges are partly
        // transparent, so opaqueColours leaves them out.
        const QSet<QRgb> inkOnly{ink.rgba()};
        for (const char* name : {"boldAction", "italicAction", "underlineAction", "strikeAction",
                                 "alignLeftAction", "numberedListAction", "biblePaneAction"}) {
            const QImage image = iconImage(b, name);
            QCOMPARE(image.size(), QSize(20, 20));
            QVERIFY2(opaqueColours(image) == inkOnly, name);
        }

        // Four lines of 16 at 4, 8, 12 and 16; the second and fourth shorter
        // unless justified.
        const QImage left = iconImage(b, "alignLeftAction");
        const QImage centre = iconImage(b, "alignCenterAction");
        const QImage right = iconImage(b, "alignRightAction");
        const QImage justify = iconImage(b, "justifyAction");
        for (const QImage* image : {&left, &centre, &right, &justify}) {
            // In every alignment icon, rows 4 and 12 carry full lines through x 10, and row 6 lies
            // between lines.
            QVERIFY(opaqueAt(*image, 10, 4, ink));
            QVERIFY(opaqueAt(*image, 10, 12, ink));
            QVERIFY(clearAt(*image, 10, 6));
        }
        // Row 8 holds a shorter line at the left, right or centre by alignment, while the
        // justified line reaches both x 3 and x 17.
        QVERIFY(opaqueAt(left, 5, 8, ink) && clearAt(left, 16, 8));
        QVERIFY(opaqueAt(right, 16, 8, ink) && clearAt(right, 5, 8));
        QVERIFY(opaqueAt(centre, 10, 8, ink) && clearAt(centre, 3, 8) && clearAt(centre, 17, 8));
        QVERIFY(opaqueAt(justify, 3, 8, ink) && opaqueAt(justify, 17, 8, ink));

        // Text colour: the letter in ink over a red bar.
        const QImage textColour = iconImage(b, "textColorAction");
        // The bar at row 15 is a fixed red whatever the theme.
        QVERIFY(opaqueAt(textColour, 10, 15, QColor("#e74c3c")));
        QVERIFY(opaqueColours(textColour).contains(ink.rgba()));
        // Highlight: a yellow block with a dark letter, the same in every theme.
        const QImage highlight = iconImage(b, "highlightAction");
        QVERIFY(opaqueAt(highlight, 3, 4, QColor("#f1c40f")));
        QVERIFY(opaqueAt(highlight, 17, 13, QColor("#f1c40f")));
        QVERIFY(clearAt(highlight, 10, 16));
        QVERIFY(opaqueColours(highlight).contains(QColor("#2d2d2d").rgba()));
        // The highlight letter keeps its own dark colour, so the theme ink never appears in it.
        QVERIFY(!opaqueColours(highlight).contains(ink.rgba()));
        // Bullet discs at x 4, lines from 9.
        const QImage bullets = iconImage(b, "bulletListAction");
        // At row 4, x 12 lies on a line and x 7 lies in the gap between the disc and its line.
        QVERIFY(opaqueAt(bullets, 12, 4, ink));
        QVERIFY(clearAt(bullets, 7, 4));
        // The book: its spine down the middle.
        QVERIFY(opaqueColours(iconImage(b, "biblePaneAction")).contains(ink.rgba()));
    }

    void iconPainterGivesATransparentSquare()
    {
        // The painter callback receives the full 20×20 square and draws nothing here.
        const QPixmap pixmap = ToolbarIcons::paint([](QPainter&, const QRectF& r) {
            QCOMPARE(r, QRectF(0, 0, 20, 20));
        });
        QCOMPARE(pixmap.size(), QSize(20, 20));
        // With nothing drawn, a centre pixel with alpha 0 shows the pixmap starts transparent.
        QVERIFY(clearAt(pixmap.toImage(), 10, 10));
    }

    // Theme ---------------------------------------------------------------------

    void themeReachesEveryPart_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("manuscript");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("slidesDark");
        // Each row gives the expected manuscript background, the prep sheet colour, and whether
        // the slides use their dark background.
        QTest::newRow("light") << 2 << "#ffffff" << "#f3f3f3" << false;
        QTest::newRow("dark") << 1 << "#1e1e1e" << "#1e1e1e" << true;
        // System Default: the editor and its sheets dark, the slides light.
        QTest::newRow("system default") << 0 << "#1e1e1e" << "#1e1e1e" << false;
    }

    void themeReachesEveryPart()
    {
        QFETCH(int, code);
        QFETCH(QString, manuscript);
        QFETCH(QString, sheet);
        QFETCH(bool, slidesDark);
        SermonBuilder b;
        // One prep sheet is made before the theme change, one after it and one on first use below,
        // so themes must reach sheets along all three paths.
        b.openTopicalPrep();
        b.applyTheme(code);
        b.openTextualPrep();   // made after the change: takes the editor's code
        QVERIFY(b.sermonPrep()); // the expository sheet, built on first use
        QCOMPARE(b.themeCode(), code);
        QVERIFY(manuscriptOf(b)->styleSheet().contains("background: " + manuscript));
        QVERIFY(manuscriptOf(b)->styleSheet().contains("padding: 50px"));
        const QList<SermonPrep*> sheets = b.findChildren<SermonPrep*>();
        // Exactly the three sheets opened here exist.
        QCOMPARE(sheets.size(), 3);
        for (SermonPrep* prep : sheets)
            QVERIFY(prep->findChild<QScrollArea*>("scrollArea")->styleSheet().contains(sheet));
        QCOMPARE(b.slideBuilder()->themeCode(), code);
        // Only the dark code gives the slides their dark background; system default keeps them
        // light.
        QCOMPARE(b.slideBuilder()->styleSheet().contains("#1e1e2e"), slidesDark);
        // The metadata fields take the card's field colours: light in the
        // light theme, the dark fields otherwise.
        const QString card = b.findChild<QWidget*>("metadataCard")->styleSheet();
        QVERIFY(card.contains("QLineEdit#subjectEdit"));
        QVERIFY2(card.contains(code == 2 ? "background: #ffffff; color: #333333"
                                         : "background: #3d3d3d; color: #cccccc"),
                 qPrintable(card));
        // The subject field carries no style of its own, so the card's QLineEdit#subjectEdit rule
        // decides its colours.
        QVERIFY(b.findChild<QLineEdit*>("subjectEdit")->styleSheet().isEmpty());
        // The title field is styled on its own: blue in the light theme, white otherwise.
        QVERIFY(b.findChild<QLineEdit*>("titleEdit")->styleSheet().contains(
            code == 2 ? "color: #007acc" : "color: #ffffff"));
    }

    // Too narrow for one row, the format tool bar's two rows make one bar:
    // they meet without a gap or a line, keep the same inset, and each asks
    // less height than the one row does; wide again, the row is as before.
    void wrappedToolBarRowsMakeOneBar_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("light") << 2;
        QTest::newRow("dark") << 1;
        QTest::newRow("system default") << 0;
    }

    void wrappedToolBarRowsMakeOneBar()
    {
        QFETCH(int, code);
        SermonBuilder b;
        b.applyTheme(code);
        // At 1400 wide one row holds every item, so the second row stays hidden; the first row's
        // sheet and height are kept to compare after widening again.
        b.resize(1400, 700);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        auto* first = b.findChild<QToolBar*>("formatToolBar");
        auto* second = b.findChild<QToolBar*>("formatToolBarRow2");
        QVERIFY(first && second);
        QTRY_VERIFY(!second->isVisible());
        const QString oneRowSheet = first->styleSheet();
        const int oneRow = first->height();

        // At 480 wide the items wrap onto the second row.
        b.resize(480, 700);
        QTRY_VERIFY(second->isVisible());
        // QRect::bottom is top + height - 1, so a top one past the first row's bottom means the
        // rows touch with no gap.
        QTRY_COMPARE(second->geometry().top(), first->geometry().bottom() + 1);
        QTRY_VERIFY2(first->height() < oneRow, qPrintable(QString::number(first->height())));
        QTRY_VERIFY2(second->height() < oneRow, qPrintable(QString::number(second->height())));
        // Checked again once the heights have settled, since shrinking both rows moves the second.
        QTRY_COMPARE(second->geometry().top(), first->geometry().bottom() + 1);
        // The first item of either row sits at the same inset.
        QWidget* firstItem = first->widgetForAction(first->actions().value(0));
        QWidget* secondItem = second->widgetForAction(second->actions().value(0));
        QVERIFY(firstItem && secondItem);
        // Both rows' first items share the same x, so they keep one inset.
        QCOMPARE(firstItem->x(), secondItem->x());
        // Where they meet, right of the last button, is the bar's own colour.
        const QColor bar(Palette::color(ColorRole::SermonToolBar, code));
        // This x lies 4 pixels in from the right edge, beyond all buttons (checked next), so the
        // grabbed pixels show the bar itself.
        const int x = second->width() - 4;
        QVERIFY(second->childrenRect().right() < x);
        // The first row's bottom pixel and the second row's top pixel are both the toolbar colour,
        // so no line is drawn where the rows meet.
        QCOMPARE(first->grab().toImage().pixelColor(x, first->height() - 1), bar);
        QCOMPARE(second->grab().toImage().pixelColor(x, 0), bar);

        b.resize(1400, 700);
        QTRY_VERIFY(!second->isVisible());
        // Widening restores the exact one-row style sheet and, once the layout settles, the
        // original height.
        QCOMPARE(first->styleSheet(), oneRowSheet);
        QTRY_COMPARE(first->height(), oneRow);
    }
};

// QTEST_MAIN creates the application object the widget tests need and runs every private slot in
// order.
QTEST_MAIN(TestManuscriptFormatting)
#include "tst_sermonbuilder_format.moc"
