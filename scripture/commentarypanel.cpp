#include "commentarypanel.h"

CommentaryPanel::CommentaryPanel(QWidget* parent)
    : QWidget(parent)
{
}

void CommentaryPanel::showReference(int book, int chapter)
{
    Q_UNUSED(book);
    Q_UNUSED(chapter);
}

void CommentaryPanel::applyTheme(int theme)
{
    Q_UNUSED(theme);
}
