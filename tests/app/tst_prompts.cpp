#include "promptanswerer.h"
#include "testenv.h"
#include "unansweredprompts.h"

#include "core/prompts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Acts on the modal dialog once it is up, from inside its event loop.
void whenModal(std::function<void(QWidget*)> act)
{
    // The real dialog runs until the act is done.
    auto real = std::make_shared<RealDialogs>();
    QTimer::singleShot(0, [act, real] {
        QWidget* modal = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((modal = QApplication::activeModalWidget()) != nullptr, 5000);
        act(modal);
    });
}

} // namespace

class TestPrompts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    void realQuestionBox()
    {
        whenModal([](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QString("Unsaved Changes"));
            QCOMPARE(box->text(), QString("Save?"));
            QCOMPARE(box->icon(), QMessageBox::Question);
            box->button(QMessageBox::Discard)->click();
        });
        QCOMPARE(Prompts::question(nullptr, "Unsaved Changes", "Save?",
                                   QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel),
                 QMessageBox::Discard);
    }

    void realChoiceBox()
    {
        const QStringList actions{"Download A", "Download B"};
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
        QVERIFY(Prompts::getText(nullptr, "Add Note", "Enter note:", "old note", &result));
        QCOMPARE(result, QString("new note"));

        whenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
        result = "unchanged";
        QVERIFY(!Prompts::getText(nullptr, "Add Note", "Enter note:", "", &result));
        QCOMPARE(result, QString("unchanged"));
    }

    void scriptedAnswersAndRestore()
    {
        {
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
