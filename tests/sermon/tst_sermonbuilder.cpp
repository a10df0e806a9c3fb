#include "promptanswerer.h"
#include "testenv.h"

#include "core/apppaths.h"
#include "sermon/manuscriptedit.h"
#include "sermon/sermonbuilder.h"
#include "sermon/slidebuilder.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QUuid>
#include <QWidgetAction>
#include <QtTest>

namespace {

ManuscriptEdit* manuscriptOf(SermonBuilder& b)
{
    return b.findChild<ManuscriptEdit*>("manuscriptEdit");
}

QLineEdit* line(SermonBuilder& b, const char* name)
{
    return b.findChild<QLineEdit*>(name);
}

// Entries as text, "|" for separators.
QStringList texts(const QList<QAction*>& actions)
{
    QStringList result;
    for (const QAction* action : actions)
        result << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return result;
}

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

QSize imageSize(const QVariant& resource)
{
    return resource.value<QImage>().size();
}

} // namespace

class TestSermonBuilder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    // A new editor -----------------------------------------------------------

    void newEditor()
    {
        SermonBuilder b;
        QVERIFY(!b.isModified());
        QCOMPARE(b.editRevision(), 0);
        QVERIFY(b.isBlank());
        QVERIFY(b.currentFile().isEmpty());
        QCOMPARE(b.currentText(),
                 "MANUSCRIPT:\n\n\nPREP SHEET:\nSERMON PREP SHEET (EXPOSITORY)\n\nScripture:  | "
                 "Topic: \nETS: \nESS: \nObjective: \n");
        QCOMPARE(b.findChild<QDateEdit*>("dateEdit")->date(), QDate::currentDate());
        auto* part = b.findChild<QSpinBox*>("partSpin");
        QCOMPARE(part->value(), 0);
        QCOMPARE(part->minimum(), 0);
        QCOMPARE(part->maximum(), 999);
        QCOMPARE(part->text(), QString("\u2014"));
        QCOMPARE(line(b, "titleEdit")->placeholderText(), QString("Sermon Title..."));
        QCOMPARE(line(b, "seriesEdit")->placeholderText(), QString("e.g. Romans: Grace Upon Grace"));
        QCOMPARE(manuscriptOf(b)->placeholderText(),
                 QString("Start writing your sermon here...\n\nTIP: Type a Bible reference like "
                         "[John 3:16] to auto-detect."));
        QCOMPARE(b.findChild<QDoubleSpinBox*>("fontSizeSpin")->value(), 14.0);
        QCOMPARE(b.themeCode(), 1);
        QVERIFY(b.sermonPrep());
        QCOMPARE(b.sermonPrep()->prepType(), SermonPrep::Expository);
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
        SermonBuilder a;
        SermonBuilder b;
        QCOMPARE(a.recoveryId().size(), 36);
        QVERIFY(!QUuid::fromString(a.recoveryId()).isNull());
        QCOMPARE(a.recoveryId(), a.recoveryId());
        QVERIFY(a.recoveryId() != b.recoveryId());
    }

    // Edit tracking ----------------------------------------------------------

    void eachFieldIsOneEdit_data()
    {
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
        b.show();
        QWidget* widget = b.findChild<QWidget*>(field);
        QVERIFY(widget);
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
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("title");
        QTest::newRow("two lines") << "Grace\nUpon Grace" << "Grace Upon Grace";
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
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toString(), title);
        QCOMPARE(b.editRevision(), 1);
    }

    void insertTextAppendsAParagraph()
    {
        SermonBuilder b;
        b.insertText("first");
        b.insertText("<p><b>quoted</b></p>");
        b.insertText("\n--- AI Response ---\nplain <3\n");
        QTextDocument* doc = manuscriptOf(b)->document();
        QCOMPARE(doc->firstBlock().text(), QString("first"));
        QVERIFY(doc->toPlainText().contains("quoted"));
        QVERIFY(doc->toPlainText().contains("plain <3"));
        const QTextCursor bold = doc->find("quoted");
        QCOMPARE(bold.charFormat().fontWeight(), int(QFont::Bold));
        QVERIFY(b.isModified());
        QVERIFY(b.currentText().startsWith("MANUSCRIPT:\nfirst\nquoted"));
    }

    // Menus and actions -------------------------------------------------------

    void fileActions()
    {
        SermonBuilder b;
        const QList<QAction*> actions = b.fileActions();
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
        b.fileActions()[0]->trigger();
        b.fileActions()[9]->trigger();
        QCOMPARE(newSermon.size(), 1);
        QCOMPARE(calendar.size(), 1);
    }

    void viewActionsAndMenus()
    {
        SermonBuilder b;
        const QList<QAction*> view = b.viewActions();
        QCOMPARE(view.size(), 1);
        QCOMPARE(view[0]->text(), QString("Show Bible Pane"));
        QVERIFY(view[0]->isCheckable());
        QVERIFY(view[0]->isChecked());
        QCOMPARE(b.viewActions(), view);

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
        auto* bar = b.findChild<QToolBar*>("formatToolBar");
        QCOMPARE(bar->iconSize(), QSize(20, 20));
        QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QStringList tips;
        QList<QAction*> actions;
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
        QCOMPARE(tips, QStringList({"widget", "widget", "|", "Bold", "Italic", "Underline",
                                    "Strikethrough", "|", "Text Color", "Highlight", "|",
                                    "Align Left", "Align Center", "Align Right", "Justify", "|",
                                    "Bullet List", "Numbered List", "|", "View Bible"}));
        // The toolbar and the Format menu share their actions.
        const QList<QAction*> format = b.menus()[0]->actions();
        QCOMPARE(actions[0], format[0]);
        QCOMPARE(actions[12], b.viewActions()[0]);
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
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("leaves");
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
        QVERIFY(b.confirmLeave(TabPage::Leave::Close, 1));   // unmodified: no question
        QVERIFY(answers.requests.isEmpty());
        line(b, "subjectEdit")->setText("x");
        QVERIFY(b.confirmLeave(TabPage::Leave::Switch, 1));
        answers.button(static_cast<QMessageBox::StandardButton>(answer));
        if (answer == QMessageBox::Save)
            answers.cancel();   // the save dialog of a sermon never saved
        QCOMPARE(b.confirmLeave(TabPage::Leave::Quit, 3), leaves);
        QCOMPARE(answers.requests.first().title, QString("Unsaved Changes"));
        QCOMPARE(answers.requests.first().text,
                 QString("Sermon in tab 3 has unsaved changes. Save before quitting?"));
        QCOMPARE(b.workspaceEntry(), QString("S"));
        QVERIFY(b.hasUnsavedChanges());
    }

    void recentMenu()
    {
        PromptAnswerer answers;
        {
            SermonBuilder b;
            QMenu* recent = b.fileActions()[3]->menu();
            QCOMPARE(texts(recent->actions()), QStringList({"No Recent Sermons"}));
            QVERIFY(!recent->actions()[0]->isEnabled());
        }
        const QString existing = TestEnv::workDir() + "/Grace.odt";
        QVERIFY(TestEnv::writeFile(existing, "x"));
        const QString gone = TestEnv::workDir() + "/gone/Old.odt";
        {
            QSettings s(AppPaths::localSettingsFile(), QSettings::IniFormat);
            s.setValue("recentFiles", QStringList{existing, gone});
        }
        SermonBuilder b;
        QMenu* recent = b.fileActions()[3]->menu();
        QCOMPARE(texts(recent->actions()), QStringList({"Grace.odt", "Old.odt"}));
        QCOMPARE(recent->actions()[1]->data().toString(), gone);
        recent->actions()[1]->trigger();
        QCOMPARE(answers.requests.last().title, QString("File Not Found"));
        QCOMPARE(answers.requests.last().text, QString("The recent file no longer exists."));
        // The missing entry stays.
        QCOMPARE(texts(recent->actions()), QStringList({"Grace.odt", "Old.odt"}));
        QCOMPARE(QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat)
                     .value("recentFiles")
                     .toStringList(),
                 QStringList({existing, gone}));
    }

    void slideGenerationIsRelayed()
    {
        SermonBuilder b;
        QSignalSpy spy(&b, &SermonBuilder::requestAiSlideGeneration);
        emit b.slideBuilder()->requestAiSlideGeneration("  the text ");
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toString(), QString("  the text "));
    }

    // Outside content in the manuscript ---------------------------------------

    void resourcesTheManuscriptLoads()
    {
        const QString small = TestEnv::workDir() + "/small.png";
        QVERIFY(TestEnv::writeFile(small, png(6, 4)));
        const QString big = TestEnv::workDir() + "/big.png";
        {
            QVERIFY(TestEnv::writeFile(big, png(6, 4)));
            QFile f(big);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(ManuscriptEdit::kMaxImageBytes + 1));
        }
        const QString notImage = TestEnv::workDir() + "/notes.txt";
        QVERIFY(TestEnv::writeFile(notImage, "secret"));

        // Asked through the document, as its layout and import do.
        ManuscriptEdit edit;
        QTextDocument* doc = edit.document();
        const int image = QTextDocument::ImageResource;
        QCOMPARE(imageSize(doc->resource(image, QUrl::fromLocalFile(small))), QSize(6, 4));
        QCOMPARE(imageSize(doc->resource(image, QUrl(small))), QSize(6, 4));
        const QList<QUrl> refused = {
            QUrl::fromLocalFile(big),           QUrl::fromLocalFile(notImage),
            QUrl::fromLocalFile(TestEnv::workDir()), QUrl::fromLocalFile("/dev/zero"),
            QUrl("http://127.0.0.1:9/x.png"),   QUrl("small.png"),
        };
        for (const QUrl& url : refused)
            QCOMPARE(imageSize(doc->resource(image, url)), QSize(1, 1));
        // Style sheets and pages never load from files. (The document caches
        // by name, so each kind asks for a name of its own.)
        const QString sheet = TestEnv::workDir() + "/sheet.css";
        const QString page = TestEnv::workDir() + "/page.html";
        QVERIFY(TestEnv::writeFile(sheet, "p { color: red; }"));
        QVERIFY(TestEnv::writeFile(page, "<p>secret</p>"));
        QCOMPARE(doc->resource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(sheet)),
                 QVariant(QByteArray()));
        QCOMPARE(doc->resource(QTextDocument::HtmlResource, QUrl::fromLocalFile(page)),
                 QVariant(QByteArray()));
    }

    void pastedRichTextKeepsFormatting()
    {
        const QString small = TestEnv::workDir() + "/pasted.png";
        QVERIFY(TestEnv::writeFile(small, png(5, 3)));
        const QString css = TestEnv::workDir() + "/red.css";
        QVERIFY(TestEnv::writeFile(css, "p { color: red; }"));
        SermonBuilder b;
        b.resize(900, 600);
        b.show();
        ManuscriptEdit* edit = manuscriptOf(b);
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
        QCOMPARE(imageSize(doc->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(small))),
                 QSize(5, 3));
        QCOMPARE(imageSize(doc->resource(QTextDocument::ImageResource,
                                         QUrl("http://127.0.0.1:9/remote.png"))),
                 QSize(1, 1));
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
        edit->paste();
        const QString stored = "QLY:Sermons/Pictures/Choir _2.png";
        QVERIFY2(edit->toHtml().contains("src=\"" + stored + "\""), qPrintable(edit->toHtml()));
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
        QVERIFY(TestEnv::writeFile(AppPaths::root() + "/Sermons/Pictures/Choir _2.png", png(7, 5)));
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
                 QSize(1, 1));
        QCOMPARE(answers.unexpected, 0);
    }

    // A pasted picture that cannot be copied stays as it was, and the user
    // is told.
    void pastedPictureNotCopied()
    {
        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        const QString photo = TestEnv::workDir() + "/camera/Organ.png";
        QVERIFY(TestEnv::writeFile(photo, png(3, 3)));
        const QString folder = AppPaths::root() + "/Sermons/Pictures";
        QDir(folder).removeRecursively();
        QVERIFY(TestEnv::writeFile(folder, "in the way"));
        SermonBuilder b;
        ManuscriptEdit* edit = manuscriptOf(b);
        auto* mime = new QMimeData;
        const QString src = QUrl::fromLocalFile(photo).toString();
        mime->setHtml("<p><img src='" + src + "'></p>");
        QGuiApplication::clipboard()->setMimeData(mime);
        edit->paste();
        QVERIFY(QFile::remove(folder));
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Picture Not Copied"));
        QVERIFY2(answers.requests[0].text.startsWith(
                     "\"Organ.png\" could not be copied into your data folder: "),
                 qPrintable(answers.requests[0].text));
        QVERIFY(edit->toHtml().contains(src));
    }

    // Last: these save and open files, which fills the recent list.

    void textAppendedAfterAHeadingIsBodyText()
    {
        PromptAnswerer answers;
        SermonBuilder b;
        manuscriptOf(b)->setHtml("<h1>Heading</h1>");
        b.insertText("<p>A verse</p>");
        b.insertText("plain reply");
        const QString path = TestEnv::workDir() + "/Appended.odt";
        QVERIFY(b.saveToFile(path));
        SermonBuilder reopened;
        reopened.loadSermon(path);
        QTextDocument* doc = manuscriptOf(reopened)->document();
        QCOMPARE(doc->blockCount(), 3);
        QCOMPARE(doc->firstBlock().blockFormat().headingLevel(), 1);
        for (const QString& text : {QString("A verse"), QString("plain reply")}) {
            const QTextCursor found = doc->find(text);
            QVERIFY2(!found.isNull(), qPrintable(text));
            QCOMPARE(found.block().blockFormat().headingLevel(), 0);
            QCOMPARE(found.charFormat().fontWeight(), int(QFont::Normal));
        }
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
        mime->setText("a\vb");
        QGuiApplication::clipboard()->setMimeData(mime);
        edit->paste();
        const QString path = TestEnv::workDir() + "/LineBreak.odt";
        QVERIFY(b.saveToFile(path));
        SermonBuilder reopened;
        reopened.loadSermon(path);
        QCOMPARE(manuscriptOf(reopened)->toPlainText(), QString("a\nb"));
        QCOMPARE(answers.unexpected, 0);
    }
};

QTEST_MAIN(TestSermonBuilder)
#include "tst_sermonbuilder.moc"
