#include "wordstudypanel.h"

WordStudyPanel::WordStudyPanel(QWidget* parent)
    : QWidget(parent)
{
}

void WordStudyPanel::showReference(int book, int chapter)
{
    Q_UNUSED(book);
    Q_UNUSED(chapter);
}

void WordStudyPanel::applyTheme(int theme)
{
    Q_UNUSED(theme);
}
