/*
 * Installs itself as the program's prompt handler for its lifetime and answers each request from
 * queues filled beforehand. The handler it replaced is restored on destruction. Dialog requests
 * take a queue of actions run on the dialog itself. Every other kind takes the next PromptAnswer
 * built by the helper methods.
 */
#include "promptanswerer.h"

#include <QDialog>

PromptAnswerer::PromptAnswerer()
{
    // Each answerer restores the handler it saw, so nested answerers must be destroyed in reverse
    // order of creation.
    m_previous = Prompts::setHandler(this);
}

PromptAnswerer::~PromptAnswerer()
{
    Prompts::setHandler(m_previous);
}

PromptAnswer PromptAnswerer::answer(const PromptRequest& request)
{
    requests.append(request);
    if (request.kind == PromptRequest::Dialog) {
        PromptAnswer a;
        a.result = QDialog::Rejected;
        if (!m_dialogActions.isEmpty() && request.dialog) {
            // Presetting Rejected means an action that never accepts the dialog yields Rejected
            // rather than an earlier result.
            request.dialog->setResult(QDialog::Rejected);
            m_dialogActions.takeFirst()(request.dialog);
            a.result = request.dialog->result();
        }
        // The button follows the result: Accepted gives Ok, anything else Cancel.
        a.accepted = a.result == QDialog::Accepted;
        a.button = a.accepted ? QMessageBox::Ok : QMessageBox::Cancel;
        return a;
    }
    if (m_script.isEmpty()) {
        ++unexpected;
        // The same default answer that cancel() queues.
        return PromptAnswer{};
    }
    return m_script.takeFirst();
}

void PromptAnswerer::button(QMessageBox::StandardButton b)
{
    PromptAnswer a;
    a.button = b;
    a.accepted = true;
    m_script.append(a);
}

void PromptAnswerer::text(const QString& t)
{
    PromptAnswer a;
    a.accepted = true;
    a.text = t;
    a.button = QMessageBox::Ok;
    m_script.append(a);
}

void PromptAnswerer::files(const QStringList& f)
{
    PromptAnswer a;
    a.accepted = true;
    a.files = f;
    m_script.append(a);
}

void PromptAnswerer::color(const QColor& c)
{
    PromptAnswer a;
    a.accepted = true;
    a.color = c;
    m_script.append(a);
}

void PromptAnswerer::choose(int index, bool checked)
{
    PromptAnswer a;
    a.accepted = true;
    a.choice = index;
    // The button is set to NoButton, so only the index marks the choice.
    a.button = QMessageBox::NoButton;
    a.checked = checked;
    m_script.append(a);
}

void PromptAnswerer::chooseStandard(QMessageBox::StandardButton b, bool checked)
{
    PromptAnswer a;
    a.accepted = true;
    a.button = b;
    a.checked = checked;
    m_script.append(a);
}

void PromptAnswerer::verse(const QString& translation, const QString& reference)
{
    PromptAnswer a;
    a.accepted = true;
    a.chosenItem = translation;
    a.text = reference;
    a.button = QMessageBox::Ok;
    m_script.append(a);
}

void PromptAnswerer::cancel()
{
    m_script.append(PromptAnswer{});
}

void PromptAnswerer::dialog(std::function<void(QDialog*)> action)
{
    m_dialogActions.append(std::move(action));
}
