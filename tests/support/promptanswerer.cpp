#include "promptanswerer.h"

PromptAnswerer::PromptAnswerer()
{
    m_previous = Prompts::setHandler(this);
}

PromptAnswerer::~PromptAnswerer()
{
    Prompts::setHandler(m_previous);
}

PromptAnswer PromptAnswerer::answer(const PromptRequest& request)
{
    requests.append(request);
    if (m_script.isEmpty()) {
        ++unexpected;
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
