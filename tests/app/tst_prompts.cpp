/*
 * Tests the Prompts functions that raise message boxes, text inputs and file dialogs, with real
 * dialogs and with answers scripted by PromptAnswerer. For a real modal dialog, whenModal is
 * called first: it queues a callback that, once the blocking Prompts call has entered the dialog's
 * event loop, finds the active modal widget, checks it and closes it, after which the Prompts call
 * returns its result. Other tests show non-modal dialogs directly and drive them with key clicks,
 * including the bug reporter, which posts to a local HTTP server. The cases cover keyboard
 * handling in multi-line fields, texts too long to edit or to show whole, plain versus rich text,
 * where Qt's file dialog writes its settings, and scripted answers with the real dialogs restored
 * afterwards.
 */
#include "fixtures.h"
#include "loopbackhttpserver.h"
#include "promptanswerer.h"
#include "testenv.h"
#include "unansweredprompts.h"

#include "app/bugreporter.h"
#include "core/apppaths.h"
#include "core/logger.h"
#include "core/prompts.h"
#include "core/settingsstore.h"
#include "planning/eventdialog.h"
#include "planning/prayerrequestdialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Acts on the modal dialog once it is up, from inside its event loop.
void whenModal(std::function<void(QWidget*)> act)
{
    // The real dialog runs until the act is done.
    auto real = std::make_shared<RealDialogs>();
    // A zero-delay timer fires only once control is back in an event loop, here the one the
    // blocking Prompts call runs for its dialog. The lambda holds a copy of real, so that object
    // lives until the lambda has run and been destroyed.
    QTimer::singleShot(0, [act, real] {
        QWidget* modal = nullptr;
        // Polls for up to five seconds; if no modal widget appears, QVERIFY fails and returns from
        // the lambda without running act.
        QTRY_VERIFY_WITH_TIMEOUT((modal = QApplication::activeModalWidget()) != nullptr, 5000);
        // act runs inside the dialog's event loop, so a QVERIFY failure in it returns only from
        // act, and the dialog must still be closed for the Prompts call to return.
        act(modal);
    });
}

} // namespace

