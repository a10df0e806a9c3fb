#include "sermonbuilder.h"

#include "app/prompts.h"

#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

SermonBuilder::SermonBuilder(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_editor = new QTextEdit(this);
    m_editor->setAcceptRichText(true);
    layout->addWidget(m_editor);
    applyTheme(1);
}

void SermonBuilder::insertText(const QString& html)
{
    QTextCursor cursor(m_editor->document());
    cursor.movePosition(QTextCursor::End);
    if (!m_editor->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertHtml(html);
}

QString SermonBuilder::currentText() const
{
    return m_editor->toPlainText();
}

bool SermonBuilder::isModified() const
{
    return m_editor->document()->isModified();
}

bool SermonBuilder::isBlank() const
{
    return m_editor->document()->isEmpty();
}

void SermonBuilder::applyTheme(int theme)
{
    m_theme = theme;
    m_editor->setStyleSheet(theme == 2
                                ? QStringLiteral("QTextEdit { background: #ffffff; color: #222; }")
                                : QStringLiteral("QTextEdit { background: #1e1e1e; color: #d4d4d4; }"));
}

bool SermonBuilder::saveSermon()
{
    // Sermon files are not written yet: say so, and report the failure so the
    // caller keeps the tab (and the text) open.
    Prompts::warning(this, QStringLiteral("Save Failed"),
                     QStringLiteral("Sermons cannot be saved to a file in this version yet. "
                                    "Copy the text elsewhere to keep it."));
    return false;
}
