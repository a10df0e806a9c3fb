/*
 * Tests the sermon builder's Bible pane and its inner tabs through Qt Test, driving child widgets
 * found by object name and checking what the builder exposes. initTestCase writes two Bible XML
 * fixtures, a wider one and a narrower one, and scans only the "bibles" folder; a KJV-only copy
 * waits in "kjvonly" for the catalogue tests at the end. Every test builds its own SermonBuilder,
 * so each starts from the default position. Qt Test runs private slots in declaration order, and
 * the last two tests clear the shared BibleManager catalogue, so any test that needs the fixtures
 * must be declared above them.
 */
#include "fixtures.h"
#include "promptanswerer.h"
#include "testenv.h"

#include "scripture/biblemanager.h"
#include "scripture/biblereader.h"
#include "sermon/manuscriptedit.h"
#include "sermon/sermonbuilder.h"
#include "sermon/sermonfile.h"
#include "sermon/sermonprep.h"
#include "sermon/slidebuilder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QtTest>

namespace {

// Display names the translation chooser is expected to list for the two fixture files; tests
// compare chooser text and position() strings against them.
const QString kEsv = QStringLiteral("English Standard Version");
const QString kKjv = QStringLiteral("King James Version");

// Builds count chapters of two verses each, numbering the first verse so chapters differ;
// chapters(3) gives three lists, the third starting "Verse one of chapter 3.". The count sets how
// many entries the chapter chooser offers.
QList<QStringList> chapters(int count)
{
    QList<QStringList> result;
    for (int i = 1; i <= count; ++i)
        result.append(QStringList{QStringLiteral("Verse one of chapter %1.").arg(i),
                                  QStringLiteral("Verse two.")});
    return result;
}

// Looks a combo box up by object name; the tests dereference the result at once, so the names used
// here must match the builder's.
QComboBox* combo(SermonBuilder& b, const char* name)
{
    return b.findChild<QComboBox*>(name);
}

// Collects item texts in index order, so a QCOMPARE against a list checks order as well as
// content.
QStringList items(const QComboBox* box)
{
    QStringList result;
    for (int i = 0; i < box->count(); ++i)
        result << box->itemText(i);
    return result;
}

BibleReader* readerOf(SermonBuilder& b)
{
    return b.findChild<BibleReader*>("paneReader");
}

QTabWidget* tabsOf(SermonBuilder& b)
{
    return b.findChild<QTabWidget*>("innerTabs");
}

// Tab titles in tab order; tabsOf is looked up again on each pass.
QStringList tabTitles(SermonBuilder& b)
{
    QStringList titles;
    for (int i = 0; i < tabsOf(b)->count(); ++i)
        titles << tabsOf(b)->tabText(i);
    return titles;
}

ManuscriptEdit* manuscriptOf(SermonBuilder& b)
{
    return b.findChild<ManuscriptEdit*>("manuscriptEdit");
}

QAction* paneAction(SermonBuilder& b)
{
    // The first view action, which these tests treat as the Bible pane's show/hide toggle.
    return b.viewActions().first();
}

// Triggers every action in the second menu whose text matches exactly; a text with no match does
// nothing, and each duplicate match would fire.
void triggerTemplate(SermonBuilder& b, const QString& text)
{
    for (QAction* action : b.menus()[1]->actions())
        if (action->text() == text)
            action->trigger();
}

// Delivers pending DeferredDelete events so widgets released with deleteLater are destroyed before
// a QPointer or tab count is checked.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Where the reader stands: translation, book, chapter.
QString position(SermonBuilder& b)
{
    // Formats as "translation book:chapter", e.g. "King James Version 43:2" after
    // setBibleContext(kKjv, 43, 2).
    BibleReader* reader = readerOf(b);
    return QStringLiteral("%1 %2:%3").arg(reader->translation()).arg(reader->book()).arg(reader->chapter());
}

} // namespace