class TestPrompts : public QObject
{
    Q_OBJECT
private slots:
    // Runs once for the whole test case, so every test shares the prepared environment. With no
    // proxy, requests go straight to the loopback server.
    void initTestCase()
    {
        TestEnv::prepare();
        Logger::init("test");
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    // A multi-line field of a dialog is one field of a form: Tab moves on
    // and inserts nothing, Return still makes a new line, a tab the text
    // holds stays, and Ctrl+Return or Ctrl+Enter does what the default
    // button does.
    void multiLineFieldsTakeTheKeyboard_data()
    {
        QTest::addColumn<QString>("dialogKind");
        QTest::addColumn<int>("acceptKey");
        // Four dialogs times two accept keys gives eight rows.
        for (const char* kind :
             {"Add Note prompt", "event dialog", "prayer-request dialog", "bug report"})
            for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)})
                QTest::newRow(
                    qPrintable(QString::fromLatin1(kind)
                               + (key == Qt::Key_Return ? " Ctrl+Return" : " Ctrl+Enter")))
                    << QString::fromLatin1(kind) << key;
    }

    void multiLineFieldsTakeTheKeyboard()
    {
        QFETCH(QString, dialogKind);
        QFETCH(int, acceptKey);
        // The seed holds a tab so the test can check that a tab already in the text is kept.
        const QString seed = QStringLiteral("Grace in all parts.\tAmen");
        // Shared key checks for every dialog; text reads the field's current content.
        const auto keys = [&](QDialog* dialog, QAbstractScrollArea* field,
                              const std::function<QString()>& text) {
            QVERIFY(dialog && field);
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            field->setFocus();
            QTRY_VERIFY(field->hasFocus());
            // Tab leaves the field and inserts nothing.
            QTest::keyClick(field, Qt::Key_Tab);
            // Tab moved focus away and the text still equals the seed, so no tab was inserted.
            QVERIFY(!field->hasFocus());
            QCOMPARE(text(), seed);
            // Shift+Tab comes back; Return makes a new line at the end.
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QTRY_VERIFY(field->hasFocus());
            // Ctrl+End moves to the end of the whole text, so Return appends a newline: the
            // expected text is the seed plus '\n'.
            QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Return);
            QCOMPARE(text(), seed + QLatin1Char('\n'));
            // Return only added a line; the dialog was not accepted.
            QVERIFY(dialog->isVisible());
        };
        const auto accept = [&](QWidget* field) {
            QTest::keyClick(field, Qt::Key(acceptKey), Qt::ControlModifier);
        };

        if (dialogKind == QLatin1String("Add Note prompt")) {
            whenModal([&](QWidget* modal) {
                auto* dialog = qobject_cast<QInputDialog*>(modal);
                QVERIFY(dialog);
                // The note prompt is an input dialog with a plain text area inside it.
                auto* area = dialog->findChild<QPlainTextEdit*>();
                keys(dialog, area, [area] { return area->toPlainText(); });
                accept(area);
            });
            QString result;
            QVERIFY(Prompts::getMultiLineText(nullptr, "Add Note", "Enter note for Verse 7:", seed,
                                              &result));
            // The result keeps the newline that Return added.
            QCOMPARE(result, seed + QLatin1Char('\n'));
            return;
        }
        if (dialogKind == QLatin1String("bug report")) {
            // A local server answers the report's post, so submitting needs no outside service.
            LoopbackHttpServer server;
            QVERIFY(server.listen());
            const QString issues = "/api/v1/repos/pastor-dev/Quillory-Bug-Reports/issues";
            // A 201 reply with an issue number answers the post as created.
            server.setResponse(issues, LoopbackHttpServer::Response::json(201, "{\"number\":7}"));
            {
                QSettings local(AppPaths::localSettingsFile(), QSettings::IniFormat);
                local.setValue("BugReports/server", server.baseUrl().toString());
                local.setValue("BugReports/owner", "pastor-dev");
                local.setValue("BugReports/token", "0123456789abcdef0123456789abcdef01234567");
            }
            PromptAnswerer answers;
            // Scripts an OK answer so any message box the reporter raises is answered without a
            // real dialog blocking the test.
            answers.button(QMessageBox::Ok);
            BugReporter reporter;
            // The reporter lives on the stack, so it must not delete itself when it closes.
            reporter.setAttribute(Qt::WA_DeleteOnClose, false);
            reporter.titleEdit()->setText("Crash on save");
            reporter.descriptionEdit()->setPlainText(seed);
            reporter.show();
            QTextEdit* field = reporter.descriptionEdit();
            keys(&reporter, field, [field] { return field->toPlainText(); });
            // Only while Submit may be pressed.
            reporter.submitButton()->setEnabled(false);
            accept(field);
            QTest::qWait(100);
            QCOMPARE(server.requests().size(), 0);
            reporter.submitButton()->setEnabled(true);
            accept(field);
            // Once Submit is enabled, the same key sends exactly one request and the dialog ends
            // accepted, each within ten seconds.
            QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(reporter.result(), int(QDialog::Accepted), 10000);
            // The description keeps its tab (the report trims its ends).
            QVERIFY(server.requests().first().body.contains("Grace in all parts.\\tAmen"));
            return;
        }
        // These two dialogs are not run modally; they are shown and driven directly, without
        // whenModal.
        std::unique_ptr<QDialog> dialog;
        QTextEdit* field = nullptr;
        if (dialogKind == QLatin1String("event dialog")) {
            CalendarEvent event;
            event.title = "Elders meeting";
            event.notes = seed;
            dialog = std::make_unique<EventDialog>(nullptr, event, QDate(2026, 5, 14));
            field = dialog->findChild<QTextEdit*>("notesEdit");
        } else {
            PrayerRequest request;
            request.person = "Ruth";
            request.request = seed;
            dialog = std::make_unique<PrayerRequestDialog>(nullptr, request);
            field = dialog->findChild<QTextEdit*>("requestEdit");
        }
        dialog->show();
        keys(dialog.get(), field, [field] { return field->toPlainText(); });
        accept(field);
        // Accepting with the key hides the dialog.
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // The event keeps the newline that Return added.
        if (auto* events = dynamic_cast<EventDialog*>(dialog.get()))
            QCOMPARE(events->result().notes, seed + QLatin1Char('\n'));
        else // the request is stored trimmed
            QCOMPARE(static_cast<PrayerRequestDialog*>(dialog.get())->result().request, seed);
    }

    void realQuestionBox()
    {
        whenModal([](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QString("Unsaved Changes"));
            QCOMPARE(box->text(), QString("Save?"));
            QCOMPARE(box->icon(), QMessageBox::Question);
            // Clicking Discard must make question return Discard.
            box->button(QMessageBox::Discard)->click();
        });
        QCOMPARE(Prompts::question(nullptr, "Unsaved Changes", "Save?",
                                   QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel),
                 QMessageBox::Discard);
    }

    void realChoiceBox()
    {
        const QStringList actions{"Download A", "Download B"};
        // Queues a click on the button with the given text, after checking that the box shows both
        // actions and Cancel.
        const auto pick = [](const QString& text) {
            whenModal([text](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                QVERIFY(box);
                QCOMPARE(box->windowTitle(), QString("Model Library"));
                QCOMPARE(box->text(), QString("<b>Pick</b>"));
                QStringList shown;
                for (QAbstractButton* b : box->buttons())
                    shown << b->text();
                shown.sort();
                QCOMPARE(shown, QStringList({"Cancel", "Download A", "Download B"}));
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == text)
                        b->click();
            });
        };
        pick("Download B");
        // choose returns the picked action's index in the list: "Download B" gives 1, and Cancel
        // gives -1.
        QCOMPARE(Prompts::choose(nullptr, "Model Library", "<b>Pick</b>", actions, "Cancel"), 1);
        pick("Cancel");
        QCOMPARE(Prompts::choose(nullptr, "Model Library", "<b>Pick</b>", actions, "Cancel"), -1);
        // Closing the box is the reject button.
        whenModal([](QWidget* modal) { modal->close(); });
        QCOMPARE(Prompts::choose(nullptr, "Model Library", "<b>Pick</b>", actions, "Cancel"), -1);
    }

    void realTextInput()
    {
        whenModal([](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QString("Add Note"));
            QCOMPARE(dialog->labelText(), QString("Enter note:"));
            QCOMPARE(dialog->textValue(), QString("old note"));
            dialog->setTextValue("new note");
            dialog->accept();
        });
        QString result;
        // Accepting with new text returns true and fills result.
        QVERIFY(Prompts::getText(nullptr, "Add Note", "Enter note:", "old note", &result));
        QCOMPARE(result, QString("new note"));

        // Rejecting makes getText return false and leave result untouched.
        whenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
        result = "unchanged";
        QVERIFY(!Prompts::getText(nullptr, "Add Note", "Enter note:", "", &result));
        QCOMPARE(result, QString("unchanged"));
    }

    void seededTextIsKeptWhole_data()
    {
        QTest::addColumn<bool>("multiLine");
        QTest::addColumn<QString>("seed");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<int>("shownChars"); // -1: the seed as it is

        // A long multi-line note below the area's limit stays editable and is shown whole.
        QTest::newRow("a long note of many lines")
            << true << Fixtures::prose(45000, 29) << true << -1;
        // Past the area's limit, the first 1,048,576 characters are shown read-only.
        QTest::newRow("a note past the area's limit")
            << true << Fixtures::prose(1100000, 1) << false << 1048576;
        // A single-line field cannot hold the line break, so the text is shown read-only; all 12
        // characters are shown.
        QTest::newRow("a line with a line break") << false << "first\nsecond" << false << 12;
        // A line edit holds at most 32767 characters by default, so a 40000-character line is
        // shown cut and read-only.
        QTest::newRow("a line past the line's limit")
            << false << QString(40000, QLatin1Char('w')) << false << 32767;
        QTest::newRow("a short line") << false << "old note" << true << -1;
    }

    void seededTextIsKeptWhole()
    {
        QFETCH(bool, multiLine);
        QFETCH(QString, seed);
        QFETCH(bool, editable);
        QFETCH(int, shownChars);

        // Picks the multi-line or single-line prompt for the row.
        const auto ask = [&](QString* result) {
            return multiLine ? Prompts::getMultiLineText(nullptr, "Add Note", "Enter note:", seed,
                                                         result)
                             : Prompts::getText(nullptr, "Add Note", "Enter note:", seed, result);
        };
        // OK untouched gives the seed back whole, whatever was shown.
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            QVERIFY(dialog);
            QString shown;
            bool readOnly = false;
            if (multiLine) {
                auto* area = dialog->findChild<QPlainTextEdit*>();
                QVERIFY(area && area->isVisible());
                shown = area->toPlainText();
                readOnly = area->isReadOnly();
            } else {
                auto* line = dialog->findChild<QLineEdit*>();
                QVERIFY(line && line->isVisible());
                shown = line->text();
                readOnly = line->isReadOnly();
            }
            // The editor is read-only exactly when the row says the text is not editable, and
            // shows either the whole seed or its cut length.
            QCOMPARE(readOnly, !editable);
            QCOMPARE(shown.size(), shownChars < 0 ? seed.size() : shownChars);
            if (shownChars < 0)
                QCOMPARE(shown, seed);
            // The explanation label exists only for a read-only text and gives the seed's full
            // length, formatted for the locale through %L1.
            auto* reason = dialog->findChild<QLabel*>("keptUnchangedLabel");
            QCOMPARE(reason != nullptr, !editable);
            if (reason) {
                QVERIFY(reason->isVisible());
                QCOMPARE(reason->text(),
                         QString("This text is too long to edit here (%L1 characters); it is "
                                 "kept unchanged.")
                             .arg(seed.size()));
                // The label is plain text, so a seed's characters are never taken as markup.
                QCOMPARE(reason->textFormat(), Qt::PlainText);
            }
            dialog->accept();
        });
        QString result;
        QVERIFY(ask(&result));
        // Sizes are compared first and the texts with QVERIFY, so a failure does not print strings
        // of up to a million characters.
        QCOMPARE(result.size(), seed.size());
        QVERIFY(result == seed);

        // A word typed at the end is added to the whole text; a text shown
        // read-only cannot take it.
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            QVERIFY(dialog);
            QWidget* editor = multiLine ? static_cast<QWidget*>(dialog->findChild<QPlainTextEdit*>())
                                        : static_cast<QWidget*>(dialog->findChild<QLineEdit*>());
            QVERIFY(editor);
            editor->setFocus();
            // Ctrl+End reaches the end of a text area, End the end of a line edit.
            QTest::keyClick(editor, Qt::Key_End, multiLine ? Qt::ControlModifier : Qt::NoModifier);
            QTest::keyClicks(editor, " amen");
            dialog->accept();
        });
        result.clear();
        QVERIFY(ask(&result));
        // A read-only editor ignored the typing, so the result is the seed unchanged.
        QVERIFY(result == (editable ? seed + " amen" : seed));
    }

    // A box shows what it is given as it stands: a picture named in a text
    // from elsewhere is neither loaded nor drawn. Rich text only when the
    // caller asks for it.
    void boxesShowPlainText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("informative");
        QTest::addColumn<bool>("rich");
        // Eight rows over the box kinds; only the last two ask for rich text.
        QTest::newRow("question") << int(PromptRequest::Question) << false << false;
        QTest::newRow("information") << int(PromptRequest::Information) << false << false;
        QTest::newRow("warning") << int(PromptRequest::Warning) << false << false;
        QTest::newRow("critical") << int(PromptRequest::Critical) << false << false;
        QTest::newRow("choice") << int(PromptRequest::Choice) << false << false;
        QTest::newRow("choice, informative text") << int(PromptRequest::Choice) << true << false;
        QTest::newRow("information, rich asked") << int(PromptRequest::Information) << false << true;
        QTest::newRow("choice, rich asked") << int(PromptRequest::Choice) << true << true;
    }

    void boxesShowPlainText()
    {
        QFETCH(int, kind);
        QFETCH(bool, informative);
        QFETCH(bool, rich);
        // A 300-by-300 red picture is saved, and the text names it in an img tag.
        const QString picture = TestEnv::workDir() + "/red.png";
        QImage red(300, 300, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(picture));
        const QString text = "<img src=\"" + picture + "\"> <b>x</b>";

        PromptRequest request;
        request.kind = PromptRequest::Kind(kind);
        request.title = "Update Available";
        // Informative rows put the markup in the informative text and a plain word in the main
        // text.
        request.text = informative ? QString("Version") : text;
        request.informativeText = informative ? text : QString();
        request.textFormat = rich ? Qt::RichText : Qt::PlainText;
        request.buttons = QMessageBox::Ok;
        whenModal([&](QWidget* modal) {
            // The box closes whatever the checks find.
            const auto close = qScopeGuard([modal] { modal->close(); });
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            // These are the object names Qt gives the message box's main and informative labels.
            auto* label = box->findChild<QLabel*>(informative ? "qt_msgbox_informativelabel"
                                                              : "qt_msgbox_label");
            QVERIFY(label);
            QCOMPARE(label->textFormat(), rich ? Qt::RichText : Qt::PlainText);
            QCOMPARE(label->text(), text);
            // The 300-pixel picture is drawn only in rich text: plain, the
            // text takes a few lines at most.
            const int height = label->sizeHint().height();
            if (rich)
                QVERIFY2(height >= 300, qPrintable(QString::number(height)));
            else
                QVERIFY2(height <= 6 * label->fontMetrics().height(),
                         qPrintable(QString::number(height)));
        });
        Prompts::ask(request);
    }

    // A text from elsewhere of any length shows cut, from its start: a
    // box's text, informative text and details, an input's label.
    void longTextsAreCut_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("text");
        // One line of a million characters, and a text of 100,000 short lines.
        const QString oneLine = "Server said: " + QString(1000000, QChar('x'));
        QString manyLines = "Server said:";
        for (int i = 0; i < 100000; ++i)
            manyLines += "\nline " + QString::number(i);
        // Four places times two texts gives eight rows.
        for (const char* where : {"text", "informative", "details", "label"}) {
            QTest::addRow("%s, one line of 1 MB", where) << QString(where) << oneLine;
            QTest::addRow("%s, 100,000 lines", where) << QString(where) << manyLines;
        }
    }

    void longTextsAreCut()
    {
        QFETCH(QString, where);
        QFETCH(QString, text);
        QString shown;
        // Cutting must keep each prompt fast: the whole prompt must return within 20 seconds.
        QElapsedTimer clock;
        clock.start();
        whenModal([&](QWidget* modal) {
            const auto close = qScopeGuard([modal] { modal->close(); });
            // For "label", the long text becomes the label of a text input.
            if (where == "label") {
                auto* dialog = qobject_cast<QInputDialog*>(modal);
                QVERIFY(dialog);
                shown = dialog->labelText();
                return;
            }
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            shown = where == "text"      ? box->text()
                : where == "informative" ? box->informativeText()
                                         : box->detailedText();
        });
        if (where == "label") {
            QString result;
            Prompts::getText(nullptr, "Sign In", text, QString(), &result);
        } else if (where == "details") {
            // Details go through questionWithDetails; text and informative text go through ask
            // with a choice box.
            Prompts::questionWithDetails(nullptr, "Sync Failed", "The run failed.", text,
                                         QMessageBox::Ok);
        } else {
            PromptRequest request;
            request.kind = PromptRequest::Choice;
            request.title = "Sync Failed";
            request.text = where == "text" ? text : QString("The run failed.");
            request.informativeText = where == "informative" ? text : QString();
            request.buttons = QMessageBox::Ok;
            Prompts::ask(request);
        }
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!shown.isEmpty());
        // Long runs are broken for display with U+200B, which counts for
        // nothing.
        const qsizetype characters = QString(shown).remove(QChar(0x200B)).size();
        // One more than the limit is allowed for the ellipsis that ends the cut text.
        QVERIFY2(characters <= Prompts::kMaxBoxChars + 1, qPrintable(QString::number(characters)));
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(shown.startsWith("Server said:"));
        // Details are not held to the line limit; the other places must show fewer than
        // kMaxBoxLines lines.
        if (where != "details")
            QVERIFY(shown.count('\n') < Prompts::kMaxBoxLines);
        // A short text shows whole.
        whenModal([&](QWidget* modal) {
            shown = qobject_cast<QMessageBox*>(modal)->text();
            modal->close();
        });
        Prompts::warning(nullptr, "Sync Failed", "Server said:\nno");
        QCOMPARE(shown, QString("Server said:\nno"));
    }

    // Qt's file dialog writes its own settings file when it closes; where a
    // link stands in that file's place, Qt's settings go to the data folder
    // for the rest of the run and the link's target keeps its bytes. (The
    // regular file first: the move holds for the run.)
    void fileDialogNeverWritesThroughALink_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::newRow("a regular file") << false;
        QTest::newRow("a link") << true;
    }

    void fileDialogNeverWritesThroughALink()
    {
        QFETCH(bool, linked);
        // The path Qt's own settings currently go to; after a link is found it points elsewhere.
        const QString conf = SettingsStore::qtSettingsFile();
        const QString target = TestEnv::workDir() + "/their-qt.conf";
        QVERIFY(QDir().mkpath(QFileInfo(conf).absolutePath()));
        // Removes what the previous row left, so the row sets up the regular file or the link
        // itself.
        QFile::remove(conf);
        if (linked) {
            QVERIFY(TestEnv::writeFile(target, "KEEP"));
            QVERIFY(QFile::link(target, conf));
        } else {
            QVERIFY(TestEnv::writeFile(conf, "[Other]\nkept=1\n"));
        }
        QString caption;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            caption = dialog->windowTitle();
            dialog->reject();
        });
        // Rejecting the dialog makes getOpenFileName return an empty string, and the dialog shows
        // the caption it was given.
        QCOMPARE(Prompts::getOpenFileName(nullptr, "Open Sermon", TestEnv::workDir(), "*.odt"),
                 QString());
        QCOMPARE(caption, QString("Open Sermon"));
        if (linked) {
            QVERIFY(QFileInfo(conf).isSymLink());
            QCOMPARE(TestEnv::readFile(target), QByteArray("KEEP"));
            // After a link is found, Qt's settings move to a file under the data root's cache, and
            // the dialog's group is written there.
            const QString moved = TestEnv::dataRoot() + "/Cache/qt-settings/QtProject.conf";
            QCOMPARE(SettingsStore::qtSettingsFile(), moved);
            QVERIFY(TestEnv::readFile(moved).contains("[FileDialog]"));
        } else {
            const QByteArray written = TestEnv::readFile(conf);
            // In a regular file, Qt adds its FileDialog group with a history entry and keeps the
            // group already there.
            QVERIFY2(written.contains("[FileDialog]") && written.contains("history="),
                     written.constData());
            QVERIFY(written.contains("kept=1"));
        }
    }

    void scriptedAnswersAndRestore()
    {
        {
            // Two scripted answers, used in order: Save for the first box, "typed" for the first
            // text input.
            PromptAnswerer answers;
            answers.button(QMessageBox::Save);
            answers.text("typed");
            QCOMPARE(Prompts::question(nullptr, "T", "Q", QMessageBox::Save | QMessageBox::Cancel),
                     QMessageBox::Save);
            QString out;
            QVERIFY(Prompts::getText(nullptr, "T", "L", "init", &out));
            QCOMPARE(out, QString("typed"));
            // With the script used up, every prompt is cancelled and counted.
            QVERIFY(!Prompts::getText(nullptr, "T", "L", "", &out));
            QCOMPARE(Prompts::getSaveFileName(nullptr, "Save", "/tmp", "*.odt"), QString());
            QCOMPARE(answers.unexpected, 2);
            QCOMPARE(answers.requests.size(), 4);
            // Each request records what it was called with, such as the text input's initial text
            // and the save dialog's kind.
            QCOMPARE(answers.requests[1].initial, QString("init"));
            QCOMPARE(answers.requests[3].kind, PromptRequest::SaveFile);
        }
        // The real dialogs are back once the answerer is gone.
        whenModal([](QWidget* modal) {
            QVERIFY(qobject_cast<QMessageBox*>(modal));
            qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
        });
        Prompts::warning(nullptr, "Save Failed", "The file could not be written.");
    }
};

QTEST_MAIN(TestPrompts)
#include "tst_prompts.moc"
