#include "sermonbuilder.h"

#include "app/palette.h"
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
    m_editor->setStyleSheet(Palette::fill(
        QStringLiteral("QTextEdit { background: {EditorBackground}; color: {EditorText}; }"),
        theme));
}

void SermonBuilder::setBibleContext(const QString& translation, int book, int chapter)
{
    m_contextTranslation = translation;
    m_contextBook = book;
    m_contextChapter = chapter;
}

bool SermonBuilder::confirmLeave(Leave leave, int tabNumber)
{
    if (leave == Leave::Switch || !isModified())
        return true;
    const QString text = leave == Leave::Quit
        ? QStringLiteral("Sermon in tab %1 has unsaved changes. Save before quitting?")
              .arg(tabNumber)
        : QStringLiteral("Do you want to save changes to this sermon before closing?");
    const auto answer =
        Prompts::question(this, QStringLiteral("Unsaved Changes"), text,
                          QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    if (answer == QMessageBox::Discard)
        return true;
    // A failed save counts as Cancel.
    return answer == QMessageBox::Save && saveSermon();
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