// Each slot is one test; slots ending in _data supply rows for the slot of the same name.
class TestBiblePaneAndTabs : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before all tests; a failed QVERIFY here stops the whole run. Map keys are book
    // numbers: ESV holds books 1, 2 and 43 with 3, 2 and 21 chapters, KJV holds books 1 and 43
    // with 50 and 4.
    void initTestCase()
    {
        TestEnv::prepare();
        QMap<int, QList<QStringList>> esv;
        esv[1] = chapters(3);
        esv[2] = chapters(2);
        esv[43] = chapters(21);
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishESVBible.xml",
                                   Fixtures::bibleXml(esv)));
        QMap<int, QList<QStringList>> kjv;
        kjv[1] = chapters(50);
        kjv[43] = chapters(4);
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishKJBible.xml",
                                   Fixtures::bibleXml(kjv)));
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/kjvonly/EnglishKJBible.xml",
                                   Fixtures::bibleXml(kjv)));
        // Only "bibles" is scanned, so both translations are listed and the kjvonly copy stays out
        // until withoutTheDefaultTranslation.
        BibleManager::instance()->scanTranslations("bibles");
    }

    // The Bible pane ------------------------------------------------------------

    void firstPosition()
    {
        SermonBuilder b;
        // The ESV is listed first and chosen by default.
        QCOMPARE(items(combo(b, "paneTranslationCombo")), QStringList({kEsv, kKjv}));
        QCOMPARE(combo(b, "paneTranslationCombo")->currentText(), kEsv);
        const QStringList books = items(combo(b, "paneBookCombo"));
        // The book chooser lists 66 books although the fixtures hold only three, so it is not
        // limited to the books a file contains; index 61 is the 62nd book.
        QCOMPARE(books.size(), 66);
        QCOMPARE(books.first(), QString("Genesis"));
        QCOMPARE(books[61], QString("1 John"));
        QCOMPARE(combo(b, "paneBookCombo")->currentIndex(), 0);
        // ESV Genesis has 3 chapters in the fixture, hence "1" to "3".
        QCOMPARE(items(combo(b, "paneChapterCombo")), QStringList({"1", "2", "3"}));
        QCOMPARE(position(b), kEsv + " 1:1");
        QVERIFY(b.findChild<QWidget*>("biblePane")->minimumWidth() >= 320);
    }

    void setBibleContext_data()
    {
        QTest::addColumn<QString>("translation");
        QTest::addColumn<int>("book");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<QString>("expected");
        // Any empty translation or book or chapter below 1 leaves the default ESV 1:1; only the
        // row with all three valid moves the reader.
        QTest::newRow("ignored: no translation") << "" << 43 << 2 << kEsv + " 1:1";
        QTest::newRow("ignored: book 0") << kKjv << 0 << 2 << kEsv + " 1:1";
        QTest::newRow("ignored: chapter 0") << kKjv << 43 << 0 << kEsv + " 1:1";
        QTest::newRow("ignored: negative") << kKjv << -1 << -1 << kEsv + " 1:1";
        QTest::newRow("followed") << kKjv << 43 << 2 << kKjv + " 43:2";
    }

    void setBibleContext()
    {
        QFETCH(QString, translation);
        QFETCH(int, book);
        QFETCH(int, chapter);
        QFETCH(QString, expected);
        SermonBuilder b;
        b.setBibleContext(translation, book, chapter);
        QCOMPARE(position(b), expected);
    }

    void choosersFollowTheReader()
    {
        SermonBuilder b;
        // KJV John has 4 chapters in the fixture, so the chapter chooser lists "1" to "4" and
        // shows "2".
        b.setBibleContext(kKjv, 43, 2);
        QCOMPARE(combo(b, "paneTranslationCombo")->currentText(), kKjv);
        QCOMPARE(combo(b, "paneBookCombo")->currentText(), QString("John"));
        QCOMPARE(items(combo(b, "paneChapterCombo")), QStringList({"1", "2", "3", "4"}));
        QCOMPARE(combo(b, "paneChapterCombo")->currentText(), QString("2"));

        // Chapter 5 of a book of 3: the chooser offers 1 to 3 and shows 1.
        b.navigateBiblePane(kEsv, 1, 5);
        QCOMPARE(items(combo(b, "paneChapterCombo")), QStringList({"1", "2", "3"}));
        QCOMPARE(combo(b, "paneChapterCombo")->currentIndex(), 0);
        QCOMPARE(combo(b, "paneTranslationCombo")->currentText(), kEsv);

        // A translation the chooser does not hold leaves it as it was; a
        // book the translation lacks has one chapter.
        b.navigateBiblePane("Unknown Version", 40, 1);
        QCOMPARE(combo(b, "paneTranslationCombo")->currentText(), kEsv);
        // Book 40 is in neither fixture, so it takes the one-chapter fallback.
        QCOMPARE(combo(b, "paneBookCombo")->currentText(), QString("Matthew"));
        QCOMPARE(items(combo(b, "paneChapterCombo")), QStringList({"1"}));
    }

    void choosersMoveTheReader()
    {
        SermonBuilder b;
        b.setBibleContext(kEsv, 43, 3);
        // Choosing a book moves the reader to chapter 1 of it: from John 3 to Exodus 1, and ESV
        // Exodus has two chapters.
        combo(b, "paneBookCombo")->setCurrentIndex(1);            // Exodus
        QCOMPARE(position(b), kEsv + " 2:1");
        QCOMPARE(items(combo(b, "paneChapterCombo")), QStringList({"1", "2"}));
        // Index 1 of the chapter chooser is chapter 2.
        combo(b, "paneChapterCombo")->setCurrentIndex(1);
        QCOMPARE(position(b), kEsv + " 2:2");
        combo(b, "paneTranslationCombo")->setCurrentText(kKjv);   // same book and chapter
        // That translation lacks Exodus 2: the reader keeps the page it shows.
        QCOMPARE(position(b), kEsv + " 2:2");
        // The chooser still reflects the KJV's lack of Exodus, offering only "1", while the reader
        // stays on the ESV page.
        QCOMPARE(items(combo(b, "paneChapterCombo")), QStringList({"1"}));
    }

    void readerNavigation()
    {
        SermonBuilder b;
        b.setBibleContext(kEsv, 43, 2);
        // A step of +1 moves to the next chapter: John 2 to John 3.
        emit readerOf(b)->navigateRequested(1);
        QCOMPARE(position(b), kEsv + " 43:3");
        b.setBibleContext(kEsv, 43, 1);
        // Stepping back from chapter 1 leaves the reader on chapter 1.
        emit readerOf(b)->navigateRequested(-1);
        QCOMPARE(position(b), kEsv + " 43:1");
        // The last chapter's next: no bound here, no other book; the reader
        // cannot show it and stays.
        b.setBibleContext(kEsv, 1, 3);
        emit readerOf(b)->navigateRequested(1);
        QCOMPARE(position(b), kEsv + " 1:3");
    }

    void quotationsGoToTheManuscript()
    {
        SermonBuilder b;
        // The selected verse arrives as HTML; the manuscript gets it as formatted text, so its
        // plain text reads "Verse quoted" without tags, and the insertion marks the builder
        // modified.
        emit readerOf(b)->verseSelected("<p>Verse <b>quoted</b></p>");
        QVERIFY(manuscriptOf(b)->toPlainText().contains("Verse quoted"));
        QVERIFY(b.isModified());
    }

    // Hiding the pane requests nothing; showing it again emits bibleContextRequested exactly once,
    // so the context is fetched when the pane appears.
    void paneToggle()
    {
        SermonBuilder b;
        b.show();
        QWidget* pane = b.findChild<QWidget*>("biblePane");
        QVERIFY(pane->isVisible());
        QSignalSpy requests(&b, &SermonBuilder::bibleContextRequested);
        paneAction(b)->trigger();
        QVERIFY(!paneAction(b)->isChecked());
        QVERIFY(!pane->isVisible());
        QCOMPARE(requests.size(), 0);
        paneAction(b)->trigger();
        QVERIFY(pane->isVisible());
        QCOMPARE(requests.size(), 1);
    }

    // The first show asks for the context once; after hiding and unchecking the pane toggle,
    // showing the builder again asks nothing, so the request depends on the pane being on.
    void showingAsksForTheContext()
    {
        SermonBuilder b;
        QSignalSpy requests(&b, &SermonBuilder::bibleContextRequested);
        b.show();
        QCOMPARE(requests.size(), 1);
        b.hide();
        paneAction(b)->setChecked(false);
        b.show();
        QCOMPARE(requests.size(), 1);
    }

    void themeReachesThePane()
    {
        SermonBuilder b;
        // Theme 2 puts "#f3f3f3" into the chapter view's HTML and theme 1 removes it again,
        // showing the pane follows the builder's theme both ways.
        b.applyTheme(2);
        QVERIFY(readerOf(b)->findChild<QTextBrowser*>("chapterView")->toHtml().contains("#f3f3f3"));
        b.applyTheme(1);
        QVERIFY(!readerOf(b)->findChild<QTextBrowser*>("chapterView")->toHtml().contains("#f3f3f3"));
    }

    // Inner tabs ------------------------------------------------------------------

    void everyToolbarActionShows_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1280") << 1280;
        QTest::newRow("1024") << 1024;
        QTest::newRow("narrow") << 720;
    }

    // For each width, every visible toolbar button must lie inside its bar, every non-separator
    // action of the first menu plus the pane toggle must have a visible button, and the last
    // visible button must be the pane toggle.
    void everyToolbarActionShows()
    {
        QFETCH(int, width);
        SermonBuilder b;
        b.resize(width, 700);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        // Lets pending layout events run so button and splitter geometries are final before they
        // are measured.
        QCoreApplication::processEvents();

        QList<QAction*> shown;
        QAction* last = nullptr;
        // Toolbars are visited in findChildren order, so "last" is the final visible button of the
        // last visible bar in that order.
        for (QToolBar* bar : b.findChildren<QToolBar*>()) {
            if (!bar->isVisible())
                continue;
            for (QAction* action : bar->actions()) {
                QWidget* button = bar->widgetForAction(action);
                if (action->isSeparator() || !button || !button->isVisible())
                    continue;
                // Inside the bar, not cut off at its edge.
                QVERIFY2(bar->rect().contains(button->geometry()), qPrintable(action->text()));
                shown << action;
                last = action;
            }
        }
        // Missing actions are named in the failure message rather than failing on the first one.
        QStringList missing;
        QList<QAction*> wanted = b.menus()[0]->actions();
        wanted << b.viewActions()[0];
        for (QAction* action : wanted) {
            if (!action->isSeparator() && !shown.contains(action))
                missing << action->text();
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
        QCOMPARE(last->text(), QString("Show Bible Pane"));

        auto* splitter = b.findChild<QSplitter*>("contentSplitter");
        const int manuscript = splitter->widget(0)->width();
        // At 1024 pixels or wider the manuscript side must take at least 60% of the splitter: for
        // a 1000-pixel splitter, manuscript * 10 >= 6000 needs 600 pixels. The narrow width skips
        // this check.
        if (width >= 1024) {
            QVERIFY2(manuscript * 10 >= splitter->width() * 6,
                     qPrintable(QString("%1 of %2").arg(manuscript).arg(splitter->width())));
        }
    }

    // Tabs are closable in general, but the Manuscript tab has no close button on either side and
    // a close request for it is ignored; opening another sheet does not give it one.
    void manuscriptNeverCloses()
    {
        SermonBuilder b;
        b.show();
        QCOMPARE(tabTitles(b), QStringList({"Manuscript", "Slides"}));
        QTabBar* bar = tabsOf(b)->tabBar();
        QVERIFY(tabsOf(b)->tabsClosable());
        QVERIFY(!bar->tabButton(0, QTabBar::LeftSide) && !bar->tabButton(0, QTabBar::RightSide));
        QVERIFY(bar->tabButton(1, QTabBar::LeftSide) || bar->tabButton(1, QTabBar::RightSide));
        emit tabsOf(b)->tabCloseRequested(0);
        QCOMPARE(tabTitles(b), QStringList({"Manuscript", "Slides"}));
        b.openTopicalPrep();
        QVERIFY(!bar->tabButton(0, QTabBar::LeftSide) && !bar->tabButton(0, QTabBar::RightSide));
    }

    // Closing the Slides tab removes only the tab: the builder keeps the same SlideBuilder as its
    // child, hidden, with its slides, and still passes themes to it. flushDeletes makes sure a
    // deferred delete would have shown up.
    void slidesLiveOnWhenTheirTabCloses()
    {
        SermonBuilder b;
        b.show();
        SlideBuilder* slides = b.slideBuilder();
        slides->populateSlides({{"Grace", {"Line"}}});
        emit tabsOf(b)->tabCloseRequested(1);
        flushDeletes();
        QCOMPARE(tabTitles(b), QStringList({"Manuscript"}));
        QCOMPARE(b.slideBuilder(), slides);
        QCOMPARE(slides->parent(), &b);
        QVERIFY(!slides->isVisible());
        QVERIFY(slides->hasContent());
        // Still themed and still fed.
        b.applyTheme(2);
        QCOMPARE(slides->themeCode(), 2);
    }

    // The slides get the manuscript's plain text only when their tab is selected: empty before the
    // switch, "Grace abounds" after it.
    void slidesTabGetsTheManuscriptText()
    {
        SermonBuilder b;
        manuscriptOf(b)->setHtml("<p>Grace <b>abounds</b></p>");
        QVERIFY(b.slideBuilder()->sermonText().isEmpty());
        tabsOf(b)->setCurrentIndex(1);
        QCOMPARE(b.slideBuilder()->sermonText(), QString("Grace abounds"));
    }

    // Each template opens its own tab once; triggering Topical Prep again while on the Manuscript
    // tab selects the existing sheet at index 2 instead of adding a fifth tab.
    void topicalAndTextualTabs()
    {
        SermonBuilder b;
        triggerTemplate(b, "Topical Prep");
        triggerTemplate(b, "Textual Prep");
        tabsOf(b)->setCurrentIndex(0);
        triggerTemplate(b, "Topical Prep");
        QCOMPARE(tabTitles(b), QStringList({"Manuscript", "Slides", "Topical Prep", "Textual Prep"}));
        QCOMPARE(tabsOf(b)->currentIndex(), 2);
        auto* topical = qobject_cast<SermonPrep*>(tabsOf(b)->widget(2));
        QCOMPARE(topical->prepType(), SermonPrep::Topical);
        QCOMPARE(qobject_cast<SermonPrep*>(tabsOf(b)->widget(3))->prepType(), SermonPrep::Textual);
        // Filling a sheet field counts as an edit of the sermon.
        topical->updateFields({{"topic", "Anxiety"}});
        QVERIFY(b.isModified());

        // What the sheet holds is part of the sermon: closing it is asked,
        // Cancel keeps it, Yes deletes it and counts as an edit.
        PromptAnswerer answers;
        // PromptAnswerer records each message box shown and answers it with the button set here.
        answers.button(QMessageBox::Cancel);
        QPointer<SermonPrep> closed = topical;
        emit tabsOf(b)->tabCloseRequested(2);
        flushDeletes();
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Close Preparation Sheet"));
        QCOMPARE(answers.requests[0].text,
                 QString("Close this sheet? What you typed in it will be lost."));
        // With Cancel the sheet survives the flushed deletes and stays at index 2.
        QVERIFY(!closed.isNull());
        QCOMPARE(tabsOf(b)->widget(2), topical);
        const int revision = b.editRevision();
        answers.button(QMessageBox::Yes);
        emit tabsOf(b)->tabCloseRequested(2);
        flushDeletes();
        QVERIFY(closed.isNull());
        // Confirming deletes the sheet and raises the edit revision.
        QVERIFY(b.editRevision() > revision);
        QVERIFY(b.isModified());

        // An empty sheet closes without a question.
        emit tabsOf(b)->tabCloseRequested(2);
        // The Textual sheet, now at index 2, is empty, so it closes without a third prompt.
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(tabTitles(b), QStringList({"Manuscript", "Slides"}));
        QCOMPARE(answers.unexpected, 0);
        triggerTemplate(b, "Topical Prep");
        auto* fresh = qobject_cast<SermonPrep*>(tabsOf(b)->currentWidget());
        QCOMPARE(tabsOf(b)->tabText(tabsOf(b)->currentIndex()), QString("Topical Prep"));
        // A reopened Topical sheet is new: its topic field is empty rather than "Anxiety".
        QVERIFY(fresh->findChild<QLineEdit*>("topic")->text().isEmpty());
    }

    // The expository sheet is made once: showPrepSheet adds its tab the first time and only
    // selects it later. Closing its tab keeps the object under the builder with its fields, and
    // the Deductive / Expository template brings that same object back.
    void expositorySheetKeepsItsFields()
    {
        SermonBuilder b;
        b.showPrepSheet();
        QCOMPARE(tabTitles(b), QStringList({"Manuscript", "Slides", "Expository Prep"}));
        QCOMPARE(tabsOf(b)->currentWidget(), b.sermonPrep());
        tabsOf(b)->setCurrentIndex(0);
        b.showPrepSheet();   // only selects
        QCOMPARE(tabsOf(b)->count(), 3);
        QCOMPARE(tabsOf(b)->currentWidget(), b.sermonPrep());

        b.sermonPrep()->updateFields({{"scripture", "John 3"}});
        emit tabsOf(b)->tabCloseRequested(2);
        flushDeletes();
        QCOMPARE(tabsOf(b)->count(), 2);
        QCOMPARE(b.sermonPrep()->parent(), &b);
        triggerTemplate(b, "Deductive / Expository Prep");
        QCOMPARE(tabsOf(b)->currentWidget(), b.sermonPrep());
        QCOMPARE(b.sermonPrep()->findChild<QLineEdit*>("scripture")->text(), QString("John 3"));
        // The builder's text ends with the sheet's summary lines, so the sheet's fields travel
        // with the sermon text.
        QVERIFY(b.currentText().endsWith("Scripture: John 3 | Topic: \nETS: \nESS: \nObjective: \n"));
    }

    // Clicking the sheet's manuscript button replaces the whole manuscript with
    // generateManuscript()'s HTML, selects the Manuscript tab, keeps the sheet with its values and
    // raises the edit revision by exactly one.
    void sendingReplacesTheManuscript()
    {
        SermonBuilder b;
        manuscriptOf(b)->setHtml("<p>Old <i>draft</i></p>");
        triggerTemplate(b, "Textual Prep");
        auto* textual = qobject_cast<SermonPrep*>(tabsOf(b)->currentWidget());
        QPointer<SermonPrep> guard = textual;
        textual->updateFields({{"topic", "Crucified"}, {"point1", "I am crucified"}});
        const QString html = textual->generateManuscript();
        const int revision = b.editRevision();

        textual->findChild<QPushButton*>("manuscriptButton")->click();
        flushDeletes();

        // The sheet stays open with its values.
        QVERIFY(!guard.isNull());
        QCOMPARE(tabTitles(b), QStringList({"Manuscript", "Slides", "Textual Prep"}));
        QCOMPARE(textual->filledValues().value("topic"), QString("Crucified"));
        QCOMPARE(tabsOf(b)->currentIndex(), 0);
        QCOMPARE(b.editRevision(), revision + 1);
        // The whole manuscript is the sheet's, as if it had been set whole.
        QTextDocument expected;
        expected.setHtml(html);
        QCOMPARE(manuscriptOf(b)->toPlainText(), expected.toPlainText());
        // The topic comes out upper-cased as a level-1 heading in the first block.
        QCOMPARE(manuscriptOf(b)->document()->firstBlock().text(), QString("CRUCIFIED"));
        QCOMPARE(manuscriptOf(b)->document()->firstBlock().blockFormat().headingLevel(), 1);
        // One undo brings the old manuscript back.
        manuscriptOf(b)->undo();
        // A single undo restores the old text with its italic formatting, so the replacement is
        // one undo step.
        QCOMPARE(manuscriptOf(b)->toPlainText(), QString("Old draft"));
        QVERIFY(manuscriptOf(b)->document()->find("draft").charFormat().fontItalic());
    }

    // A send is one undoable edit and the sheet keeps its values: after an
    // Undo both the old text and the sheet are there, and a save keeps both.
    void sentSheetSurvivesUndoAndReopen_data()
    {
        QTest::addColumn<QString>("templateText");
        QTest::addColumn<QString>("tabTitle");
        QTest::newRow("topical") << "Topical Prep"
                                 << "Topical Prep";
        QTest::newRow("textual") << "Textual Prep"
                                 << "Textual Prep";
    }

    // The inner block destroys the first builder before the file is loaded again, so the reopened
    // builder reads everything from the saved file.
    void sentSheetSurvivesUndoAndReopen()
    {
        QFETCH(QString, templateText);
        QFETCH(QString, tabTitle);
        const QString path = TestEnv::workDir() + "/Sent.odt";
        QDir().mkpath(TestEnv::workDir());
        const QMap<QString, QString> values{{"topic", "Anxiety"}, {"point1", "Pray"}};
        {
            SermonBuilder b;
            manuscriptOf(b)->setPlainText("Old draft");
            // Both templates follow the same path; tabTitle is the title their tab must keep after
            // undo and after reload.
            triggerTemplate(b, templateText);
            auto* sheet = qobject_cast<SermonPrep*>(tabsOf(b)->currentWidget());
            sheet->updateFields(values);
            sheet->findChild<QPushButton*>("manuscriptButton")->click();
            flushDeletes();
            QVERIFY(manuscriptOf(b)->toPlainText().contains("ANXIETY"));
            manuscriptOf(b)->undo();
            QCOMPARE(manuscriptOf(b)->toPlainText(), QString("Old draft"));
            QCOMPARE(tabTitles(b), QStringList({"Manuscript", "Slides", tabTitle}));
            QVERIFY(b.saveToFile(path));
        }
        SermonBuilder reopened;
        reopened.loadSermon(path);
        QCOMPARE(manuscriptOf(reopened)->toPlainText(), QString("Old draft"));
        QCOMPARE(tabTitles(reopened), QStringList({"Manuscript", "Slides", tabTitle}));
        auto* sheet = qobject_cast<SermonPrep*>(tabsOf(reopened)->widget(2));
        // The reloaded sheet holds exactly the values sent, no more and no fewer.
        QCOMPARE(sheet->filledValues(), values);
    }

    void sendingWhatWouldNotFitChangesNothing()
    {
        PromptAnswerer answers;
        SermonBuilder b;
        manuscriptOf(b)->setPlainText("Old draft");
        triggerTemplate(b, "Topical Prep");
        auto* sheet = qobject_cast<SermonPrep*>(tabsOf(b)->currentWidget());
        // "a long passage\n" is 15 characters repeated kMaxManuscriptChars / 14 times, about 15/14
        // of the limit, so the generated manuscript cannot fit.
        sheet->updateFields(
            {{"scriptures",
              QString("a long passage\n").repeated(SermonFile::kMaxManuscriptChars / 14)}});
        const int revision = b.editRevision();
        answers.button(QMessageBox::Ok);
        sheet->findChild<QPushButton*>("manuscriptButton")->click();
        // The refusal shows one "Text Too Large" message and leaves the manuscript, the edit
        // revision and the current tab as they were.
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Text Too Large"));
        QCOMPARE(manuscriptOf(b)->toPlainText(), QString("Old draft"));
        QCOMPARE(b.editRevision(), revision);
        QCOMPARE(tabsOf(b)->currentWidget(), sheet);
        QCOMPARE(answers.unexpected, 0);
    }

    // The sheets' budget holds for all of them together, fields included.
    void aSheetRefusesAPastePastTheBudget_data()
    {
        // Sizes are counted as 1024 * 1024 characters per MiB. Both rows total 5 MiB across the
        // sheets, over the 4 MiB the refusal message names.
        QTest::addColumn<int>("pastedMiB");
        QTest::addColumn<int>("elsewhereMiB"); // already in the expository sheet
        QTest::newRow("5 MiB into an empty sheet") << 5 << 0;
        QTest::newRow("2 MiB beside 3 MiB in another sheet") << 2 << 3;
    }

    void aSheetRefusesAPastePastTheBudget()
    {
        QFETCH(int, pastedMiB);
        QFETCH(int, elsewhereMiB);
        PromptAnswerer answers;
        SermonBuilder b;
        if (elsewhereMiB > 0)
            b.sermonPrep()->updateFields({{"point1", QString(elsewhereMiB * 1024 * 1024, 'e')}});
        triggerTemplate(b, "Topical Prep");
        auto* sheet = qobject_cast<SermonPrep*>(tabsOf(b)->currentWidget());
        auto* area = sheet->findChild<QTextEdit*>("scriptures");
        QVERIFY(area);
        area->setPlainText("John 3:16");
        // The cursor goes to the end so a paste that fits appends after "John 3:16".
        area->moveCursor(QTextCursor::End);
        const int revision = b.editRevision();

        answers.button(QMessageBox::Ok);
        QApplication::clipboard()->setText(QString(pastedMiB * 1024 * 1024, 'p'));
        // The oversized paste is refused whole: one "Paste Too Large" warning, the field unchanged
        // and no edit counted.
        area->paste();
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].kind, PromptRequest::Warning);
        QCOMPARE(answers.requests[0].title, QString("Paste Too Large"));
        QCOMPARE(answers.requests[0].text,
                 QString("The preparation sheets would hold more than 4 MiB of text."));
        QCOMPARE(area->toPlainText(), QString("John 3:16"));
        QCOMPARE(b.editRevision(), revision);

        // What fits still goes in.
        QApplication::clipboard()->setText(", Romans 5:8");
        area->paste();
        QCOMPARE(area->toPlainText(), QString("John 3:16, Romans 5:8"));
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.unexpected, 0);
    }

    // The expository sheet can send while it has no tab: the click adds no tab, selects the
    // Manuscript tab and replaces the text, and the sheet still exists afterwards.
    void primarySheetSendsWhileHidden()
    {
        SermonBuilder b;
        manuscriptOf(b)->setPlainText("Old");
        tabsOf(b)->setCurrentIndex(1);
        b.sermonPrep()->updateFields({{"topic", "Hope"}});
        b.sermonPrep()->findChild<QPushButton*>("manuscriptButton")->click();
        QCOMPARE(tabTitles(b), QStringList({"Manuscript", "Slides"}));
        QCOMPARE(tabsOf(b)->currentIndex(), 0);
        QVERIFY(manuscriptOf(b)->toPlainText().startsWith("HOPE"));
        QVERIFY(b.sermonPrep());
    }

    // Last: the catalogue changes.
    void withoutTheDefaultTranslation()
    {
        // After clearing, only the KJV copy is scanned, so the default falls back to it at Genesis
        // 1 with the fixture's 50 chapters.
        BibleManager::instance()->clear();
        BibleManager::instance()->scanTranslations("kjvonly");
        SermonBuilder b;
        QCOMPARE(items(combo(b, "paneTranslationCombo")), QStringList({kKjv}));
        QCOMPARE(position(b), kKjv + " 1:1");
        QCOMPARE(combo(b, "paneChapterCombo")->count(), 50);
    }

    void withNoTranslation()
    {
        // With an empty catalogue the translation chooser has no items, the chapter chooser still
        // offers "1", and the reader has no translation.
        BibleManager::instance()->clear();
        SermonBuilder b;
        QVERIFY(items(combo(b, "paneTranslationCombo")).isEmpty());
        QCOMPARE(items(combo(b, "paneChapterCombo")), QStringList({"1"}));
        QVERIFY(readerOf(b)->translation().isEmpty());
    }
};

// Creates the application object and runs the slots in order; the .moc include is needed because
// this Q_OBJECT class lives in a .cpp file.
QTEST_MAIN(TestBiblePaneAndTabs)
#include "tst_sermonbuilder_pane.moc"
