#pragma once

#include "core/prompts.h"

#include <QList>

#include <functional>

class QDialog;

// Answers the program's prompts from a script while it lives, and records
// every request. With the script used up it cancels (and says so in
// unexpected()).
class PromptAnswerer : public PromptHandler
{
public:
    PromptAnswerer();
    ~PromptAnswerer() override;

    PromptAnswer answer(const PromptRequest& request) override;

    // Scripted answers, taken in order.
    void button(QMessageBox::StandardButton b);
    void text(const QString& t);          // accepted input or file name
    void files(const QStringList& f);
    void color(const QColor& c);          // a colour chosen in a colour dialog
    // The own button `index` of a Choice box, with its check box ticked or not.
    void choose(int index, bool checked = false);
    // A standard button of a Choice box.
    void chooseStandard(QMessageBox::StandardButton b, bool checked = false);
    // "Insert Bible Verse" answered with a translation and a reference.
    void verse(const QString& translation, const QString& reference);
    void cancel();
    // The program's own dialogs (Dialog requests) take their own script: each
    // action runs on the dialog in place of exec() (tick, type, click) and
    // the answer carries the dialog's result afterwards. A dialog with no
    // action left is rejected unopened and not counted as unexpected: the
    // window's start-up dialogs come from timers in any test whose window
    // lives long enough.
    void dialog(std::function<void(QDialog*)> action);

    QList<PromptRequest> requests;
    int unexpected = 0;

private:
    QList<PromptAnswer> m_script;
    QList<std::function<void(QDialog*)>> m_dialogActions;
    PromptHandler* m_previous = nullptr;
};
