/*
 * Tests that typing the closing bracket of the first bracketed verse reference in the sermon
 * manuscript replaces it with a quoted passage. initTestCase writes small ESV and KJV fixture
 * bibles and scans the "bibles" folder, and every slot then shares that BibleManager catalogue.
 * The slots run in declaration order: first the matching and HTML rules of ScriptureAutoInsert,
 * then the editor behaviour in a shown SermonBuilder with keys sent by QTest. The final slot
 * clears the catalogue and rescans a folder holding only the KJV, so it has to stay last.
 */
#include "fixtures.h"
#include "promptanswerer.h"
#include "testenv.h"

#include "scripture/biblemanager.h"
#include "sermon/manuscriptedit.h"
#include "sermon/scriptureautoinsert.h"
#include "sermon/sermonbuilder.h"
#include "sermon/sermonfile.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

namespace {

// Builds a book of `count` chapters: chapters 1 to count-1 each hold one filler verse "Chapter
// i.", and the entries of `last` follow. For example chapters(3, {v}) gives ["Chapter 1."],
// ["Chapter 2."], v, so v becomes chapter 3.
QList<QStringList> chapters(int count, const QList<QStringList>& last)
{
    QList<QStringList> result;
    for (int i = 1; i < count; ++i)
        result.append(QStringList{QStringLiteral("Chapter %1.").arg(i)});
    result.append(last);
    return result;
}

// Builds `count` verses, taking verse i from `texts` where it is given and "Verse i." otherwise;
// verses(16, {{16, "A."}}) gives "Verse 1." to "Verse 15." and then "A.".
QStringList verses(int count, const QMap<int, QString>& texts)
{
    QStringList result;
    for (int i = 1; i <= count; ++i)
        result.append(texts.value(i, QStringLiteral("Verse %1.").arg(i)));
    return result;
}

// Finds the editor by object name, so every editor test relies on SermonBuilder naming it
// "manuscriptEdit".
ManuscriptEdit* manuscriptOf(SermonBuilder& b)
{
    return b.findChild<ManuscriptEdit*>("manuscriptEdit");
}

// Types the text into the manuscript key by key at the cursor.
void type(SermonBuilder& b, const QString& text)
{
    QTest::keyClicks(manuscriptOf(b), text);
}

} // namespace

