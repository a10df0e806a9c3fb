/*
 * Builds the reader's chapter page, passing its parent to OfflineTextBrowser unchanged.
 */
#include "biblereader_chapterview.h"

ChapterView::ChapterView(QWidget* parent)
    : OfflineTextBrowser(parent)
{
}