class TestScriptureAutoInsert : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        QMap<int, QList<QStringList>> esv;
        // Each book has filler chapters up to the chapter the tests quote, and filler verses up to
        // the verses they check, so a reference past them, such as John 99:1, finds nothing.
        esv[43] = chapters(3, {verses(16, {{16, "For God so loved the world."}})});
        esv[45] = chapters(8, {verses(30, {{28, "All things work together."},
                                          {29, "Foreknew."},
                                          {30, "Glorified."}})});
        esv[62] = chapters(4, {verses(8, {{8, "God is love."}})});
        // Both translations are written into "bibles", which is scanned here; the KJV copy under
        // "other" is scanned only by the last slot.
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishESVBible.xml",
                                   Fixtures::bibleXml(esv)));
        // A King James Version with its own wording beside it: the quotation
        // must come from "ESV" while it is installed.
        QMap<int, QList<QStringList>> kjv;
        kjv[43] = chapters(3, {verses(16, {{16, "For God so loved the world, that he gave."}})});
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishKJBible.xml",
                                   Fixtures::bibleXml(kjv)));
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/other/EnglishKJBible.xml",
                                   Fixtures::bibleXml(kjv)));
        BibleManager::instance()->scanTranslations("bibles");
    }

    // The rule ----------------------------------------------------------------

    void firstReference_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        // Start and end mark the bracketed span, brackets included, with end exclusive: "[1 John
        // 4:8]" starts at 2 in "x [1 John 4:8] y" and is 12 characters long, so it ends at 14.
        QTest::newRow("plain") << "[John 3:16]" << true << "John 3:16" << 0 << 11;
        QTest::newRow("numbered book") << "x [1 John 4:8] y" << true << "1 John 4:8" << 2 << 14;
        QTest::newRow("joined number") << "[1John 4:8]" << true << "1John 4:8" << 0 << 11;
        QTest::newRow("range") << "[Romans 8:28-30]" << true << "Romans 8:28-30" << 0 << 16;
        // The reference comes back with the run of spaces collapsed to one, while the span still
        // covers all 13 typed characters.
        QTest::newRow("wide gap") << "[John   3:16]" << true << "John 3:16" << 0 << 13;
        // Only the first bracket pair is matched, even when its book is unknown.
        QTest::newRow("first only") << "[Foo 1:1] and [John 3:16]" << true << "Foo 1:1" << 0 << 9;
        // Rejected forms: a book name of several words, a chapter without a verse, and a book
        // number of 4.
        QTest::newRow("book of words") << "[Song of Solomon 2:1]" << false << "" << 0 << 0;
        QTest::newRow("no verse") << "[John 3]" << false << "" << 0 << 0;
        QTest::newRow("number four") << "[4 John 1:1]" << false << "" << 0 << 0;
        QTest::newRow("no brackets") << "John 3:16" << false << "" << 0 << 0;
    }

    void firstReference()
    {
        QFETCH(QString, text);
        QFETCH(bool, found);
        QFETCH(QString, reference);
        QFETCH(int, start);
        QFETCH(int, end);
        // The reference and the span are only compared when found is true.
        const ScriptureAutoInsert::Match m = ScriptureAutoInsert::firstReference(text);
        QCOMPARE(m.found, found);
        if (!found)
            return;
        QCOMPARE(m.reference, reference);
        QCOMPARE(m.start, start);
        QCOMPARE(m.end, end);
    }

    void quotationHtml()
    {
        // The verse HTML is kept as given inside quotes, followed by the reference in brackets, in
        // a styled blockquote between two line breaks.
        QCOMPARE(ScriptureAutoInsert::quotationHtml("<span>16</span> Love.", "John 3:16"),
                 QString("<br/><blockquote style='color: #444; font-style: italic; background: "
                         "#f9f9f9; padding: 10px; border-left: 5px solid #ccc;'>\"<span>16</span> "
                         "Love.\" (John 3:16)</blockquote><br/>"));
    }

    // In the editor -------------------------------------------------------------

    void replacedWhereTyped_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("end of text") << "Intro " << "" << "[John 3:16]"
                                     << "For God so loved the world.\" (John 3:16)";
        QTest::newRow("mid-line") << "Before " << " after" << "[John 3:16]"
                                  << "For God so loved the world.\" (John 3:16)";
        QTest::newRow("numbered book") << "" << "" << "[1 John 4:8]" << "God is love.\" (1 John 4:8)";
        // In a range, each verse after the first is preceded by its number.
        QTest::newRow("range") << "" << "" << "[Romans 8:28-30]"
                               << "All things work together. 29 Foreknew. 30 Glorified.\" "
                                  "(Romans 8:28-30)";
    }

    void replacedWhereTyped()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, typed);
        QFETCH(QString, quoted);
        SermonBuilder b;
        b.show();
        ManuscriptEdit* edit = manuscriptOf(b);
        // The surrounding text is set without typing, so it lies outside the revision count taken
        // below.
        edit->setPlainText(before + after);
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(before.size());
        edit->setTextCursor(cursor);
        // Read before typing, so the difference counts only the keystrokes and the replacement.
        const int revision = b.editRevision();

        type(b, typed);

        const QString text = edit->toPlainText();
        QVERIFY2(text.contains(quoted), qPrintable(text));
        QVERIFY(!text.contains(typed));
        QVERIFY(text.startsWith(before));
        QVERIFY(text.endsWith(after));
        // One edit per keystroke; the replacement is none.
        QCOMPARE(b.editRevision(), revision + typed.size());
        // The quotation is one undo step, and Undo leaves the reference as typed.
        edit->undo();
        QCOMPARE(edit->toPlainText(), before + typed + after);
        // The undo itself counts as one more edit, so the revision ends one past the keystrokes.
        QCOMPARE(b.editRevision(), revision + typed.size() + 1);
        edit->redo();
        QVERIFY(edit->toPlainText().contains(quoted));
    }

    void leftAsTyped_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("typed");
        // An unknown verse or an unmatched form stays as typed, and so does a valid reference when
        // an earlier bracket pair in the text is already the first match.
        QTest::newRow("unknown verse") << "" << "[John 99:1]";
        QTest::newRow("book of several words") << "" << "[Song of Solomon 2:1]";
        QTest::newRow("an earlier bracket blocks") << "[Foo 1:1] then " << "[John 3:16]";
        QTest::newRow("an earlier reference blocks") << "[John 3:16] then " << "[1 John 4:8]";
    }

    void leftAsTyped()
    {
        QFETCH(QString, existing);
        QFETCH(QString, typed);
        SermonBuilder b;
        b.show();
        ManuscriptEdit* edit = manuscriptOf(b);
        edit->setPlainText(existing);
        edit->moveCursor(QTextCursor::End);
        type(b, typed);
        QCOMPARE(edit->toPlainText(), existing + typed);
    }

    // Near the budget the quotation is refused like any insert, and the
    // reference stays as typed.
    void quotationThatWouldNotFitIsLeftAsTyped()
    {
        PromptAnswerer answers;
        SermonBuilder b;
        b.show();
        ManuscriptEdit* edit = manuscriptOf(b);
        // Each line is 21 characters times 9 plus a newline, 190 in all. Whole lines fill up to
        // the budget, then 'x' pads to 20 characters below kMaxManuscriptChars: room for the 11
        // typed characters, but not for the quotation that would replace them.
        const QString line = QString("a line of the sermon ").repeated(9) + "\n";
        QString existing = line.repeated(SermonFile::kMaxManuscriptChars / line.size());
        existing += QString(SermonFile::kMaxManuscriptChars - existing.size() - 20, 'x');
        edit->setPlainText(existing);
        edit->moveCursor(QTextCursor::End);
        // Ok is queued for the "Text Too Large" warning before typing, so the keystroke that
        // raises it does not block.
        answers.button(QMessageBox::Ok);
        type(b, "[John 3:16]");
        QVERIFY(edit->toPlainText().endsWith("x[John 3:16]"));
        // Exactly one prompt, because the typed characters fit and only the replacement goes past
        // the budget.
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Text Too Large"));
        QCOMPARE(answers.unexpected, 0);
    }

    void onlyWhenClosingTheFirstReference()
    {
        SermonBuilder b;
        b.show();
        ManuscriptEdit* edit = manuscriptOf(b);
        // Text that already holds the reference, edited elsewhere.
        edit->setPlainText("[John 3:16] x");
        edit->moveCursor(QTextCursor::End);
        // A keystroke that does not close the first reference leaves an existing reference
        // untouched.
        type(b, "y");
        QCOMPARE(edit->toPlainText(), QString("[John 3:16] xy"));
    }

    void esvWinsWhileInstalled()
    {
        // The KJV is installed beside the ESV, so the quotation below shows a choice between them,
        // not a lone option.
        QVERIFY(BibleManager::instance()->getTranslation("King James Version"));
        QCOMPARE(ScriptureAutoInsert::translationName(), QString("English Standard Version"));
        SermonBuilder b;
        b.show();
        type(b, "[John 3:16]");
        // The quotation begins with the number of its first verse.
        QVERIFY(manuscriptOf(b)->toPlainText().contains("\"16 For God so loved the world.\""));
    }

    // Last: the catalogue loses the translation named "ESV".
    void withoutEsvTheDefaultTranslationIsQuoted()
    {
        // Clearing and rescanning only "other" leaves the KJV alone in the catalogue, which is why
        // this slot is declared last.
        BibleManager::instance()->clear();
        BibleManager::instance()->scanTranslations("other");
        QVERIFY(!BibleManager::instance()->getTranslation("ESV"));
        QCOMPARE(ScriptureAutoInsert::translationName(), QString("King James Version"));
        SermonBuilder b;
        b.show();
        type(b, "[John 3:16]");
        ManuscriptEdit* edit = manuscriptOf(b);
        QVERIFY2(edit->toPlainText().contains("For God so loved the world, that he gave.")
                     && edit->toPlainText().contains("(John 3:16)"),
                 qPrintable(edit->toPlainText()));
        // One undo step takes the quotation back out.
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        // Ctrl+Z sent as a key takes the quotation back out in one step, leaving the reference as
        // typed.
        QCOMPARE(edit->toPlainText(), QString("[John 3:16]"));
    }
};

// QTEST_MAIN creates the application object these widget tests need and runs every private slot in
// order.
QTEST_MAIN(TestScriptureAutoInsert)
#include "tst_sermonbuilder_autoinsert.moc"
